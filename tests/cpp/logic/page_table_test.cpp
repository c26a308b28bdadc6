/*
 * Checks the embedded page table against the source files in `SOLVENNA_PAGE_DIR`. Each of the nine
 * files must decode byte for byte under the key "/" plus its name, with no duplicate keys, and
 * larger files must be stored compressed. Six script hashes must be listed in a fixed order over
 * their LF form. `serve_page` is also checked on small hand-built tables: content type by
 * extension, exact key matching, and rejection of broken Brotli streams made by the `brotli`
 * helper.
 */
#include "page_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace solvenna {
namespace {

namespace fs = std::filesystem;

const char* const page_files[] = {"settings.html", "settings.js",  "styles.css",
                                  "filter.js",     "normalize.js", "api-client.js",
                                  "tikfinity.js",  "overlay.html", "overlay.js"};
// The hash order differs from `page_files` and covers only these six scripts.
const char* const hash_order[] = {"normalize.js", "overlay.js",  "filter.js",
                                  "tikfinity.js", "settings.js", "api-client.js"};

// Binary mode keeps CRLF as it is on disk, so comparisons are byte for byte; an unreadable file
// gives nullopt.
std::optional<std::string> read_page(const std::string& name) {
    std::ifstream in(fs::path(SOLVENNA_PAGE_DIR) / name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> brotli(const std::string& text) {
    // `size` goes in as the buffer's capacity and comes back as the compressed length, which
    // `resize` then trims to.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
    size_t size = out.size();
    // Quality 5 with the default window; a failed encode is reported, but the buffer is still
    // returned.
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                      out.data()));
    out.resize(size);
    return out;
}

TEST(PageTable, HoldsTheNinePageFilesAndDecodesThemByteForByte) {
    const PageTable table = embedded_page_table();
    std::set<std::string> expected_keys;
    for (const char* name : page_files) {
        SCOPED_TRACE(name);
        expected_keys.insert(std::string("/") + name);
        auto text = read_page(name);
        ASSERT_TRUE(text.has_value());
        auto served = serve_page(table, std::string("/") + name);
        ASSERT_TRUE(served.has_value());
        EXPECT_EQ(std::string(served->body.begin(), served->body.end()), *text);
    }
    std::set<std::string> keys;
    for (const EmbeddedPage& page : table.pages) keys.insert(std::string(page.key));
    EXPECT_EQ(keys, expected_keys);
    // The set drops duplicates, so equal sizes mean no key occurs twice.
    EXPECT_EQ(keys.size(), table.pages.size()) << "a key occurs twice";
}

TEST(PageTable, StoresThePagesCompressed) {
    for (const EmbeddedPage& page : embedded_page_table().pages) {
        auto text = read_page(std::string(page.key.substr(1)));
        ASSERT_TRUE(text.has_value()) << page.key;
        // Only files over 512 bytes must shrink, since tiny files may not compress.
        if (text->size() > 512) {
            EXPECT_LT(page.brotli.size(), text->size()) << page.key;
        }
    }
}

TEST(PageTable, ListsScriptHashesInFixedOrderOverTheLfForm) {
    const PageTable table = embedded_page_table();
    std::vector<std::string> expected;
    for (const char* name : hash_order) {
        auto text = read_page(name);
        ASSERT_TRUE(text.has_value()) << name;
        QByteArray lf = QByteArray::fromStdString(*text);
        // CRLF is turned into LF before hashing, so the hashes do not depend on how the files were
        // checked out.
        lf.replace("\r\n", "\n");
        expected.push_back(
            "'sha256-" +
            QCryptographicHash::hash(lf, QCryptographicHash::Sha256).toBase64().toStdString() +
            "'");
    }
    std::vector<std::string> actual(table.script_hashes.begin(), table.script_hashes.end());
    EXPECT_EQ(actual, expected);
    for (const std::string& hash : actual) {
        // 53 = 8 for `'sha256-`, plus 44 base64 characters for the 32-byte digest, plus the
        // closing quote.
        EXPECT_EQ(hash.size(), 53u) << hash;
        EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("'")) << hash;
    }
}

TEST(ServePage, AnswersTheContentTypeOfTheExtension) {
    // The CRLF in the body comes back unchanged, so serving does not touch line endings.
    const std::string body = "<p>x</p>\r\n";
    const auto stream = brotli(body);
    const EmbeddedPage pages[] = {
        {"/a.html", stream}, {"/a.js", stream}, {"/a.css", stream}, {"/a.png", stream}};
    // A hand-built table with no script hashes; the type comes from the extension, and anything
    // unknown becomes `application/octet-stream`.
    const PageTable table{pages, {}};
    const std::pair<const char*, const char*> cases[] = {{"/a.html", "text/html"},
                                                         {"/a.js", "text/javascript"},
                                                         {"/a.css", "text/css"},
                                                         {"/a.png", "application/octet-stream"}};
    for (const auto& [key, type] : cases) {
        auto served = serve_page(table, key);
        ASSERT_TRUE(served.has_value()) << key;
        EXPECT_EQ(served->content_type, type);
        EXPECT_EQ(std::string(served->body.begin(), served->body.end()), body);
    }
}

TEST(ServePage, UnknownKeysAreNotFound) {
    const PageTable table = embedded_page_table();
    // Lookup is exact: no index page, no case folding, no trailing-slash or `..` handling.
    for (const char* path : {"/", "", "/index.html", "settings.html", "/Settings.html",
                             "/settings.html/", "//settings.html", "/../src/settings.html"}) {
        EXPECT_FALSE(serve_page(table, path).has_value()) << path;
    }
}

TEST(ServePage, CorruptStreamsAreNotFound) {
    std::string big;
    // Four thousand varying lines make a stream long enough that cutting it in half removes real
    // data.
    for (int i = 0; i < 4000; ++i) big += "line " + std::to_string(i * 7919 % 1000) + "\r\n";
    const auto good = brotli(big);
    const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<std::uint8_t> trailing = good;
    // One byte past a complete stream is rejected, so the whole input must be consumed; an empty
    // stream is rejected too.
    trailing.push_back(0x00);
    const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0x12, 0x34};
    const std::vector<std::uint8_t> empty;
    const EmbeddedPage pages[] = {{"/good.js", good},
                                  {"/truncated.js", truncated},
                                  {"/trailing.js", trailing},
                                  {"/garbage.js", garbage},
                                  {"/empty.js", empty}};
    const PageTable table{pages, {}};

    auto served = serve_page(table, "/good.js");
    ASSERT_TRUE(served.has_value());
    // The good stream decodes to exactly the original length.
    EXPECT_EQ(served->body.size(), big.size());
    for (const char* key : {"/truncated.js", "/trailing.js", "/garbage.js", "/empty.js"}) {
        EXPECT_FALSE(serve_page(table, key).has_value()) << key;
    }
}

}  // namespace
}  // namespace solvenna
