// Reading the debugger's commands.
#include "apps/orvdbg/commands.h"

#include <cctype>
#include <initializer_list>

namespace orv::debugger {

namespace {

// The highest line accepted, 16777215, as the error messages say.
constexpr uint32_t kMaxLine = 0xFFFFFF;
// The most words, bytes or instructions one x or disassemble shows.
constexpr uint32_t kMaxCount = 1024;

// The cast keeps chars above 127 from reaching isspace as negative values.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string trim(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Splits off the first word; rest is what follows, trimmed.
std::string first_word(const std::string& text, std::string& rest) {
    // text is expected to start with a word; a leading space gives an empty word. Example:
    // "main.c:10 if i" gives main.c:10, with rest "if i".
    std::size_t end = 0;
    while (end < text.size() && !is_space(text[end])) ++end;
    rest = trim(text.substr(end));
    return text.substr(0, end);
}

bool is_identifier(const std::string& text) {
    // A C-style name: not empty, no leading digit, only letters, digits and '_'.
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

bool one_of(const std::string& word, std::initializer_list<const char*> names) {
    // Exact, case-sensitive comparison: B does not match b.
    for (const char* name : names)
        if (word == name) return true;
    return false;
}

// fail gives no command with the message; done gives the command with an empty message.
Parsed fail(std::string message) { return {std::nullopt, std::move(message)}; }
Parsed done(Command command) { return {std::move(command), {}}; }

std::optional<uint32_t> parse_line(const std::string& text) {
    const std::optional<uint32_t> line = parse_number(text);
    // A line from 1 to kMaxLine; 0 and larger numbers give nothing.
    if (!line || *line == 0 || *line > kMaxLine) return std::nullopt;
    return line;
}

// FILE:LINE, LINE, FUNCTION or *ADDRESS; an error message instead.
std::optional<Location> parse_location(const std::string& text, std::string& error) {
    Location location;
    if (!text.empty() && text[0] == '*') {
        const std::optional<uint32_t> address = parse_number(text.substr(1));
        if (!address) {
            error = "*ADDRESS needs a number: *0x123";
            return std::nullopt;
        }
        location.kind = LocationKind::Address;
        location.address = *address;
        return location;
    }
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        const std::optional<uint32_t> line = parse_line(text.substr(colon + 1));
        if (colon == 0 || !line) {
            error = "FILE:LINE needs a file and a line from 1 to 16777215";
            return std::nullopt;
        }
        location.file = text.substr(0, colon);
        location.line = *line;
        return location;
    }
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
        const std::optional<uint32_t> line = parse_line(text);
        if (!line) {
            error = "a line is a number from 1 to 16777215";
            return std::nullopt;
        }
        location.line = *line;
        return location;
    }
    if (!is_identifier(text)) {
        error = "\"" + text + "\" is no place: give FILE:LINE, LINE, FUNCTION or *ADDRESS";
        return std::nullopt;
    }
    location.kind = LocationKind::Function;
    location.function = text;
    return location;
}

// break and tbreak: LOCATION [if CONDITION].
Parsed parse_break(CommandKind kind, const std::string& name, const std::string& rest) {
    if (rest.empty()) return fail(name + " needs a place: FILE:LINE, LINE, FUNCTION or *ADDRESS");
    std::string after;
    // The place is one word, so it cannot hold spaces; all after it must be "if" and a condition:
    // b main.c:10 if i == 3 keeps the condition "i == 3".
    const std::string place = first_word(rest, after);
    std::string error;
    std::optional<Location> location = parse_location(place, error);
    if (!location) return fail(error);
    Command command = Command::of(kind);
    command.location = std::move(location);
    if (!after.empty()) {
        std::string condition;
        if (first_word(after, condition) != "if" || condition.empty())
            return fail(name + " takes only \"if CONDITION\" after the place");
        command.condition = condition;
    }
    return done(std::move(command));
}

// x/N[FORMAT] ADDRESS and the older x ADDRESS [N]. ADDRESS is a number or an expression
// whose value is an address (&total, p).
Parsed parse_examine(const std::string& suffix, const std::string& rest) {
    const std::string usage = "x needs /N[x|b] ADDRESS, N from 1 to 1024";
    Command command = Command::of(CommandKind::Examine);
    // Four units when no N is given, as in x/b p or x p.
    command.count = 4;
    std::string address_text = rest;
    if (!suffix.empty()) {
        // N, then letters: x (hex), w (words), d (decimal) for words, b for bytes.
        std::size_t letters = 0;
        while (letters < suffix.size() && std::isdigit(static_cast<unsigned char>(suffix[letters])))
            ++letters;
        const std::string digits = suffix.substr(0, letters);
        // Letters may repeat and mix; only b changes the format, while x, w and d leave it as
        // Command's default.
        for (char letter : suffix.substr(letters)) {
            if (letter != 'x' && letter != 'w' && letter != 'd' && letter != 'b')
                return fail(usage);
            if (letter == 'b') command.format = 'b';
        }
        if (!digits.empty()) {
            const std::optional<uint32_t> count = parse_number(digits);
            if (!count) return fail(usage);
            command.count = *count;
        }
    } else {
        // The older form: x ADDRESS N, two words with a number last.
        std::string second;
        const std::string first = first_word(rest, second);
        // Only two plain numbers count as this form: x 0x100 8 reads 8 words at 0x100, while x a 1
        // or x p + 1 keep the whole text as the expression.
        if (!second.empty() && second.find_first_of(" \t") == std::string::npos &&
            parse_number(first) && parse_number(second)) {
            address_text = first;
            command.count = *parse_number(second);
        }
    }
    // Both forms end here: the count must be 1 to 1024.
    if (command.count == 0 || command.count > kMaxCount) return fail(usage);
    if (address_text.empty()) return fail(usage);
    // address is set only when the text is a plain number; the text is kept as the expression
    // either way.
    command.address = parse_number(address_text);
    command.expression = address_text;
    return done(std::move(command));
}

// A command that takes nothing, or at most one number (frame N, bt N, up N).
Parsed simple(CommandKind kind, const std::string& name, const std::string& rest,
              bool takes_number = false) {
    Command command = Command::of(kind);
    if (rest.empty()) return done(std::move(command));
    // A command that takes no number fails on any text; a given number must be at most 65535, and
    // negatives fail because parse_number needs a leading digit.
    const std::optional<uint32_t> number = takes_number ? parse_number(rest) : std::nullopt;
    if (!number || *number > 0xFFFF)
        return fail(takes_number ? name + " takes at most a number after it"
                                 : name + " takes nothing after it");
    command.number = static_cast<int>(*number);
    return done(std::move(command));
}

Parsed parse_info(const std::string& rest) {
    std::string extra;
    // One word after info, matched against the spellings below; info alone gives an empty word and
    // the usage message.
    const std::string what = first_word(rest, extra);
    const std::string usage = "info needs breakpoints, locals, args, globals or registers";
    if (!extra.empty()) return fail("info " + what + " takes nothing after it");
    if (one_of(what, {"breakpoints", "break", "b", "watchpoints", "watch"}))
        return done(Command::of(CommandKind::InfoBreakpoints));
    if (one_of(what, {"locals", "lo", "local"})) return done(Command::of(CommandKind::InfoLocals));
    if (one_of(what, {"args", "arguments", "ar"})) return done(Command::of(CommandKind::InfoArgs));
    if (one_of(what, {"globals", "gl", "variables"}))
        return done(Command::of(CommandKind::InfoGlobals));
    if (one_of(what, {"registers", "reg", "r", "all-registers"}))
        return done(Command::of(CommandKind::InfoRegisters));
    return fail(usage);
}

} // namespace

