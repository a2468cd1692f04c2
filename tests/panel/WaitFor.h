#pragma once

#include <QTest>

#include <gtest/gtest.h>

namespace ferrow::test {

// Runs the event loop until `predicate` holds; the test fails if it still does not after
// five seconds.
template <typename Predicate>
void waitFor(Predicate predicate)
{
    ASSERT_TRUE(QTest::qWaitFor(predicate, 5000));
}

} // namespace ferrow::test
