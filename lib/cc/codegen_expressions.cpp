// Code for expressions. Every value is one 32-bit slot of the evaluation stack;
// variables are reached with the machine's global, frame-relative and indexed
// loads, and written through typed references.
#include "lib/cc/codegen_impl.h"

namespace orv::cc {
namespace {

// Whether v fits a signed 16-bit operand, the range the immediate forms accept here.
bool fits_s16(int64_t v) { return v >= -32768 && v <= 32767; }

// offset + index * scale, wrapping at 32 bits as addresses wrap anyway.
int wrap_add(int offset, int32_t index, int scale) {
    // Unsigned arithmetic makes the overflow defined: offset 4, index 3 and scale 8 give 28.
    return static_cast<int32_t>(static_cast<uint32_t>(offset) +
                                static_cast<uint32_t>(index) * static_cast<uint32_t>(scale));
}

// Strips conversions that change nothing.
Expr* strip(Expr* e) {
    while (e->kind == ExprKind::Cast && e->unchanged) e = e->left;
    return e;
}

// Any width other than 1 or 2 selects the dword opcode.
Opcode by_width(int width, Opcode byte, Opcode word, Opcode dword) {
    return width == 1 ? byte : width == 2 ? word : dword;
}

} // namespace

bool Generator::immediate_operand(const Expr* e, int32_t& v) const {
    // Only with optimisation on does a constant in -32768..32767 become an instruction's operand.
    // Otherwise the caller pushes it as a separate value.
    if (!options_.optimize || e->kind != ExprKind::Constant || !fits_s16(e->value)) return false;
    v = e->value;
    return true;
}

// No side effects: evaluating it twice, or not at all, changes nothing.
bool Generator::pure(const Expr* e) const {
    if (!e) return true;
    switch (e->kind) {
    case ExprKind::Assign:
    case ExprKind::Compound:
    case ExprKind::IncDec:
    case ExprKind::Call:
    case ExprKind::Builtin: return false;
    // A string marked as a direct argument counts as having side effects, so the paths that skip
    // pure operands still emit it.
    case ExprKind::String: return !e->direct_string_argument;
    default: break;
    }
    // Any other kind is pure when all its children are: args, left, right and third. A null child
    // counts as pure.
    for (const Expr* a : e->args)
        if (!pure(a)) return false;
    return pure(e->left) && pure(e->right) && pure(e->third);
}

// Narrows the 32-bit slot to the type's range. char keeps the low 8 bits and unsigned short the
// low 16 by masking, so 0x1FF as a char becomes 0xFF. signed char and short shift up and back by
// 24 or 16. Other types are left as they are.
void Generator::normalize(TypeP type) {
    switch (type->kind) {
    case TypeKind::Char:
        op(Opcode::PUSH_BYTE, 255);
        op(Opcode::AND);
        break;
    case TypeKind::SChar:
        op(Opcode::SHL_IMM, 24);
        op(Opcode::SHR_IMM, 24);
        break;
    case TypeKind::Short:
        op(Opcode::SHL_IMM, 16);
        op(Opcode::SHR_IMM, 16);
        break;
    case TypeKind::UShort:
        op(Opcode::PUSH_DWORD, 0xFFFF);
        op(Opcode::AND);
        break;
    default: break;
    }
}

// ---- access to memory -----------------------------------------------------

void Generator::pointer_access(Expr* p, Access& a) {
    // By default the pointer value itself is the base, kept in a.pointer. The two shapes below
    // instead fold the arithmetic into the access.
    a.base = Access::Base::Pointer;
    p = strip(p);
    // p + k and p + i*size address p's object directly with a displacement or index.
    if (p->kind == ExprKind::Binary && p->op == Op::Add && p->type->is_pointer()) {
        Expr* base = strip(p->left);
        // &x + k reuses x's own access, so &g + 4 becomes global g at offset +4 with no run-time
        // pointer. The right operand is taken as a byte count with scale 1. A string literal keeps
        // a pointer base.
        if (base->kind == ExprKind::AddressOf && base->left->kind != ExprKind::String) {
            Access inner = access(base->left);
            a.base = inner.base;
            a.offset = inner.offset;
            a.pointer = inner.pointer;
            a.pointer_temp = inner.pointer_temp;
            a.index = inner.index;
        } else {
            a.pointer = p->left;
        }
        if (p->right->kind == ExprKind::Constant)
            a.offset = wrap_add(a.offset, p->right->value, 1);
        else
            a.index.emplace_back(p->right, 1);
        return;
    }
    // *&x is x itself. Only the type is kept from the dereference, which may view the object as
    // another type.
    if (p->kind == ExprKind::AddressOf && p->left->kind != ExprKind::String) {
        const TypeP keep = a.type;
        a = access(p->left);
        a.type = keep;
        return;
    }
    a.pointer = p;
}

// Resolves an lvalue to a base, a constant offset and run-time index terms, recursing through
// members and indexes. For g.arr[i] with arr at offset 8 and 2-byte elements, the result is Global
// at g+8 with index term (i, 2).
Access Generator::access(Expr* e) {
    Access a;
    a.type = e->type;
    switch (e->kind) {
    case ExprKind::Variable:
        a.base = e->symbol->kind == SymbolKind::Local ? Access::Base::Local : Access::Base::Global;
        a.offset = e->symbol->address;
        return a;
    case ExprKind::Member: {
        a = access(e->left);
        a.offset = wrap_add(a.offset, e->offset, 1);
        a.type = e->type;
        return a;
    }
    case ExprKind::Deref: pointer_access(e->left, a); return a;
    case ExprKind::Index: {
        // An array is indexed in place, while a pointer operand gives a Pointer base. A constant
        // index adds index*size to the offset, so a[5] of 4-byte elements adds 20.
        if (e->left->type->is_array()) {
            a = access(e->left);
            a.type = e->type;
        } else {
            pointer_access(e->left, a);
        }
        const int size = e->type->size();
        if (e->right->kind == ExprKind::Constant)
            a.offset = wrap_add(a.offset, e->right->value, size);
        else
            a.index.emplace_back(e->right, size);
        return a;
    }
    default:
        // Not a variable: the value is an address (a struct from a call cannot happen).
        a.base = Access::Base::Pointer;
        a.pointer = e;
        return a;
    }
}

// Pushes the run-time part of the address, if there is one.
bool Generator::push_index(const Access& a) {
    // Pushes the pointer first, from its temporary or its expression, then each scaled index term,
    // adding as it goes so that one sum remains. The result chooses between indexed and plain
    // opcodes.
    bool pushed = false;
    if (a.base == Access::Base::Pointer) {
        if (a.pointer_temp >= 0)
            op(Opcode::LOAD_LOCAL_DWORD, a.pointer_temp);
        else
            value(a.pointer);
        pushed = true;
    }
    for (const auto& [index, scale] : a.index) {
        value(index);
        if (scale != 1) {
            // A power-of-two scale up to 0x4000 becomes a left shift, so 8 gives SHL_IMM 3. Any
            // other scale uses MUL_IMM.
            if (options_.optimize && scale > 0 && (scale & (scale - 1)) == 0 && scale <= 0x4000) {
                int shift = 0;
                while ((1 << shift) != scale) ++shift;
                op(Opcode::SHL_IMM, shift);
            } else {
                op(Opcode::MUL_IMM, scale);
            }
        }
        if (pushed) op(Opcode::ADD);
        pushed = true;
    }
    return pushed;
}

void Generator::load(const Access& a) {
    const int width = a.type->width();
    // The masked constant offset is the instruction's operand. For a Pointer base, push_index has
    // already pushed the pointer, so the indexed forms add at to it.
    const int at = a.offset & kAddressMask;
    const bool indexed = push_index(a);
    switch (a.base) {
    case Access::Base::Global:
        op(indexed ? by_width(width, Opcode::LOAD_BYTE_IDX, Opcode::LOAD_WORD_IDX,
                              Opcode::LOAD_DWORD_IDX)
                   : by_width(width, Opcode::LOAD_BYTE, Opcode::LOAD_WORD, Opcode::LOAD_DWORD),
           at);
        break;
    case Access::Base::Local:
        op(indexed ? by_width(width, Opcode::LOAD_LOCAL_BYTE_IDX, Opcode::LOAD_LOCAL_WORD_IDX,
                              Opcode::LOAD_LOCAL_DWORD_IDX)
                   : by_width(width, Opcode::LOAD_LOCAL_BYTE, Opcode::LOAD_LOCAL_WORD,
                              Opcode::LOAD_LOCAL_DWORD),
           at);
        break;
    case Access::Base::Pointer:
        // A byte at offset 0 through a pointer uses LOAD_BYTE_AT, which takes no operand.
        if (width == 1 && at == 0 && options_.optimize)
            op(Opcode::LOAD_BYTE_AT);
        else
            op(by_width(width, Opcode::LOAD_BYTE_IDX, Opcode::LOAD_WORD_IDX,
                        Opcode::LOAD_DWORD_IDX),
               at);
        break;
    }
    // Only signed char and unsigned short are narrowed after the load. char and short are taken as
    // already holding their value as loaded.
    if (a.type->kind == TypeKind::SChar || a.type->kind == TypeKind::UShort) normalize(a.type);
}

// Pushes the address, not the value. An unindexed global is a plain constant. A Pointer base adds
// its unmasked offset to the pushed pointer, using ADD_IMM when the offset fits 16 bits.
void Generator::address(const Access& a) {
    const int at = a.offset & kAddressMask;
    const bool indexed = push_index(a);
    switch (a.base) {
    case Access::Base::Global:
        if (indexed)
            op(Opcode::ADDR_IDX, at);
        else
            push_constant(at);
        break;
    case Access::Base::Local: op(indexed ? Opcode::ADDR_LOCAL_IDX : Opcode::ADDR_LOCAL, at); break;
    case Access::Base::Pointer:
        if (a.offset != 0) {
            if (fits_s16(a.offset) && options_.optimize) {
                op(Opcode::ADD_IMM, a.offset);
            } else {
                push_constant(a.offset);
                op(Opcode::ADD);
            }
        }
        break;
    }
}

// A typed reference for STORE and the increments.
void Generator::reference(const Access& a) {
    // Without an index, a global or local reference is one PUSH_DWORD of the packed value. A
    // 2-byte local at frame offset 6 packs REF_FRAME_RELATIVE, REF_SIZE_WORD << 16 and 6.
    const int width = a.type->width();
    const int at = a.offset & kAddressMask;
    const bool indexed = push_index(a);
    switch (a.base) {
    case Access::Base::Global:
        if (indexed)
            op(by_width(width, Opcode::REF_BYTE_IDX, Opcode::REF_WORD_IDX, Opcode::REF_DWORD_IDX),
               at);
        else
            op(Opcode::PUSH_DWORD, typed_reference(width, at, false));
        break;
    case Access::Base::Local:
        if (indexed)
            op(by_width(width, Opcode::REF_LOCAL_BYTE_IDX, Opcode::REF_LOCAL_WORD_IDX,
                        Opcode::REF_LOCAL_DWORD_IDX),
               at);
        else
            op(Opcode::PUSH_DWORD, typed_reference(width, at, true));
        break;
    case Access::Base::Pointer:
        if (width == 1 && at == 0 && options_.optimize)
            op(Opcode::MAKE_BYTE_REF);
        else
            op(by_width(width, Opcode::REF_BYTE_IDX, Opcode::REF_WORD_IDX, Opcode::REF_DWORD_IDX),
               at);
        break;
    }
}

// An access that may be used twice: a run-time address with side effects is
// computed once into a frame temporary.
Access Generator::stable(Access a) {
    // Global and Local bases, a pointer already held in a temporary, and pure pointer and index
    // expressions can be evaluated again without effect, so these come back unchanged.
    bool clean = a.base != Access::Base::Pointer || a.pointer_temp >= 0 || pure(a.pointer);
    for (const auto& term : a.index) clean = clean && pure(term.first);
    if (clean) return a;
    // Otherwise the full address is computed once and stored into a 4-byte frame temporary.
    // DropOne removes the value that STORE leaves. The returned access reads the pointer from the
    // temporary at offset 0 with no index terms.
    const int temp = new_temp();
    op(Opcode::PUSH_DWORD, typed_reference(4, temp, true));
    Access whole = a;
    whole.offset = 0;
    address(a);
    op(Opcode::STORE);
    system(0xD0); // DropOne
    Access b;
    b.base = Access::Base::Pointer;
    b.pointer_temp = temp;
    b.type = a.type;
    (void)whole;
    return b;
}

void Generator::string_address(int index) {
    // Marks the string as needed, so that layout_strings places it and startup defines the
    // S<index> pushed here.
    program_.strings[index].needed = true;
    Instr i;
    i.op = Opcode::PUSH_WORD;
    i.target = "S" + std::to_string(index);
    code_.push_back(i);
}

// ---- values ---------------------------------------------------------------

// Pushes the value of e. With `truth`, a truth value may be left as the
// machine's -1 instead of C's 1 (the caller only tests it).
void Generator::value(Expr* e, bool truth) {
    switch (e->kind) {
    case ExprKind::Constant: push_constant(e->value); return;
    case ExprKind::String: string_address(e->value); return;
    case ExprKind::Variable:
    case ExprKind::Member:
    case ExprKind::Deref:
    case ExprKind::Index: {
        // Structs and arrays are not loaded: their value is their address.
        const Access a = access(e);
        if (e->type->is_struct() || e->type->is_array())
            address(a);
        else
            load(a);
        return;
    }
    case ExprKind::AddressOf:
        if (e->left->kind == ExprKind::String) {
            // A direct argument is pushed as its bytes with PUSH_STRING instead of the address of
            // its copy in the data area.
            if (e->left->direct_string_argument) {
                Instr i;
                i.op = Opcode::PUSH_STRING;
                i.data = program_.strings[e->left->value].bytes;
                code_.push_back(i);
            } else {
                string_address(e->left->value);
            }
            return;
        }
        address(access(e->left));
        return;
    case ExprKind::Unary:
        // The operand of '!' is only tested; its result is the machine's truth value.
        value(e->left, e->op == Op::Not);
        // For '!', NEG turns the machine's -1 into C's 1 unless the caller only tests the result.
        op(operator_info(e->op).opcode);
        if (e->op == Op::Not && !truth) op(Opcode::NEG);
        return;
    case ExprKind::Binary: binary(e, truth); return;
    case ExprKind::Assign: assign(e, true); return;
    case ExprKind::Compound: compound(e, true); return;
    case ExprKind::IncDec: inc_dec(e, true); return;
    case ExprKind::Call: call(e, true); return;
    case ExprKind::Builtin: builtin(e, true); return;
    case ExprKind::Conditional: {
        // The condition jumps to other when false. Each arm leaves one value, so both paths meet
        // at end with one slot on the stack.
        const std::string other = new_label(), end = new_label();
        branch(e->left, false, other);
        value(e->right);
        jump(Opcode::JUMP, end);
        label(other);
        value(e->third);
        label(end);
        return;
    }
    case ExprKind::Comma:
        effect(e->left);
        value(e->right, truth);
        return;
    case ExprKind::Cast:
        if (e->type->is_void()) {
            effect(e->left);
            push_constant(0);
            return;
        }
        // Truth mode passes through only an unchanged cast, since a narrowing cast needs the exact
        // value.
        value(e->left, truth && e->unchanged);
        if (!e->unchanged) normalize(e->type);
        return;
    }
}

// Evaluates e for its side effects only.
void Generator::effect(Expr* e) {
    // Kinds that produce a value are compiled without it. The default case instead pushes one slot
    // and drops it.
    switch (e->kind) {
    case ExprKind::Assign: assign(e, false); return;
    case ExprKind::Compound: compound(e, false); return;
    case ExprKind::IncDec: inc_dec(e, false); return;
    case ExprKind::Call: call(e, false); return;
    case ExprKind::Builtin: builtin(e, false); return;
    case ExprKind::Comma:
        effect(e->left);
        effect(e->right);
        return;
    case ExprKind::Cast: effect(e->left); return;
    case ExprKind::Conditional: {
        // With pure arms, only the condition can have effects, so it alone is evaluated.
        if (pure(e->right) && pure(e->third)) {
            effect(e->left);
            return;
        }
        const std::string other = new_label(), end = new_label();
        branch(e->left, false, other);
        effect(e->right);
        jump(Opcode::JUMP, end);
        label(other);
        effect(e->third);
        label(end);
        return;
    }
    case ExprKind::Binary:
        // An impure right side runs only when the left does not decide. branch skips to end when
        // the left is true for || or false for &&.
        if (short_circuits(e->op)) {
            if (pure(e->right)) {
                effect(e->left);
                return;
            }
            const std::string end = new_label();
            branch(e->left, e->op == Op::LogicOr, end);
            effect(e->right);
            label(end);
            return;
        }
        effect(e->left);
        effect(e->right);
        return;
    default:
        // A pure expression emits nothing. Anything else is evaluated and its one slot dropped.
        if (pure(e)) return;
        value(e);
        system(0xD0); // DropOne
        return;
    }
}

void Generator::binary(Expr* e, bool truth) {
    // With a pure right side, both operands are evaluated as truth values and combined with no
    // jumps. Otherwise the jumps always leave C's 1 or 0, whatever truth asks.
    if (short_circuits(e->op)) {
        if (pure(e->right)) {
            // Evaluating a side-effect-free right operand cannot be observed.
            value(e->left, true);
            value(e->right, true);
            op(operator_info(e->op).opcode);
            if (!truth) op(Opcode::NEG);
            return;
        }
        const std::string other = new_label(), end = new_label();
        branch(e, false, other);
        push_constant(1);
        jump(Opcode::JUMP, end);
        label(other);
        push_constant(0);
        label(end);
        return;
    }
    Expr* l = e->left;
    Expr* r = e->right;
    const OperatorInfo* info = &operator_info(e->op);
    // A constant on the left of a symmetric operator moves right, for the immediate form.
    if (l->kind == ExprKind::Constant && r->kind != ExprKind::Constant &&
        info->mirrored != Op::None && options_.optimize) {
        std::swap(l, r);
        info = &operator_info(info->mirrored);
    }
    value(l);
    int32_t k = 0;
    if (info->immediate != Opcode::NOP && immediate_operand(r, k)) {
        if (info->identity != k) op(info->immediate, k); // x + 0, x * 1: nothing to do
    } else {
        value(r);
        op(info->opcode);
    }
    // A comparison leaves the machine's -1 for true, and NEG makes it C's 1 unless the caller only
    // tests it.
    if (info->compares && !truth) op(Opcode::NEG);
}

// Jumps to `target` when the truth of e equals `when`; falls through otherwise.
void Generator::branch(Expr* e, bool when, const std::string& target) {
    // A constant condition becomes an unconditional jump or nothing.
    e = strip(e);
    if (e->kind == ExprKind::Constant) {
        if ((e->value != 0) == when) jump(Opcode::JUMP, target);
        return;
    }
    if (e->kind == ExprKind::Unary && e->op == Op::Not) {
        branch(e->left, !when, target);
        return;
    }
    if (e->kind == ExprKind::Binary && short_circuits(e->op)) {
        const bool is_and = e->op == Op::LogicAnd;
        if (is_and != when) {
            // && jumping when false, || jumping when true: either side decides.
            branch(e->left, when, target);
            branch(e->right, when, target);
        } else {
            // && jumping when true needs both sides. A false left skips past the right's test, so
            // if (a && b) gives branch(a, false, skip), branch(b, true, target), then skip. ||
            // jumping when false works the same way.
            const std::string skip = new_label();
            branch(e->left, !when, skip);
            branch(e->right, when, target);
            label(skip);
        }
        return;
    }
    // A comparison with zero tests the left operand directly. x != 0 jumping when true becomes
    // JUMP_IF_NONZERO on x, and x == 0 jumping when true becomes JUMP_IF_ZERO.
    if (e->kind == ExprKind::Binary && (e->op == Op::Eq || e->op == Op::Ne) &&
        e->right->kind == ExprKind::Constant && e->right->value == 0 && options_.optimize) {
        value(e->left, true);
        op(Opcode::SET_CONDITION);
        const bool jump_if_nonzero = (e->op == Op::Ne) == when;
        jump(jump_if_nonzero ? Opcode::JUMP_IF_NONZERO : Opcode::JUMP_IF_ZERO, target);
        return;
    }
    // Anything else is evaluated as a truth value, and SET_CONDITION precedes the conditional
    // jump.
    value(e, true);
    op(Opcode::SET_CONDITION);
    jump(when ? Opcode::JUMP_IF_NONZERO : Opcode::JUMP_IF_ZERO, target);
}

void Generator::assign(Expr* e, bool want) {
    // A struct is copied by MemCopy of size bytes from the right operand's address, which value
    // pushes for structs. The target is made stable because its address is pushed again for the
    // result.
    if (e->type->is_struct()) {
        const Access target = stable(access(e->left));
        address(target);
        value(e->right);
        push_constant(e->type->size());
        system(0xAD); // MemCopy
        if (want) address(target);
        return;
    }
    // The reference is pushed before the value, and STORE leaves the stored value. normalize makes
    // that value match a narrow target, so 300 stored to a char yields 44.
    reference(access(e->left));
    value(e->right);
    op(Opcode::STORE);
    if (!want)
        system(0xD0); // DropOne
    else
        normalize(e->type);
}

void Generator::compound(Expr* e, bool want) {
    // The target is used twice, as a reference and as a load, so stable keeps a side effect in its
    // address from running twice. In a[i++] += 2, i++ runs once into a temporary.
    const Access target = stable(access(e->left));
    reference(target);
    load(target);
    const OperatorInfo& info = operator_info(e->op);
    int32_t k = 0;
    if (info.immediate != Opcode::NOP && immediate_operand(e->right, k)) {
        op(info.immediate, k);
    } else {
        value(e->right);
        op(info.opcode);
    }
    op(Opcode::STORE);
    if (!want)
        system(0xD0); // DropOne
    else
        normalize(e->type);
}

void Generator::inc_dec(Expr* e, bool want) {
    // A step of ±1 uses the machine's increment opcodes on a reference. When the result is unused,
    // the prefix form serves both cases.
    if (e->delta == 1 || e->delta == -1) {
        reference(access(e->left));
        const bool up = e->delta > 0;
        if (e->prefix || !want)
            op(up ? Opcode::PRE_INC : Opcode::PRE_DEC);
        else
            op(up ? Opcode::POST_INC : Opcode::POST_DEC);
        if (!want) {
            system(0xD0); // DropOne
            return;
        }
        // The old value comes back as the variable held it: a char zero-extended and a
        // short sign-extended are already right; the new value may have left the range.
        const TypeKind k = e->type->kind;
        // PRE_INC may leave a value outside the range, such as 256 for a char that held 255, and
        // normalize brings it back to 0.
        if (e->prefix || (k != TypeKind::Char && k != TypeKind::Short)) normalize(e->type);
        return;
    }
    // A pointer to elements larger than a byte moves by their size.
    const Access target = stable(access(e->left));
    reference(target);
    load(target);
    // The stored value is the old one plus delta. For postfix, delta is subtracted back, so p++
    // with delta 4 stores p+4 and yields p.
    op(Opcode::ADD_IMM, e->delta);
    op(Opcode::STORE);
    if (!want) {
        system(0xD0); // DropOne
        return;
    }
    if (!e->prefix) op(Opcode::ADD_IMM, -e->delta);
}

void Generator::call(Expr* e, bool want) {
    // Arguments are pushed left to right before CALL f_<name>. A void call used as a value pushes
    // 0, so every value leaves exactly one slot.
    for (Expr* a : e->args) value(a);
    jump(Opcode::CALL, "f_" + e->symbol->name);
    if (!want && !e->type->is_void()) system(0xD0); // DropOne
    if (want && e->type->is_void()) push_constant(0);
}

void Generator::builtin(Expr* e, bool want) {
    for (Expr* a : e->args) value(a);
    // A variadic builtin gets its argument count pushed after the arguments, so three arguments
    // push 3. The system code is narrowed to 8 bits.
    if (e->variadic) push_constant(static_cast<int32_t>(e->args.size()));
    system(static_cast<uint8_t>(e->code));
    // gives_value says whether the system call leaves a slot, which is dropped or supplied as 0 to
    // match want.
    if (!want && e->gives_value) system(0xD0); // DropOne
    if (want && !e->gives_value) push_constant(0);
}

} // namespace orv::cc
