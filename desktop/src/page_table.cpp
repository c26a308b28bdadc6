/*
 * Serves the embedded pages. serve_page finds an entry by exact key, decodes its brotli stream
 * into a new buffer on each call, and pairs the body with a content type from the path's
 * extension. The search is linear and the first entry with the key is used.
 */
#include "page_table.h"

#include <brotli/decode.h>

#include <algorithm>

namespace solvenna {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The whole stream, or nullopt when it is corrupt or truncated.
std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream) {
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    // A decoder that cannot be created is treated like a stream that does not decode.
    if (!decoder) return std::nullopt;
    std::vector<std::uint8_t> out;
    // One 16 KiB buffer is reused. The loop runs while the decoder reports that it needs more
    // output space, and each pass appends what it wrote.
    std::uint8_t chunk[16384];
    const std::uint8_t* next_in = stream.data();
    size_t available_in = stream.size();
    BrotliDecoderResult result;
    do {
        std::uint8_t* next_out = chunk;
        size_t available_out = sizeof chunk;
        result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        out.insert(out.end(), chunk, next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(decoder);
    // Trailing bytes after a complete stream mean the entry is not what the build step wrote.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    return out;
}

}  // namespace

// Matching is case-sensitive, so "/app.JS" is served as application/octet-stream.
std::string page_content_type(std::string_view path) {
    if (ends_with(path, ".html")) return "text/html";
    if (ends_with(path, ".js")) return "text/javascript";
    if (ends_with(path, ".css")) return "text/css";
    return "application/octet-stream";
}

std::optional<ServedPage> serve_page(const PageTable& table, std::string_view path) {
    auto entry = std::find_if(table.pages.begin(), table.pages.end(),
                              [path](const EmbeddedPage& page) { return page.key == path; });
    if (entry == table.pages.end()) return std::nullopt;
    auto body = decode_brotli(entry->brotli);
    if (!body) return std::nullopt;
    return ServedPage{std::move(*body), page_content_type(path)};
}

}  // namespace solvenna
