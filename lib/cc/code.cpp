// Clean-up passes over the instruction list and its assembly text.
#include "lib/cc/code.h"

#include <map>
#include <set>

#include "lib/asm/mnemonics.h"

namespace orv::cc {
namespace {

// True only for an unconditional JUMP, RETURN or EXIT. After one of these, nothing runs until the
// next kept label, so clean_up treats that stretch as dead.
bool ends_flow(const Instr& i) {
    return i.kind == Instr::Kind::Op &&
           (i.op == Opcode::JUMP || i.op == Opcode::RETURN || i.op == Opcode::EXIT);
}

// An Op with a non-empty target names a label. Only these count as uses of a label, and only these
// get retargeted.
bool has_label_operand(const Instr& i) { return i.kind == Instr::Kind::Op && !i.target.empty(); }

// Labels and marks: what stands between instructions without being one.
bool between(const Instr& i) { return i.kind == Instr::Kind::Label || i.kind == Instr::Kind::Mark; }

} // namespace

// Each round does three things: it sends jumps that land on a jump straight to that jump's target,
// it counts label uses, and it drops unused "L" labels, unreachable instructions and jumps to a
// label that follows at once. One removal can expose another, so up to 8 rounds run, stopping
// after the first round that changes nothing.
void clean_up(Code& code) {
    for (int round = 0; round < 8; ++round) {
        bool changed = false;
        // Jumps to a jump go straight to its target.
        std::map<std::string, std::string> forward;
        // A label in the last slot has nothing after it to forward to, so the loop stops one short
        // of the end.
        for (size_t k = 0; k + 1 < code.size(); ++k) {
            if (code[k].kind != Instr::Kind::Label) continue;
            size_t n = k + 1;
            while (n < code.size() && between(code[n])) ++n;
            // Other labels and marks between the label and the jump are looked through. For
            // example, "L1: L2: JUMP L5" maps both L1 and L2 to L5. A jump to its own label is not
            // entered, so no label maps to itself.
            if (n < code.size() && code[n].kind == Instr::Kind::Op && code[n].op == Opcode::JUMP &&
                code[n].target != code[k].target)
                forward[code[k].target] = code[n].target;
        }
        for (auto& i : code) {
            if (!has_label_operand(i)) continue;
            std::string t = i.target;
            // The 16-hop limit ends the walk on a cycle such as L1→L2→L1 instead of looping
            // forever.
            for (int hops = 0; hops < 16 && forward.count(t); ++hops) t = forward[t];
            if (t != i.target) {
                i.target = t;
                changed = true;
            }
        }
        // Uses are counted after retargeting, so a label that was reached only through a forwarded
        // jump now counts zero.
        std::map<std::string, int> uses;
        for (const auto& i : code)
            if (has_label_operand(i)) ++uses[i.target];
        Code out;
        bool dead = false;
        for (size_t k = 0; k < code.size(); ++k) {
            const Instr& i = code[k];
            if (i.kind == Instr::Kind::Label) {
                // Only labels starting with "L" are dropped, so "f_" function labels and "U" goto
                // labels stay even when unused. A dropped label also leaves `dead` set, so the
                // code after it stays unreachable.
                if (uses[i.target] == 0 && i.target.rfind("L", 0) == 0) {
                    changed = true;
                    continue;
                }
                // A kept label is a jump destination, so the code after it is reachable again.
                dead = false;
                out.push_back(i);
                continue;
            }
            // Comments, equs and marks are kept even in dead code, so each mark still has a place
            // for the debug information.
            if (dead && i.kind != Instr::Kind::Comment && i.kind != Instr::Kind::Equ &&
                i.kind != Instr::Kind::Mark) {
                changed = true;
                continue;
            }
            // A jump to the label that follows it.
            if (i.kind == Instr::Kind::Op && i.op == Opcode::JUMP) {
                // The scan looks only through the labels and marks right after the jump. In "JUMP
                // L3 / L2: / L3:", control reaches L3 anyway, so the jump is dropped.
                size_t n = k + 1;
                bool next_is_target = false;
                while (n < code.size() && between(code[n])) {
                    if (code[n].kind == Instr::Kind::Label && code[n].target == i.target)
                        next_is_target = true;
                    ++n;
                }
                if (next_is_target) {
                    changed = true;
                    continue;
                }
            }
            out.push_back(i);
            // The instruction that ends the flow is itself kept; only what follows it becomes
            // dead.
            if (ends_flow(i)) dead = true;
        }
        code = std::move(out);
        if (!changed) break;
    }
}

// Quote and backslash get a backslash before them, and printable ASCII stays as it is. Every other
// byte becomes \x and two uppercase hex digits, so byte 10 is written as \x0A.
static std::string quote_bytes(const std::string& bytes) {
    static const char* const hex = "0123456789ABCDEF";
    std::string s = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            s += "\\x";
            s += hex[c >> 4];
            s += hex[c & 15];
        }
    }
    return s + "\"";
}

std::string assembly_text(const Code& code, std::vector<int>* mark_lines) {
    std::string text;
    int lines = 0;
    for (const auto& i : code) {
        // Every kind except Mark writes exactly one line, so `lines` counts the lines so far. A
        // mark after a Label and an Op therefore records 2.
        if (i.kind != Instr::Kind::Mark) ++lines; // every other kind is one line
        switch (i.kind) {
        case Instr::Kind::Mark:
            // A mark number outside the vector is ignored, and its entry is left unchanged.
            if (mark_lines && i.operand >= 0 && static_cast<size_t>(i.operand) < mark_lines->size())
                (*mark_lines)[static_cast<size_t>(i.operand)] = lines;
            break;
        case Instr::Kind::Label: text += i.target + ":\n"; break;
        case Instr::Kind::Comment: text += "; " + i.data + "\n"; break;
        case Instr::Kind::Equ:
            text += ".equ " + i.target + ", " + std::to_string(i.operand) + "\n";
            break;
        case Instr::Kind::System: {
            // A system function without a known name is written as "SYS" and its number.
            const std::string_view name = assembler::system_function_name(i.code);
            text += "        " +
                    (name.empty() ? "SYS " + std::to_string(i.code) : std::string(name)) + "\n";
            break;
        }
        case Instr::Kind::Op: {
            const OpcodeInfo& info = kOpcodeInfo[static_cast<uint8_t>(i.op)];
            text += "        " + std::string(info.mnemonic);
            // A label operand, when set, replaces the number.
            const std::string operand = i.target.empty() ? std::to_string(i.operand) : i.target;
            switch (info.format) {
            case OperandFormat::None: break;
            // This format writes two operands, such as "ENTER 12, 2" for frame size 12 and
            // argument count 2.
            case OperandFormat::U16U8:
                text += " " + operand + ", " + std::to_string(i.operand2);
                break;
            case OperandFormat::String: text += " " + quote_bytes(i.data); break;
            case OperandFormat::InitData: {
                text += " " + operand;
                // Each data byte follows the operand as a decimal number.
                for (unsigned char c : i.data) text += ", " + std::to_string(c);
                break;
            }
            default: text += " " + operand; break;
            }
            text += "\n";
            break;
        }
        }
    }
    return text;
}

} // namespace orv::cc
