/*
 * Checks that `generated_context` carries the fixed identity, version parts, package metadata,
 * bundle paths and permissions. It also checks that the icon it is given is passed through
 * unchanged. Finally, it checks that exactly two window definitions come out, main then overlay,
 * with every field value fixed.
 */
#include "manifest.h"

#include <gtest/gtest.h>

#include "permissions.h"

namespace solvenna {
namespace {

TEST(Manifest, CarriesTheIdentityAndBuildInputs) {
    AppContext c = generated_context(embedded_page_table(), std::nullopt);
    EXPECT_EQ(c.product_name, "Solvenna");
    EXPECT_EQ(c.version.text(), "0.1.1");
    EXPECT_EQ(c.version.major, 0u);
    EXPECT_EQ(c.version.minor, 1u);
    EXPECT_EQ(c.version.patch, 1u);
    // Only the suffix and a non-empty prefix are required of `identifier`; the prefix text itself
    // is not fixed.
    ASSERT_GT(c.identifier.size(), std::string(".solvenna").size());
    EXPECT_TRUE(c.identifier.ends_with(".solvenna")) << c.identifier;
    EXPECT_EQ(c.package.name, "Solvenna");
    EXPECT_EQ(c.package.version.text(), "0.1.1");
    EXPECT_EQ(c.package.description, "TikTok LIVE 即死コメントガード");
    EXPECT_EQ(c.package.package_name, "solvenna");
    EXPECT_EQ(c.package.authors, "Solvenna");
    EXPECT_EQ(c.frontend_dist, "../src");
    EXPECT_EQ(c.bundle_icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/icon.ico"}));
    EXPECT_FALSE(c.default_window_icon.has_value());
    // Only the page count is compared here, not the page contents.
    EXPECT_EQ(c.pages.pages.size(), embedded_page_table().pages.size());
    // The generated permissions must let the overlay window call `window.start_dragging`.
    EXPECT_TRUE(permits(c.permissions, "overlay", true, "window.start_dragging"));
}

TEST(Manifest, KeepsTheLoadedIcon) {
    // An empty page table and a 1 x 1 icon whose four bytes must come back as given.
    AppContext c = generated_context({}, IconImage{1, 1, {9, 8, 7, 6}});
    ASSERT_TRUE(c.default_window_icon.has_value());
    EXPECT_EQ(c.default_window_icon->rgba, (std::vector<std::uint8_t>{9, 8, 7, 6}));
}

TEST(Manifest, DefinesMainThenOverlayWithEveryValue) {
    // The order matters: index 0 is main and index 1 is overlay, and on_screen_test also takes
    // `window_definitions()[1]` as the overlay.
    const auto windows = generated_context({}, std::nullopt).windows;
    ASSERT_EQ(windows.size(), 2u);
    const WindowDefinition& m = windows[0];
    const WindowDefinition& o = windows[1];

    EXPECT_EQ(m.label, "main");
    EXPECT_EQ(m.page, "settings.html");
    EXPECT_EQ(m.title, "Solvenna");
    EXPECT_EQ(m.width, 700);
    EXPECT_EQ(m.height, 740);
    EXPECT_EQ(m.min_width, 540);
    EXPECT_EQ(m.min_height, 520);
    // Main has no fixed position and is centered instead; the overlay is placed at 40,40 and has
    // no minimum size.
    EXPECT_FALSE(m.x.has_value());
    EXPECT_FALSE(m.y.has_value());
    EXPECT_TRUE(m.centered);
    EXPECT_TRUE(m.focused);
    EXPECT_TRUE(m.decorations);
    EXPECT_FALSE(m.transparent);
    EXPECT_TRUE(m.shadow);
    EXPECT_FALSE(m.always_on_top);
    EXPECT_FALSE(m.skip_taskbar);
    EXPECT_TRUE(m.resizable);

    EXPECT_EQ(o.label, "overlay");
    EXPECT_EQ(o.page, "overlay.html");
    EXPECT_EQ(o.title, "Solvenna Overlay");
    EXPECT_EQ(o.width, 390);
    EXPECT_EQ(o.height, 340);
    EXPECT_FALSE(o.min_width.has_value());
    EXPECT_FALSE(o.min_height.has_value());
    EXPECT_EQ(o.x, 40);
    EXPECT_EQ(o.y, 40);
    EXPECT_FALSE(o.centered);
    EXPECT_FALSE(o.focused);
    EXPECT_FALSE(o.decorations);
    EXPECT_TRUE(o.transparent);
    EXPECT_FALSE(o.shadow);
    EXPECT_TRUE(o.always_on_top);
    EXPECT_TRUE(o.skip_taskbar);
    EXPECT_FALSE(o.resizable);

    // These fields are the same for both windows. In particular both start hidden yet are created
    // at start, so showing them is left to runtime code.
    for (const WindowDefinition& w : windows) {
        SCOPED_TRACE(w.label);
        EXPECT_FALSE(w.max_width.has_value());
        EXPECT_FALSE(w.max_height.has_value());
        EXPECT_FALSE(w.visible);
        EXPECT_TRUE(w.focusable);
        EXPECT_FALSE(w.always_on_bottom);
        EXPECT_TRUE(w.maximizable);
        EXPECT_TRUE(w.minimizable);
        EXPECT_TRUE(w.closable);
        EXPECT_FALSE(w.fullscreen);
        EXPECT_FALSE(w.maximized);
        EXPECT_FALSE(w.visible_on_all_workspaces);
        EXPECT_FALSE(w.content_protected);
        EXPECT_TRUE(w.drag_drop_enabled);
        EXPECT_TRUE(w.create_at_start);
        EXPECT_FALSE(w.incognito);
        EXPECT_FALSE(w.devtools.has_value());
        EXPECT_FALSE(w.use_https_scheme);
    }
}

}  // namespace
}  // namespace solvenna
