// The reference manual: docs/reference.md is what refgen writes from its sources now,
// every instruction and system function has prose that agrees with the machine, the
// generator reports the faults it is there to catch, and the manual's examples assemble.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lib/asm/assembler.h"
#include "generators/refgen/reference.h"
#include "syslib/system_functions.h"
#include "vm/loader.h"
#include "vm/machine.h"
#include "vm/opcodes.h"
#include "vm/step.h"

namespace orv::refgen {

namespace {

// Checks the reference generator: generate turns Sources read from ORV_DOCS_DIR into markdown and
// errors, and parse_entries turns an entry file into entries and located errors. The manual tests
// compare the committed reference.md with fresh output, match the opcode and system function
// tables against the prose, and assemble and run every asm example. The Generator tests start from
// the real sources, damage one entry with without_entry or with_field, and look for the matching
// message with mentions. Entry files are blocks of a name line followed by indented field lines
// such as takes:, leaves: and does:.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// A read failure is recorded as a test failure carrying read_sources' error, but Sources is still
// returned so the caller's own checks run.
Sources real_sources() {
    Sources sources;
    std::string error;
    EXPECT_TRUE(read_sources(ORV_DOCS_DIR, sources, error)) << error;
    return sources;
}

// Each line ends with a newline, so errors print one per line in a failure message; an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Substring match, so an expected message is found even inside a longer one, such as one carrying
// a file and line prefix.
bool mentions(const std::vector<std::string>& errors, const std::string& text) {
    for (const std::string& e : errors)
        if (e.find(text) != std::string::npos) return true;
    return false;
}

// The entry text of `name`: its name line and the indented lines after it.
std::string entry_text(const std::string& entries, const std::string& name) {
    // The name must fill a whole line and follow a newline, so a name inside another line never
    // matches, and an entry at the very start of the text, with no newline before it, is not
    // found.
    const std::size_t start = entries.find("\n" + name + "\n");
    if (start == std::string::npos) return {};
    // end starts just past the name line's newline; each following line that begins with a space
    // or tab is taken in, and the first unindented line or the end of the text stops it.
    std::size_t end = start + name.size() + 2;
    while (end < entries.size() && (entries[end] == ' ' || entries[end] == '\t')) {
        const std::size_t next = entries.find('\n', end);
        end = next == std::string::npos ? entries.size() : next + 1;
    }
    // The leading newline is skipped so the result starts at the name. Example: for ADD in
    // "x\nADD\n  takes: a\nNEG\n", start is 1, end is 17, and the result is "ADD\n  takes: a\n".
    return entries.substr(start + 1, end - start - 1);
}

std::string without_entry(std::string entries, const std::string& name) {
    const std::string text = entry_text(entries, name);
    EXPECT_FALSE(text.empty()) << name;
    // For a missing entry the text is empty, find gives 0, and erasing zero characters leaves
    // entries unchanged after the failed expectation.
    entries.erase(entries.find(text), text.size());
    return entries;
}

std::string with_field(std::string entries, const std::string& name, const std::string& field,
                       const std::string& value) {
    const std::string text = entry_text(entries, name);
    EXPECT_FALSE(text.empty()) << name;
    std::string changed;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Every line of the entry containing field and a colon, continuation lines included,
        // becomes a single line with two spaces of indent; the other lines are kept as they are.
        if (line.find(field + ":") != std::string::npos) line = "  " + field + ": " + value;
        changed += line + "\n";
    }
    entries.replace(entries.find(text), text.size(), changed);
    return entries;
}

// Counts newlines before the first differing byte, giving a 1-based line; when one text is a
// prefix of the other, the line where the shorter one ends is reported.
std::size_t first_difference_line(const std::string& a, const std::string& b) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) return line;
        if (a[i] == '\n') ++line;
    }
    return line;
}

} // namespace

