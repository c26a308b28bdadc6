// Platforms without a capture-exclusion facility. The requested state is recorded where tests
// can see it; the icon comes from the PNG embedded as a Qt resource.

#include <QImage>
#include <QVariant>
#include <QWindow>
#include <cstring>

#include "../platform.h"
#include "capture_state.h"
#include "x11_frame.h"
#include "x11_property.h"

namespace solvenna::platform {
namespace {

constexpr char kIconResource[] = ":/solvenna/icons/128x128.png";

}  // namespace

std::string set_capture_excluded(QWindow& window, bool excluded) {
    if (const std::string failure = record_x11_capture_state(window, excluded); !failure.empty()) {
        return failure;
    }
    window.setProperty(kCaptureExcludedProperty, excluded);
    return {};
}

// Qt's xcb, Wayland and offscreen windows keep their native geometry to themselves; the shell
// converts Qt's coordinates instead.
bool has_native_window_rect() { return false; }

std::string native_window_rect(QWindow&, PhysicalRect&) {
    return "this platform has no native window rectangle";
}

std::string move_native_window(QWindow&, PhysicalPosition) {
    return "this platform has no native window rectangle";
}

std::optional<PhysicalRect> shown_window_rect(QWindow& window) { return x11_frame_rect(window); }

// X11 and Wayland window managers decide about focus themselves.
std::string allow_set_foreground(std::int64_t) { return {}; }

std::optional<IconImage> load_default_window_icon(std::string& error) {
    const QImage decoded(QString::fromLatin1(kIconResource));
    if (decoded.isNull()) {
        error = std::string("the embedded icon ") + kIconResource + " could not be decoded";
        return std::nullopt;
    }
    const QImage rgba = decoded.convertToFormat(QImage::Format_RGBA8888);
    IconImage image;
    image.width = static_cast<std::uint32_t>(rgba.width());
    image.height = static_cast<std::uint32_t>(rgba.height());
    const std::size_t row = static_cast<std::size_t>(rgba.width()) * 4;
    image.rgba.resize(row * static_cast<std::size_t>(rgba.height()));
    // Qt pads scan lines; the shell's image has none.
    for (int y = 0; y < rgba.height(); ++y) {
        std::memcpy(image.rgba.data() + row * static_cast<std::size_t>(y), rgba.constScanLine(y),
                    row);
    }
    return image;
}

}  // namespace solvenna::platform
