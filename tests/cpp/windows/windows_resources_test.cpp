// Reads the compiled resource file (.res) of desktop/windows/solvenna.rc and checks what the
// program file will carry: version information, icon group 32512 and the application manifest.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Path of the .res file, set by main before RUN_ALL_TESTS so each fixture's SetUp can open it.
std::string g_res_path;

// Resource type ids and version constants as Windows defines them.
constexpr std::uint16_t kTypeIcon = 3, kTypeVersion = 16, kTypeGroupIcon = 14, kTypeManifest = 24;
constexpr std::uint32_t kFixedSignature = 0xFEEF04BD, kOsNtWindows32 = 0x00040004, kFileApp = 1;

using Bytes = std::vector<std::uint8_t>;

// Little-endian 16-bit read: bytes 0x34 0x12 give 0x1234. It throws out_of_range instead of
// reading past the buffer, so a truncated file fails the test rather than yielding garbage.
std::uint16_t u16(const Bytes& b, std::size_t at) {
    if (at + 2 > b.size()) throw std::out_of_range("read past the end");
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t u32(const Bytes& b, std::size_t at) {
    // The low half comes first because both halves are little-endian, and u16 bounds-checks both
    // reads.
    return u16(b, at) | std::uint32_t{u16(b, at + 2)} << 16;
}
std::uint32_t be32(const Bytes& b, std::size_t at) {
    // Big-endian, which is how PNG headers store integers; vector::at throws on a short buffer.
    return std::uint32_t{b.at(at)} << 24 | b.at(at + 1) << 16 | b.at(at + 2) << 8 | b.at(at + 3);
}
// Rounds up to a multiple of four, so 5 and 8 both become 8. Resource entries and version nodes
// start on such boundaries.
std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// A UTF-16 text holding only ASCII, read up to its terminating zero; `at` moves past it.
std::string ascii16(const Bytes& b, std::size_t& at) {
    std::string out;
    for (std::uint16_t c; (c = u16(b, at)) != 0; at += 2) out += static_cast<char>(c);
    // Steps over the zero terminator itself so `at` lands on the next field.
    at += 2;
    return out;
}

// A resource's type or name: a number, or a text.
struct Id {
    // Set when the id is numeric, and text is then empty; for a text id it stays unset.
    std::optional<std::uint16_t> number;
    std::string text;
};

Id read_id(const Bytes& b, std::size_t& at) {
    // A leading 0xFFFF marks a numeric id whose value is in the next 16 bits. Anything else is the
    // first unit of a zero-terminated UTF-16 name.
    if (u16(b, at) == 0xFFFF) {
        Id id{u16(b, at + 2), {}};
        at += 4;
        return id;
    }
    return Id{std::nullopt, ascii16(b, at)};
}

struct Resource {
    std::uint16_t type;
    std::uint16_t name;
    Bytes data;
};

// The numbered resources of a .res file, keyed (type, name).
std::map<std::pair<std::uint16_t, std::uint16_t>, Resource> read_res(const Bytes& file) {
    std::map<std::pair<std::uint16_t, std::uint16_t>, Resource> out;
    std::size_t at = 0;
    // Each entry is a header (data size, header size, type id, name id, further fields) followed
    // by its data. The data offset comes from header_size, not from where the ids end. Trailing
    // bytes shorter than 8 are ignored.
    while (at + 8 <= file.size()) {
        const std::uint32_t data_size = u32(file, at), header_size = u32(file, at + 4);
        std::size_t cursor = at + 8;
        const Id type = read_id(file, cursor);
        const Id name = read_id(file, cursor);
        const std::size_t data_at = at + header_size;
        if (data_at + data_size > file.size()) throw std::out_of_range("resource past the end");
        // Empty entries and any with a text type or name are skipped, so only numbered resources
        // can be found. A later entry with the same key replaces an earlier one.
        if (data_size && type.number && name.number) {
            out[{*type.number, *name.number}] =
                Resource{*type.number, *name.number,
                         Bytes(file.begin() + data_at, file.begin() + data_at + data_size)};
        }
        // The next entry starts at the next four-byte boundary after this one's data.
        at = align4(data_at + data_size);
    }
    return out;
}

// One node of the version information tree.
struct VersionNode {
    std::string key;
    Bytes value;             // raw value bytes
    std::uint16_t type = 0;  // 1: text
    std::vector<VersionNode> children;

    // Linear search returning the first child whose key matches, or null.
    const VersionNode* child(const std::string& name) const {
        for (const auto& c : children)
            if (c.key == name) return &c;
        return nullptr;
    }
    std::string text() const {
        std::string out;
        // Stops at the first UTF-16 zero or before an odd last byte. It keeps only the low byte of
        // each unit, so it is meant for ASCII values.
        for (std::size_t i = 0; i + 1 < value.size() && (value[i] || value[i + 1]); i += 2)
            out += static_cast<char>(value[i]);
        return out;
    }
};

VersionNode read_version_node(const Bytes& b, std::size_t at) {
    // Each node begins with its total length, value length and type, then its key; `end` bounds
    // the loop over children.
    const std::size_t end = at + u16(b, at);
    const std::uint16_t value_length = u16(b, at + 2);
    VersionNode node;
    node.type = u16(b, at + 4);
    std::size_t cursor = at + 6;
    node.key = ascii16(b, cursor);
    cursor = align4(cursor);
    // For text nodes the value length counts UTF-16 units, so "0.1.1" with its terminator gives 6
    // and spans 12 bytes. For other nodes it counts bytes.
    const std::size_t value_bytes = node.type == 1 ? value_length * 2u : value_length;
    node.value.assign(b.begin() + cursor, b.begin() + cursor + value_bytes);
    cursor = align4(cursor + value_bytes);
    while (cursor < end) {
        const std::uint16_t length = u16(b, cursor);
        // A zero length would never advance the cursor, so it ends the loop.
        if (length == 0) break;
        node.children.push_back(read_version_node(b, cursor));
        cursor = align4(cursor + length);
    }
    return node;
}

class WindowsResources : public ::testing::Test {
protected:
    // A fatal assertion here makes gtest skip the test body.
    void SetUp() override {
        std::ifstream in(g_res_path, std::ios::binary);
        ASSERT_TRUE(in) << "cannot read " << g_res_path;
        const Bytes file{std::istreambuf_iterator<char>(in), {}};
        resources = read_res(file);
    }
    const Resource* find(std::uint16_t type, std::uint16_t name) const {
        auto it = resources.find({type, name});
        return it == resources.end() ? nullptr : &it->second;
    }
    std::map<std::pair<std::uint16_t, std::uint16_t>, Resource> resources;
};

TEST_F(WindowsResources, VersionInformation) {
    const Resource* version = find(kTypeVersion, 1);
    ASSERT_NE(version, nullptr);
    const VersionNode root = read_version_node(version->data, 0);
    EXPECT_EQ(root.key, "VS_VERSION_INFO");
    // This is the fixed-size block checked below: thirteen 32-bit fields, 52 bytes.
    ASSERT_EQ(root.value.size(), 52u);
    const Bytes& f = root.value;
    EXPECT_EQ(u32(f, 0), kFixedSignature);
    // 0.1.1.0 as most and least significant halves.
    EXPECT_EQ(u32(f, 8), 0x00000001u);
    // Each version is a pair of 32-bit fields whose high and low words hold consecutive numbers.
    // So 0.1 gives 0x00000001 and 1.0 gives 0x00010000. Offsets 8 and 12 hold the file version, 16
    // and 20 the product version.
    EXPECT_EQ(u32(f, 12), 0x00010000u);
    EXPECT_EQ(u32(f, 16), 0x00000001u);
    EXPECT_EQ(u32(f, 20), 0x00010000u);
    // Offsets 32 and 36 hold the target system and the file type; the fields between are not
    // checked.
    EXPECT_EQ(u32(f, 32), kOsNtWindows32);
    EXPECT_EQ(u32(f, 36), kFileApp);

    const VersionNode* strings = root.child("StringFileInfo");
    ASSERT_NE(strings, nullptr);
    ASSERT_EQ(strings->children.size(), 1u);
    const VersionNode& table = strings->children[0];
    EXPECT_EQ(table.key, "000004b0");  // language neutral, code page 1200
    std::map<std::string, std::string> values;
    // Duplicate keys keep the last value. Comparing whole maps also fails on any extra or missing
    // entry.
    for (const auto& entry : table.children) values[entry.key] = entry.text();
    const std::map<std::string, std::string> expected = {
        {"CompanyName", "Solvenna"}, {"FileDescription", "Solvenna"}, {"FileVersion", "0.1.1"},
        {"ProductName", "Solvenna"}, {"ProductVersion", "0.1.1"},
    };
    EXPECT_EQ(values, expected);

    const VersionNode* vars = root.child("VarFileInfo");
    ASSERT_NE(vars, nullptr);
    const VersionNode* translation = vars->child("Translation");
    ASSERT_NE(translation, nullptr);
    ASSERT_EQ(translation->value.size(), 4u);
    EXPECT_EQ(u16(translation->value, 0), 0u);
    // Language 0 and code page 1200 match the string table key checked above.
    EXPECT_EQ(u16(translation->value, 2), 1200u);
}

TEST_F(WindowsResources, IconGroup32512HoldsThreePngImages) {
    const Resource* group = find(kTypeGroupIcon, 32512);
    ASSERT_NE(group, nullptr);
    const Bytes& g = group->data;
    // The group header is three 16-bit fields (reserved, type, count), followed from offset 6 by
    // 14-byte entries.
    EXPECT_EQ(u16(g, 2), 1u);  // icons, not cursors
    const std::uint16_t count = u16(g, 4);
    std::set<std::uint32_t> sizes;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + i * 14;
        // A stored width or height of 0 stands for 256, which one byte cannot hold.
        const std::uint32_t width = g.at(entry) ? g.at(entry) : 256;
        const std::uint32_t height = g.at(entry + 1) ? g.at(entry + 1) : 256;
        SCOPED_TRACE(width);
        EXPECT_EQ(width, height);
        EXPECT_EQ(u16(g, entry + 6), 32u);  // bits per pixel
        // Bytes 8 to 11 of an entry give the image size and bytes 12 to 13 the icon resource
        // number. Both must agree with the icon resource actually present.
        const Resource* image = find(kTypeIcon, u16(g, entry + 12));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(u32(g, entry + 8), image->data.size());
        const Bytes& png = image->data;
        ASSERT_GE(png.size(), 24u);
        EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
        // In a PNG, width and height sit big-endian at offsets 16 and 20, so they must equal the
        // group entry's size.
        EXPECT_EQ(be32(png, 16), width);
        EXPECT_EQ(be32(png, 20), height);
        sizes.insert(width);
    }
    // The set alone would pass with repeated sizes, so the count is checked too.
    EXPECT_EQ(sizes, (std::set<std::uint32_t>{32, 128, 256}));
    EXPECT_EQ(count, 3u);
}

TEST_F(WindowsResources, ManifestDependsOnCommonControls6) {
    const Resource* manifest = find(kTypeManifest, 1);
    ASSERT_NE(manifest, nullptr);
    // Plain substring search: attribute order, quoting and spacing must match the literals
    // exactly.
    const std::string xml(manifest->data.begin(), manifest->data.end());
    for (const char* part :
         {R"(name="Microsoft.Windows.Common-Controls")", R"(version="6.0.0.0")",
          R"(publicKeyToken="6595b64144ccf1df")", R"(type="win32")", "<dependentAssembly>"}) {
        EXPECT_NE(xml.find(part), std::string::npos) << part;
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest first removes the flags it recognizes, so only the program name and the path
    // may remain. Any other count exits with 2 before a test runs.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.res\n", argv[0]);
        return 2;
    }
    g_res_path = argv[1];
    return RUN_ALL_TESTS();
}
