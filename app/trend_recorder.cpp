/*
 * Turns the values shown and the polls sent into a trend history of readings and gaps. requestSent
 * remembers a value poll, recordValue clears it when a value of its address comes, and the next
 * requestSent judges a poll still left over. The page is made on demand from a separately loaded
 * module and reads the same history.
 */
#include "app/trend_recorder.h"

#include <charconv>
#include <chrono>

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QWidget>

namespace {

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

using CreateTrendPage = QWidget* (*)(QWidget*, const orvell::TrendHistory*);

// Beside the program in the build, or where the installation puts it.
QStringList moduleCandidates() {
    const QString programDir = QCoreApplication::applicationDirPath();
    return {QStringLiteral(ORVELL_TREND_PAGE_BUILD_DIR "/orvell_trend_page"),
            programDir + "/../" ORVELL_TREND_PAGE_INSTALL_DIR "/orvell_trend_page"};
}

}  // namespace

void TrendRecorder::requestSent(const orvell::PollRequest& request, orvell::RequestCode pending,
                                std::uint64_t received) {
    // For a poll sent at a count of 100 and since replaced by another request, a count still at
    // 100 records a gap and 107 records nothing. The gap carries the time the poll was sent, not
    // the present.
    if (pollOut_ && (pending == pollOut_->code || received == pollOut_->received)) {
        history_.recordGap(pollOut_->address, pollOut_->timeMs);
    }
    pollOut_.reset();
    if (request.code == orvell::RequestCode::PollBusValue ||
        request.code == orvell::RequestCode::PollPrimaryValue) {
        pollOut_ = PollOut{request.frame.front(), request.code, nowMs(), received};
    }
}

void TrendRecorder::recordValue(std::uint8_t address, const std::string& text) {
    if (pollOut_ && pollOut_->address == address) {
        pollOut_.reset();
    }
    float value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be a number: "12.5" is recorded, while "12.5 V" stops short of the end
    // and becomes a gap.
    if (error == std::errc{} && stop == end) {
        history_.record(address, nowMs(), value);
    } else {
        history_.recordGap(address, nowMs());
    }
}

QWidget* TrendRecorder::page(QWidget* pageArea, QString& error) {
    if (page_ != nullptr) {
        return page_;
    }
    for (const QString& path : moduleCandidates()) {
        QLibrary module(path);
        // resolve loads the library, and QLibrary's destructor does not unload it, so the page's
        // code stays in place after this local is gone.
        const auto create = reinterpret_cast<CreateTrendPage>(module.resolve("orvellCreateTrendPage"));
        if (create != nullptr) {
            page_ = create(pageArea, &history_);
            return page_;
        }
        // Each failed candidate overwrites this, so it can be set even when a later one succeeds;
        // the returned pointer tells success.
        error = module.errorString();
    }
    return nullptr;
}
