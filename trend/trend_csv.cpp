/*
 * Writes the series of all instruments as one table by merging them on time. One cursor per series
 * marks its first unwritten reading; each pass finds the earliest time under the cursors, writes
 * its row and moves every cursor at that time past it. The two text functions form the cells'
 * contents themselves, so the stream's number formatting has no effect on them.
 */
#include "trend/trend_csv.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <vector>

namespace orvell {

std::string isoTime(std::int64_t timeMs) {
    using namespace std::chrono;
    const sys_time<milliseconds> when{milliseconds(timeMs)};
    // floor rounds towards the past, so a time before 1970 still has a time of day from zero up:
    // -1 ms becomes 23:59:59.999 on 1969-12-31.
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{when - day};
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()),
                  static_cast<int>(time.subseconds().count()));
    return text.data();
}

std::string valueText(float value) {
    // Fixed notation is at its longest for the largest floats: 39 digits, a sign, the point and
    // three decimals make 44 characters.
    std::array<char, 64> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), double{value},
                                            std::chars_format::fixed, 3);
    return error == std::errc{} ? std::string(text.data(), end) : std::string();
}

void writeTrendCsv(std::ostream& out, const TrendHistory& history) {
    std::vector<const TrendSeries*> columns;
    out << "time";
    for (const auto& [address, series] : history.series()) {
        out << ",address " << int{address};
        // Taken in the same pass as the headings, so cell c of each row belongs under heading c.
        columns.push_back(&series);
    }
    out << '\n';
    // Merged by time: each step writes the row of the earliest time not yet written.
    std::vector<std::size_t> next(columns.size(), 0);
    for (;;) {
        std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (next[c] < columns[c]->size()) {
                earliest = std::min(earliest, (*columns[c])[next[c]].timeMs);
            }
        }
        // No cursor had a reading left to lower it. An empty history ends here at once, with only
        // the heading line written.
        if (earliest == std::numeric_limits<std::int64_t>::max()) {
            return;
        }
        std::string row = isoTime(earliest);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            row += ',';
            // An instrument read twice at one time shows its later reading.
            std::optional<float> value;
            // Readings without a value are stepped over too, and a later one clears an earlier
            // value at the same time, leaving the cell empty.
            for (; next[c] < columns[c]->size() && (*columns[c])[next[c]].timeMs == earliest;
                 ++next[c]) {
                value = (*columns[c])[next[c]].value;
            }
            if (value) {
                row += valueText(*value);
            }
        }
        out << row << '\n';
    }
}

}  // namespace orvell