TEST(ReferenceManual, CommittedManualIsWhatTheGeneratorWrites) {
    const Result result = generate(real_sources());
    // Stopping here on generator errors means a mismatch below comes from stale committed output,
    // not from broken sources.
    ASSERT_TRUE(result.errors.empty()) << joined(result.errors);
    const std::string committed = read_text(std::string(ORV_DOCS_DIR) + "/reference.md");
    // Comparing with == keeps the failure message to the first differing line and the regenerate
    // command instead of printing both manuals.
    EXPECT_TRUE(committed == result.markdown)
        << "docs/reference.md differs from the generator's output from line "
        << first_difference_line(committed, result.markdown) << "; run: " << REGENERATE_COMMAND;
}

TEST(ReferenceManual, EveryInstructionHasProse) {
    const EntryFile file = parse_entries(real_sources().instructions, INSTRUCTION_SOURCE);
    ASSERT_TRUE(file.errors.empty()) << joined(file.errors);
    for (const OpcodeInfo& info : kOpcodeInfo) {
        // Table slots with an empty mnemonic are skipped; every other opcode must have an entry.
        if (info.mnemonic.empty()) continue;
        const auto entry = file.entries.find(info.mnemonic);
        ASSERT_NE(entry, file.entries.end()) << "no prose for " << info.mnemonic;
        // More than 10 characters of does: text are required, so a placeholder such as "Nothing."
        // (8 characters) fails.
        EXPECT_GT(entry->second.does.size(), 10u) << info.mnemonic;
    }
}

TEST(ReferenceManual, EverySystemFunctionHasProse) {
    const EntryFile file = parse_entries(real_sources().system_functions, SYSTEM_FUNCTION_SOURCE);
    ASSERT_TRUE(file.errors.empty()) << joined(file.errors);
    for (const SystemFunctionInfo& info : kSystemFunctionInfo) {
        const auto entry = file.entries.find(info.name);
        ASSERT_NE(entry, file.entries.end()) << "no prose for " << info.name;
        EXPECT_GT(entry->second.does.size(), 10u) << info.name;
    }
}

TEST(ReferenceManual, EveryOpcodeAndFunctionIsInTheManual) {
    const Result result = generate(real_sources());
    for (const OpcodeInfo& info : kOpcodeInfo) {
        if (info.mnemonic.empty()) continue;
        // The mnemonic must fill a table cell, "| `ADD` |", so a mention in prose or inside a
        // longer mnemonic's cell does not count.
        EXPECT_NE(result.markdown.find("| `" + std::string(info.mnemonic) + "` |"),
                  std::string::npos)
            << info.mnemonic;
    }
    // A system function name needs only to open a cell, so the cell may continue after the name.
    for (const SystemFunctionInfo& info : kSystemFunctionInfo)
        EXPECT_NE(result.markdown.find("| `" + std::string(info.name) + "`"), std::string::npos)
            << info.name;
}

TEST(Generator, ReportsAnInstructionWithoutProse) {
    Sources sources = real_sources();
    // Starting from the real sources means only the removed entry can cause the expected error.
    sources.instructions = without_entry(sources.instructions, "ADD");
    const Result result = generate(sources);
    EXPECT_TRUE(mentions(result.errors, "no prose for ADD")) << joined(result.errors);
}

TEST(Generator, ReportsASystemFunctionWithoutProse) {
    Sources sources = real_sources();
    sources.system_functions = without_entry(sources.system_functions, "FileOpen");
    const Result result = generate(sources);
    EXPECT_TRUE(mentions(result.errors, "no prose for FileOpen")) << joined(result.errors);
}

TEST(Generator, ReportsProseForNothing) {
    Sources sources = real_sources();
    // Both added entries are well formed, so the only complaint left is that the name matches no
    // instruction or system function.
    sources.instructions += "\nPUSH_QWORD\n  takes: -\n  leaves: value\n  does: Nothing.\n";
    sources.system_functions += "\nBeep\n  takes: -\n  leaves: -\n  does: Nothing.\n";
    const Result result = generate(sources);
    EXPECT_TRUE(mentions(result.errors, "PUSH_QWORD: no such instruction"))
        << joined(result.errors);
    EXPECT_TRUE(mentions(result.errors, "Beep: no such system function")) << joined(result.errors);
}

