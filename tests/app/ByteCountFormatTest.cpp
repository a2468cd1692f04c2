/*
 * Checks ByteCountFormat::fileStyle against a table of byte counts and the exact text expected for
 * each, covering zero, one byte, plural bytes, rounding within a unit and the step up to the next
 * unit.
 */
#include "app/ByteCountFormat.h"

#include <gtest/gtest.h>

namespace ferrow {
namespace {

TEST(ByteCountFormat, ShowsFileSizesInDecimalUnits)
{
    // Units step by 1000, not 1024. For example, 1500 rounds to "2 KB", 16'777'216 reads "16.8
    // MB", and 999'500 moves up to MB.
    const struct {
        qint64 bytes;
        const char *expected;
    } rows[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"}, // would round to "1000 KB"
        {1'250'000, "1.3 MB"},
        {2'000'000, "2 MB"},
        {1'234'567'890, "1.23 GB"},
        {5'000'000'000'000, "5 TB"},
        {184'320, "184 KB"},
        {1'500'000, "1.5 MB"},
        {16'777'216, "16.8 MB"},
        {2'250'000'000, "2.25 GB"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(ByteCountFormat::fileStyle(row.bytes).toStdString(), row.expected);
    }
}

} // namespace
} // namespace ferrow
