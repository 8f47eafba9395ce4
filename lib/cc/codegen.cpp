// Code for functions and statements, and the order of the whole program.
#include "lib/cc/codegen_impl.h"

namespace orv::cc {

// The generator keeps references to the program, options and diagnostics, so these must outlive
// it. With a null outline, no marks and no debug records are made.
Generator::Generator(Program& program, const CodegenOptions& options, Diagnostics& diagnostics,
                     DebugOutline* outline)
    : program_(program), options_(options), diag_(diagnostics), outline_(outline) {}

void Generator::op(Opcode code) {
    Instr i;
    i.op = code;
    code_.push_back(i);
}

void Generator::op(Opcode code, int64_t operand) {
    Instr i;
    i.op = code;
    i.operand = operand;
    code_.push_back(i);
}

void Generator::jump(Opcode code, const std::string& target) {
    Instr i;
    i.op = code;
    i.target = target;
    code_.push_back(i);
}

void Generator::label(const std::string& name) {
    Instr i;
    i.kind = Instr::Kind::Label;
    i.target = name;
    code_.push_back(i);
}

void Generator::system(uint8_t code) {
    Instr i;
    i.kind = Instr::Kind::System;
    i.code = code;
    code_.push_back(i);
}

void Generator::push_constant(int32_t v) {
    // Without optimize, every constant uses PUSH_DWORD. Otherwise the smallest form is chosen: 200
    // uses PUSH_BYTE, -5 uses PUSH_WORD (bytes hold only 0..255), and 70000 uses PUSH_DWORD.
    if (!options_.optimize)
        op(Opcode::PUSH_DWORD, v);
    else if (v >= 0 && v <= 255)
        op(Opcode::PUSH_BYTE, v);
    else if (v >= -32768 && v <= 32767)
        op(Opcode::PUSH_WORD, v);
    else
        op(Opcode::PUSH_DWORD, v);
}

// The counter is shared across the whole program, so the names L1, L2, … are unique. The "L"
// prefix is what lets clean_up drop them when unused.
std::string Generator::new_label() { return "L" + std::to_string(++label_count_); }

// Mark numbers come from outline_->marks in the order they are emitted, so they index
// assembly_text's mark_lines. Without an outline, no Instr is added and -1 is returned.
int Generator::mark() {
    if (!outline_) return -1;
    Instr i;
    i.kind = Instr::Kind::Mark;
    i.operand = outline_->marks++;
    code_.push_back(i);
    return static_cast<int>(i.operand);
}

int Generator::line_mark(SourcePos pos, bool statement) {
    const int m = mark();
    if (m >= 0) outline_->lines.push_back({m, pos, statement});
    return m;
}

// Temporaries are 4-byte slots placed after the function's frame_size. They are never reused
// within a function, and each call grows the frame.
int Generator::new_temp() {
    const int offset = temp_base_ + 4 * temp_count_++;
    return offset;
}

// local_init can add entries to program_.strings while functions are generated, so layout_strings
// runs after all functions. The startup code is placed before all function code.
Code Generator::run() {
    layout_globals();
    for (auto& f : program_.functions) function(f);
    if (options_.optimize) clean_up(code_);
    layout_strings();
    Code out;
    startup(out);
    out.insert(out.end(), code_.begin(), code_.end());
    return out;
}

void Generator::function(Function& f) {
    function_ = &f;
    temp_base_ = f.frame_size;
    temp_count_ = 0;
    is_main_ = f.symbol->name == "main";
    label("f_" + f.symbol->name);
    DebugFunction* debug = nullptr;
    if (outline_) {
        // The ENTER has the line of the definition but begins no statement: the frame
        // is made by it.
        debug = &outline_->functions.emplace_back();
        debug->function = &f;
        debug->low = line_mark(f.symbol->pos, false);
        debug->body.locals.assign(f.body->locals.begin(), f.body->locals.end());
        scope_ = &debug->body;
    }
    // The index is kept, not a reference, because code_ can reallocate as the body is emitted.
    // ENTER gets its real frame size only after the body has made its temporaries.
    const size_t enter = code_.size();
    op(Opcode::ENTER, 0);
    code_.back().operand2 = static_cast<int64_t>(f.params.size());
    if (options_.debug_markers) op(Opcode::FUNCTION_MARK, f.id);
    statement(f.body);
    // Falling off the end returns 0 (or nothing from a void function), at the closing
    // brace.
    line_mark(f.body->end, true);
    // The final RETURN pushes 0 only for a non-void function other than main.
    if (!f.symbol->type->base->is_void() && !is_main_) push_constant(0);
    op(Opcode::RETURN);
    if (debug) debug->high = mark();
    scope_ = nullptr;
    // The frame is the locals plus the temporaries. For example, frame_size 20 with 3 temporaries
    // gives 32. Above 0xFFFF an error is reported, yet the low 16 bits are still stored.
    const int frame = temp_base_ + 4 * temp_count_;
    if (frame > 0xFFFF)
        diag_.error(f.symbol->pos, "the frame of '" + f.symbol->name + "' is too large");
    code_[enter].operand = frame & 0xFFFF;
    if (debug) debug->frame_size = frame & 0xFFFF;
    function_ = nullptr;
}

// Blocks, empty statements, labels, case and default get no line entry of their own; the
// statements inside them do.
static bool marks_line(const Stmt* s) {
    switch (s->kind) {
    case StmtKind::Block:
    case StmtKind::Empty:
    case StmtKind::Label:
    case StmtKind::Case:
    case StmtKind::Default: return false;
    default: return true;
    }
}

void Generator::statement(Stmt* s) {
    if (!s) return;
    // A block or a for statement with locals of its own is a scope of the debug
    // information (the function's body block is the function's own).
    DebugScope* const outer = scope_;
    DebugScope* inner = nullptr;
    // A nested scope opens only when there is an outline, a current scope and locals of its own.
    // Its low and high marks bracket the statement's code, and scope_ is restored afterwards.
    if (outline_ && scope_ && !s->locals.empty() && s != function_->body) {
        inner = &scope_->scopes.emplace_back();
        inner->locals.assign(s->locals.begin(), s->locals.end());
        inner->low = mark();
        scope_ = inner;
    }
    if (marks_line(s)) {
        line_mark(s->pos, true);
        if (options_.debug_markers) op(Opcode::LINE_MARK, s->pos.line);
    }
    statement_code(s);
    if (inner) {
        inner->high = mark();
        scope_ = outer;
    }
}

void Generator::statement_code(Stmt* s) {
    switch (s->kind) {
    case StmtKind::Empty: return;
    case StmtKind::Expression: effect(s->expr); return;
    case StmtKind::Block:
        for (Stmt* c : s->list) statement(c);
        return;
    case StmtKind::LocalInit: local_init(s); return;
    case StmtKind::If: {
        // A false condition jumps to `other`. With an else, the then-branch jumps over the else to
        // `end`.
        const std::string other = new_label();
        branch(s->expr, false, other);
        statement(s->body);
        if (s->else_body) {
            const std::string end = new_label();
            jump(Opcode::JUMP, end);
            label(other);
            statement(s->else_body);
            label(end);
        } else {
            label(other);
        }
        return;
    }
    case StmtKind::While:
    case StmtKind::For:
    case StmtKind::DoWhile: {
        // The layout is: [JUMP test] body: … next: step; test: branch-if-true body; end:. A
        // continue goes to `next`, so the step still runs, and a break goes to `end`. A do-while
        // has no first jump, so its body runs once before the test, and a loop without a condition
        // jumps back to body unconditionally.
        const std::string body = new_label(), next = new_label(), test = new_label(),
                          end = new_label();
        if (s->kind == StmtKind::For) {
            // The for's init is emitted once, before the jump to the test.
            if (s->init_stmt) statement(s->init_stmt);
            if (s->init) effect(s->init);
        }
        // The test stands after the body: one jump per iteration.
        if (s->kind != StmtKind::DoWhile) jump(Opcode::JUMP, test);
        label(body);
        // These are stacks, so a break or continue in a nested loop picks the innermost labels.
        break_labels_.push_back(end);
        continue_labels_.push_back(next);
        statement(s->body);
        break_labels_.pop_back();
        continue_labels_.pop_back();
        label(next);
        // The step and the test stand after the body; each is where a step stops again.
        if (s->step) {
            line_mark(s->step->pos, true);
            effect(s->step);
        }
        label(test);
        if (s->expr) {
            line_mark(s->expr->pos, true);
            branch(s->expr, true, body);
        } else {
            jump(Opcode::JUMP, body);
        }
        label(end);
        return;
    }
    case StmtKind::Switch: {
        const std::string end = new_label();
        Expr* v = s->expr;
        // The value is tested once per case: a variable is read again, anything else
        // is kept in a frame temporary.
        Expr* load_again = nullptr;
        int temp = -1;
        // A plain variable is read again only when optimizing. Otherwise the value is stored once
        // into a new temporary and reloaded for each case.
        if (v->kind == ExprKind::Variable && options_.optimize) {
            load_again = v;
        } else if (!s->cases.empty()) {
            temp = new_temp();
            op(Opcode::PUSH_DWORD, typed_reference(4, temp, true));
            value(v);
            op(Opcode::STORE);
            system(0xD0); // DropOne
        } else {
            // With no cases, the value is evaluated only for its side effects.
            effect(v);
        }
        for (Stmt* c : s->cases) {
            const std::string l = new_label();
            // The label is recorded under the case statement so that, when the body reaches that
            // Case, the label is placed there.
            case_labels_[c] = l;
            if (load_again)
                value(load_again);
            else
                op(Opcode::LOAD_LOCAL_DWORD, temp);
            // When optimizing, values that fit 16 bits compare with EQ_IMM: case 1000 uses EQ_IMM,
            // while case 100000 pushes the constant and uses EQ.
            if (c->case_value >= -32768 && c->case_value <= 32767 && options_.optimize) {
                op(Opcode::EQ_IMM, c->case_value);
            } else {
                push_constant(c->case_value);
                op(Opcode::EQ);
            }
            op(Opcode::SET_CONDITION);
            jump(Opcode::JUMP_IF_NONZERO, l);
        }
        // When no case matches, control goes to the default's label, or else past the switch.
        if (s->default_case) {
            case_labels_[s->default_case] = new_label();
            jump(Opcode::JUMP, case_labels_[s->default_case]);
        } else {
            jump(Opcode::JUMP, end);
        }
        // Only a break label is pushed, so a continue inside a switch still goes to the enclosing
        // loop.
        break_labels_.push_back(end);
        statement(s->body);
        break_labels_.pop_back();
        label(end);
        return;
    }
    case StmtKind::Case:
    case StmtKind::Default: {
        const auto f = case_labels_.find(s);
        // A Case not found in case_labels_ gets no label, and only its body is emitted.
        if (f != case_labels_.end()) label(f->second);
        statement(s->body);
        return;
    }
    case StmtKind::Break:
        // A break or continue with no enclosing label emits nothing.
        if (!break_labels_.empty()) jump(Opcode::JUMP, break_labels_.back());
        return;
    case StmtKind::Continue:
        if (!continue_labels_.empty()) jump(Opcode::JUMP, continue_labels_.back());
        return;
    case StmtKind::Return:
        // Nothing takes the value main returns: only its side effects count.
        if (s->expr && is_main_)
            effect(s->expr);
        else if (s->expr)
            value(s->expr);
        op(Opcode::RETURN);
        return;
    case StmtKind::Goto:
        // Goto labels carry a "U" and the function id, so the same name in two functions differs:
        // label out in function 3 becomes U3_out. Without the "L" prefix, clean_up never drops
        // them.
        jump(Opcode::JUMP, "U" + std::to_string(function_->id) + "_" + s->label);
        return;
    case StmtKind::Label:
        label("U" + std::to_string(function_->id) + "_" + s->label);
        statement(s->body);
        return;
    }
}

void Generator::local_init(Stmt* s) {
    Symbol* v = s->symbol;
    TypeP type = v->type;
    Access whole;
    whole.base = Access::Base::Local;
    whole.offset = v->address;
    whole.type = type;
    const bool aggregate = type->is_array() || type->is_struct();
    bool covered = false;
    // An aggregate is zero-filled with MemFill first, unless some item at offset 0 is as large as
    // the whole object: either bytes or a struct.
    if (aggregate) {
        // One item covering the whole object needs no clearing first.
        for (const auto& item : s->initializer->items)
            if (item.offset == 0 && item.is_bytes && item.type->size() == type->size())
                covered = true;
        for (const auto& item : s->initializer->items)
            if (item.offset == 0 && !item.is_bytes && item.type->is_struct() &&
                item.type->size() == type->size())
                covered = true;
        if (!covered) {
            address(whole);
            push_constant(0);
            push_constant(type->size());
            system(0xAC); // MemFill
        }
    }
    for (const auto& item : s->initializer->items) {
        Access a = whole;
        a.offset += item.offset;
        a.type = item.type;
        if (item.is_bytes) {
            // A string into a char array: from the string pool when the text has no
            // zero byte, else from a copy in the data area.
            std::string text = item.bytes;
            while (!text.empty() && text.back() == '\0') text.pop_back();
            // A string of only zeros needs an explicit fill only when `covered` skipped the
            // clearing; otherwise those bytes are already zero.
            if (text.empty()) {
                if (covered) {
                    address(a);
                    push_constant(0);
                    push_constant(static_cast<int32_t>(item.bytes.size()));
                    system(0xAC); // MemFill
                }
                continue;
            }
            const bool has_zero = text.find('\0') != std::string::npos;
            // StrCopy from the string pool is used only when the text has no inner zero, is
            // shorter than the item (so there is room for its terminator), and the object was
            // cleared first. For example, bytes "hi\0" give text "hi", and 2 < 3.
            if (!has_zero && text.size() < item.bytes.size() && !covered) {
                address(a);
                Instr i;
                i.op = Opcode::PUSH_STRING;
                i.data = text;
                code_.push_back(i);
                system(0x83); // StrCopy
                continue;
            }
            int index = -1;
            // An identical pool entry is reused; if several match, the last one wins. A new entry
            // is appended otherwise.
            for (size_t k = 0; k < program_.strings.size(); ++k)
                if (program_.strings[k].bytes == item.bytes) index = static_cast<int>(k);
            if (index < 0) {
                program_.strings.push_back({item.bytes, 0, false});
                index = static_cast<int>(program_.strings.size()) - 1;
            }
            address(a);
            string_address(index);
            push_constant(static_cast<int32_t>(item.bytes.size()));
            system(0xAD); // MemCopy
            continue;
        }
        if (item.type->is_struct()) {
            // A struct item is copied with MemCopy from the address its value expression yields.
            address(a);
            value(item.value);
            push_constant(item.type->size());
            system(0xAD); // MemCopy
            continue;
        }
        // A zero constant inside an aggregate is not stored; where the MemFill above ran, those
        // bytes are already zero.
        if (aggregate && item.value->kind == ExprKind::Constant && item.value->value == 0) continue;
        reference(a);
        value(item.value);
        op(Opcode::STORE);
        system(0xD0); // DropOne
    }
}

// Each call uses a fresh Generator, so label numbers and loop stacks start anew.
Code generate(Program& program, const CodegenOptions& options, Diagnostics& diagnostics,
              DebugOutline* outline) {
    Generator g(program, options, diagnostics, outline);
    return g.run();
}

} // namespace orv::cc
