// The debug information of -g: line entries that begin exactly at their statements'
// code (each statement's LINE_MARK carries the same line), functions at their ENTER,
// and the program's types, globals, statics, parameters and scoped locals.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "lib/cc/c_preprocessor.h"
#include "lib/cc/codegen.h"
#include "lib/cc/parser.h"
#include "tests/orvcc/compiled_program.h"
#include "vm/memory_map.h"
#include "vm/opcodes.h"

namespace orv::test {
namespace {

using debuginfo::DebugInfo;
using debuginfo::TypeIndex;

orv::cc::CompileResult compile_with_debug_info(const char* source, bool optimize,
                                               const VirtualFiles& files = {}) {
    auto options = test_options(files);
    options.debug_markers = true;
    options.optimize = optimize;
    return orv::cc::compile(source, "prog.c", options);
}

uint32_t operand24(const std::vector<uint8_t>& image, uint32_t at) {
    return image.at(at + 1) | image.at(at + 2) << 8 | image.at(at + 3) << 16;
}

// Every statement, loop, the code after a return, a goto, and a function from a header.
const char* const kStatements = R"(#include "helpers.h"
int table[3];
int count(int limit) {
    int n = 0, k = 0;
    while (n < limit)
        n++;
    do {
        k += 2;
    } while (k < limit);
    for (int i = 0; i < 3; i++) table[i] = i;
    switch (n) {
    case 1: k = 1; break;
    default: k = twice(k);
    }
    if (k > 100) goto done;
    return n + k;
    k = 0;
done:
    return -1;
}
void nothing(void) {
    table[0] = 9;
}
int main(void) { nothing(); return count(4); }
)";
const char* const kHelpers = "int twice(int x) {\n    return x * 2;\n}\n";

class LineTable : public ::testing::TestWithParam<bool> {};

TEST_P(LineTable, EntriesBeginAtTheirStatementsCode) {
    const auto compiled =
        compile_with_debug_info(kStatements, GetParam(), {{"helpers.h", kHelpers}});
    ASSERT_TRUE(compiled.ok) << compiled.messages;
    ASSERT_TRUE(compiled.debug_info);
    const DebugInfo& info = *compiled.debug_info;
    const std::vector<uint8_t>& image = compiled.image;
    ASSERT_EQ(info.sources.size(), 2u);
    EXPECT_TRUE(info.sources[0].path.ends_with("/prog.c")) << info.sources[0].path;
    EXPECT_TRUE(info.sources[1].path.ends_with("/helpers.h")) << info.sources[1].path;
    constexpr int32_t kProg = 0, kHeader = 1;

    // Functions in the order of the code, each from its ENTER to the next one.
    ASSERT_EQ(info.functions.size(), 4u);
    const std::vector<std::tuple<std::string, int32_t, uint32_t>> names = {
        {"twice", kHeader, 1}, {"count", kProg, 3}, {"nothing", kProg, 21}, {"main", kProg, 24}};
    for (size_t k = 0; k < names.size(); ++k) {
        const debuginfo::Function& f = info.functions[k];
        EXPECT_EQ(std::make_tuple(f.name, f.source, f.line), names[k]);
        ASSERT_EQ(image.at(f.low), static_cast<uint8_t>(Opcode::ENTER)) << f.name;
        EXPECT_EQ(image.at(f.low + 1) | image.at(f.low + 2) << 8, f.frame_size) << f.name;
        EXPECT_EQ(image.at(f.low + 4), static_cast<uint8_t>(Opcode::FUNCTION_MARK)) << f.name;
        EXPECT_EQ(f.high, k + 1 < info.functions.size() ? info.functions[k + 1].low : image.size())
            << f.name;
        // The entry has the definition's line and is no statement start.
        const debuginfo::LineEntry* entry = info.line_at(f.low);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->low, f.low);
        EXPECT_EQ(entry->line, f.line);
        EXPECT_FALSE(entry->statement);
    }

    // Entries are sorted and disjoint, and all of them lie in functions.
    std::set<std::pair<int32_t, uint32_t>> other_statements;
    size_t line_marked = 0;
    for (size_t k = 0; k < info.lines.size(); ++k) {
        const debuginfo::LineEntry& e = info.lines[k];
        EXPECT_LT(e.low, e.high);
        if (k > 0) {
            EXPECT_LE(info.lines[k - 1].high, e.low);
        }
        const debuginfo::Function* f = info.function_at(e.low);
        ASSERT_NE(f, nullptr) << e.low;
        EXPECT_LE(e.high, f->high);
        if (!e.statement) continue;
        // A statement begins at its LINE_MARK, which names the same line...
        if (image.at(e.low) == static_cast<uint8_t>(Opcode::LINE_MARK)) {
            EXPECT_EQ(operand24(image, e.low), e.line) << "at " << e.low;
            ++line_marked;
        } else {
            other_statements.emplace(e.source, e.line);
        }
    }
    // ... and every LINE_MARK of the program begins one.
    size_t marks = 0;
    for (size_t at = compiled.assembly.find("LINE_MARK"); at != std::string::npos;
         at = compiled.assembly.find("LINE_MARK", at + 1))
        ++marks;
    EXPECT_EQ(line_marked, marks);
    // The rest: loop tests and steps after their bodies, and closing braces that return.
    std::set<std::pair<int32_t, uint32_t>> expected = {
        {kProg, 5}, {kProg, 9}, {kProg, 10}, {kProg, 23}};
    if (!GetParam()) // without the clean-up, the unreachable returns at the braces stay
        expected.insert({{kHeader, 3}, {kProg, 20}, {kProg, 24}});
    EXPECT_EQ(other_statements, expected);

