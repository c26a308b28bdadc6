/*
 * Checks the revival backoff. The first death of a run waits 0 ms, then the wait doubles from 1000
 * ms up to a 60000 ms cap. A page that lived at least `page_settled_after` restarts the death
 * count at 1.
 */
#include "page_revival.h"

#include <gtest/gtest.h>

namespace solvenna {
namespace {

using std::chrono::milliseconds;

TEST(PageRevival, WaitsNotAtFirstThenLongerEachDeathUpToTheCap) {
    const struct {
        int deaths_in_a_row;
        milliseconds wait;
    } cases[] = {
        {1, milliseconds(0)},        {2, milliseconds(1000)},  {3, milliseconds(2000)},
        {4, milliseconds(4000)},     {5, milliseconds(8000)},  {6, milliseconds(16000)},
        {7, milliseconds(32000)},    {8, milliseconds(60000)}, {9, milliseconds(60000)},
        {1000, milliseconds(60000)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(revival_wait(c.deaths_in_a_row), c.wait) << c.deaths_in_a_row << " deaths";
    }
}

TEST(PageRevival, CountsDeathsInARowUntilThePageHasSettled) {
    const milliseconds just_before = page_settled_after - milliseconds(1);
    EXPECT_EQ(deaths_in_a_row_after(0, milliseconds(0)), 1);
    // Starting from a count of 0, any lifetime gives 1.
    EXPECT_EQ(deaths_in_a_row_after(0, milliseconds(5 * 60'000)), 1);
    EXPECT_EQ(deaths_in_a_row_after(1, milliseconds(200)), 2);
    // One millisecond short of settling still adds to the count, so 7 becomes 8.
    EXPECT_EQ(deaths_in_a_row_after(7, just_before), 8);
    // A page that lived long enough starts the count again, however often it died before.
    EXPECT_EQ(deaths_in_a_row_after(7, page_settled_after), 1);
    EXPECT_EQ(revival_wait(deaths_in_a_row_after(7, page_settled_after)), milliseconds(0));
}

}  // namespace
}  // namespace solvenna
