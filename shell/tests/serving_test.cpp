/*
 * Checks how a request path becomes a response. The path is decoded and matched to a key in the
 * asset table, with the start page as the answer to unknown names. For a page, the handler
 * replaces nonce placeholders in the body and adds the same nonces, along with script hashes, to
 * the configured policy; other assets go out unchanged and without a policy. Most handler tests
 * share a fixture whose nonces count up from 1000, so that exact values can be compared. The
 * remaining ones build their own handler to try the default nonce source, failures and a page that
 * needs no additions.
 */
#include "config.h"
#include "fixture_catalog.h"
#include "serving/content_security_policy.h"
#include "serving/path_mapping.h"
#include "serving/request_handler.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace belmora::serving {
namespace {

// Has one style placeholder and one inline script, so its policy needs both a nonce and a hash of
// its own.
const std::string kIndexPage =
    "<html><head><style nonce=\"__BELMORA_STYLE_NONCE__\">body{background:#ECEFF1}</style></head>"
    "<body><script>start();</script></body></html>";
// Has a script file but no inline script and no placeholder, so the body must come back unchanged.
const std::string kHomePage = "<html><body><p>home</p><script src=\"a.js\"></script></body></html>";

// The line ending \r\n in a.js matters: the policy tests expect the hash of "a();\n", while the
// file itself is served with \r\n.
std::vector<packer::SourceFile> fixtureFiles() {
    return {
        {"index.html", kIndexPage},
        {"home.html", kHomePage},
        {"two-nonces.html",
         "<script nonce=\"__BELMORA_SCRIPT_NONCE__\" src=\"x\"></script>"
         "<script nonce=\"__BELMORA_SCRIPT_NONCE__\" src=\"y\"></script>"},
        {"docs/index.html", "<p>docs</p>"},
        {"a.js", "a();\r\n"},
        {"b.js", "b();"},
        {"app.css", "body{}"},
    };
}

class Serving : public ::testing::Test {
protected:
    // Members are initialised in the order of declaration, and the handler is built from the
    // catalog, so the fixture has to stand above it.
    testing::FixtureCatalog fixture{fixtureFiles()};
    std::uint64_t nextNonce = 1000;
    // The counter belongs to the test object, and gtest makes a new one for each test, so the
    // first nonce is 1000 whatever ran before.
    RequestHandler handler{fixture.catalog(), kContentSecurityPolicy, [this] { return nextNonce++; }};
};

TEST_F(Serving, MapsRequestPathsToAssets) {
    struct Case {
        std::string path;
        std::string key;
    };
    // A path may leave out ".html" or "/index.html", and one slash at the end is ignored. The
    // query is cut off before decoding, so the "?" from %3F belongs to the name and matches
    // nothing. Letter case counts. The length 12 keeps the zero byte and the "x" in the string;
    // without it the path would end at "/home.html" and be found.
    const std::vector<Case> cases = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/home", "/home.html"},
        {"/home.html", "/home.html"},
        {"/home.html/", "/home.html"},
        {"/%68ome.html", "/home.html"},
        {"/home.html?v=2.3.4", "/home.html"},
        {"/home.html#top", "/home.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/docs/index.html"},
        {"/app.css", "/app.css"},
        {"/missing.txt", "/index.html"},
        {"/HOME.html", "/index.html"},
        {"//home.html", "/index.html"},
        {"/home.html%3Fv=1", "/index.html"},
        // Hostile paths are answered from the table like any other name.
        {"/%", "/index.html"},
        {"/%zz", "/index.html"},
        {"/%e3%81", "/index.html"},
        {"/%ff%fe.html", "/index.html"},
        {"/../../etc/passwd", "/index.html"},
        {"/..%2f..%2fetc%2fpasswd", "/index.html"},
        {"/home.html%00", "/index.html"},
        {std::string("/home.html\0x", 12), "/index.html"},
        {"/" + std::string(100000, 'a'), "/index.html"},
        {std::string(5000, '/'), "/index.html"},
    };
    for (const Case& c : cases) {
        // The path is shortened for the failure message, since one case is 100001 characters long.
        EXPECT_EQ(chooseAssetKey(fixture.catalog(), c.path), c.key) << c.path.substr(0, 40);
        // The handler has to choose the same key as the mapping function called directly.
        EXPECT_EQ(handler.handle(c.path).assetKey, c.key) << c.path.substr(0, 40);
    }
}

