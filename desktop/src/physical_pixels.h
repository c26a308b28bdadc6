#pragma once

// Places on the desktop in physical pixels, and how they map to Qt's logical coordinates.
//
// Qt 6 keeps each screen's top-left corner at the screen's physical origin and scales only the
// distance from that corner. A logical position times one screen's scale is therefore right
// only on a screen at 0,0 or with scale 1; a laptop at 150 % beside a monitor at 100 % puts
// the monitor's windows hundreds of pixels off.

#include <cstddef>
#include <cstdint>
#include <span>

namespace solvenna {

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const PhysicalRect&, const PhysicalRect&) = default;
};

// A point in Qt's logical desktop coordinates.
struct LogicalPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const LogicalPoint&, const LogicalPoint&) = default;
};

// One screen as Qt describes it: its logical geometry, whose top-left corner is also its
// physical origin, and its scale.
struct ScreenScale {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    double scale = 1.0;
};

// Both conversions measure from the origin of the first screen whose logical (resp. physical)
// area holds the point, else from the screen at `fallback`, the window's own screen: the
// screen that Qt measures a window's place from. Without either they leave the point as it is.
PhysicalPosition physical_from_logical(LogicalPoint point, std::span<const ScreenScale> screens,
                                       std::size_t fallback);
LogicalPoint logical_from_physical(PhysicalPosition point, std::span<const ScreenScale> screens,
                                   std::size_t fallback);

// A logical rectangle in physical pixels, measured on the screen of its top-left corner.
PhysicalRect physical_rect(LogicalPoint top_left, int width, int height,
                           std::span<const ScreenScale> screens, std::size_t fallback);

}  // namespace solvenna
