#pragma once

// When the shell loads again a page whose renderer ended abnormally: at once the first time,
// then with a growing wait while the page keeps dying, so a page that cannot live does not keep
// the machine busy.

#include <chrono>

namespace solvenna {

// A page that kept its renderer this long after it was loaded has settled: its next death
// counts as a first one again.
inline constexpr std::chrono::milliseconds page_settled_after{60'000};
inline constexpr std::chrono::milliseconds longest_revival_wait{60'000};

// The number of deaths in a row once the page dies `lived` after it was last loaded, given the
// number before this death (0 for a page that never died).
int deaths_in_a_row_after(int deaths_before, std::chrono::milliseconds lived);

// The wait before the page is loaded again after its `deaths_in_a_row`-th death in a row
// (1 for a first death): none, then 1 s, doubling up to `longest_revival_wait`.
std::chrono::milliseconds revival_wait(int deaths_in_a_row);

}  // namespace solvenna
