// The page orvweb writes: the exported page's template with the title and the bundle
// (program, pack, font) filled in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::web {

// Where the title goes (the <title> and the heading), and where the bundle's script
// element goes.
inline constexpr std::string_view TITLE_PLACEHOLDER = "<!--ORV-TITLE-->";
inline constexpr std::string_view BUNDLE_PLACEHOLDER = "<!--ORV-BUNDLE-->";

struct Bundle {
    std::string title;
    std::string name; // the program's file name, e.g. "snake.orv"
    std::vector<uint8_t> program;
    std::optional<std::vector<uint8_t>> pack;
    std::vector<uint8_t> font;
};

// Text for HTML: & < > " ' as character references.
std::string html_escape(std::string_view text);

// The bundle's JSON as it goes inside a script element: no "</" (written "<\/") and
// no "<!--" (written "\u003c!--"), so no text in the title or name ends the element
// early or keeps it from ending. Bytes that are not UTF-8 become U+FFFD.
std::string bundle_script_json(const Bundle& bundle);

// The template with every title placeholder replaced by the escaped title and the
// bundle placeholder by the script element. nullopt when the template has no bundle
// placeholder.
std::optional<std::string> fill_template(std::string_view html, const Bundle& bundle);

} // namespace orv::web
