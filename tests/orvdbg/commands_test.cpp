// What the debugger's prompt accepts: every command in its long and short forms, the
// older one-letter commands, places, conditions, counts, and the refusals.
#include <gtest/gtest.h>

#include "apps/orvdbg/commands.h"

namespace orv::debugger {
namespace {

// How a parsed command is summed up in the table below: its kind, then what it carries.
std::string summary(const Command& c) {
    // Indexed by the numeric value of CommandKind, so the order of these 28 names must follow the
    // order of that enum; a kind added there needs its name here at the same position, or every
    // summary after it shifts.
    static const char* const names[] = {
        "break",     "tbreak", "delete", "info-break", "watch",   "continue", "next",
        "step",      "finish", "stepi",  "nexti",      "advance", "bt",       "frame",
        "up",        "down",   "print",  "set",        "locals",  "args",     "globals",
        "registers", "x",      "disas",  "list",       "run",     "quit",     "help",
    };
    // A kind whose value is past the end of the array would read outside it rather than fail
    // cleanly.
    std::string text = names[static_cast<int>(c.kind)];
    if (c.location) {
        const Location& l = *c.location;
        // A line with no file keeps the empty file before the colon, so "b 30" sums up as "line
        // :30", and "b 0x10" as "line :16" because the line number is printed in decimal.
        if (l.kind == LocationKind::Line) text += " line " + l.file + ":" + std::to_string(l.line);
        if (l.kind == LocationKind::Function) text += " function " + l.function;
        // Addresses are printed in decimal, so "b *0x123" reads "address 291".
        if (l.kind == LocationKind::Address) text += " address " + std::to_string(l.address);
    }
    // The brackets show exactly where the kept text starts and ends, so trimming is visible: the
    // two spaces after "if" in "b calc.c:12 if  total > 3 && i < 2" do not appear in "[total > 3
    // && i < 2]".
    if (!c.condition.empty()) text += " if [" + c.condition + "]";
    if (!c.expression.empty()) text += " [" + c.expression + "]";
    // Each breakpoint number that delete carries is shown, in order: "d 2 3" gives "#2 #3".
    for (int n : c.numbers) text += " #" + std::to_string(n);
    // The number is optional, so a bare "frame" and "frame 0" stay distinguishable: only the
    // second would print "n=0".
    if (c.number) text += " n=" + std::to_string(*c.number);
    // Present only when the expression reads as a plain number: "x/2 0x2000" gives "@8192", while
    // "x/3 &total" has no address part.
    if (c.address) text += " @" + std::to_string(*c.address);
    // The count is always printed for x and disas, so their defaults show up: a bare "x 0x2000"
    // gives count=4 and a bare "disassemble" gives count=10. The format letter is added for x
    // only.
    if (c.kind == CommandKind::Examine || c.kind == CommandKind::Disassemble)
        text += " count=" + std::to_string(c.count) +
                (c.kind == CommandKind::Examine ? std::string(" ") + c.format : "");
    return text;
}

// Each entry pairs prompt text with the summary its parsed command must produce.
TEST(DebuggerCommands, AcceptedForms) {
    const struct {
        const char* text;
        const char* parsed;
    } cases[] = {
        // Breakpoints: every kind of place, with and without a condition.
        {"break calc.c:30", "break line calc.c:30"},
        {"b 30", "break line :30"},
        {"b 0x10", "break line :16"},
        {"br src/calc.c:7", "break line src/calc.c:7"},
        {"b main", "break function main"},
        {"b *0x123", "break address 291"},
        {"break depth if n == 0", "break function depth if [n == 0]"},
        {"b calc.c:12 if  total > 3 && i < 2", "break line calc.c:12 if [total > 3 && i < 2]"},
        {"tbreak fill", "tbreak function fill"},
        {"tb 9", "tbreak line :9"},
        {"advance 40", "advance line :40"},
        {"until calc.c:41", "advance line calc.c:41"},
        {"delete", "delete"},
        {"d 2 3", "delete #2 #3"},
        {"info breakpoints", "info-break"},
        {"i b", "info-break"},
        {"info watchpoints", "info-break"},
        {"watch total", "watch [total]"},
        {"wa a[ 3 ]", "watch [a[ 3 ]]"},
        // Running.
        {"continue", "continue"},
        {"c", "continue"},
        {"  n  ", "next"},
        {"o", "next"},
        {"step", "step"},
        {"s", "step"},
        {"finish", "finish"},
        {"fin", "finish"},
        {"stepi", "stepi"},
        {"si", "stepi"},
        {"ni", "nexti"},
        {"run", "run"},
        {"r", "run"},
        // Looking.
        {"backtrace", "bt"},
        {"bt 3", "bt n=3"},
        {"where", "bt"},
        {"frame 2", "frame n=2"},
        {"f", "frame"},
        {"up", "up"},
        {"down 2", "down n=2"},
        {"print total", "print [total]"},
        {"p a[i] * 2 + p->x", "print [a[i] * 2 + p->x]"},
        {"set var total = 5", "set [total = 5]"},
        {"set variable p->y=-1", "set [p->y=-1]"},
        {"set a[2] = a[1] + 1", "set [a[2] = a[1] + 1]"},
        {"info locals", "locals"},
        {"i lo", "locals"},
        {"info args", "args"},
        {"info globals", "globals"},
        {"info registers", "registers"},
        {"i r", "registers"},
        {"x/8 0x2000", "x [0x2000] @8192 count=8 x"},
        {"x/16b 0x2000", "x [0x2000] @8192 count=16 b"},
        {"x/2xw 8192", "x [8192] @8192 count=2 x"},
        {"x 0x2000", "x [0x2000] @8192 count=4 x"},
        {"x 0x2000 2", "x [0x2000] @8192 count=2 x"}, // the older form
        {"x/3 &total", "x [&total] count=3 x"},
        {"x/2 a + 1", "x [a + 1] count=2 x"},
        {"disassemble", "disas count=10"},
        {"disas *0x40 5", "disas @64 count=5"},
        {"list", "list"},
        {"l 20", "list line :20"},
        {"list calc.c:5", "list line calc.c:5"},
        {"quit", "quit"},
        {"q", "quit"},
        {"h", "help"},
        {"help", "help"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse_command(c.text);
        // ASSERT rather than EXPECT, because dereferencing an empty command below would be
        // invalid; the parser's error is printed to show why the text was refused.
        ASSERT_TRUE(parsed.command) << c.text << ": " << parsed.error;
        EXPECT_EQ(summary(*parsed.command), c.parsed) << c.text;
    }
}

// Each entry pairs refused text with a fragment that its error message must contain.
TEST(DebuggerCommands, Refusals) {
    const struct {
        const char* text;
        const char* error; // a part of the message
    } cases[] = {
        {"", "help lists them"},
        {"bogus", "unknown command \"bogus\""},
        {"b", "needs a place"},
        {"b 0", "from 1 to 16777215"},
        {"b 16777216", "from 1 to 16777215"},
        {"b 3x", "a line is a number from 1 to 16777215"},
        {"b :4", "FILE:LINE"},
        {"b calc.c:", "FILE:LINE"},
        {"b *main", "*ADDRESS needs a number"},
        {"b main when x", "if CONDITION"},
        {"b main if", "if CONDITION"},
        {"br src/a b.c:7", "\"src/a\" is no place"},
        {"c now", "takes nothing"},
        {"n 3", "takes nothing"},
        {"frame x", "at most a number"},
        {"d x", "breakpoint numbers"},
        {"d 0", "breakpoint numbers"},
        {"watch", "needs an expression"},
        {"p", "needs an expression"},
        {"set var x", "NAME = VALUE"},
        {"set var x == 3", "NAME = VALUE"},
        {"set var x <= 3", "NAME = VALUE"},
        {"set var x =", "NAME = VALUE"},
        {"info", "info needs"},
        {"info frames", "info needs"},
        {"x", "x needs"},
        {"x/0 0x2000", "x needs"},
        {"x/1025 0x2000", "x needs"},
        {"x/4q 0x2000", "x needs"},
        {"x 0x2000 0", "x needs"},
        {"p/x total", "only x takes /N"},
        {"disas 0x10 0", "count of 1-1024"},
        {"list main", "LINE or FILE:LINE"},
        {"quit now", "takes nothing"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse_command(c.text);
        // A refusal must leave no command at all, not merely report an error beside one.
        EXPECT_FALSE(parsed.command) << c.text;
        // The fragment is matched as a substring, so the rest of the message may be worded freely.
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << c.text << ": " << parsed.error;
    }
}

// Only unsigned 32-bit values written in decimal or with 0x are accepted, with no sign and nothing
// after the digits: 4294967295 fits, while 4294967296 is one too many.
TEST(DebuggerCommands, NumbersAreDecimalOrHexadecimal) {
    EXPECT_EQ(parse_number("42"), 42u);
    EXPECT_EQ(parse_number("0x2A"), 42u);
    EXPECT_EQ(parse_number("4294967295"), 0xFFFFFFFFu);
    EXPECT_EQ(parse_number("4294967296"), std::nullopt);
    EXPECT_EQ(parse_number("-1"), std::nullopt);
    EXPECT_EQ(parse_number("+1"), std::nullopt);
    EXPECT_EQ(parse_number("12 "), std::nullopt);
    EXPECT_EQ(parse_number("total"), std::nullopt);
}

// The help names the older commands and what they are now.
TEST(DebuggerCommands, HelpSaysWhatTheOlderCommandsBecame) {
    // Each phrase is searched as a substring, so the help's layout and order may change as long as
    // these phrases remain.
    const std::string help = help_text();
    for (const char* part : {"next (n, o)", "o is next", "b LINE sets a breakpoint", "x ADDR N",
                             "step goes into calls", "x/N[x|b] ADDRESS", "watch EXPR",
                             "set var NAME = VALUE", "info locals|args|globals|registers"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

} // namespace
} // namespace orv::debugger
