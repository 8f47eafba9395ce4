// The make rule of a --depfile: which files a program was built from.
#pragma once

#include <string>
#include <vector>

namespace orv::assembler {

// "TARGET: FILE...", names escaped as make needs them.
std::string make_dependency_rule(const std::string& target, const std::vector<std::string>& files);

} // namespace orv::assembler
