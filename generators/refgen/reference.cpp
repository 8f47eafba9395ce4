// Parsing the entry prose, the generated tables and the merge into one manual.
#include "generators/refgen/reference.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "vm/file_state.h"
#include "syslib/fonts.h"
#include "syslib/keys.h"
#include "syslib/machine_paths.h"
#include "syslib/system_functions.h"
#include "vm/key_map.h"
#include "vm/machine.h"
#include "vm/opcodes.h"
#include "vm/step.h"

namespace orv::refgen {

namespace {

// Spaces and tabs go at both ends, and a trailing carriage return too, so files with CRLF line
// ends parse like LF ones.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Lines are split on '\n' only; a final newline adds no empty last line, so "a\n\nb\n" gives "a",
// "" and "b", and empty text gives no lines.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// digits is a minimum width with uppercase hex, e.g. hex(0x5, 2) gives "0x05"; wider values are
// printed in full, not cut.
std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// A table cell: a vertical bar would end the cell.
std::string cell(std::string_view text) {
    // Each '|' becomes '\|', e.g. "a|b" becomes "a\|b"; nothing else is escaped.
    std::string out;
    for (char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

std::string operand_text(OperandFormat format) {
    switch (format) {
    case OperandFormat::None: return "-";
    case OperandFormat::U8: return "u8";
    case OperandFormat::S16: return "s16";
    case OperandFormat::U16: return "u16";
    case OperandFormat::U24: return "u24";
    case OperandFormat::U32: return "u32";
    case OperandFormat::String: return "string";
    case OperandFormat::U16U8: return "u16, u8";
    case OperandFormat::InitData: return "u16, u16 n, n bytes";
    }
    return "?";
}

std::string length_text(OperandFormat format) {
    // The opcode byte plus the fixed operand bytes; String and InitData also carry a tail whose
    // length depends on the operand, shown as words after the number.
    const std::string fixed = std::to_string(1 + fixed_operand_bytes(format));
    if (format == OperandFormat::String) return fixed + " + text + 1";
    if (format == OperandFormat::InitData) return fixed + " + n";
    return fixed;
}

// Names of the PC keys (virtual-key codes) that the key tables use.
std::string pc_key_name(unsigned key) {
    // Letters and digits are named by the character whose code equals the key code; F-keys count
    // up from F1, so F1 + 4 gives "F5".
    if (key >= vk::LETTER_A && key < vk::LETTER_A + 26u) return std::string(1, char(key));
    if (key >= vk::DIGIT_0 && key < vk::DIGIT_0 + 10u) return std::string(1, char(key));
    if (key >= vk::F1 && key < vk::F1 + 12u) return "F" + std::to_string(key - vk::F1 + 1);
    switch (key) {
    case vk::ENTER: return "Enter";
    case vk::SHIFT: return "Shift";
    case vk::ESCAPE: return "Esc";
    case vk::SPACE: return "Space";
    case vk::PAGE_UP: return "Page Up";
    case vk::PAGE_DOWN: return "Page Down";
    case vk::LEFT: return "Left";
    case vk::UP: return "Up";
    case vk::RIGHT: return "Right";
    case vk::DOWN: return "Down";
    case vk::DELETE: return "Delete";
    case vk::FULL_STOP: return ". (full stop)";
    // An empty name marks a key refgen cannot name; key_table reports it as an error.
    default: return {};
    }
}

std::string key_table(std::vector<std::string>& errors) {
    std::ostringstream out;
    out << "| Device code | As a character | PC keys that press it (`WaitKey`, `PollKey`) | PC key "
           "that `TestKey` and `ReleaseKey` look at |\n";
    out << "|---|---|---|---|\n";
    // An unnamed key still gets its hex code in the cell so the row stays complete, but the
    // recorded error stops the manual from being written.
    auto name_of = [&errors](unsigned key) {
        std::string name = pc_key_name(key);
        if (name.empty()) {
            errors.push_back("refgen: PC key " + hex(key, 2) + " has no name in refgen");
            name = hex(key, 2);
        }
        return "`" + name + "`";
    };
    // Each device code from 0x01 to 0x7F gets a row listing every one of the 256 host keys that
    // NewPressDeviceKey maps to it, and the one key DeviceKeyToHostKey gives for it.
    for (unsigned device = 1; device < 0x80; ++device) {
        std::string pressed;
        for (unsigned host = 0; host < 256; ++host) {
            if (NewPressDeviceKey(uint8_t(host)) != device) continue;
            pressed += (pressed.empty() ? "" : ", ") + name_of(host);
        }
        const unsigned tested = DeviceKeyToHostKey(uint8_t(device));
        // A code that no key presses and no key tests gets no row.
        if (pressed.empty() && tested == 0) continue;
        // Only the printable characters 0x21 to 0x7E are shown; space and control codes leave the
        // cell empty.
        const std::string character =
            device > 0x20 && device < 0x7F ? "`" + std::string(1, char(device)) + "`" : "";
        out << "| " << hex(device, 2) << " | " << character << " | "
            << (pressed.empty() ? "-" : pressed) << " | "
            << (tested == 0 ? std::string("-") : name_of(tested)) << " |\n";
    }
    return out.str();
}

// Ranges of consecutive codes, e.g. "0x54 to 0x7F".
std::string code_ranges(const std::vector<unsigned>& codes) {
    std::string text;
    // The codes must be ascending; a run of consecutive codes becomes one range, e.g. {0x54, 0x55,
    // 0x56, 0x60} gives "0x54 to 0x56, 0x60".
    for (std::size_t i = 0; i < codes.size();) {
        std::size_t j = i;
        while (j + 1 < codes.size() && codes[j + 1] == codes[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += hex(codes[i], 2);
        if (j > i) text += " to " + hex(codes[j], 2);
        i = j + 1;
    }
    return text;
}

// Declared here because fields uses it before the constants it looks up are defined.
std::string substitute(std::string_view line, const std::string& where,
                       std::vector<std::string>& errors);

// State shared by the table builders during one generate call: references to the parsed entry
// files, which must outlive it, the names looked up so far and every error found.
struct Tables {
    const EntryFile& instructions;
    const EntryFile& system_functions;
    std::set<std::string, std::less<>> used;
    std::vector<std::string> errors;
};

// A missing entry is recorded as an error and the caller leaves that row out; a found name is
// recorded in used for generate's later check.
const Entry* find_entry(Tables& t, const EntryFile& file, std::string_view name,
                        std::string_view source) {
    const auto found = file.entries.find(name);
    if (found == file.entries.end()) {
        t.errors.push_back(std::string(source) + ": no prose for " + std::string(name));
        return nullptr;
    }
    t.used.insert(std::string(name));
    return &found->second;
}

std::string entry_error(std::string_view source, const Entry& e, const std::string& message) {
    // Errors read "source:line: name: message", the line being the one where the entry's name
    // stands.
    return std::string(source) + ":" + std::to_string(e.line) + ": " + e.name + ": " + message;
}

// The takes, (result,) leaves and effect cells of an entry's row.
std::string fields(Tables& t, std::string_view source, const Entry& e,
                   const std::string& result = {}) {
    // The result cell is written only when one is given, which only system-function rows do; each
    // field is substituted first and escaped after, so a substituted value containing '|' is
    // escaped too.
    const std::string where = std::string(source) + ":" + std::to_string(e.line);
    std::string row = cell(substitute(e.takes, where, t.errors)) + " | ";
    if (!result.empty()) row += result + " | ";
    return row + cell(substitute(e.leaves, where, t.errors)) + " | " +
           cell(substitute(e.does, where, t.errors));
}

std::string instruction_table(Tables& t) {
    std::ostringstream out;
    out << "| Code | Instruction | Operands | Bytes | Takes (push order) | Leaves | Effect |\n";
    out << "|---|---|---|---|---|---|---|\n";
    std::vector<unsigned> unassigned;
    // kOpcodeInfo is indexed by code; an empty mnemonic marks a code with no instruction.
    for (unsigned code = 0; code < kOpcodeInfo.size(); ++code) {
        const OpcodeInfo& info = kOpcodeInfo[code];
        if (info.mnemonic.empty()) {
            unassigned.push_back(code);
            continue;
        }
        const Entry* e = find_entry(t, t.instructions, info.mnemonic, INSTRUCTION_SOURCE);
        if (!e) continue;
        const int takes = slot_count(e->takes), leaves = slot_count(e->leaves);
        // Variable slot lists (-1) cannot be checked. Otherwise the stack change in slots must
        // equal leaves minus takes: an entry taking "a, b" and leaving "sum" says -1, so one step
        // of the instruction must lower the stack by one slot.
        if (takes >= 0 && leaves >= 0) {
            const int measured = measured_stack_change(code);
            if (leaves - takes != measured)
                t.errors.push_back(entry_error(INSTRUCTION_SOURCE, *e,
                                               "takes " + std::to_string(takes) + " and leaves " +
                                                   std::to_string(leaves) +
                                                   " slots, but the machine changes the stack by " +
                                                   std::to_string(measured)));
        }
        out << "| " << hex(code, 2) << " | `" << info.mnemonic << "` | "
            << operand_text(info.format) << " | " << length_text(info.format) << " | "
            << fields(t, INSTRUCTION_SOURCE, *e) << " |\n";
    }
    // Unassigned codes are listed once below the table, as ranges.
    if (!unassigned.empty())
        out << "\nCodes " << code_ranges(unassigned)
            << " are unassigned: each is one byte that does nothing.\n";
    return out.str();
}

std::string result_text(SystemResult result) {
    switch (result) {
    case SystemResult::None: return "none";
    case SystemResult::Pushed: return "pushed";
    case SystemResult::OnKey: return "on a key";
    }
    return "?";
}

std::string system_function_table(Tables& t) {
    std::ostringstream out;
    out << "| Code | Function | Slots | Takes (push order) | Result | Leaves | Effect |\n";
    out << "|---|---|---|---|---|---|---|\n";
    for (unsigned index = 0; index < kSystemFunctionInfo.size(); ++index) {
        const SystemFunctionInfo& info = kSystemFunctionInfo[index];
        // System-function codes follow one another from SYSTEM_FUNCTION_FIRST in list order.
        const unsigned code = SYSTEM_FUNCTION_FIRST + index;
        const Entry* e = find_entry(t, t.system_functions, info.name, SYSTEM_FUNCTION_SOURCE);
        if (!e) continue;
        const int takes = slot_count(e->takes), leaves = slot_count(e->leaves);
        // A VARIADIC function's takes must contain "..." (slot_count gives -1); any other function
        // must name exactly its argument count of slots.
        if (info.arguments == VARIADIC ? takes != -1 : takes != info.arguments)
            t.errors.push_back(entry_error(
                SYSTEM_FUNCTION_SOURCE, *e,
                "takes names " +
                    (takes < 0 ? std::string("a variable number of") : std::to_string(takes)) +
                    " slots, the system-function list says " +
                    (info.arguments == VARIADIC ? std::string("a count slot and the slots below it")
                                                : std::to_string(info.arguments))));
        // Leaves must name one slot when the function pushes or answers on a key, and none when
        // its result is None.
        if (leaves != (info.result == SystemResult::None ? 0 : 1))
            t.errors.push_back(entry_error(
                SYSTEM_FUNCTION_SOURCE, *e,
                "leaves names " + std::to_string(leaves) +
                    " slots, the system-function list says: " + result_text(info.result)));
        const std::string slots =
            info.arguments == VARIADIC ? "1 + count" : std::to_string(info.arguments);
        // When find_system_function does not find the name, the row also shows the SYS instruction
        // with the function's code.
        const std::string name =
            find_system_function(info.name)
                ? "`" + std::string(info.name) + "`"
                : "`" + std::string(info.name) + "` (`SYS " + hex(code, 2) + "`)";
        out << "| " << hex(code, 2) << " | " << name << " | " << slots << " | "
            << fields(t, SYSTEM_FUNCTION_SOURCE, *e, result_text(info.result)) << " |\n";
    }
    // The range after the list is printed unconditionally, up to the last byte value.
    out << "\nCodes " << hex(SYSTEM_FUNCTION_LAST + 1, 2)
        << " to 0xFF are unassigned: each is one byte that does nothing.\n";
    return out.str();
}

// The stack index is a byte, so the ring has as many bytes as it has values.
constexpr unsigned STACK_RING_BYTES = 1u << (8 * sizeof(Machine::stack_index));

// The largest glyph the text functions copy to the glyph scratch.
constexpr unsigned GLYPH_BYTES_MAX =
    std::max({SMALL_HALF_TABLE.glyph_bytes(), LARGE_HALF_TABLE.glyph_bytes(),
              SMALL_FULL_TABLE.glyph_bytes(), LARGE_FULL_TABLE.glyph_bytes()});

// Values the manual's text names as {{NAME}}.
const std::map<std::string, std::string, std::less<>>& constants() {
    // Built once, on first use; std::less<> lets substitute look names up by string_view. The
    // _LAST values are inclusive ends, and the _BEFORE and _AFTER values are the addresses just
    // outside a region, e.g. TEXT_BUFFER_LAST is TEXT_BUFFER + TEXT_BUFFER_SIZE - 1. STACK_LAST
    // and STACK_SLOTS come from the ring size: a one-byte stack index gives 1 << 8 = 256 bytes,
    // which is 64 four-byte slots.
    static const std::map<std::string, std::string, std::less<>> values = {
        {"GLYPH_SCRATCH", hex(GLYPH_SCRATCH, 4)},
        {"GLYPH_SCRATCH_LAST", hex(GLYPH_SCRATCH + GLYPH_BYTES_MAX - 1, 4)},
        {"GLYPH_SCRATCH_AFTER", hex(GLYPH_SCRATCH + GLYPH_BYTES_MAX, 4)},
        {"TEXT_BUFFER_BEFORE", hex(TEXT_BUFFER - 1, 4)},
        {"TEXT_BUFFER", hex(TEXT_BUFFER, 4)},
        {"TEXT_BUFFER_SIZE", std::to_string(TEXT_BUFFER_SIZE)},
        {"TEXT_BUFFER_LAST", hex(TEXT_BUFFER + TEXT_BUFFER_SIZE - 1, 4)},
        {"SCREEN_MEMORY", hex(SCREEN_MEMORY, 4)},
        {"SCREEN_MEMORY_LAST", hex(SCREEN_MEMORY + PIXEL_REGION_SIZE - 1, 4)},
        {"PIXEL_REGION_SIZE", std::to_string(PIXEL_REGION_SIZE)},
        {"DATA_AREA", hex(DATA_AREA, 4)},
        {"DATA_AREA_LAST", hex(DATA_AREA + DATA_AREA_SIZE - 1, 4)},
        {"DATA_AREA_SIZE", std::to_string(DATA_AREA_SIZE)},
        {"STRING_POOL", hex(STRING_POOL, 4)},
        {"STRING_POOL_LIMIT", hex(STRING_POOL_LIMIT, 4)},
        {"STACK_BASE", hex(STACK_BASE, 4)},
        {"STACK_LAST", hex(STACK_BASE + STACK_RING_BYTES - 1, 4)},
        {"STACK_SLOTS", std::to_string(STACK_RING_BYTES / 4)},
        // The gaps between the regions.
        {"GLYPH_SCRATCH_BEFORE", hex(GLYPH_SCRATCH - 1, 4)},
        {"TEXT_BUFFER_AFTER", hex(TEXT_BUFFER + TEXT_BUFFER_SIZE, 4)},
        {"SCREEN_MEMORY_BEFORE", hex(SCREEN_MEMORY - 1, 4)},
        {"SCREEN_MEMORY_AFTER", hex(SCREEN_MEMORY + PIXEL_REGION_SIZE, 4)},
        {"DATA_AREA_BEFORE", hex(DATA_AREA - 1, 4)},
        {"STACK_BEFORE", hex(STACK_BASE - 1, 4)},
        {"STACK_AFTER", hex(STACK_BASE + STACK_RING_BYTES, 4)},
        {"GRAPHICS_BUFFER_BEFORE", hex(GRAPHICS_BUFFER - 1, 4)},
        {"GRAPHICS_BUFFER_AFTER", hex(GRAPHICS_BUFFER + PIXEL_REGION_SIZE, 4)},
        {"GRAPHICS_BUFFER", hex(GRAPHICS_BUFFER, 4)},
        {"GRAPHICS_BUFFER_LAST", hex(GRAPHICS_BUFFER + PIXEL_REGION_SIZE - 1, 4)},
        {"CODE_START", std::to_string(CODE_START)},
        {"IMAGE_SIZE", hex(IMAGE_SIZE, 5)},
        {"REF_SIZE_BYTE", std::to_string(REF_SIZE_BYTE)},
        {"REF_SIZE_WORD", std::to_string(REF_SIZE_WORD)},
        {"REF_SIZE_DWORD", std::to_string(REF_SIZE_DWORD)},
        {"REF_SIZE_STRING", hex(REF_SIZE_STRING, 2)},
        {"REF_FRAME_RELATIVE", hex(REF_FRAME_RELATIVE, 8)},
        {"FILE_SLOT_COUNT", std::to_string(FILE_SLOT_COUNT)},
        {"MACHINE_NAME_MAX", std::to_string(MACHINE_NAME_MAX)},
        {"INSTRUCTION_COUNT", std::to_string(OPCODE_COUNT)},
        {"SYSTEM_FUNCTION_COUNT", std::to_string(SYSTEM_FUNCTION_COUNT)},
        {"SYSTEM_FUNCTION_FIRST", hex(SYSTEM_FUNCTION_FIRST, 2)},
        {"SYSTEM_FUNCTION_LAST", hex(SYSTEM_FUNCTION_LAST, 2)},
    };
    return values;
}

// Replaces every {{NAME}} in the line.
std::string substitute(std::string_view line, const std::string& where,
                       std::vector<std::string>& errors) {
    std::string out;
    std::size_t at = 0;
    for (;;) {
        // Text is copied up to each "{{", and the name between it and the next "}}" is replaced; a
        // "{{" with no closing "}}" is kept as plain text.
        const std::size_t open = line.find("{{", at);
        if (open == std::string_view::npos) break;
        const std::size_t close = line.find("}}", open);
        if (close == std::string_view::npos) break;
        out += line.substr(at, open - at);
        // The name is not trimmed, so "{{ DATA_AREA }}" looks up " DATA_AREA " and fails.
        const std::string_view name = line.substr(open + 2, close - open - 2);
        const auto found = constants().find(name);
        if (found == constants().end()) {
            // An unknown name is reported and dropped from the output, e.g. "at {{NOPE}}." becomes
            // "at .".
            errors.push_back(where + ": unknown value {{" + std::string(name) + "}}");
        } else {
            out += found->second;
        }
        at = close + 2;
    }
    out += line.substr(at);
    return out;
}

bool read_text(const std::string& path, std::string& text) {
    // Binary mode reads the bytes unchanged; trim strips any carriage returns later.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

} // namespace

int slot_count(std::string_view slots) {
    // For example, "a, b (x, y), `f(a, b)`" counts 3 slots. Empty or "-" is 0 slots, and "..."
    // anywhere means a variable count, -1.
    slots = trim(slots);
    if (slots.empty() || slots == "-") return 0;
    if (slots.find("...") != std::string_view::npos) return -1;
    int count = 1;
    int depth = 0; // commas inside parentheses or backticks do not separate slots
    bool code = false;
    for (char c : slots) {
        // A backtick toggles code mode before the skip, so the closing backtick itself ends it,
        // and parentheses inside code are not counted.
        if (c == '`') code = !code;
        if (code) continue;
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ',' && depth == 0) ++count;
    }
    return count;
}

// An unindented line starts an entry by name; indented lines beginning takes:, leaves: or does:
// set that field, and any other indented line continues the last field set, joined with a space.
// Blank lines, and lines that start with '#' after trimming, are skipped wherever they stand.
EntryFile parse_entries(std::string_view text, std::string_view file_name) {
    EntryFile file;
    Entry current;
    std::string* field = nullptr;
    auto error = [&](int line, const std::string& message) {
        file.errors.push_back(std::string(file_name) + ":" + std::to_string(line) + ": " + message);
    };
    // Closes the entry being read: missing fields are reported, the entry is stored, and the state
    // is reset for the next name.
    auto finish = [&] {
        if (current.name.empty()) return;
        if (current.takes.empty()) error(current.line, current.name + ": no takes: line");
        if (current.leaves.empty()) error(current.line, current.name + ": no leaves: line");
        if (current.does.empty()) error(current.line, current.name + ": no does: line");
        // On a duplicate name, emplace keeps the first entry and the second is only reported.
        if (!file.entries.emplace(current.name, current).second)
            error(current.line, current.name + ": a second entry of the same name");
        current = Entry{};
        // Clearing field makes an unlabelled indented line straight after a new name an error,
        // rather than a continuation of the previous entry.
        field = nullptr;
    };

    const std::vector<std::string_view> lines = split_lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        const std::string_view raw = lines[i];
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#') continue;
        // raw is not empty here because its trimmed form is not, so front() is valid.
        const bool indented = raw.front() == ' ' || raw.front() == '\t';
        if (!indented) {
            finish();
            // A name with a space is reported but is still used whole as the entry's name.
            if (line.find(' ') != std::string_view::npos)
                error(number, "an entry name is one word");
            current.name = std::string(line);
            current.line = number;
            continue;
        }
        if (current.name.empty()) {
            error(number, "text before the first entry name");
            continue;
        }
        struct Key {
            std::string_view label;
            std::string Entry::*member;
        };
        // Member pointers let one loop fill whichever field the label names.
        static constexpr Key kKeys[] = {
            {"takes:", &Entry::takes}, {"leaves:", &Entry::leaves}, {"does:", &Entry::does}};
        bool keyed = false;
        for (const Key& key : kKeys) {
            // The label must start the trimmed line; "takes:a" with no space also matches.
            if (line.substr(0, key.label.size()) != key.label) continue;
            field = &(current.*key.member);
            // A second label for a filled field is reported and its text replaces the first; an
            // empty value leaves the field empty, so finish reports it as missing.
            if (!field->empty())
                error(number, current.name + ": " + std::string(key.label) + " given twice");
            *field = std::string(trim(line.substr(key.label.size())));
            keyed = true;
            break;
        }
        if (keyed) continue;
        if (!field) {
            error(number, current.name + ": expected takes:, leaves: or does:");
            continue;
        }
        *field += " ";
        *field += line; // a continuation of the field above
    }
    // The last entry has no following name to close it.
    finish();
    return file;
}

bool read_sources(const std::string& docs_dir, Sources& sources, std::string& error) {
    // A slash is added unless the folder already ends in one; an empty docs_dir reads the files
    // from the current folder.
    const std::string base = docs_dir.empty() || docs_dir.back() == '/' ? docs_dir : docs_dir + "/";
    const std::pair<std::string_view, std::string*> files[] = {
        {MANUAL_SOURCE, &sources.manual},
        {INSTRUCTION_SOURCE, &sources.instructions},
        {SYSTEM_FUNCTION_SOURCE, &sources.system_functions},
    };
    // Reading stops at the first file that cannot be opened, and error names its full path.
    for (const auto& [name, text] : files) {
        const std::string path = base + std::string(name);
        if (!read_text(path, *text)) {
            error = "cannot read " + path;
            return false;
        }
    }
    return true;
}

int measured_stack_change(unsigned opcode) {
    // A fresh machine for each opcode, on the heap, so no earlier step affects the measurement.
    const auto machine = std::make_unique<Machine>();
    Machine& m = *machine;
    initialise_machine(m);
    m.running = true;
    m.image[CODE_START] = static_cast<uint8_t>(opcode);
    m.stack_index = 128; // the middle of the ring: pops and pushes both fit
    step(m);
    // The index moves four bytes per slot, and the difference is taken as a signed byte, so an
    // index ending at 132 gives 1 and one ending at 124 gives -1.
    return static_cast<int8_t>(m.stack_index - 128) / 4;
}

Result generate(const Sources& sources) {
    const EntryFile instructions = parse_entries(sources.instructions, INSTRUCTION_SOURCE);
    const EntryFile system_functions =
        parse_entries(sources.system_functions, SYSTEM_FUNCTION_SOURCE);
    Tables t{instructions, system_functions, {}, {}};
    // Both entry files' parse errors start the list, so every problem is reported in one run.
    t.errors = instructions.errors;
    t.errors.insert(t.errors.end(), system_functions.errors.begin(), system_functions.errors.end());

    std::ostringstream out;
    out << "<!-- Generated by generators/refgen from docs/" << MANUAL_SOURCE << ", docs/"
        << INSTRUCTION_SOURCE << " and docs/" << SYSTEM_FUNCTION_SOURCE
        << ", and from the machine's own tables. Edit those, then run `" << REGENERATE_COMMAND
        << "`. -->\n";
    // A marker must fill its whole line, apart from surrounding spaces and tabs, to be replaced by
    // its table.
    const std::map<std::string_view, std::function<std::string()>> markers = {
        {"<!-- refgen: instructions -->", [&t] { return instruction_table(t); }},
        {"<!-- refgen: system-functions -->", [&t] { return system_function_table(t); }},
        {"<!-- refgen: keys -->", [&t] { return key_table(t.errors); }},
    };
    std::set<std::string_view> seen;
    const std::vector<std::string_view> lines = split_lines(sources.manual);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = trim(lines[i]);
        if (const auto marker = markers.find(line); marker != markers.end()) {
            // A repeated marker is reported and still expanded, so its table appears twice.
            if (!seen.insert(marker->first).second)
                t.errors.push_back(std::string(MANUAL_SOURCE) + ":" + std::to_string(i + 1) + ": " +
                                   std::string(marker->first) + " appears twice");
            // The tables already end every line with "\n", so nothing is added after them.
            out << marker->second();
            continue;
        }
        // Other lines keep their indentation and get a "\n" each, so the output always ends in a
        // newline.
        out << substitute(lines[i], std::string(MANUAL_SOURCE) + ":" + std::to_string(i + 1),
                          t.errors)
            << "\n";
    }
    // Every marker must appear; without one, that table is missing from the manual.
    for (const auto& [marker, make] : markers)
        if (!seen.count(marker))
            t.errors.push_back(std::string(MANUAL_SOURCE) + ": no " + std::string(marker));

    // Instruction entries are checked by name against the opcode list, since instruction_table
    // only looks up the mnemonics it has.
    for (const auto& [name, e] : instructions.entries)
        if (!find_opcode(name))
            t.errors.push_back(entry_error(INSTRUCTION_SOURCE, e, "no such instruction"));
    // A system-function entry counts as known once a table row has looked it up; when the
    // system-functions marker is missing, every such entry is reported here as well.
    for (const auto& [name, e] : system_functions.entries)
        if (!t.used.count(name))
            t.errors.push_back(entry_error(SYSTEM_FUNCTION_SOURCE, e, "no such system function"));
    // The markdown is returned even when there are errors; the caller decides not to write it.
    return {out.str(), t.errors};
}

} // namespace orv::refgen
