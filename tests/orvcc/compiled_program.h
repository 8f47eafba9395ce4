// Compiling a C program in memory and running it on a test machine; the text
// screen after the run is what the tests compare.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "lib/cc/compiler.h"
#include "lib/testing/test_machine.h"

namespace orv::test {

// Include files the tests provide by name, beside the real examples/include.
using VirtualFiles = std::map<std::string, std::string>;

orv::cc::CompileOptions test_options(const VirtualFiles& files = {});

// The rows of the text buffer with trailing blanks removed, joined by '\n';
// empty rows at the end are left out.
std::string screen_text(const Machine& m);

struct RunResult {
    orv::cc::CompileResult compiled;
    std::string text;            // the text screen at the end
    std::vector<uint8_t> screen; // screen memory at the end, 20 bytes a row (160x80 pixels)
    bool ended = false;          // the program ended by itself
    unsigned stack_depth = 0;    // slots left on the evaluation stack at the end
};

RunResult compile_and_run(const std::string& source, const VirtualFiles& files = {},
                          const std::string& keys = {}, bool optimize = true);

} // namespace orv::test
