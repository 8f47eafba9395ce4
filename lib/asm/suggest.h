// "Did you mean" hints for misspelt names: a known name that begins with what was
// typed or has it as a part, else the nearest by edit distance, compared without
// regard to case, offered only when it is close.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::assembler {

// Edit distance between `a` and `b` ignoring case: insertions, deletions,
// substitutions and swaps of two neighbouring characters each count one.
size_t edit_distance(std::string_view a, std::string_view b);

// The candidate for `typed`, or an empty string when none is close. Of three letters
// or more: the shortest candidate that begins with it, else the shortest that has it
// as a part (split at '_' and where a capital follows a lower-case letter or a
// digit), ignoring case. Otherwise the nearest by edit distance: at
// most one edit away for names of up to three characters, otherwise at most two
// edits or a third of the length, whichever is more. The first of equally near
// candidates wins; a candidate equal to `typed` is never offered.
std::string nearest_name(std::string_view typed, const std::vector<std::string_view>& candidates);

// "; did you mean 'NAME'?" for the nearest candidate, or an empty string.
std::string did_you_mean(std::string_view typed, const std::vector<std::string_view>& candidates);

} // namespace orv::assembler
