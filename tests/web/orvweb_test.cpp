// orvweb run as a process: the page it writes carries the program, the pack, the font
// and the title, read back out of the HTML; hostile titles stay text; and what it
// refuses it refuses without writing anything.
#include "lib/pack/pack_writer.h"
#include "lib/testing/process.h"
#include "lib/util/base64.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// A small stand-in for the web build's template, with the title twice as in the page.
const std::string kTemplate = "<!DOCTYPE html><html><head><title><!--ORV-TITLE--></title>"
                              "</head><body><h1><!--ORV-TITLE--></h1><!--ORV-BUNDLE-->"
                              "<script>start()</script></body></html>";
const std::string kScriptStart = "<script id=\"orv-bundle\" type=\"application/json\">";

std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A copy of orvweb in a folder of its own, with a template and font data beside it as
// the web build leaves them, and a program and a pack to put in.
class OrvwebTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(fs::path(ORV_BIN_DIR) / "orvweb", dir / "orvweb");
        fs::create_directory(dir / "web");
        write_file(dir / "web" / "export-template.html", bytes_of(kTemplate));
        font = {0x00, 0x3C, 0xFF, 0x10, 0x80, 0x7F};
        write_file(dir / "mrvsim.dat", font);
        program = program_bytes({0x3B, 0x10, 0x00, 0x00});
        write_file(dir / "game.orv", program);
        write_file(dir / "score.dat", {1, 2, 3, '<', '/'});
        const pack::PackResult packed = pack::write_pack(
            (dir / "game.pac").string(), {{(dir / "score.dat").string(), "OrvoData/score.dat"}});
        ASSERT_TRUE(packed.ok) << packed.reason_english;
    }

    ProcessResult orvweb(const std::vector<std::string>& args) {
        return run_process((dir / "orvweb").string(), args);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    TempDir dir;
    std::vector<uint8_t> font, program;
};

// The bundle's JSON read out of a written page the way the browser finds the end of
// the script element: at the first "</script".
nlohmann::json bundle_of(const std::string& html) {
    const size_t start = html.find(kScriptStart);
    EXPECT_NE(start, std::string::npos);
    if (start == std::string::npos) return nullptr;
    const size_t from = start + kScriptStart.size();
    const size_t end = html.find("</script", from);
    EXPECT_NE(end, std::string::npos);
    return nlohmann::json::parse(html.substr(from, end - from), nullptr, false);
}

std::vector<uint8_t> decoded(const nlohmann::json& value) {
    const std::optional<std::vector<uint8_t>> bytes = util::base64_decode(value.get<std::string>());
    EXPECT_TRUE(bytes.has_value()) << value;
    return bytes.value_or(std::vector<uint8_t>{});
}

