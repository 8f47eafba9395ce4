/*
 * Builds the exported page's text in three steps. html_escape makes the title safe as HTML text.
 * bundle_script_json writes the bundle as compact JSON, with its byte fields in base64, and
 * rewrites the markup sequences that would disturb a script element. fill_template calls both
 * once, then splices their results into the template at each placeholder in a single left-to-right
 * scan.
 */
#include "apps/orvweb/export_page.h"

#include "lib/util/base64.h"

#include <nlohmann/json.hpp>

namespace orv::web {

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string bundle_script_json(const Bundle& bundle) {
    nlohmann::json json = {{"title", bundle.title},
                           {"name", bundle.name},
                           {"program", util::base64_encode(bundle.program)},
                           {"font", util::base64_encode(bundle.font)}};
    if (bundle.pack) json["pack"] = util::base64_encode(*bundle.pack);
    // Indent -1 gives one compact line. The replace handler turns bytes that are not UTF-8 into
    // U+FFFD instead of throwing.
    const std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // "<" appears only inside the strings, where "\/" and "\u003c" read back the same.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The "<!--" test comes first. "a</b" becomes "a<\/b"; ++i skips the slash, which is
        // already written.
        if (text[i] == '<' && text.compare(i, 4, "<!--") == 0) {
            out += "\\u003c";
        } else if (text[i] == '<' && i + 1 < text.size() && text[i + 1] == '/') {
            out += "<\\/";
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::optional<std::string> fill_template(std::string_view html, const Bundle& bundle) {
    // A template with title placeholders but no bundle placeholder is still refused.
    if (html.find(BUNDLE_PLACEHOLDER) == std::string_view::npos) return std::nullopt;
    const std::string title = html_escape(bundle.title);
    const std::string script = "<script id=\"orv-bundle\" type=\"application/json\">" +
                               bundle_script_json(bundle) + "</script>";
    // One pass over the template, so nothing put in is searched for placeholders again.
    std::string out;
    out.reserve(html.size() + script.size());
    size_t at = 0;
    while (at < html.size()) {
        const size_t title_at = html.find(TITLE_PLACEHOLDER, at);
        const size_t bundle_at = html.find(BUNDLE_PLACEHOLDER, at);
        // npos is the largest size_t, so min picks whichever placeholder comes first and is npos
        // only when neither is left.
        const size_t next = std::min(title_at, bundle_at);
        if (next == std::string_view::npos) break;
        out.append(html.substr(at, next - at));
        if (next == title_at) {
            out += title;
            at = next + TITLE_PLACEHOLDER.size();
        } else {
            out += script;
            at = next + BUNDLE_PLACEHOLDER.size();
        }
    }
    if (at < html.size()) out.append(html.substr(at));
    return out;
}

} // namespace orv::web