    // Two statements on one line, told apart by their columns.
    std::vector<uint32_t> columns;
    for (const debuginfo::LineEntry& e : info.lines)
        if (e.source == kProg && e.line == 12) columns.push_back(e.column);
    EXPECT_EQ(columns, (std::vector<uint32_t>{13, 20}));
    EXPECT_EQ(info.program_hash, debuginfo::program_hash(std::string_view(
                                     reinterpret_cast<const char*>(image.data()), image.size())));
}

INSTANTIATE_TEST_SUITE_P(Optimisation, LineTable, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "O1" : "O0"; });

// A type as C writes it, from the debug information's table.
std::string spelled(const DebugInfo& info, TypeIndex t) {
    if (t == debuginfo::NO_TYPE) return "void";
    const debuginfo::Type& type = info.types.at(static_cast<size_t>(t));
    switch (type.kind) {
    case debuginfo::TypeKind::Pointer: return spelled(info, type.target) + "*";
    case debuginfo::TypeKind::Array:
        return spelled(info, type.target) + "[" + std::to_string(type.count) + "]";
    default: return type.name;
    }
}

const debuginfo::Type& named_type(const DebugInfo& info, const std::string& name) {
    for (const debuginfo::Type& t : info.types)
        if (t.name == name) return t;
    ADD_FAILURE() << "no type " << name;
    static const debuginfo::Type none;
    return none;
}

const char* const kVariables = R"(enum dir { UP = 1, DOWN, LEFT = 8 };
struct cell { char mark; struct cell* next; enum dir way; short tag[2]; };
struct cell grid[2];
static int hidden = 3;
signed char small;
unsigned short wide;
int walk(struct cell* c, char step) {
    static int visits;
    int sum = 0;
    for (int i = 0; i < 2; i++) {
        int seen = i;
        sum += seen;
    }
    {
        char local = step;
        sum += local;
    }
    visits++;
    return sum;
}
int main(void) { return walk(grid, 1) + hidden + small + wide; }
)";

