// Nearest-name search for error messages.
#include "lib/asm/suggest.h"

#include <algorithm>
#include <cctype>

namespace orv::assembler {

namespace {

char folded(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Names longer than this are not compared: no name of the language is near it,
// and the distance table stays small.
constexpr size_t kLongestCompared = 256;

bool same_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (folded(a[i]) != folded(b[i])) return false;
    return true;
}

// Whether one of the name's parts is `typed`: parts are split at '_' and where a
// lower-case letter or a digit is followed by a capital ("DropOne": Drop, One).
bool has_part(std::string_view name, std::string_view typed) {
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        const bool end = i == name.size() || name[i] == '_' ||
                         (i > start && std::isupper(static_cast<unsigned char>(name[i])) &&
                          (std::islower(static_cast<unsigned char>(name[i - 1])) ||
                           std::isdigit(static_cast<unsigned char>(name[i - 1]))));
        if (!end) continue;
        if (same_folded(name.substr(start, i - start), typed)) return true;
        start = i < name.size() && name[i] == '_' ? i + 1 : i;
    }
    return false;
}

// The shortest candidate (the first of equally short ones) that `matches`.
std::string_view shortest(const std::vector<std::string_view>& candidates, std::string_view typed,
                          bool (*matches)(std::string_view, std::string_view)) {
    std::string_view best;
    for (const auto candidate : candidates)
        if (candidate != typed && candidate.size() <= kLongestCompared &&
            matches(candidate, typed) && (best.empty() || candidate.size() < best.size()))
            best = candidate;
    return best;
}

} // namespace

size_t edit_distance(std::string_view a, std::string_view b) {
    // Three rows of the table: two back (for swaps), one back and the current one.
    std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const bool same = folded(a[i - 1]) == folded(b[j - 1]);
            current[j] =
                std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) &&
                folded(a[i - 2]) == folded(b[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::string nearest_name(std::string_view typed, const std::vector<std::string_view>& candidates) {
    if (typed.empty() || typed.size() > kLongestCompared) return {};
    // A name that begins with what was typed, or has it as a part, says more than one
    // a few letters away ("drop": DropOne rather than NOP).
    if (typed.size() >= 3) {
        std::string_view found =
            shortest(candidates, typed, [](std::string_view c, std::string_view t) {
                return c.size() > t.size() && same_folded(c.substr(0, t.size()), t);
            });
        if (found.empty()) found = shortest(candidates, typed, has_part);
        if (!found.empty()) return std::string(found);
    }
    const size_t limit = typed.size() <= 3 ? 1 : std::max<size_t>(2, typed.size() / 3);
    std::string_view best;
    size_t best_distance = limit + 1;
    for (const auto candidate : candidates) {
        if (candidate == typed || candidate.empty() || candidate.size() > kLongestCompared)
            continue;
        const size_t longer = std::max(candidate.size(), typed.size());
        const size_t shorter = std::min(candidate.size(), typed.size());
        if (longer - shorter >= best_distance) continue;
        const size_t distance = edit_distance(typed, candidate);
        if (distance < best_distance) {
            best_distance = distance;
            best = candidate;
        }
    }
    return std::string(best);
}

std::string did_you_mean(std::string_view typed, const std::vector<std::string_view>& candidates) {
    const std::string name = nearest_name(typed, candidates);
    return name.empty() ? std::string() : "; did you mean '" + name + "'?";
}

} // namespace orv::assembler