std::optional<uint32_t> parse_number(const std::string& text) {
    // A leading digit is required, so signs and spaces that stoull would accept fail. Base 0 reads
    // 0x.. as hex, a leading 0 as octal (010 is 8) and the rest as decimal; trailing text, values
    // over 32 bits and the out_of_range stoull throws all give nothing.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
    try {
        std::size_t used = 0;
        const unsigned long long value = std::stoull(text, &used, 0); // 0x.. or decimal
        if (used != text.size() || value > 0xFFFFFFFFull) return std::nullopt;
        return static_cast<uint32_t>(value);
    } catch (...) {
        return std::nullopt;
    }
}

Parsed parse_command(const std::string& input) {
    // Names are matched exactly against each command's list of spellings, in the order below; the
    // first match decides.
    const std::string text = trim(input);
    if (text.empty()) return fail("type a command; help lists them");
    std::string rest;
    std::string name = first_word(text, rest);
    // x/4 ADDRESS: the format is glued to the name.
    std::string suffix;
    if (const std::size_t slash = name.find('/'); slash != std::string::npos) {
        // x/4 p gives name x and suffix 4; p/x and x/ fail.
        suffix = name.substr(slash + 1);
        name = name.substr(0, slash);
        if (name != "x" || suffix.empty()) return fail("only x takes /N");
    }

    if (one_of(name, {"break", "b", "br", "brea"}))
        return parse_break(CommandKind::Break, name, rest);
    if (one_of(name, {"tbreak", "tb"})) return parse_break(CommandKind::TemporaryBreak, name, rest);
    if (one_of(name, {"advance", "until", "u"})) {
        // The whole rest is the place, so advance has no if clause, and text after a space makes
        // parse_location fail.
        if (rest.empty()) return fail(name + " needs a place: FILE:LINE, LINE or FUNCTION");
        std::string error;
        std::optional<Location> location = parse_location(rest, error);
        if (!location) return fail(error);
        Command command = Command::of(CommandKind::Advance);
        command.location = std::move(location);
        return done(std::move(command));
    }
    if (one_of(name, {"delete", "d"})) {
        // No numbers leaves numbers empty, which help reads as deleting all; each number must be 1
        // to 65535.
        Command command = Command::of(CommandKind::Delete);
        std::string more = rest;
        while (!more.empty()) {
            // more is copied first, because first_word writes the rest into more while it reads
            // text.
            const std::string text = more;
            const std::string word = first_word(text, more);
            const std::optional<uint32_t> number = parse_number(word);
            if (!number || *number == 0 || *number > 0xFFFF)
                return fail("delete takes breakpoint numbers, or nothing for all");
            command.numbers.push_back(static_cast<int>(*number));
        }
        return done(std::move(command));
    }
    if (one_of(name, {"info", "i"})) return parse_info(rest);
    if (one_of(name, {"watch", "wa"})) {
        if (rest.empty()) return fail("watch needs an expression: watch total, watch a[3]");
        Command command = Command::of(CommandKind::Watch);
        command.expression = rest;
        return done(std::move(command));
    }
    if (one_of(name, {"continue", "c", "cont"})) return simple(CommandKind::Continue, name, rest);
    // o is kept as another name for next, as help's older commands say.
    if (one_of(name, {"next", "n", "o"})) return simple(CommandKind::Next, name, rest);
    if (one_of(name, {"step", "s"})) return simple(CommandKind::Step, name, rest);
    if (one_of(name, {"finish", "fin"})) return simple(CommandKind::Finish, name, rest);
    if (one_of(name, {"stepi", "si"})) return simple(CommandKind::StepInstruction, name, rest);
    if (one_of(name, {"nexti", "ni"})) return simple(CommandKind::NextInstruction, name, rest);
    if (one_of(name, {"backtrace", "bt", "where"}))
        return simple(CommandKind::Backtrace, name, rest, true);
    if (one_of(name, {"frame", "f"})) return simple(CommandKind::Frame, name, rest, true);
    if (name == "up") return simple(CommandKind::Up, name, rest, true);
    if (name == "down") return simple(CommandKind::Down, name, rest, true);
    if (one_of(name, {"print", "p", "inspect"})) {
        if (rest.empty()) return fail(name + " needs an expression: print total, p a[i] + 1");
        Command command = Command::of(CommandKind::Print);
        command.expression = rest;
        return done(std::move(command));
    }
    if (name == "set") {
        std::string assignment = rest;
        std::string after;
        const std::string word = first_word(rest, after);
        // An optional var or variable before the assignment is dropped: set var total = 0 and set
        // total = 0 give the same expression.
        if (one_of(word, {"var", "variable"})) assignment = after;
        // One '=' that is not part of ==, <=, >=, !=.
        const std::size_t equals = assignment.find('=');
        // The first '=' must not follow <, > or ! and must not be followed by '=': total = 0
        // passes, a <= b and a == b fail. The whole assignment, name included, becomes the
        // expression, and the right side must not be blank.
        const bool plain = equals != std::string::npos && equals > 0 &&
                           assignment.find_first_of("=<>!", equals - 1) == equals &&
                           (equals + 1 >= assignment.size() || assignment[equals + 1] != '=');
        if (!plain || trim(assignment.substr(equals + 1)).empty())
            return fail("set var needs NAME = VALUE: set var total = 0");
        Command command = Command::of(CommandKind::SetVariable);
        command.expression = assignment;
        return done(std::move(command));
    }
    if (name == "x") return parse_examine(suffix, rest);
    if (one_of(name, {"disassemble", "disas", "disass"})) {
        Command command = Command::of(CommandKind::Disassemble);
        // Without an address the count stays 10 and address stays empty, which help reads as from
        // the stop.
        command.count = 10;
        std::string more;
        std::string first = first_word(rest, more);
        if (!first.empty() && first[0] == '*') first.erase(0, 1);
        if (!first.empty()) {
            // Unlike x, the address must be a number, with an optional '*'; the count is one
            // number, so disas *0x200 5 reads 5 instructions and disas 0x200 5 6 fails.
            command.address = parse_number(first);
            std::optional<uint32_t> count = more.empty() ? 10u : parse_number(more);
            if (!command.address || !count || *count == 0 || *count > kMaxCount)
                return fail("disassemble takes an address and a count of 1-1024");
            command.count = *count;
        }
        return done(std::move(command));
    }
    if (one_of(name, {"list", "l"})) {
        Command command = Command::of(CommandKind::List);
        if (!rest.empty()) {
            std::string error;
            std::optional<Location> location = parse_location(rest, error);
            // list accepts only locations of kind Line, so FUNCTION and *ADDRESS fail here.
            if (!location || location->kind != LocationKind::Line)
                return fail("list takes LINE or FILE:LINE");
            command.location = std::move(location);
        }
        return done(std::move(command));
    }
    if (one_of(name, {"run", "r"})) return simple(CommandKind::Run, name, rest);
    if (one_of(name, {"quit", "q", "exit"})) return simple(CommandKind::Quit, name, rest);
    // help ignores whatever follows it.
    if (one_of(name, {"help", "h", "?"})) return done(Command::of(CommandKind::Help));
    return fail("unknown command \"" + name + "\"; help lists the commands");
}

