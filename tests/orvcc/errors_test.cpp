// Programs the compiler must refuse, each with the exact position and message of
// its error, and a run that reports every error it finds.
#include <gtest/gtest.h>

#include "tests/orvcc/compiled_program.h"

namespace orv::test {
namespace {

// One refused program: the name of its test, its source, and the first line the compiler must
// print for it, without the file name.
struct ErrorCase {
    const char* name;
    const char* source;
    const char* first_error; // "line:column: error: message" of the first report
};

// gtest shows a parameter through PrintTo; printing only the name keeps failure reports short
// instead of dumping the source.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class CompileErrors : public ::testing::TestWithParam<ErrorCase> {};

// Only the first line of the messages is compared. The echoed source line, the caret and any later
// errors are not checked here.
TEST_P(CompileErrors, AreReportedAtTheirPosition) {
    const ErrorCase& c = GetParam();
    const auto r = orv::cc::compile(c.source, "test.c", test_options());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.image.empty());
    // With no newline in the messages, find gives npos and substr keeps the whole string.
    const std::string first = r.messages.substr(0, r.messages.find('\n'));
    // The "test.c:" prefix comes from the name passed to compile, so the table holds only
    // "line:column: error: ...".
    EXPECT_EQ(first, std::string("test.c:") + c.first_error) << r.messages;
}

// Lines and columns count from 1. In missing_semicolon the error lands at 3:5, on the 'return'
// that follows the line missing its ';'. no_main is reported at 0:0.
const ErrorCase kErrors[] = {
    // Syntax.
    {"missing_semicolon", "int main() {\n    int x = 1\n    return x;\n}\n",
     "3:5: error: expected ';' after the declaration, found 'return'"},
    {"unbalanced_parenthesis", "int main() { return (1 + 2; }\n",
     "1:27: error: expected ')' to close the parenthesis, found ';'"},
    {"missing_expression", "int main() { int a = ; return 0; }\n",
     "1:22: error: expected an expression, found ';'"},
    {"else_without_if", "int main() { else return 0; }\n", "1:14: error: 'else' without 'if'"},
    {"unterminated_string", "int main() { PrintFormatted(\"abc); return 0; }\n",
     "1:29: error: unterminated string literal"},
    // Names.
    {"undeclared_variable", "int main() {\n  return count + 1;\n}\n",
     "2:10: error: 'count' is not declared"},
    {"undeclared_function", "int main() { frobnicate(2); return 0; }\n",
     "1:14: error: function 'frobnicate' is not declared"},
    {"redeclared_local", "int main() { int a; char a; return 0; }\n",
     "1:26: error: 'a' is already declared in this scope"},
    {"undefined_label", "int main() { goto nowhere; return 0; }\n",
     "1:19: error: label 'nowhere' is not defined"},
    {"no_main", "int helper() { return 1; }\n", "0:0: error: the program has no function 'main'"},
    {"unknown_member", "struct P { int x; };\nstruct P p;\nint main() { return p.y; }\n",
     "3:23: error: 'struct P' has no member 'y'"},
    // Argument counts.
    {"builtin_argument_count", "int main() { FillBox(0, 0, 10); return 0; }\n",
     "1:14: error: 'FillBox' takes 5 arguments, not 3"},
    {"builtin_without_result_used", "int main() { int k = ClearGraphics(); return k; }\n",
     "1:22: error: cannot initialise a 'int' with a 'void'"},
    {"variadic_builtin_needs_format", "int main() { FormatToString(0); return 0; }\n",
     "1:14: error: 'FormatToString' takes at least 2 arguments, not 1"},
    {"own_function_argument_count",
     "int f(int a, int b) { return a; }\nint main() { return f(1); }\n",
     "2:21: error: function 'f' takes 2 arguments, not 1"},
    // Types.
    {"unsigned_int_rejected", "unsigned int u;\nint main() { return 0; }\n",
     "1:1: error: 32-bit unsigned types are not supported: the machine compares signed (use "
     "int, or unsigned short)"},
    {"float_rejected", "int main() { float f; return 0; }\n",
     "1:14: error: type 'float' is not supported: the language has integers only"},
    {"unsigned_constant_rejected", "int main() { return 4000000000u; }\n",
     "1:21: error: unsigned constants are not supported ('4000000000u'): the language has no "
     "32-bit unsigned type"},
    {"struct_operand", "struct P { int x; } p;\nint main() { return p + 1; }\n",
     "2:23: error: invalid operands to '+' ('struct P' and 'int')"},
    {"dereference_of_int", "int main() { int a = 3; return *a; }\n",
     "1:32: error: '*' needs a pointer, not 'int'"},
    {"assign_to_non_lvalue", "int main() { int a; a + 1 = 2; return 0; }\n",
     "1:23: error: the operand of '=' must be a variable or a dereference"},
    {"struct_by_value_parameter", "struct P { int x; };\nint f(struct P p) { return 0; }\n",
     "2:16: error: structs cannot be passed by value (pass a pointer)"},
    {"void_function_returns_value", "void f() { return 1; }\nint main() { return 0; }\n",
     "1:19: error: a void function cannot return a value"},
    {"union_rejected", "union U { int a; };\nint main() { return 0; }\n",
     "1:1: error: unions are not supported"},
    // Constants and storage.
    {"non_constant_global", "int f() { return 1; }\nint g = f();\nint main() { return g; }\n",
     "2:9: error: the initial value of a global must be a constant"},
    {"non_constant_case", "int main() { int a = 1; switch (a) { case a: return 1; } return 0; }\n",
     "1:43: error: a constant expression is needed as a case label"},
    {"duplicate_case", "int main() { switch (1) { case 1: case 1: break; } return 0; }\n",
     "1:35: error: duplicate case value 1"},
    {"globals_that_do_not_fit", "char a[16000];\nchar b[5000];\nint main() { return 0; }\n",
     "2:6: error: global 'b' does not fit in the data area (5000 bytes, 4480 left)"},
    {"string_outside_gbk", "int main() { PrintFormatted(\"ok \xF0\x9F\x98\x80\"); return 0; }\n",
     "1:33: error: character '\xF0\x9F\x98\x80' has no GBK code"},
    // Limits that keep the compiler's recursion bounded.
    {"expression_too_deep",
     "int main() { return ((((((((((((((((((((((((((((((((((((((((((((((((((("
     "(((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
     "(((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
     "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1; }\n",
     "1:121: error: expression nested too deeply"},
    // The preprocessor.
    {"error_directive", "#define LEVEL 2\n#if LEVEL > 1\n#error level too high\n#endif\n",
     "3:1: error: #error level too high"},
    {"missing_include", "#include \"nothere.h\"\nint main() { return 0; }\n",
     "1:10: error: cannot find the include file 'nothere.h'"},
    {"unterminated_conditional", "#ifdef X\nint main() { return 0; }\n",
     "1:1: error: #if without #endif"},
    {"macro_argument_count", "#define ADD(a, b) a + b\nint main() { return ADD(1); }\n",
     "2:21: error: macro 'ADD' takes 2 arguments, not 1"},
};
// Each case's name becomes its test name, so the names must stay distinct and be valid gtest
// names.
INSTANTIATE_TEST_SUITE_P(Table, CompileErrors, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// Four faults on four lines: two undeclared names, a built-in call with too few arguments and a
// missing operand. The count of 4 shows that compilation goes on after each error.
TEST(CompileErrors, EveryErrorOfARunIsReported) {
    const char* source = "int main() {\n"
                         "    int a = undefined_one;\n"
                         "    FillBox(1);\n"
                         "    a = undefined_two;\n"
                         "    return a +;\n"
                         "}\n";
    const auto r = orv::cc::compile(source, "test.c", test_options());
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.errors, 4) << r.messages;
    // Each position is that of the fault's first token. For example, undefined_one starts at
    // column 13 of "    int a = undefined_one;".
    for (const char* position : {"test.c:2:13:", "test.c:3:5:", "test.c:4:9:", "test.c:5:15:"})
        EXPECT_NE(r.messages.find(position), std::string::npos) << position << "\n" << r.messages;
}

TEST(CompileErrors, ReportsShowTheLineAndACaret) {
    const auto r =
        orv::cc::compile("int main() {\n\treturn 1 +* 2;\n}\n", "test.c", test_options());
    ASSERT_FALSE(r.ok);
    // Keeps the text up to the second newline: the message and the echoed source line. The tab
    // counts as one column, so '*' lies at column 12: tab 1, "return" 2–7, space 8, '1' 9, space
    // 10, '+' 11.
    EXPECT_EQ(r.messages.substr(0, r.messages.find("\n", r.messages.find("\n") + 1)),
              "test.c:2:12: error: '*' needs a pointer, not 'int'\n\treturn 1 +* 2;")
        << r.messages;
    // The caret line repeats the leading tab and then adds ten spaces (columns 2–11). The caret
    // therefore lines up under '*' whatever width a tab is shown with.
    EXPECT_NE(r.messages.find("\treturn 1 +* 2;\n\t          ^\n"), std::string::npos)
        << r.messages;
}

TEST(CompileErrors, ErrorsInIncludedFilesNameThatFile) {
    const VirtualFiles files = {{"lib/part.h", "int broken(void) { return nope; }\n"}};
    auto options = test_options(files);
    const auto r =
        orv::cc::compile("#include \"lib/part.h\"\nint main() { return 0; }\n", "test.c", options);
    ASSERT_FALSE(r.ok);
    // The report names the file by the path it was included under, the virtual file's key, not by
    // "test.c".
    EXPECT_EQ(r.messages.substr(0, r.messages.find('\n')),
              "lib/part.h:1:27: error: 'nope' is not declared");
}

// Assigning the integer 4660 to a char* gives one warning at its column, and compilation still
// succeeds.
TEST(CompileErrors, WarningsDoNotStopTheProgram) {
    const auto r =
        orv::cc::compile("int main() { char *p = 4660; return *p; }\n", "test.c", test_options());
    EXPECT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(r.warnings, 1);
    EXPECT_NE(r.messages.find("test.c:1:24: warning: integer converted to a pointer"),
              std::string::npos)
        << r.messages;
}

} // namespace
} // namespace orv::test
