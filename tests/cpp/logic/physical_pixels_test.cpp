/*
 * Tests the conversion between Qt's logical window coordinates and physical pixels on several
 * screens with different scale factors. Each Layout lists screens as logical x, y, width and
 * height plus a scale, where the logical top-left is also the physical origin.
 * physical_from_logical and logical_from_physical take a point, the screens and the index of the
 * window's own screen, and physical_rect converts a corner and a size. The parameterized test
 * converts there and back, the table test pins exact numbers, and an empty screen list leaves
 * points unchanged.
 */
#include "physical_pixels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace solvenna {
namespace {

struct Layout {
    std::string name;
    std::vector<ScreenScale> screens;  // logical geometry (top-left = physical origin), scale
};

// Lets gtest name each parameter by its description instead of printing its bytes.
void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

// Each screen's logical size is its physical size divided by its scale.
const std::vector<Layout> layouts = {
    {"laptop at 150 % with a monitor at 100 % to its right",
     {{0, 0, 1920, 1080, 1.5}, {2880, 0, 1920, 1080, 1.0}}},
    {"monitor at 100 % to the left of a laptop at 125 %",
     {{0, 0, 1536, 864, 1.25}, {-1920, 0, 1920, 1080, 1.0}}},
    {"screen at 200 % to the left, at negative coordinates, beside one at 100 %",
     {{0, 0, 1920, 1080, 1.0}, {-3840, -400, 1920, 1080, 2.0}}},
    {"150 % beside 200 %, the second one higher",
     {{0, 0, 1280, 720, 1.5}, {1920, -200, 1920, 1080, 2.0}}},
    {"one screen at 125 %", {{0, 0, 2048, 1152, 1.25}}},
};

class PhysicalPixels : public ::testing::TestWithParam<Layout> {};

TEST_P(PhysicalPixels, GetThenSetLandsOnTheSamePhysicalPixel) {
    const std::vector<ScreenScale>& screens = GetParam().screens;
    // Every screen takes a turn as the window's own screen, because a point off every screen is
    // measured from that one.
    for (std::size_t own = 0; own < screens.size(); ++own) {
        for (const ScreenScale& on : screens) {
            // Places Qt may hold for a window: on each screen, at its edges, and off every
            // screen (measured from the window's own screen).
            for (const LogicalPoint held : {
                     LogicalPoint{on.x, on.y},
                     LogicalPoint{on.x + 37, on.y + 101},
                     LogicalPoint{on.x + on.width - 1, on.y + on.height - 1},
                     LogicalPoint{on.x - 5000, on.y + 40},
                     LogicalPoint{on.x + 40, on.y - 3001},
                 }) {
                SCOPED_TRACE(::testing::Message()
                             << "own screen " << own << ", logical " << held.x << "," << held.y);
                const PhysicalPosition got = physical_from_logical(held, screens, own);
                const LogicalPoint set = logical_from_physical(got, screens, own);
                EXPECT_EQ(set, held);
                // Converting the result once more checks that the physical side is stable too, not
                // only the logical one.
                EXPECT_EQ(physical_from_logical(set, screens, own), got);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ScreenLayouts, PhysicalPixels, ::testing::ValuesIn(layouts));

TEST(PhysicalPixels, MeasureFromTheOriginOfTheScreenThatHoldsThePlace) {
    struct Case {
        std::size_t layout;
        LogicalPoint logical;
        PhysicalPosition physical;
    };
    // For layout 0, logical 100,100 lies on the laptop at origin 0,0 and scale 1.5, giving
    // 150,150; logical 2980,100 lies on the monitor whose logical origin 2880 is also its physical
    // origin, so it stays 2980,100.
    for (const Case& c : {
             // One scale times the logical place would give 4470,150.
             Case{0, {2980, 100}, {2980, 100}}, Case{0, {100, 100}, {150, 150}},
             Case{1, {-1900, 100}, {-1900, 100}}, Case{1, {100, 100}, {125, 125}},
             Case{2, {-3740, -350}, {-3640, -300}}, Case{3, {2020, -100}, {2120, 0}},
             Case{4, {1, 3}, {1, 4}},  // 1.25 and 3.75 round as Qt rounds
         }) {
        const Layout& layout = layouts[c.layout];
        SCOPED_TRACE(layout.name);
        // For layout 3, logical 2020,-100 is 100,100 from the 200 % screen's origin 1920,-200;
        // doubled that is 200,200, so physical is 2120,0.
        EXPECT_EQ(physical_from_logical(c.logical, layout.screens, 0), c.physical);
        EXPECT_EQ(logical_from_physical(c.physical, layout.screens, 0), c.logical);
    }
}

TEST(PhysicalPixels, RectanglesScaleOnTheScreenOfTheirCorner) {
    const std::vector<ScreenScale>& laptop_and_monitor = layouts[0].screens;
    // At 40,40 the corner is on the 150 % laptop, so corner and size both scale: 40 × 1.5 = 60,
    // 390 × 1.5 = 585, 340 × 1.5 = 510.
    EXPECT_EQ(physical_rect({40, 40}, 390, 340, laptop_and_monitor, 0),
              (PhysicalRect{60, 60, 585, 510}));
    // At 3000,40 the corner is on the 100 % monitor, so the size stays 390 by 340 even though the
    // own screen is the laptop.
    EXPECT_EQ(physical_rect({3000, 40}, 390, 340, laptop_and_monitor, 0),
              (PhysicalRect{3000, 40, 390, 340}));
}

TEST(PhysicalPixels, WithoutScreensNothingIsConverted) {
    // With no screens a point passes through unchanged in both directions.
    EXPECT_EQ(physical_from_logical({-7, 9}, {}, 0), (PhysicalPosition{-7, 9}));
    EXPECT_EQ(logical_from_physical({-7, 9}, {}, 0), (LogicalPoint{-7, 9}));
}

}  // namespace
}  // namespace solvenna
