// The one-line form of a diagnostic that editors and build logs recognise.
#include "lib/util/diagnostic.h"

#include <gtest/gtest.h>

namespace {

using namespace orv::util;

TEST(Diagnostic, FileLineColumnSeverityMessage) {
    EXPECT_EQ(diagnostic_line("src/game.s", 12, 5, Severity::error, "unknown instruction"),
              "src/game.s:12:5: error: unknown instruction");
    EXPECT_EQ(diagnostic_line("a.c", 3, 1, Severity::warning, "unused value"),
              "a.c:3:1: warning: unused value");
    // A message about the file as a whole keeps the zeros, which editors still parse.
    EXPECT_EQ(diagnostic_line("missing.s", 0, 0, Severity::error, "cannot read the file"),
              "missing.s:0:0: error: cannot read the file");
}

} // namespace
