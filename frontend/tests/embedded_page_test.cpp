/*
 * Holds the built-in page against the files under frontend/ that it is packed from. One test
 * unpacks the table and compares paths, media types and bytes with the sources, one recomputes the
 * hash of the head script and rebuilds the whole policy text around it, and one feeds damaged
 * copies of the first asset to the unpacker and wants errors. The sources are opened by relative
 * path, so the working directory has to be the one that holds frontend/.
 */
#include "frontend/embedded_page.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>
#include <iterator>
#include <regex>

namespace lumo::frontend {
namespace {

// A file that cannot be opened reads as an empty string, so a caller that compares contents has to
// rule out emptiness first.
std::string source_file(const std::string& name) {
    std::ifstream in("frontend/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PageAssets, EveryEmbeddedFileUnpacksToItsSource) {
    const auto table = embedded_page();
    const auto page = host::unpack_assets(table);
    ASSERT_TRUE(page.has_value()) << page.error().message();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/main.js", "text/javascript; charset=utf-8"},
        {"/mods.js", "text/javascript; charset=utf-8"},
        {"/library.js", "text/javascript; charset=utf-8"},
        {"/queue.js", "text/javascript; charset=utf-8"},
        {"/settings.js", "text/javascript; charset=utf-8"},
        {"/about.js", "text/javascript; charset=utf-8"},
        {"/style.css", "text/css; charset=utf-8"},
        {"/library.css", "text/css; charset=utf-8"},
        {"/queue.css", "text/css; charset=utf-8"},
        {"/settings.css", "text/css; charset=utf-8"},
        {"/icon.png", "image/png"},
    };
    // Equal counts, together with each listed path being found below, leave no room for an extra
    // file; a file added to the page needs a row in this list.
    ASSERT_EQ(page->files.size(), expected.size());
    for (const auto& [path, type] : expected) {
        const auto* file = page->find(path);
        ASSERT_NE(file, nullptr) << path;
        EXPECT_EQ(file->media_type, type);
        const auto source = source_file(path.substr(1));
        ASSERT_FALSE(source.empty()) << path;
        EXPECT_EQ(file->bytes, source) << path;
    }
    // The lookup takes the exact path: no query is cut off, no dot segment or percent escape is
    // resolved, and "/" does not stand for the index.
    for (const auto* other : {"index.html", "/index.html?x", "/../index.html", "/%2e%2e/index.html", "/", ""})
        EXPECT_EQ(page->find(other), nullptr) << other;
    EXPECT_TRUE(page->find("/main.js")->bytes.starts_with(
        "// The bridge to the host comes first: everything below talks to the control process through it.\n"
        "window.lumoHost = "));
}

TEST(PageAssets, ThePolicyAllowsExactlyTheHeadScriptByItsHash) {
    const auto html = source_file("index.html");
    // The group ends at the first "<", so a head script that contained one would not match, and
    // neither would a script tag with attributes.
    const std::regex inline_script("<script>([^<]*)</script>");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(html, m, inline_script));
    const std::string script = m[1];
    gchar* hex = g_compute_checksum_for_string(G_CHECKSUM_SHA256, script.c_str(), static_cast<gssize>(script.size()));
    guint8 digest[32];
    // Two hex digits give one byte, "ff" becoming 255, because the policy carries base64 of the 32
    // raw bytes and not of the hex text.
    for (int i = 0; i < 32; ++i) digest[i] = static_cast<guint8>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
    g_free(hex);
    gchar* b64 = g_base64_encode(digest, sizeof digest);
    const std::string hash(b64);
    g_free(b64);
    EXPECT_EQ(embedded_page().content_security_policy,
              "default-src 'none'; script-src 'self' 'sha256-" + hash +
                  "'; style-src 'self'; img-src 'self' data:; connect-src 'self'; base-uri 'none'; "
                  "form-action 'none'; frame-ancestors 'none'");
    // The head script really is before the style sheet, so the theme is set before the first paint.
    EXPECT_LT(html.find("<script>"), html.find("<link rel=\"stylesheet\""));
}

TEST(PageAssets, ABlobThatDoesNotUnpackToItsRecordedSizeIsAnError) {
    const auto& real = embedded_page().assets[0];
    const std::string text = "<!DOCTYPE html> is no brotli stream";
    const std::vector<unsigned char> damaged(text.begin(), text.end());
    std::vector<unsigned char> trailing(real.packed.begin(), real.packed.end());
    trailing.push_back(0);
    struct Case {
        const char* what;
        host::PackedAsset asset;
    };
    const std::vector<Case> cases = {
        {"truncated", {real.path, real.media_type, real.plain_size, real.packed.first(real.packed.size() / 2)}},
        {"empty", {real.path, real.media_type, real.plain_size, {}}},
        {"recorded too small", {real.path, real.media_type, real.plain_size - 1, real.packed}},
        {"recorded too large", {real.path, real.media_type, real.plain_size + 1, real.packed}},
        {"recorded zero", {real.path, real.media_type, 0, real.packed}},
        {"damaged", {real.path, real.media_type, real.plain_size, damaged}},
        {"bytes past its end", {real.path, real.media_type, real.plain_size, trailing}},
    };
    for (const auto& c : cases) {
        const auto bytes = host::unpack_asset(c.asset);
        EXPECT_FALSE(bytes.has_value()) << c.what;
        if (!bytes) {
            // The message has to name the asset, which also ties this test to /index.html being
            // first in the table.
            EXPECT_NE(bytes.error().message().find("/index.html"), std::string::npos) << c.what;
        }
        const host::PackedAsset one[] = {c.asset};
        // One bad asset fails the whole table, so a partly unpacked page is not handed out.
        EXPECT_FALSE(host::unpack_assets({one, "csp"}).has_value()) << c.what;
    }
}

} // namespace
} // namespace lumo::frontend
