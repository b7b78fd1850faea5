/*
 * Checks the packer from single script hashes up to whole packed sets. File contents go to pack()
 * in memory and come back compressed, in key order, with the hashes of their scripts; the tests
 * decode them through assets::decompress, so packer and decoder are held against each other.
 * Reading a page tree from disk is tested apart, on a PageFolder filled by write().
 */
#include "packer.h"
#include "assets/brotli_decode.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace belmora::packer {
namespace {

// A page tree on disk for readPageFolder, removed with the object.
class PageFolder {
public:
    PageFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "belmora-pages-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ~PageFolder() { std::filesystem::remove_all(root_); }
    const std::filesystem::path& root() const { return root_; }
    void write(const std::string& relative, const std::string& content) const {
        const std::filesystem::path file = root_ / relative;
        // Makes the folders on the way, so a nested name such as store/rows/store-rows.js needs no
        // preparation.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }

private:
    std::filesystem::path root_;
};

TEST(ScriptHash, IsBase64OfSha256OverTheLfForm) {
    EXPECT_EQ(scriptHashSource("alert(1)"), "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
    const std::string lfForm = "'sha256-fUfan4ZAsRzCQPQzb+fvgBr0p4HvMRAMmjUOTwYdIU4='";
    EXPECT_EQ(scriptHashSource("a();\nb();\n"), lfForm);
    // An HTML parser turns CRLF into LF before the browser hashes an inline script, so a hash over
    // the CRLF bytes would not match there.
    EXPECT_EQ(scriptHashSource("a();\r\nb();\r\n"), lfForm);
    EXPECT_NE(scriptHashSource("a();\rb();\r"), lfForm) << "a lone CR is not a line end pair";
    EXPECT_EQ(scriptHashSource(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(InlineScripts, FindsOnlyInlineScriptsWithText) {
    struct Case {
        const char* html;
        std::vector<std::string> expected;
    };
    // The less plain cases: src may stand without quotes, data-src is not src, a ">" inside a
    // quoted attribute does not end the tag, "scripts" and "noscript" are other elements, and a
    // script without an end tag runs to the end of the text.
    const std::vector<Case> cases = {
        {"<body><script>start();</script></body>", {"start();"}},
        {"<script src=\"a.js?v=2.3.4\"></script>", {}},
        {"<script src=a.js></script><script>\n  go();\n</script>", {"\n  go();\n"}},
        {"<SCRIPT type=\"text/javascript\">x()</SCRIPT>", {"x()"}},
        {"<script></script><script defer></script>", {}},
        {"<!-- <script>commented()</script> --><script>real()</script>", {"real()"}},
        {"<script data-src=\"x\">counted()</script>", {"counted()"}},
        {"<script title='a > b'>quoted()</script>", {"quoted()"}},
        {"<scripts>not()</scripts><noscript>no()</noscript>", {}},
        {"<script>one()</script><p>text</p><script>two()</script>", {"one()", "two()"}},
        {"<script>unterminated()", {"unterminated()"}},
    };
    for (const Case& c : cases) EXPECT_EQ(inlineScripts(c.html), c.expected) << c.html;
}

TEST(Pack, KeysTheFilesAndHashesScriptsAndInlineScripts) {
    const PackedAssets packed = pack(
        {
            {"page.html", "<script src=\"b.js\"></script><script>inline()</script>"},
            {"b.js", "b();\r\n"},
            {"a.js", "a();"},
            {"plain.html", "<p>no scripts</p>"},
            {"app.css", "body{}"},
        },
        "1.2.3");
    std::vector<std::string> keys;
    for (const PackedFile& file : packed.files) {
        keys.push_back(file.key);
        // The size is the length before compression, which the decoded text must have.
        const assets::Asset asset{file.key, file.compressed, file.size};
        EXPECT_EQ(assets::decompress(asset).size(), file.size) << file.key;
    }
    // The keys are the names with a leading slash, sorted, whatever the order of the input.
    EXPECT_EQ(keys, (std::vector<std::string>{"/a.js", "/app.css", "/b.js", "/page.html", "/plain.html"}));
    // Script files are hashed in key order, a.js before b.js although given after it, and b.js
    // over its LF form.
    EXPECT_EQ(packed.globalScriptHashes,
              (std::vector<std::string>{scriptHashSource("a();"), scriptHashSource("b();\n")}));
    // plain.html has no inline script and so gets no entry.
    ASSERT_EQ(packed.pageScriptHashes.size(), 1u);
    EXPECT_EQ(packed.pageScriptHashes[0].pageKey, "/page.html");
    EXPECT_EQ(packed.pageScriptHashes[0].hashes, std::vector<std::string>{scriptHashSource("inline()")});
}

TEST(Pack, WritesTheVersionIntoTheServedTextAndHashesWhatIsServed) {
    const std::string inlineScript = "location.href = 'index.html?v=@APP_VERSION@';";
    const PackedAssets packed = pack(
        {
            {"page.html",
             "<link href=\"app.css?v=@APP_VERSION@\"><a href=\"x.html?demo=1&amp;v=@APP_VERSION@\">x</a>"
             "<script>" +
                 inlineScript + "</script>"},
            {"sheet.js", "const URL = 'template.html?v=@APP_VERSION@';"},
            {"app.css", "/* @APP_VERSION@ */"},
            {"photo.png", "@APP_VERSION@"},
        },
        "4.5.6");
    // Key order again: app.css, page.html, photo.png, sheet.js. The png keeps its bytes, since a
    // replacement there could damage a binary file.
    std::vector<std::string> served;
    for (const PackedFile& file : packed.files) {
        served.push_back(assets::decompress({file.key, file.compressed, file.size}));
    }
    EXPECT_EQ(served, (std::vector<std::string>{
                          "/* 4.5.6 */",
                          "<link href=\"app.css?v=4.5.6\"><a href=\"x.html?demo=1&amp;v=4.5.6\">x</a>"
                          "<script>location.href = 'index.html?v=4.5.6';</script>",
                          "@APP_VERSION@",
                          "const URL = 'template.html?v=4.5.6';",
                      }));
    // The browser hashes the text it receives, so the hash must be taken after the version is
    // filled in; one over the placeholder would not match.
    EXPECT_EQ(packed.globalScriptHashes,
              std::vector<std::string>{scriptHashSource("const URL = 'template.html?v=4.5.6';")});
    ASSERT_EQ(packed.pageScriptHashes.size(), 1u);
    EXPECT_EQ(packed.pageScriptHashes[0].hashes,
              std::vector<std::string>{scriptHashSource("location.href = 'index.html?v=4.5.6';")});
}

TEST(Pack, RefusesAVersionWrittenByHandAndAVersionUnfitForAnAddress) {
    struct Case {
        const char* name;
        const char* content;
        const char* version;
        const char* message;
    };
    // A written version is a parameter named v after "?", "&" or "&amp;" with a number as its
    // value. The last two versions are refused for their form: the empty one, and one whose quote
    // would end the string or attribute it is written into.
    const std::vector<Case> cases = {
        {"page.html", "<script src=\"a.js?v=0.1.0\"></script>", "1.2.3", "page.html writes a version of its own"},
        {"page.html", "<a href=\"b.html?demo=1&amp;v=0.1.0\">", "1.2.3", "page.html writes a version of its own"},
        {"a.js", "go('c.html?x=1&v=2');", "1.2.3", "a.js writes a version of its own"},
        {"page.html", "<p>fine</p>", "", "is not of the form 1.2.3"},
        {"page.html", "<p>fine</p>", "1.2.3'", "is not of the form 1.2.3"},
    };
    for (const Case& c : cases) {
        try {
            pack({{c.name, c.content}}, c.version);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.content << " was packed with version " << c.version;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // A query named otherwise, or a version read at run time, is no written version.
    EXPECT_NO_THROW(pack({{"a.js", "u + '?nav=1&dev=2&v=' + APP_VERSION;"}}, "1.2.3"));
}

TEST(PageFolderReading, NamesEveryFileOfTheTreeByItsBaseName) {
    PageFolder folder;
    folder.write("version.js", "v");
    folder.write("pages/home.html", "<p>home</p>");
    folder.write("store/rows/store-rows.js", "rows();");
    folder.write(".hidden.js", "no");
    folder.write(".cache/skipped.js", "no");
    std::vector<SourceFile> files = readPageFolder(folder.root());
    // The order of a directory walk is not defined, so the files are sorted before they are
    // compared by index.
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
    // Five files were written: the hidden one and the one inside a hidden folder are left out.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, "home.html");
    EXPECT_EQ(files[0].content, "<p>home</p>");
    EXPECT_EQ(files[1].name, "store-rows.js");
    EXPECT_EQ(files[1].content, "rows();");
    EXPECT_EQ(files[2].name, "version.js");
}

// The folders are dropped from the names, so both files would end up under the one key /form.js.
TEST(PageFolderReading, RefusesTwoFilesOfOneName) {
    PageFolder folder;
    folder.write("pages/form.js", "a();");
    folder.write("shared/form.js", "b();");
    try {
        readPageFolder(folder.root());
        FAIL() << "two files named form.js were packed";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("two page files are named form.js"), std::string::npos) << message;
        // Both paths must be told, in either order, so that the reader can find the two files.
        EXPECT_NE(message.find("pages/form.js"), std::string::npos) << message;
        EXPECT_NE(message.find("shared/form.js"), std::string::npos) << message;
    }
}

TEST(Pack, CompressedBytesDecodeToTheOriginal) {
    // The CRLF must survive, as line ends are changed for hashing only; the 5000 equal letters
    // make sure that compression shortens the text.
    const std::string text = "<p>日本語のページ</p>\r\n" + std::string(5000, 'x');
    const PackedAssets packed = pack({{"x.html", text}}, "1.2.3");
    const assets::Asset asset{packed.files[0].key, packed.files[0].compressed, packed.files[0].size};
    EXPECT_EQ(assets::decompress(asset), text);
    EXPECT_LT(packed.files[0].compressed.size(), text.size());
}

TEST(BrotliDecode, RejectsDamagedStreams) {
    const PackedAssets packed = pack({{"x.html", "<p>hello</p>"}}, "1.2.3");
    std::vector<std::uint8_t> damaged = packed.files[0].compressed;
    // Half of the stream: the decoder runs out of input before the end.
    damaged.resize(damaged.size() / 2);
    EXPECT_THROW(assets::decompress({"/x.html", damaged, packed.files[0].size}), std::runtime_error);
    // Here the stream is whole but the stated size is one byte too large, which must be refused as
    // well.
    EXPECT_THROW(assets::decompress({"/x.html", packed.files[0].compressed, packed.files[0].size + 1}),
                 std::runtime_error);
}

}  // namespace
}  // namespace belmora::packer
