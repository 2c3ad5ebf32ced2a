#pragma once

#include <algorithm>

// Layout of the bus acquisition table: three instruments a row, each as an
// (address, value) column pair after the empty column 0. Instrument k is the
// k-th entry of the found-instrument list.
namespace orvell {

constexpr int kBusTableInstrumentsPerRow = 3;
constexpr int kBusTableMinRows = 8;

struct BusCell {
    int row = 0;
    int column = 0;
    bool operator==(const BusCell&) const = default;
};

constexpr BusCell busAddressCell(int k) {
    return {k / kBusTableInstrumentsPerRow, 2 * (k % kBusTableInstrumentsPerRow) + 1};
}

constexpr BusCell busValueCell(int k) {
    return {k / kBusTableInstrumentsPerRow, 2 * (k % kBusTableInstrumentsPerRow) + 2};
}

// Rows the table offers: enough for every instrument found, and never fewer
// than 8, so an empty bus still shows an empty table.
constexpr int busTableRows(int foundCount) {
    const int needed = (foundCount + kBusTableInstrumentsPerRow - 1) / kBusTableInstrumentsPerRow;
    return std::max(kBusTableMinRows, needed);
}

}  // namespace orvell