TEST(Generator, ReportsSlotsThatDisagreeWithTheSystemFunctionList) {
    Sources sources = real_sources();
    // Each replaced field names a different number of slots than the system function list; the
    // expected messages quote the count slot_count gives for the new text.
    sources.system_functions = with_field(sources.system_functions, "DrawLine", "takes", "x, y");
    sources.system_functions = with_field(sources.system_functions, "Random", "leaves", "-");
    sources.system_functions =
        with_field(sources.system_functions, "PrintFormatted", "takes", "format, count");
    const Result result = generate(sources);
    EXPECT_TRUE(mentions(result.errors, "DrawLine: takes names 2 slots")) << joined(result.errors);
    EXPECT_TRUE(mentions(result.errors, "Random: leaves names 0 slots")) << joined(result.errors);
    EXPECT_TRUE(mentions(result.errors, "PrintFormatted: takes names 2 slots"))
        << joined(result.errors);
}

TEST(Generator, ReportsStackEffectsThatDisagreeWithTheMachine) {
    Sources sources = real_sources();
    // STORE now takes 2 and leaves 0, a documented change of -2 against the measured -1; NEG now
    // takes 2 and leaves 1.
    sources.instructions = with_field(sources.instructions, "STORE", "leaves", "-");
    sources.instructions = with_field(sources.instructions, "NEG", "takes", "a, b");
    const Result result = generate(sources);
    EXPECT_TRUE(mentions(result.errors, "STORE: takes 2 and leaves 0 slots, but the machine "
                                        "changes the stack by -1"))
        << joined(result.errors);
    EXPECT_TRUE(mentions(result.errors, "NEG: takes 2 and leaves 1 slots"))
        << joined(result.errors);
}

TEST(Generator, ReportsUnknownValuesAndMissingMarkers) {
    Sources sources = real_sources();
    // A {{NAME}} placeholder with no machine value and a removed marker comment are each reported.
    sources.manual += "\nThe pool ends at {{NO_SUCH_VALUE}}.\n";
    const std::string marker = "<!-- refgen: keys -->";
    sources.manual.erase(sources.manual.find(marker), marker.size());
    const Result result = generate(sources);
    EXPECT_TRUE(mentions(result.errors, "unknown value {{NO_SUCH_VALUE}}"))
        << joined(result.errors);
    EXPECT_TRUE(mentions(result.errors, "no <!-- refgen: keys -->")) << joined(result.errors);
}

TEST(Generator, ValuesComeFromTheMachine) {
    Sources sources;
    // The three markers are present so that only the placeholder line is under test; the
    // placeholders are filled with the values checked below.
    sources.manual = "text {{TEXT_BUFFER}}, stack {{STACK_BASE}} to {{STACK_LAST}}\n"
                     "<!-- refgen: instructions -->\n<!-- refgen: system-functions -->\n"
                     "<!-- refgen: keys -->\n";
    const Result result = generate(sources);
    EXPECT_NE(result.markdown.find("text 0x01C0, stack 0x7600 to 0x76FF\n"), std::string::npos)
        << result.markdown.substr(0, 400);
}

TEST(Generator, EntryFileFaults) {
    const EntryFile file = parse_entries("ADD\n  takes: a, b\n  leaves: sum\n"
                                         "NEG\n  takes: a\n  does: Negates.\n"
                                         "ADD\n  takes: a\n  leaves: a\n  does: Again.\n"
                                         "  orphan\n",
                                         "t.txt");
    EXPECT_TRUE(mentions(file.errors, "t.txt:1: ADD: no does: line")) << joined(file.errors);
    EXPECT_TRUE(mentions(file.errors, "t.txt:4: NEG: no leaves: line")) << joined(file.errors);
    EXPECT_TRUE(mentions(file.errors, "t.txt:7: ADD: a second entry")) << joined(file.errors);
}

TEST(Generator, ContinuationLinesJoinTheirField) {
    const EntryFile file =
        parse_entries("# comment\nNOT\n  takes: a\n  leaves: ~a\n  does: Flips every\n"
                      "    bit of a.\n",
                      "t.txt");
    ASSERT_TRUE(file.errors.empty()) << joined(file.errors);
    EXPECT_EQ(file.entries.at("NOT").does, "Flips every bit of a.");
}

