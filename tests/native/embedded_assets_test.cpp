#include "context/asset_path.hpp"
#include "context/brotli_stream.hpp"
#include "context/embedded_assets.hpp"

#include <array>
#include <glib.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using context::EmbeddedAssets;

const context::embedded::AssetEntry& stylesheet_entry() {
    return EmbeddedAssets().entries()[0];
}
const context::embedded::AssetEntry& script_entry() {
    return EmbeddedAssets().entries()[1];
}

std::string page_bytes() {
    return EmbeddedAssets().get("/index.html").value();
}

std::string sha256_base64(const std::string& bytes) {
    std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(
        g_checksum_new(G_CHECKSUM_SHA256), &g_checksum_free);
    g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(bytes.data()),
                      static_cast<gssize>(bytes.size()));
    std::array<guint8, 32> digest{};
    gsize digest_size = digest.size();
    g_checksum_get_digest(checksum.get(), digest.data(), &digest_size);
    std::unique_ptr<gchar, decltype(&g_free)> encoded(g_base64_encode(digest.data(), digest_size),
                                                      &g_free);
    return encoded.get();
}

TEST(EmbeddedAssets, HoldsStylesheetScriptAndPageInThatOrder) {
    const auto entries = EmbeddedAssets().entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].key.starts_with("/assets/index-")) << entries[0].key;
    EXPECT_TRUE(entries[0].key.ends_with(".css")) << entries[0].key;
    EXPECT_TRUE(entries[1].key.starts_with("/assets/index-")) << entries[1].key;
    EXPECT_TRUE(entries[1].key.ends_with(".js")) << entries[1].key;
    EXPECT_EQ(entries[2].key, "/index.html");
}

TEST(EmbeddedAssets, EveryEntryDecodesToItsRecordedLength) {
    const EmbeddedAssets assets;
    for (const auto& entry : assets.entries()) {
        const auto decoded = assets.get(entry.key);
        ASSERT_TRUE(decoded.has_value()) << entry.key;
        EXPECT_EQ(decoded->size(), entry.decoded_size) << entry.key;
        EXPECT_LT(entry.stored_size, entry.decoded_size) << entry.key;
    }
}

TEST(EmbeddedAssets, PageRefersToTheEmbeddedScriptAndStylesheet) {
    const std::string page = page_bytes();
    EXPECT_NE(page.find(std::string(script_entry().key)), std::string::npos);
    EXPECT_NE(page.find(std::string(stylesheet_entry().key)), std::string::npos);
}

TEST(EmbeddedAssets, LookupAnswersOnlyExactKeys) {
    const EmbeddedAssets assets;
    const std::string script(script_entry().key);
    for (const std::string& key :
         {std::string("index.html"), std::string("/index.htm"), std::string("/INDEX.HTML"),
          std::string("/"), std::string(""), script + "/", script.substr(1),
          std::string("/index.html") + std::string(1, '\0')}) {
        EXPECT_EQ(assets.find(key), nullptr) << key;
        EXPECT_FALSE(assets.get(key).has_value()) << key;
    }
}

TEST(EmbeddedAssets, ScriptHashIsTheBase64Sha256OfTheDecodedScript) {
    const EmbeddedAssets assets;
    ASSERT_EQ(assets.script_hashes().size(), 1u);
    const std::string_view hash = assets.script_hashes()[0];
    EXPECT_EQ(hash.size(), 53u);
    const std::string script = assets.get(script_entry().key).value();
    EXPECT_EQ(hash, "'sha256-" + sha256_base64(script) + "'");
    EXPECT_TRUE(assets.page_hashes().empty());
}

TEST(EmbeddedAssets, ServesTheFileTheRequestNames) {
    const EmbeddedAssets assets;
    const std::string script(script_entry().key);
    const std::string style(stylesheet_entry().key);
    struct Row {
        std::string request;
        std::string key;
        std::string type;
    };
    const std::vector<Row> rows{
        {script, script, "text/javascript"},
        {style, style, "text/css"},
        {"/index.html", "/index.html", "text/html"},
        {script + "/", script, "text/javascript"},
        {"/%61ssets/" + script.substr(8), script, "text/javascript"},
        {"%2F" + style.substr(1), style, "text/css"},
        {"/index", "/index.html", "text/html"},
    };
    for (const Row& row : rows) {
        const auto served = assets.serve(row.request);
        ASSERT_TRUE(served.has_value()) << row.request;
        EXPECT_EQ(served->mime_type, row.type) << row.request;
        EXPECT_EQ(served->bytes, assets.get(row.key).value()) << row.request;
    }
}