// Escapes that are not two hex digits stay as written, and "+" is not turned into a space.
// Decoding works on bytes first, and what is then not valid UTF-8 is replaced.
TEST(PercentDecode, DecodesEscapesAndReplacesInvalidUtf8) {
    struct Case {
        std::string encoded;
        std::string decoded;
    };
    const std::string replacement = "\xEF\xBF\xBD";
    // A sequence that starts well but breaks off gives one replacement: %E3%81 is one, and a
    // following "a" is kept. Where the second byte already rules the sequence out, the bytes are
    // replaced one by one: two for %C0%AF, three for the surrogate %ED%A0%80, four for
    // %F4%90%80%80, which lies above U+10FFFF.
    const std::vector<Case> cases = {
        {"%68ome", "home"},
        {"%E3%81%82", "あ"},
        {"%F0%9F%98%80", "😀"},
        {"%zz%2", "%zz%2"},
        {"100%", "100%"},
        {"%ff", replacement},
        {"%E3%81", replacement},
        {"%E3%81a", replacement + "a"},
        {"%C0%AF", replacement + replacement},
        {"%ED%A0%80", replacement + replacement + replacement},
        {"%F4%90%80%80", replacement + replacement + replacement + replacement},
        {"a%00b", std::string("a\0b", 3)},
        {"a+b", "a+b"},
    };
    for (const Case& c : cases) EXPECT_EQ(percentDecode(c.encoded), c.decoded) << c.encoded;
}

TEST_F(Serving, StartPageCarriesItsStyleNonceAndAllScriptHashes) {
    const Response response = handler.handle("/");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, "text/html");
    // header() gives a null pointer for a header that is not set, so this stops the test before
    // the next line dereferences it.
    ASSERT_NE(response.header("Content-Security-Policy"), nullptr);
    // The whole text is compared, so the order counts too: the nonce goes to the end of style-src,
    // and script-src lists the script files before the page's inline script.
    EXPECT_EQ(*response.header("Content-Security-Policy"),
              "default-src 'self' 'unsafe-inline' data: blob:; img-src 'self' data: blob:; "
              "style-src 'self' 'unsafe-inline' 'nonce-1000'; connect-src 'self' blob:; frame-src 'none'; "
              "object-src 'none'; script-src 'self' " +
                  packer::scriptHashSource("a();\n") + " " + packer::scriptHashSource("b();") + " " +
                  packer::scriptHashSource("start();"));
    EXPECT_NE(response.body.find("<style nonce=\"1000\">"), std::string::npos);
    EXPECT_EQ(response.body.find("__BELMORA_STYLE_NONCE__"), std::string::npos);
}