TEST(DebugInfoContents, TypesGlobalsParametersAndScopedLocals) {
    const auto compiled = compile_with_debug_info(kVariables, true);
    ASSERT_TRUE(compiled.ok) << compiled.messages;
    const DebugInfo& info = *compiled.debug_info;

    // Integers with their sizes and signedness (char is unsigned here).
    using Integer = std::tuple<uint32_t, bool>;
    const std::vector<std::pair<std::string, Integer>> integers = {{"char", {1, false}},
                                                                   {"signed char", {1, true}},
                                                                   {"short", {2, true}},
                                                                   {"unsigned short", {2, false}},
                                                                   {"int", {4, true}}};
    for (const auto& [name, expected] : integers) {
        const debuginfo::Type& t = named_type(info, name);
        EXPECT_EQ(t.kind, debuginfo::TypeKind::Integer) << name;
        EXPECT_EQ(Integer(t.size, t.is_signed), expected) << name;
    }
    const debuginfo::Type& cell = named_type(info, "struct cell");
    EXPECT_EQ(cell.kind, debuginfo::TypeKind::Struct);
    EXPECT_EQ(cell.size, 11u);
    std::vector<std::tuple<std::string, std::string, uint32_t>> members;
    for (const debuginfo::Member& m : cell.members)
        members.emplace_back(m.name, spelled(info, m.type), m.offset);
    EXPECT_EQ(members, (std::vector<std::tuple<std::string, std::string, uint32_t>>{
                           {"mark", "char", 0},
                           {"next", "struct cell*", 1},
                           {"way", "enum dir", 3},
                           {"tag", "short[2]", 7}}));
    const debuginfo::Type& dir = named_type(info, "enum dir");
    EXPECT_EQ(dir.kind, debuginfo::TypeKind::Enum);
    std::vector<std::pair<std::string, int32_t>> enumerators;
    for (const debuginfo::Enumerator& e : dir.enumerators)
        enumerators.emplace_back(e.name, e.value);
    EXPECT_EQ(enumerators,
              (std::vector<std::pair<std::string, int32_t>>{{"UP", 1}, {"DOWN", 2}, {"LEFT", 8}}));

    // Globals and statics at their addresses, in the order of the data area.
    std::vector<std::tuple<std::string, std::string, uint16_t, bool, std::string>> globals;
    for (const debuginfo::Global& g : info.globals)
        globals.emplace_back(g.name, spelled(info, g.type), g.address, g.is_static, g.function);
    EXPECT_EQ(globals,
              (std::vector<std::tuple<std::string, std::string, uint16_t, bool, std::string>>{
                  {"grid", "struct cell[2]", DATA_AREA, false, ""},
                  {"hidden", "int", DATA_AREA + 22, true, ""},
                  {"small", "signed char", DATA_AREA + 26, false, ""},
                  {"wide", "unsigned short", DATA_AREA + 27, false, ""},
                  {"visits", "int", DATA_AREA + 29, true, "walk"}}));

    const debuginfo::Function* walk = info.find_function("walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(spelled(info, walk->result), "int");
    EXPECT_EQ(spelled(info, info.find_function("main")->result), "int");
    std::vector<std::tuple<std::string, std::string, int32_t>> parameters;
    for (const debuginfo::Variable& p : walk->parameters)
        parameters.emplace_back(p.name, spelled(info, p.type), p.offset);
    EXPECT_EQ(parameters, (std::vector<std::tuple<std::string, std::string, int32_t>>{
                              {"c", "struct cell*", 5}, {"step", "char", 9}}));
    // The body's local; the for statement's scope (i) with its block's (seen) inside;
    // the second block's local, which reuses the for's room in the frame.
    const auto locals = [&](const debuginfo::Scope& s) {
        std::vector<std::tuple<std::string, std::string, int32_t>> out;
        for (const debuginfo::Variable& v : s.locals)
            out.emplace_back(v.name, spelled(info, v.type), v.offset);
        return out;
    };
    using Locals = std::vector<std::tuple<std::string, std::string, int32_t>>;
    const debuginfo::Scope& body = walk->body;
    EXPECT_EQ(std::make_pair(body.low, body.high), std::make_pair(walk->low, walk->high));
    EXPECT_EQ(locals(body), (Locals{{"sum", "int", 13}}));
    ASSERT_EQ(body.scopes.size(), 2u);
    const debuginfo::Scope& loop = body.scopes[0];
    EXPECT_EQ(locals(loop), (Locals{{"i", "int", 17}}));
    ASSERT_EQ(loop.scopes.size(), 1u);
    EXPECT_EQ(locals(loop.scopes[0]), (Locals{{"seen", "int", 21}}));
    EXPECT_EQ(locals(body.scopes[1]), (Locals{{"local", "char", 17}}));
    // Each scope's range holds the code of its statements, inside its parent's.
    const auto lines_in = [&](const debuginfo::Scope& s) {
        std::set<uint32_t> lines;
        for (const debuginfo::LineEntry& e : info.lines)
            if (e.low >= s.low && e.high <= s.high) lines.insert(e.line);
        return lines;
    };
    EXPECT_EQ(lines_in(loop), (std::set<uint32_t>{10, 11, 12}));
    EXPECT_EQ(lines_in(loop.scopes[0]), (std::set<uint32_t>{11, 12}));
    EXPECT_EQ(lines_in(body.scopes[1]), (std::set<uint32_t>{15, 16}));
    EXPECT_GE(walk->frame_size, 25u); // the header, two parameters, sum, i and seen
}

// The generated code of a program, with or without the marks of the debug information.
std::string generated(const std::string& source, bool optimize, bool with_marks) {
    orv::cc::Diagnostics diagnostics;
    orv::cc::PreprocessOptions pp;
    pp.reader = test_options({{"helpers.h", kHelpers}}).reader;
    const auto tokens = orv::cc::preprocess("prog.c", source, pp, diagnostics);
    orv::cc::Program program;
    orv::cc::parse(tokens.tokens, program, diagnostics);
    EXPECT_EQ(diagnostics.error_count(), 0) << diagnostics.format_all();
    orv::cc::CodegenOptions options;
    options.debug_markers = true;
    options.optimize = optimize;
    orv::cc::DebugOutline outline;
    const auto code =
        orv::cc::generate(program, options, diagnostics, with_marks ? &outline : nullptr);
    EXPECT_EQ(outline.marks > 0, with_marks);
    return orv::cc::assembly_text(code);
}

// The clean-ups see through the marks: jumps to the next instruction past the end of
// a scope, jumps to jumps, code after a return all go as they go without them.
TEST(DebugMarks, ChangeNoCode) {
    const char* const scopes = R"(int f(int n) {
    int s = 0;
    while (n-- > 0) {
        int t = n % 3;
        if (t) continue;
        { int u = t; if (u) break; }
        s += t;
    }
    for (int i = 0; i < n; i++) { int v = i; if (v) goto out; }
out:
    for (;;) { int w = s; if (w >= 0) break; }
    return s;
    s = 1;
}
int main(void) { return f(5); }
)";
    for (const char* source : {scopes, kStatements, kVariables})
        for (const bool optimize : {true, false})
            EXPECT_EQ(generated(source, optimize, true), generated(source, optimize, false))
                << source << "\noptimize " << optimize;
}

} // namespace
} // namespace orv::test
