#include "platform/host/page_uri.hpp"

#include <gtest/gtest.h>

namespace lumo::host {
namespace {

TEST(HostPageUri, OnlyTheTablesOwnAddressesNameAFile) {
    PageAssets assets;
    // The paths keep their leading slash. main.js has no content and must still be found: being in
    // the table decides, not having bytes.
    assets.files = {{"/index.html", "text/html", "<p>"}, {"/main.js", "text/javascript", ""}};
    struct Case {
        const char* uri;
        std::optional<std::string> path;
    };
    const std::vector<Case> cases = {
        {"lumo://app/index.html", "/index.html"},
        {"lumo://app/main.js", "/main.js"},
        {"lumo://app/", std::nullopt},
        {"lumo://app/style.css", std::nullopt},
        {"lumo://app/index.html?x=1", std::nullopt},
        {"lumo://app/index.html#top", std::nullopt},
        {"lumo://app/../index.html", std::nullopt},
        {"lumo://app/./index.html", std::nullopt},
        {"lumo://app/%2e%2e/index.html", std::nullopt},
        {"lumo://app/index%2ehtml", std::nullopt},
        {"lumo://app//index.html", std::nullopt},
        {"lumo://app/INDEX.HTML", std::nullopt},
        {"lumo://other/index.html", std::nullopt},
        {"lumo://app.evil/index.html", std::nullopt},
        {"lumo://appindex.html", std::nullopt},
        {"LUMO://app/index.html", std::nullopt},
        {"http://app/index.html", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(page_path_of(c.uri, assets), c.path) << c.uri;
    // Takes the name without the slash that the table's paths have.
    EXPECT_EQ(page_uri("index.html"), "lumo://app/index.html");
}

} // namespace
} // namespace lumo::host
