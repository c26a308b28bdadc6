#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_scheme_handler.h"

namespace solvenna::shell {
namespace {

std::vector<std::uint8_t> compress(const std::string& text) {
    // The output buffer gets the worst-case compressed size plus 16 spare bytes; size goes in as
    // that capacity and comes back as the number of bytes written, which the resize below keeps.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(
        BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

// The CRLF line ends and the non-ASCII title must come back byte for byte, since the answer's body
// is compared as a raw string.
const std::string page_text = "<!doctype html>\r\n<title>設定</title>\r\n";
const std::string script_text = "export const x = 1;\r\n";

struct PageRequestCase {
    const char* url;
    const char* method;
    // When served is null the answer must be empty, and content_type is never read.
    const char* served;  // nullptr: not found
    const char* content_type;
};

TEST(PageRequest, AnswersOnlyOwnOriginKeysExactly) {
    const auto page = compress(page_text);
    const auto script = compress(script_text);
    const std::vector<std::uint8_t> corrupt = {0x1b, 0xff, 0x00, 0x42};
    const EmbeddedPage pages[] = {
        {"/settings.html", page}, {"/filter.js", script}, {"/broken.js", corrupt}};
    const PageTable table{pages, {}};

    const PageRequestCase cases[] = {
        {"solvenna://localhost/settings.html", "GET", page_text.c_str(), "text/html"},
        {"solvenna://localhost/filter.js", "GET", script_text.c_str(), "text/javascript"},
        // the query does not take part in the key
        {"solvenna://localhost/filter.js?v=2", "GET", script_text.c_str(), "text/javascript"},
        {"solvenna://localhost/", "GET", nullptr, nullptr},
        {"solvenna://localhost/Settings.html", "GET", nullptr, nullptr},
        {"solvenna://localhost/settings.html/", "GET", nullptr, nullptr},
        {"solvenna://localhost/sub/settings.html", "GET", nullptr, nullptr},
        {"solvenna://localhost/broken.js", "GET", nullptr, nullptr},
        {"solvenna://localhost/settings.html", "POST", nullptr, nullptr},
        {"solvenna://elsewhere/settings.html", "GET", nullptr, nullptr},
        {"solvenna://localhost:8080/settings.html", "GET", nullptr, nullptr},
        {"solvenna://user@localhost/settings.html", "GET", nullptr, nullptr},
        {"http://localhost/settings.html", "GET", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.url);
        auto answer = answer_page_request(table, QUrl(QString::fromUtf8(c.url)), c.method);
        if (!c.served) {
            EXPECT_FALSE(answer.has_value());
            continue;
        }
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(std::string(answer->body.begin(), answer->body.end()), c.served);
        EXPECT_EQ(answer->content_type, c.content_type);
    }
}

}  // namespace
}  // namespace solvenna::shell
