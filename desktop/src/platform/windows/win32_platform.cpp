/*
 * Wraps the Win32 calls behind the platform layer and turns each failure into text: the system's
 * message for the error code, converted to UTF-8, with the code appended. load_icon_group loads
 * the executable's icon at the large-icon size and reads its colour bitmap as top-down BGRA
 * through a screen device context. It then builds RGBA whose alpha comes from the bitmap, else
 * from the AND mask, else is opaque. The guard structs release the icon, its bitmaps and the
 * device context on every return path.
 */
#include "win32_platform.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// Older mingw-w64 headers only know WDA_MONITOR.
#ifndef WDA_EXCLUDEFROMCAPTURE
#define WDA_EXCLUDEFROMCAPTURE 0x00000011
#endif

namespace solvenna::platform::win32 {
namespace {

// The conversion takes two passes. The first call only measures the UTF-8 size, and the second
// fills a string of exactly that size. Empty input or a failed measurement yields empty text.
std::string utf8(const wchar_t* text, int length) {
    if (length <= 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

// "<what>: <system message> (os error <code>)", the message without its trailing line break.
std::string describe_error(const char* what, DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message = length ? utf8(buffer, static_cast<int>(length)) : std::string();
    if (buffer) LocalFree(buffer);
    // Trims trailing line breaks, spaces and full stops. A message ending in ".\r\n" loses all
    // three characters before " (os error N)" is appended.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    if (message.empty()) message = "unknown error";
    return std::string(what) + ": " + message + " (os error " + std::to_string(code) + ")";
}

// GetLastError is read here, so each caller calls this right after the Win32 call that failed,
// before any other call can change the code.
std::string last_error(const char* what) { return describe_error(what, GetLastError()); }

// Owns the two bitmaps that GetIconInfo hands out.
struct IconBitmaps {
    ICONINFO info{};
    ~IconBitmaps() {
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
};

struct ScreenDc {
    HDC dc = GetDC(nullptr);
    ~ScreenDc() {
        if (dc) ReleaseDC(nullptr, dc);
    }
};

// Reads `bitmap` as top-down 32-bit BGRA rows of width x height.
bool read_bitmap(HDC dc, HBITMAP bitmap, int width, int height, std::vector<std::uint8_t>& out) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The buffer is zeroed and holds width × height × 4 bytes; a 32×32 icon takes 4096 bytes.
    out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    // GetDIBits returns the number of scan lines it copied, so anything short of every row counts
    // as a failure.
    return GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), &info, DIB_RGB_COLORS) ==
           height;
}

}  // namespace

std::string allow_set_foreground_window(DWORD process_id) {
    if (!AllowSetForegroundWindow(process_id)) return last_error("AllowSetForegroundWindow failed");
    return {};
}

std::string set_display_affinity(HWND window, bool excluded) {
    if (!SetWindowDisplayAffinity(window, excluded ? WDA_EXCLUDEFROMCAPTURE : WDA_NONE)) {
        return last_error("SetWindowDisplayAffinity failed");
    }
    return {};
}

std::string window_rect(HWND window, RECT& rect) {
    if (!GetWindowRect(window, &rect)) return last_error("GetWindowRect failed");
    return {};
}

std::string move_window(HWND window, int x, int y) {
    // Because of SWP_NOSIZE, the zero width and height are ignored. Because of SWP_NOZORDER, the
    // null insert-after handle is ignored.
    constexpr UINT keep = SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE;
    if (!SetWindowPos(window, nullptr, x, y, 0, 0, keep)) return last_error("SetWindowPos failed");
    return {};
}

std::optional<IconImage> load_icon_group(int group, std::string& error) {
    const int width = icon_dimension(GetSystemMetrics(SM_CXICON));
    const int height = icon_dimension(GetSystemMetrics(SM_CYICON));

    HANDLE handle = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(group), IMAGE_ICON,
                               width, height, LR_DEFAULTCOLOR);
    if (!handle) {
        error = last_error("the icon resource could not be loaded");
        return std::nullopt;
    }
    HICON icon = static_cast<HICON>(handle);
    // Destroys the loaded icon on every return below, the failure paths included.
    struct IconGuard {
        HICON icon;
        ~IconGuard() { DestroyIcon(icon); }
    } icon_guard{icon};

    IconBitmaps bitmaps;
    if (!GetIconInfo(icon, &bitmaps.info)) {
        error = last_error("the icon's bitmaps could not be read");
        return std::nullopt;
    }
    // GetIconInfo leaves hbmColor null for a monochrome icon, and this function does not convert
    // those.
    if (!bitmaps.info.hbmColor) {
        error = "the icon resource holds no colour image";
        return std::nullopt;
    }
    ScreenDc screen;
    if (!screen.dc) {
        error = "no device context to read the icon with";
        return std::nullopt;
    }
    std::vector<std::uint8_t> bgra;
    if (!read_bitmap(screen.dc, bitmaps.info.hbmColor, width, height, bgra)) {
        error = last_error("the icon's colour image could not be read");
        return std::nullopt;
    }

    // Only a non-zero alpha byte counts as a real alpha channel. An all-zero channel is treated as
    // absent, because taken literally it would make every pixel transparent.
    bool has_alpha = false;
    for (std::size_t i = 3; i < bgra.size(); i += 4) {
        if (bgra[i]) {
            has_alpha = true;
            break;
        }
    }
    // An icon without an alpha channel keeps its transparency in the AND mask.
    std::vector<std::uint8_t> mask;
    // A mask that cannot be read is dropped. The pixels then fall back to opaque rather than
    // failing the whole load.
    if (!has_alpha && bitmaps.info.hbmMask &&
        !read_bitmap(screen.dc, bitmaps.info.hbmMask, width, height, mask)) {
        mask.clear();
    }

    IconImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.rgba.resize(bgra.size());
    // Converts BGRA to RGBA by swapping bytes 0 and 2. A stored pixel of 10,20,30,255 (B,G,R,A)
    // becomes 30,20,10,255.
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        image.rgba[i] = bgra[i + 2];
        image.rgba[i + 1] = bgra[i + 1];
        image.rgba[i + 2] = bgra[i];
        if (has_alpha) {
            image.rgba[i + 3] = bgra[i + 3];
        } else if (!mask.empty()) {
            // The mask is read as 32-bit rows as well, so mask[i] is the first byte of the same
            // pixel as index i in the colour data.
            image.rgba[i + 3] = mask[i] ? 0 : 255;  // a set mask bit is a transparent pixel
        } else {
            image.rgba[i + 3] = 255;
        }
    }
    return image;
}

}  // namespace solvenna::platform::win32
