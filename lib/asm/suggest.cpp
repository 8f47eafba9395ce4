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
