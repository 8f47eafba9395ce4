// The compiler's warnings: each at its exact place with the option that names it,
// silent on the near misses, turned off by -Wno-NAME and -w, made errors by -Werror,
// and never changing the program.
#include <gtest/gtest.h>

#include "lib/testing/process.h"
#include "tests/orvcc/compiled_program.h"

namespace orv::test {
namespace {

using orv::cc::Warning;

// kind is what AreTurnedOffByTheirNoOption disables. report is compared with the one position line
// that report_lines keeps, after the "test.c:" prefix is removed, so a case that produces any
// second warning fails.
struct WarningCase {
    const char* name;
    const char* source;
    Warning kind;
    const char* report; // "line:column: warning: message [-Wname]", the only one
};

// Prints only the case name in GoogleTest's reports, in place of the whole struct.
void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

// The position lines of a compiler's messages (without the source lines and carets).
std::vector<std::string> report_lines(const std::string& messages) {
    // Splits the messages on '\n' and keeps only lines that begin with "test.c:", so the echoed
    // source lines and caret lines are dropped.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < messages.size()) {
        // On the last line without a newline, end is npos.
        const size_t end = messages.find('\n', start);
        // With end at npos, end - start wraps to a huge count, and substr clamps it to the rest of
        // the text, so a final unterminated line is still read.
        const std::string line = messages.substr(start, end - start);
        // rfind from position 0 is a starts-with test, and the 7 characters of "test.c:" are
        // dropped. Messages for any other file name are ignored.
        if (line.rfind("test.c:", 0) == 0) lines.push_back(line.substr(7));
        // Stops after the unterminated last line instead of restarting at npos + 1, which would
        // wrap to 0.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// An empty fixture; kWarnings supplies each case to the three TEST_P bodies below.
class Warnings : public ::testing::TestWithParam<WarningCase> {};

// The warning must neither stop compilation nor prevent output, and the warning count must agree
// with the single report line.
TEST_P(Warnings, AreReportedAtTheirPlaceWithTheirOption) {
    const WarningCase& c = GetParam();
    const auto r = orv::cc::compile(c.source, "test.c", test_options());
    ASSERT_TRUE(r.ok) << r.messages;
    EXPECT_FALSE(r.image.empty());
    EXPECT_EQ(r.warnings, 1) << r.messages;
    EXPECT_EQ(report_lines(r.messages), std::vector<std::string>{c.report}) << r.messages;
}

// Disabling only this case's kind must remove every message, so no other warning may hide in the
// source.
TEST_P(Warnings, AreTurnedOffByTheirNoOption) {
    const WarningCase& c = GetParam();
    auto options = test_options();
    // The set is assigned with just this kind, so every other warning stays enabled.
    options.warnings.disabled = {c.kind};
    const auto r = orv::cc::compile(c.source, "test.c", options);
    ASSERT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(r.warnings, 0);
    EXPECT_EQ(r.messages, "");
}

// Under -Werror the warning becomes the only error: compilation fails with neither an image nor
// assembly.
TEST_P(Warnings, AreErrorsUnderWerror) {
    const WarningCase& c = GetParam();
    auto options = test_options();
    options.warnings.as_errors = true;
    const auto r = orv::cc::compile(c.source, "test.c", options);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.image.empty());
    EXPECT_TRUE(r.assembly.empty());
    EXPECT_EQ(r.errors, 1);
    // Derives the expected error line from the warning line. "warning: " is 9 characters and
    // becomes "error: ", and the last "[-W" (3 characters) becomes "[-Werror=", so
    // "[-Warray-bounds]" reads "[-Werror=array-bounds]".
    std::string report = c.report;
    report.replace(report.find("warning: "), 9, "error: ");
    // rfind picks the option tag at the end of the line, even if the message text contains "[-W".
    report.replace(report.rfind("[-W"), 3, "[-Werror=");
    EXPECT_EQ(report_lines(r.messages), std::vector<std::string>{report}) << r.messages;
}

// Columns point at the offending token. In "    a[4] = 1;", column 7 is the index 4. In "if
// (TestKey(k) == 1)", column 20 is the '=='. Format warnings point at the format string's opening
// quote, at column 20 after "    PrintFormatted(". Uninitialised reads point at the read itself:
// sum at column 29 in the for line. Unused variables point at the name, with calls at column 16
// after "static int ". In the int-conversion case, column 24 is the integer 4660.
const WarningCase kWarnings[] = {
    {"index_past_the_end_written",
     "int main() {\n    int a[4];\n    a[4] = 1;\n    return a[0];\n}\n", Warning::ArrayBounds,
     "3:7: warning: index 4 is past the end of the array 'a' (4 elements) [-Warray-bounds]"},
    {"negative_index_read", "int t[3];\nint main() { return t[-1]; }\n", Warning::ArrayBounds,
     "2:23: warning: index -1 is before the start of the array 't' [-Warray-bounds]"},
    {"inner_index_of_two_dimensions", "int m[2][3];\nint main() { return m[1][3]; }\n",
     Warning::ArrayBounds,
     "2:26: warning: index 3 is past the end of the array (3 elements) [-Warray-bounds]"},
    {"test_key_compared_with_one",
     "int main() {\n    int k = 5;\n    if (TestKey(k) == 1) return 1;\n    return 0;\n}\n",
     Warning::BoolCompare,
     "3:20: warning: 'TestKey' gives -1 for true and 0 for false, so '== 1' is always false; "
     "compare it with 0 [-Wbool-compare]"},
    {"one_unequal_to_a_character_test",
     "int main() {\n    int c = 48;\n    return 1 != IsDigit(c);\n}\n", Warning::BoolCompare,
     "3:14: warning: 'IsDigit' gives -1 for true and 0 for false, so '!= 1' is always true; "
     "compare it with 0 [-Wbool-compare]"},
    {"comparison_compared_with_machine_true",
     "int main() {\n    int a = 1, b = 2;\n    return (a < b) == -1;\n}\n", Warning::BoolCompare,
     "3:20: warning: '<' gives 1 or 0, so '== -1' is always false [-Wbool-compare]"},
    {"format_with_too_few_values",
     "int main() {\n    PrintFormatted(\"%d and %d\\n\", 1);\n    return 0;\n}\n", Warning::Format,
     "2:20: warning: the format takes 2 values but 1 is given [-Wformat]"},
    {"format_to_string_with_too_many_values",
     "char buffer[20];\nint main() {\n    FormatToString(buffer, \"%s\", \"a\", 2);\n"
     "    return buffer[0];\n}\n",
     Warning::Format, "3:28: warning: the format takes 1 value but 2 are given [-Wformat]"},
    {"format_with_no_such_conversion",
     "int main() {\n    PrintFormatted(\"%x\\n\");\n    return 0;\n}\n", Warning::Format,
     "2:20: warning: '%x' in the format is no conversion: it prints 'x' and takes no value "
     "[-Wformat]"},
    {"read_before_any_assignment",
     "int main() {\n    int x;\n    int y = x + 1;\n    return y;\n}\n", Warning::Uninitialized,
     "3:13: warning: 'x' is read before any value is assigned to it [-Wuninitialized]"},
    {"assigned_on_no_path",
     "int f(int c) {\n    int x;\n    if (c) c = 2; else c = 3;\n    return x + c;\n}\n"
     "int main() { return f(1); }\n",
     Warning::Uninitialized,
     "4:12: warning: 'x' is read before any value is assigned to it [-Wuninitialized]"},
    {"read_by_its_own_increment", "int main() {\n    int n;\n    n++;\n    return n;\n}\n",
     Warning::Uninitialized,
     "3:5: warning: 'n' is read before any value is assigned to it [-Wuninitialized]"},
    {"summed_in_a_loop_but_never_started",
     "int main() {\n    int i, sum;\n    for (i = 0; i < 3; i++) sum += i;\n    return sum;\n}\n",
     Warning::Uninitialized,
     "3:29: warning: 'sum' is read before any value is assigned to it [-Wuninitialized]"},
    {"switch_without_default_leaves_it_unset",
     "int f(int c) {\n    int x;\n    switch (c) {\n    case 1: break;\n    }\n    return x;\n}\n"
     "int main() { return f(1); }\n",
     Warning::Uninitialized,
     "6:12: warning: 'x' is read before any value is assigned to it [-Wuninitialized]"},
    {"never_used", "int main() {\n    int unused;\n    return 0;\n}\n", Warning::UnusedVariable,
     "2:9: warning: unused variable 'unused' [-Wunused-variable]"},
    {"set_but_never_read", "int main() {\n    int total;\n    total = 3;\n    return 0;\n}\n",
     Warning::UnusedVariable,
     "2:9: warning: variable 'total' is set but never read [-Wunused-variable]"},
    {"unused_static_local", "int main() {\n    static int calls;\n    return 0;\n}\n",
     Warning::UnusedVariable, "2:16: warning: unused variable 'calls' [-Wunused-variable]"},
    {"pointer_from_integer", "int main() { char *p = 4660; return *p; }\n", Warning::IntConversion,
     "1:24: warning: integer converted to a pointer initialising without a cast "
     "[-Wint-conversion]"},
};

// Case names become the test names, as in the program tables.
INSTANTIATE_TEST_SUITE_P(Each, Warnings, ::testing::ValuesIn(kWarnings),
                         [](const auto& info) { return std::string(info.param.name); });

// A near miss carries no expected report, because the only check is that nothing is reported.
struct QuietCase {
    const char* name;
    const char* source;
};

// Prints only the name, like the other PrintTo overloads.
void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

class NearMisses : public ::testing::TestWithParam<QuietCase> {};

// Beyond a zero count, the messages must be empty, so no other output is allowed either.
TEST_P(NearMisses, RaiseNoWarning) {
    const QuietCase& c = GetParam();
    const auto r = orv::cc::compile(c.source, "test.c", test_options());
    ASSERT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(r.warnings, 0);
    EXPECT_EQ(r.messages, "");
}

// Each group mirrors a warning above with code that must stay silent: the address one past the
// end, indexes through a pointer or an array parameter, comparing TestKey or IsDigit with 0 or -1,
// and comparing 1 with StrCompare or with TestKey of 0x80. The uninitialised-read cases set the
// variable on every path through branches, loops, a goto, its address or a switch with a default,
// or read it only in unreachable code.
const QuietCase kNearMisses[] = {
    // Indexes.
    {"last_element", "int main() { int a[4]; a[3] = 1; return a[3]; }\n"},
    {"address_just_past_the_end",
     "int main() { int a[4]; int *end = &a[4]; int *p = a; while (p != end) *p++ = 0;\n"
     "    return a[0]; }\n"},
    {"pointer_indexes",
     "int main() { int a[8]; int *p = a + 4; p[4] = 0; p[-1] = 2; return a[3]; }\n"},
    {"array_parameter_is_a_pointer",
     "int f(int v[4]) { return v[4]; }\nint main() { int a[5]; a[4] = 0; return f(a); }\n"},
    // Truth values.
    {"test_key_compared_with_zero",
     "int main() { int k = 1; if (TestKey(k) == 0) return 1; if (TestKey(k)) return 2;\n"
     "    return IsDigit(k) == -1; }\n"},
    {"comparisons_compared_with_one_or_zero",
     "int main() { int a = 1, b = 2; return ((a < b) == 1) + ((a == b) == 0) + (!a != 1); }\n"},
    {"test_key_of_a_held_key_code", "int main() { return TestKey(0x80) == 1; }\n"},
    {"string_comparison_gives_one", "int main() { return StrCompare(\"a\", \"b\") == 1; }\n"},
    // Formats.
    {"formats_that_match",
     "char b[10];\nint main() { PrintFormatted(\"%d%% %c %s\\n\", 5, 'x', \"s\");\n"
     "    FormatToString(b, \"%d\", 4); PrintFormatted(b); return 0; }\n"},
    {"two_byte_characters_in_a_format",
     "int main() { PrintFormatted(\"你好 %d 好%%\", 1); return 0; }\n"},
    // Locals set before they are read.
    {"set_in_both_branches", "int f(int c) { int x; if (c) x = 1; else x = 2; return x; }\n"
                             "int main() { return f(1); }\n"},
    {"set_on_an_earlier_iteration",
     "int main() { int i, last; for (i = 0; i < 3; i++) {\n"
     "    if (i > 0) PrintFormatted(\"%d\", last); last = i; } return 0; }\n"},
    {"set_in_a_loop_read_after_it",
     "int main() { int x; int n = 3; while (n-- > 0) x = n; return x; }\n"},
    {"started_on_the_first_iteration",
     "int main() { int i, sum; for (i = 0; i < 3; i++) { if (i == 0) sum = 0; else sum += i; }\n"
     "    return sum; }\n"},
    {"set_in_every_case",
     "int f(int c) { int x; switch (c) { case 1: x = 1; break; default: x = 2; } return x; }\n"
     "int main() { return f(1); }\n"},
    {"set_through_its_address",
     "int set(int *p) { *p = 1; return 0; }\nint main() { int x; set(&x); return x; }\n"},
    {"set_before_a_goto_back",
     "int main() { int x; int n = 0;\nagain: if (n > 0) return x; x = 5; n++; goto again; }\n"},
    {"set_in_the_right_of_and",
     "int main() { int x; int c = 0; if (c && (x = 1)) return x; return 0; }\n"},
    {"read_only_in_code_never_reached", "int main() { int x; return 0; x = x + 1; }\n"},
    // Locals that are used.
    {"used", "int main() { int used = 2; return used; }\n"},
    {"cast_to_void", "int main() { int x = 1; (void)x; return 0; }\n"},
    {"named_only_in_sizeof",
     "struct S { char c; int i; };\nint main() { int a[3]; struct S s; char *p;\n"
     "    return sizeof a + sizeof s.i + sizeof p; }\n"},
    {"unused_parameter", "int f(int unused) { return 0; }\nint main() { return f(1); }\n"},
    {"static_counter",
     "int next(void) { static int n; return ++n; }\nint main() { return next(); }\n"},
    {"struct_member_set_and_read",
     "struct P { int x; };\nint main() { struct P p; p.x = 1; return p.x; }\n"},
    {"array_filled_by_a_builtin", "int main() { char s[8]; MemFill(s, 0, 8); return s[0]; }\n"},
};

INSTANTIATE_TEST_SUITE_P(Each, NearMisses, ::testing::ValuesIn(kNearMisses),
                         [](const auto& info) { return std::string(info.param.name); });

// Holds one warning of each of five kinds: spare is unused, a[2] is past the end, k is read unset,
// the format lacks a value, and TestKey is compared with 1. a and k count as used, so they raise
// no unused warning.
const char* const kManyWarnings = "int main() {\n"
                                  "    int a[2], spare, k;\n"
                                  "    a[2] = k;\n"
                                  "    PrintFormatted(\"%d\\n\");\n"
                                  "    return TestKey(1) == 1;\n"
                                  "}\n";

// warnings.none silences every warning. Since the image and assembly match the warned build,
// warnings change only the messages.
TEST(WarningOptions, LeaveTheProgramAsItIs) {
    auto options = test_options();
    const auto warned = orv::cc::compile(kManyWarnings, "test.c", options);
    ASSERT_TRUE(warned.ok) << warned.messages;
    EXPECT_EQ(warned.warnings, 5) << warned.messages;
    options.warnings.none = true;
    const auto quiet = orv::cc::compile(kManyWarnings, "test.c", options);
    ASSERT_TRUE(quiet.ok) << quiet.messages;
    EXPECT_EQ(quiet.warnings, 0);
    EXPECT_EQ(quiet.messages, "");
    EXPECT_EQ(quiet.image, warned.image);
    EXPECT_EQ(quiet.assembly, warned.assembly);
}

// Reports come in source order by line and then column, so 3:7 comes before 3:12 even though they
// are different kinds.
TEST(WarningOptions, ReportInSourceOrderWithTheLineAndACaret) {
    const auto r = orv::cc::compile(kManyWarnings, "test.c", test_options());
    EXPECT_EQ(report_lines(r.messages),
              (std::vector<std::string>{
                  "2:15: warning: unused variable 'spare' [-Wunused-variable]",
                  "3:7: warning: index 2 is past the end of the array 'a' (2 elements) "
                  "[-Warray-bounds]",
                  "3:12: warning: 'k' is read before any value is assigned to it "
                  "[-Wuninitialized]",
                  "4:20: warning: the format takes 1 value but 0 are given [-Wformat]",
                  "5:23: warning: 'TestKey' gives -1 for true and 0 for false, so '== 1' is "
                  "always false; compare it with 0 [-Wbool-compare]",
              }))
        << r.messages;
    // The echoed source line is followed by a caret line with six spaces, which puts the '^' under
    // column 7, the index 2.
    EXPECT_NE(r.messages.find("    a[2] = k;\n      ^\n"), std::string::npos) << r.messages;
}

// ORV_BIN_DIR must be defined when the tests are built; the test runs the built compiler binary
// from there.
const std::string kCompiler = std::string(ORV_BIN_DIR) + "/orvcc";

// Drives the real command line: exit status 1 for compile errors, 2 for an unknown option, and 0
// otherwise, with no output file when compilation fails.
TEST(WarningOptions, OnTheCommandLine) {
    TempDir dir;
    const std::string source = (dir / "w.c").string(), output = (dir / "w.orv").string();
    const std::string text = "int main() {\n    int spare;\n    return 0;\n}\n";
    // The source holds a single unused variable, so the only message is -Wunused-variable.
    write_file(source, std::vector<uint8_t>(text.begin(), text.end()));

    // The error's tag is -Werror=unused-variable, and the summary line reports that no output was
    // written.
    const auto werror = run_process(kCompiler, {source, "-o", output, "-Werror"});
    EXPECT_EQ(werror.status, 1);
    EXPECT_NE(werror.err.find("w.c:2:9: error: unused variable 'spare' [-Werror=unused-variable]"),
              std::string::npos)
        << werror.err;
    EXPECT_NE(werror.err.find("orvcc: 1 error, no output written"), std::string::npos)
        << werror.err;
    // The output file is checked directly, so the run must not leave a file after failing.
    EXPECT_FALSE(std::filesystem::exists(output));

    // The later of -Wno-NAME and -WNAME decides.
    const auto on_again = run_process(
        kCompiler, {source, "-o", output, "-Wno-unused-variable", "-Wunused-variable", "-Werror"});
    // The later -Wunused-variable turns the warning back on, so -Werror still fails the build.
    EXPECT_EQ(on_again.status, 1) << on_again.err;
    EXPECT_FALSE(std::filesystem::exists(output));

    // Both -Wno-unused-variable and -w must silence the warning, so -Werror has nothing to
    // promote.
    for (const std::vector<std::string>& quiet :
         {std::vector<std::string>{"-Wno-unused-variable", "-Werror"},
          std::vector<std::string>{"-w", "-Werror"}}) {
        std::vector<std::string> args = {source, "-o", output};
        args.insert(args.end(), quiet.begin(), quiet.end());
        const auto r = run_process(kCompiler, args);
        // quiet[0] names which option set failed.
        EXPECT_EQ(r.status, 0) << quiet[0] << "\n" << r.err;
        EXPECT_EQ(r.err, "") << quiet[0];
        EXPECT_TRUE(std::filesystem::exists(output)) << quiet[0];
        // Removing the output lets the next iteration's exists check prove that its own run wrote
        // the file.
        std::filesystem::remove(output);
    }

    // Without options the warning is printed with the source line and a caret under column 9, and
    // the build still succeeds.
    const auto plain = run_process(kCompiler, {source, "-o", output});
    EXPECT_EQ(plain.status, 0);
    EXPECT_NE(plain.err.find("w.c:2:9: warning: unused variable 'spare' [-Wunused-variable]\n"
                             "    int spare;\n        ^\n"),
              std::string::npos)
        << plain.err;

    // An unknown -W option is a usage error, status 2, distinct from status 1 for a failed
    // compilation.
    EXPECT_EQ(run_process(kCompiler, {source, "-Wbogus"}).status, 2);
}

} // namespace
} // namespace orv::test