TEST_F(OrvwebTest, PageCarriesProgramPackFontAndTitle) {
    const ProcessResult r = orvweb({path("game.orv"), "-o", path("game.html"), "--pack",
                                    path("game.pac"), "--title", "蛇 Snake"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string html = read_text(dir / "game.html");
    EXPECT_NE(html.find("<title>蛇 Snake</title>"), std::string::npos) << html;
    EXPECT_NE(html.find("<h1>蛇 Snake</h1>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<!--ORV-"), std::string::npos) << "a placeholder is left: " << html;
    // What follows the bundle is the template's own.
    EXPECT_NE(html.find("</script><script>start()</script></body></html>"), std::string::npos);

    const nlohmann::json bundle = bundle_of(html);
    ASSERT_TRUE(bundle.is_object()) << html;
    EXPECT_EQ(bundle["title"], "蛇 Snake");
    EXPECT_EQ(bundle["name"], "game.orv");
    EXPECT_EQ(decoded(bundle["program"]), program);
    EXPECT_EQ(decoded(bundle["pack"]), read_file(dir / "game.pac"));
    EXPECT_EQ(decoded(bundle["font"]), font);
}

TEST_F(OrvwebTest, WithoutPackOrTitleThePageHasNoPackAndTheFileName) {
    const ProcessResult r = orvweb({path("game.orv"), "-o", path("game.html")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string html = read_text(dir / "game.html");
    EXPECT_NE(html.find("<title>game.orv</title>"), std::string::npos) << html;
    const nlohmann::json bundle = bundle_of(html);
    ASSERT_TRUE(bundle.is_object()) << html;
    EXPECT_EQ(bundle["title"], "game.orv");
    EXPECT_FALSE(bundle.contains("pack"));
    EXPECT_EQ(decoded(bundle["program"]), program);
}

// Titles that would end the script element early, start a comment that keeps it from
// ending, or add markup: the heading shows them as text and the bundle keeps them.
TEST_F(OrvwebTest, HostileTitlesStayText) {
    const struct {
        std::string title;
        std::string escaped;
    } cases[] = {
        {"</script><script>alert(1)</script>",
         "&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"<!--<script>", "&lt;!--&lt;script&gt;"},
        {"a \"b\" & 'c' <b>", "a &quot;b&quot; &amp; &#39;c&#39; &lt;b&gt;"},
        {"<!--ORV-BUNDLE-->", "&lt;!--ORV-BUNDLE--&gt;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const ProcessResult r =
            orvweb({path("game.orv"), "-o", path("game.html"), "--title", c.title});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string html = read_text(dir / "game.html");
        EXPECT_NE(html.find("<title>" + c.escaped + "</title>"), std::string::npos) << html;
        EXPECT_NE(html.find("<h1>" + c.escaped + "</h1>"), std::string::npos) << html;
        const size_t start = html.find(kScriptStart);
        ASSERT_NE(start, std::string::npos);
        const size_t end = html.find("</script", start);
        // The element ends where the bundle ends, and nothing in it opens a comment.
        const std::string after = "</script><script>start()</script>";
        EXPECT_EQ(html.compare(end, after.size(), after), 0) << html;
        EXPECT_EQ(html.substr(start, end - start).find("<!--"), std::string::npos) << html;
        const nlohmann::json bundle = bundle_of(html);
        ASSERT_TRUE(bundle.is_object()) << html;
        EXPECT_EQ(bundle["title"], c.title);
    }
}

// Each refusal: status 1, a message naming the reason, and no page written.
TEST_F(OrvwebTest, RefusalsWriteNothing) {
    write_file(dir / "short.orv", {'O', 'R', 'V', 0x12, 0, 0});
    write_file(dir / "text.orv", bytes_of("This is not a program, only some text."));
    std::vector<uint8_t> cut = read_file(dir / "game.pac");
    cut.pop_back();
    write_file(dir / "cut.pac", cut);
    write_file(dir / "zip.pac", {'P', 'K', 3, 4, 0, 0, 0, 0});
    const struct {
        std::vector<std::string> args;
        std::string output;
        std::string message;
    } cases[] = {
        {{path("short.orv")}, "out.html", "not a Morvane program"},
        {{path("text.orv")}, "out.html", "not a Morvane program"},
        {{path("missing.orv")}, "out.html", "cannot read the file"},
        {{path("game.orv"), "--pack", path("cut.pac")}, "out.html", "damaged pack"},
        {{path("game.orv"), "--pack", path("zip.pac")}, "out.html", "zip.pac"},
        {{path("game.orv")}, "no-such-folder/out.html", "no-such-folder/out.html"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", path(c.output)});
        SCOPED_TRACE(args[0] + " -> " + c.output);
        const ProcessResult r = orvweb(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / c.output));
    }

    // Without the web build's template, and with a template that has no bundle place.
    fs::remove(dir / "web" / "export-template.html");
    ProcessResult r = orvweb({path("game.orv"), "-o", path("out.html")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("build the web page first"), std::string::npos) << r.err;
    write_file(dir / "web" / "export-template.html", bytes_of("<html><!--ORV-TITLE--></html>"));
    r = orvweb({path("game.orv"), "-o", path("out.html")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a page template"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.html"));
}

TEST_F(OrvwebTest, UsageErrorsGiveStatusTwo) {
    EXPECT_EQ(orvweb({path("game.orv")}).status, 2);                       // no -o
    EXPECT_EQ(orvweb({"-o", path("out.html")}).status, 2);                 // no program
    EXPECT_EQ(orvweb({path("game.orv"), "-o", path("a"), "x"}).status, 2); // one too many
    EXPECT_FALSE(fs::exists(dir / "a"));
}

} // namespace
} // namespace orv::test