std::string help_text() {
    return "Running\n"
           "  run (r)                   start the program again from the beginning\n"
           "  continue (c)              run to the next breakpoint, watchpoint or the end\n"
           "  next (n, o)               the next line of this function; calls run through\n"
           "  step (s)                  the next line, into a call\n"
           "  finish (fin)              run until this function returns\n"
           "  stepi (si), nexti (ni)    one instruction\n"
           "  advance LOCATION (until)  run to a place\n"
           "  Ctrl-C                    pause the running program\n"
           "Breakpoints\n"
           "  break LOCATION [if COND]  (b) stop there, when COND is not 0\n"
           "  tbreak LOCATION [if COND] (tb) the same, once\n"
           "  watch EXPR                (wa) stop when an instruction changes its value\n"
           "  delete [N...]             (d) delete breakpoints, all without N\n"
           "  info breakpoints          (i b) list breakpoints and watchpoints\n"
           "  LOCATION is FILE:LINE, LINE (in the current file), FUNCTION or *ADDRESS\n"
           "Looking at the program\n"
           "  backtrace [N]             (bt, where) the calls, innermost first\n"
           "  frame [N], up, down       (f) choose the frame that print and info use\n"
           "  print EXPR                (p) a C expression's value\n"
           "  set var NAME = VALUE      change a variable\n"
           "  info locals|args|globals|registers\n"
           "  x/N[x|b] ADDRESS          N words (hex and decimal) or bytes of memory\n"
           "  disassemble [ADDR [N]]    N instructions from ADDR (the stop by default)\n"
           "  list [LINE|FILE:LINE]     (l) source lines around the stop, or more\n"
           "  quit (q)                  end the program and the debugger\n"
           "Older commands: o is next; b LINE sets a breakpoint at LINE of the current\n"
           "file (continue then runs to it, as b LINE did); x ADDR N is x/N ADDR;\n"
           "n is gdb's next now: step goes into calls as the older n did; c stops at\n"
           "breakpoints (with none it runs to the end, as before).\n";
}

} // namespace orv::debugger