TEST_F(Serving, PageWithoutInlineScriptsStillAllowsEveryScriptFile) {
    const Response response = handler.handle("/home.html?v=2.3.4");
    EXPECT_EQ(response.body, kHomePage);
    const auto policy = ContentSecurityPolicy::parse(*response.header("Content-Security-Policy"));
    // The hash of "start();" is absent, because inline scripts are allowed only on the page that
    // holds them.
    EXPECT_EQ(*policy.find("script-src"), (std::vector<std::string>{"'self'", packer::scriptHashSource("a();\n"),
                                                                    packer::scriptHashSource("b();")}));
    // Without a placeholder no nonce is drawn, and style-src stays as configured.
    EXPECT_EQ(*policy.find("style-src"), (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
}

TEST_F(Serving, EachScriptNoncePlaceholderGetsItsOwnNonceBeforeTheHashes) {
    const Response response = handler.handle("/two-nonces.html");
    EXPECT_NE(response.body.find("nonce=\"1000\" src=\"x\""), std::string::npos);
    EXPECT_NE(response.body.find("nonce=\"1001\" src=\"y\""), std::string::npos);
    const auto policy = ContentSecurityPolicy::parse(*response.header("Content-Security-Policy"));
    const auto& scriptSources = *policy.find("script-src");
    // Guards the range below, which would run past the end with fewer than three sources.
    ASSERT_GE(scriptSources.size(), 3u);
    // Script nonces stand right after 'self', in the order of their placeholders.
    EXPECT_EQ(std::vector<std::string>(scriptSources.begin(), scriptSources.begin() + 3),
              (std::vector<std::string>{"'self'", "'nonce-1000'", "'nonce-1001'"}));
}

TEST_F(Serving, UnknownPathServesTheStartPageWithItsPolicy) {
    const Response response = handler.handle("/missing.txt");
    // The response names the asset that was really served, not the path asked for.
    EXPECT_EQ(response.assetKey, "/index.html");
    EXPECT_EQ(response.contentType, "text/html");
    EXPECT_NE(response.body.find("start();"), std::string::npos);
    EXPECT_NE(response.header("Content-Security-Policy")->find(packer::scriptHashSource("start();")),
              std::string::npos);
}

TEST_F(Serving, OtherAssetsKeepTheirBytesAndHaveNoPolicy) {
    struct Case {
        const char* path;
        const char* contentType;
        const char* body;
    };
    // The body of a.js still has its \r\n, although its hash in the policies is made with \n.
    for (const Case& c : {Case{"/a.js", "text/javascript", "a();\r\n"}, Case{"/app.css", "text/css", "body{}"}}) {
        const Response response = handler.handle(c.path);
        EXPECT_EQ(response.contentType, c.contentType);
        EXPECT_EQ(response.body, c.body);
        EXPECT_EQ(response.header("Content-Security-Policy"), nullptr);
    }
}

TEST(ServingNonces, TwoLoadsOfTheStartPageCarryDifferentNonces) {
    testing::FixtureCatalog fixture(fixtureFiles());
    // No nonce source is passed, so this handler uses its default one.
    const RequestHandler handler(fixture.catalog(), kContentSecurityPolicy);
    std::set<std::string> nonces;
    const std::regex bodyNonce("<style nonce=\"([0-9]+)\">");
    for (int load = 0; load < 2; ++load) {
        const Response response = handler.handle("/index.html");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(response.body, match, bodyNonce));
        // The nonce in the body must also be in the header of the same response, or the browser
        // would not match the two.
        EXPECT_NE(response.header("Content-Security-Policy")->find("'nonce-" + match[1].str() + "'"),
                  std::string::npos);
        nonces.insert(match[1].str());
    }
    // A set drops duplicates, so a size of 2 means that the two loads had different nonces.
    EXPECT_EQ(nonces.size(), 2u);
}

TEST(ServingFailures, AreAnsweredWithStatus500) {
    testing::FixtureCatalog fixture(fixtureFiles());
    // The exception from the nonce source must not leave handle(); it becomes a response with
    // status 500. The script file needs no nonce, so the same handler still serves it.
    const RequestHandler failingRandom(fixture.catalog(), kContentSecurityPolicy,
                                       []() -> std::uint64_t { throw std::runtime_error("no entropy"); });
    EXPECT_EQ(failingRandom.handle("/").status, 500);
    EXPECT_EQ(failingRandom.handle("/a.js").status, 200) << "only pages need nonces";

    const std::uint8_t garbage[] = {1, 2, 3, 4};
    // The key is found in the table but its bytes cannot be turned into a page, which is answered
    // with 500 as well.
    const assets::Asset damaged[] = {{"/index.html", garbage, 10}};
    const RequestHandler damagedTable(assets::AssetCatalog{damaged, {}, {}}, kContentSecurityPolicy);
    EXPECT_EQ(damagedTable.handle("/").status, 500);
}

TEST(ContentSecurityPolicyText, RoundTripsTheConfiguredPolicy) {
    EXPECT_EQ(ContentSecurityPolicy::parse(kContentSecurityPolicy).serialize(), kContentSecurityPolicy);
    // Parsing tidies the text: runs of spaces shrink to one, empty directives vanish, and no
    // semicolon is left at the end.
    EXPECT_EQ(ContentSecurityPolicy::parse("  a  x ;; b;").serialize(), "a x; b");
}

TEST(ContentSecurityPolicyText, PolicyWithoutScriptsOrNoncesStaysAsConfigured) {
    testing::FixtureCatalog fixture(std::vector<packer::SourceFile>{{"index.html", "<p>plain</p>"}});
    const RequestHandler handler(fixture.catalog(), kContentSecurityPolicy);
    // With nothing to add, the header equals the configured text exactly, which relies on the
    // round trip checked above.
    EXPECT_EQ(*handler.handle("/").header("Content-Security-Policy"), kContentSecurityPolicy);
}

}  // namespace
}  // namespace belmora::serving
