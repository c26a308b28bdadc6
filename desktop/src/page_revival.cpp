#include "page_revival.h"

#include <algorithm>

namespace solvenna {

int deaths_in_a_row_after(int deaths_before, std::chrono::milliseconds lived) {
    if (lived >= page_settled_after || deaths_before < 0) return 1;
    return deaths_before + 1;
}

std::chrono::milliseconds revival_wait(int deaths_in_a_row) {
    if (deaths_in_a_row <= 1) return std::chrono::milliseconds(0);
    std::chrono::milliseconds wait{1000};
    // Stop doubling at the cap, so a long run of deaths cannot overflow.
    for (int n = 2; n < deaths_in_a_row && wait < longest_revival_wait; ++n) wait *= 2;
    return std::min(wait, longest_revival_wait);
}

}  // namespace solvenna
