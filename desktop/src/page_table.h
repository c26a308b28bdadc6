#pragma once

// The pages embedded in the program, each a brotli stream keyed "/" + file name.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace solvenna {

struct EmbeddedPage {
    std::string_view key;  // "/settings.html"
    std::span<const std::uint8_t> brotli;
};

struct PageTable {
    std::span<const EmbeddedPage> pages;
    std::span<const std::string_view> script_hashes;  // 'sha256-…', in page order
};

struct ServedPage {
    std::vector<std::uint8_t> body;
    std::string content_type;
};

// The table generated from src/ at build time.
PageTable embedded_page_table();

// Decodes the page for `path` afresh; nullopt (not found) for an unknown key or a stream that
// does not decode.
std::optional<ServedPage> serve_page(const PageTable& table, std::string_view path);

// The content type of a page file by its extension.
std::string page_content_type(std::string_view path);

}  // namespace solvenna