TEST(Generator, SlotCount) {
    // "-" and the empty string both mean no slots; commas split slots except inside parentheses or
    // backticks; a "..." marks a variable count, given as -1.
    EXPECT_EQ(slot_count("-"), 0);
    EXPECT_EQ(slot_count(""), 0);
    EXPECT_EQ(slot_count("value"), 1);
    EXPECT_EQ(slot_count("x0, y0, x1, y1, mode"), 5);
    EXPECT_EQ(slot_count("record (address, 8 bytes)"), 1);
    EXPECT_EQ(slot_count("`a, b`, c"), 2);
    EXPECT_EQ(slot_count("format, values..., count"), -1);
}

TEST(Generator, MeasuredStackChange) {
    // Net change in stack slots as measured on the machine: PUSH_BYTE adds one, ADD and
    // SET_CONDITION remove one, NOP and LOAD_BYTE_IDX leave the depth unchanged.
    EXPECT_EQ(measured_stack_change(uint8_t(Opcode::NOP)), 0);
    EXPECT_EQ(measured_stack_change(uint8_t(Opcode::PUSH_BYTE)), 1);
    EXPECT_EQ(measured_stack_change(uint8_t(Opcode::ADD)), -1);
    EXPECT_EQ(measured_stack_change(uint8_t(Opcode::SET_CONDITION)), -1);
    EXPECT_EQ(measured_stack_change(uint8_t(Opcode::LOAD_BYTE_IDX)), 0);
}

// Runs a program on a machine of its own, answering every key wait with Esc and
// passing every delay at once; true when it ends within a bound of steps.
bool runs_to_its_end(const std::vector<uint8_t>& image) {
    // Each call gets a fresh machine on the heap, so examples share no state.
    const auto machine = std::make_unique<Machine>();
    Machine& m = *machine;
    // The image is copied to the start of m.image, and image_length and program_loaded are set by
    // hand before start_program.
    std::copy(image.begin(), image.end(), m.image.begin());
    m.image_length = static_cast<uint32_t>(image.size());
    m.program_loaded = true;
    start_program(m);
    // At most 100000 steps; before each one delay_count is cleared so any delay is already over,
    // and a key wait is answered through pending_key.
    for (int steps = 0; steps < 100'000 && m.running; ++steps) {
        m.delay_count = 0;
        if (m.waiting_for_key) m.pending_key = 0x1B | 0x80;
        step(m);
    }
    // True only when the program stopped running; reaching the step bound counts as not ending.
    return !m.running;
}

// Every assembly example of the manual is a whole program that assembles and ends.
TEST(ReferenceManual, ExamplesAssembleAndEnd) {
    const std::string manual = read_text(std::string(ORV_DOCS_DIR) + "/reference.md");
    const std::string open = "```asm\n";
    int examples = 0;
    // Each ```asm fence opens an example that runs to the next ```; at is moved past the closing
    // fence so the search continues after it.
    for (std::size_t at = manual.find(open); at != std::string::npos; at = manual.find(open, at)) {
        at += open.size();
        const std::size_t end = manual.find("```", at);
        ASSERT_NE(end, std::string::npos);
        const std::string source = manual.substr(at, end - at);
        ++examples;
        const assembler::AssemblyResult result =
            assembler::assemble(source, "example" + std::to_string(examples) + ".s");
        std::string messages;
        for (const auto& e : result.errors) messages += assembler::format_diagnostic(e) + "\n";
        EXPECT_TRUE(result.ok()) << "example " << examples << ":\n" << source << messages;
        // Only an example that assembled is run.
        if (result.ok()) {
            EXPECT_TRUE(runs_to_its_end(result.image))
                << "example " << examples << " does not end:\n"
                << source;
        }
        at = end + 3;
    }
    // At least four examples must be found, so a manual whose fences were renamed or removed
    // cannot pass with nothing checked.
    EXPECT_GE(examples, 4);
}

} // namespace orv::refgen