// Everything that names no stored file falls through to the page itself; the
// rows with broken escapes or bytes must not reach the script or stylesheet.
TEST(EmbeddedAssets, FallsBackToThePageForEverythingElse) {
    const EmbeddedAssets assets;
    const std::string script(script_entry().key);
    const std::string script_stem = script.substr(0, script.size() - 3);
    const std::vector<std::string> requests{
        "/",
        "",
        "//",
        "/index.html/",
        "/index.html//",
        "/missing",
        "/missing/",
        "/assets/x.js",
        "/assets/",
        script_stem,
        script_stem + "%FF.js",
        script_stem + "\xFF.js",
        script + "%00",
        script + "%",
        script + "%2",
        script_stem + ".JS",
        script + "/index.html",
        "/%E2%82",
        "/%C0%AF",
        "/%ED%A0%80",
        "/..%2F..%2Fetc%2Fpasswd",
    };
    const std::string page = page_bytes();
    for (const std::string& request : requests) {
        const auto served = assets.serve(request);
        ASSERT_TRUE(served.has_value()) << request;
        EXPECT_EQ(served->mime_type, "text/html") << request;
        EXPECT_EQ(served->bytes, page) << request;
    }
}

TEST(AssetPath, PercentDecodesAndReplacesBytesThatAreNotUtf8) {
    struct Row {
        std::string raw;
        std::string decoded;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<Row> rows{
        {"/a%41b", "/aAb"},
        {"%2f%2F", "//"},
        {"%zz%4%", "%zz%4%"},
        {"%C3%A9", "\xC3\xA9"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
        {"%FF", fffd},
        {"%E2%82", fffd},                            // truncated sequence: one replacement
        {"%E2%82x", fffd + "x"},                     // ... and the next character survives
        {"%C0%AF", fffd + fffd},                     // overlong "/" must not become "/"
        {"%ED%A0%80", fffd + fffd + fffd},           // surrogate
        {"%F4%90%80%80", fffd + fffd + fffd + fffd}, // above U+10FFFF
        {"%00", std::string(1, '\0')},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(context::percent_decode_lossy(row.raw), row.decoded) << row.raw;
    }
}

TEST(AssetPath, TrimsOneTrailingAndTheLeadingSlash) {
    struct Row {
        std::string raw;
        std::string path;
    };
    const std::vector<Row> rows{
        {"", "index.html"},
        {"/", "index.html"},
        {"//", "index.html"},
        {"/a/", "a"},
        {"/a//", "a/"},
        {"a", "a"},
        {"/assets/x.js", "assets/x.js"},
        {"%2Fa%2F", "a"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(context::asset_request_path(row.raw), row.path) << row.raw;
    }
}

// A stored stream that is damaged is answered as nothing rather than as
// partial or padded bytes.
TEST(BrotliStream, RefusesDamagedStreams) {
    const auto& entry = EmbeddedAssets().entries()[2];
    const std::string stored(reinterpret_cast<const char*>(entry.stored), entry.stored_size);
    auto decode = [](const std::string& bytes) {
        return context::brotli_decode(
            {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, bytes.size());
    };
    ASSERT_TRUE(decode(stored).has_value());
    EXPECT_FALSE(decode(stored.substr(0, stored.size() - 1)).has_value()) << "truncated";
    EXPECT_FALSE(decode(stored + "x").has_value()) << "trailing bytes";
    EXPECT_FALSE(decode("").has_value()) << "empty";
    EXPECT_FALSE(decode(std::string(64, '\xFF')).has_value()) << "garbage";
}

TEST(EmbeddedAssets, AnEntryThatDoesNotDecodeIsNotServed) {
    const auto& page = EmbeddedAssets().entries()[2];
    static constexpr unsigned char garbage[] = {0xFF, 0xFF, 0xFF, 0xFF};
    static constexpr std::array<std::uint8_t, 1> slots{0};
    const std::array<context::embedded::AssetEntry, 1> wrong_length{
        {{"/index.html", page.stored, page.stored_size, page.decoded_size + 1}}};
    const std::array<context::embedded::AssetEntry, 1> broken{
        {{"/index.html", garbage, sizeof garbage, 10}}};
    for (const auto& entries : {wrong_length, broken}) {
        const context::embedded::AssetTable table{0, entries, slots, {}, {}};
        const EmbeddedAssets assets(table);
        EXPECT_NE(assets.find("/index.html"), nullptr);
        EXPECT_FALSE(assets.get("/index.html").has_value());
        EXPECT_FALSE(assets.serve("/").has_value());
    }
}

} // namespace
