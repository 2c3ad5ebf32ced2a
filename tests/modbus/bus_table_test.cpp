/*
 * Checks how the k-th instrument, counted from 0, maps to its two table cells, and how many rows a
 * given number of found instruments needs.
 */
#include "modbus/bus_table.h"

#include <gtest/gtest.h>

namespace {

using orvell::BusCell;

TEST(BusTable, InstrumentsFillARowLeftToRightThreeARow) {
    struct Case {
        int k;
        BusCell address;
        BusCell value;
    };
    // Row is k / 3 and the address column 2 * (k % 3) + 1, with the value beside it: k = 4 gives
    // (1, 3) and (1, 4).
    const Case cases[] = {
        {0, {0, 1}, {0, 2}}, {1, {0, 3}, {0, 4}},  {2, {0, 5}, {0, 6}},  {3, {1, 1}, {1, 2}},
        {4, {1, 3}, {1, 4}}, {23, {7, 5}, {7, 6}}, {24, {8, 1}, {8, 2}}, {246, {82, 1}, {82, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orvell::busAddressCell(c.k), c.address) << c.k;
        EXPECT_EQ(orvell::busValueCell(c.k), c.value) << c.k;
    }
}

// At least 8 rows; more when the instruments found need them.
TEST(BusTable, RowsHoldEveryInstrumentFound) {
    const std::pair<int, int> cases[] = {{0, 8},  {1, 8},   {24, 8},  {25, 9},
                                         {27, 9}, {28, 10}, {30, 10}, {247, 83}};
    for (const auto& [found, rows] : cases) {
        EXPECT_EQ(orvell::busTableRows(found), rows) << found;
    }
}

}  // namespace
