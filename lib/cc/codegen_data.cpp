// The data area: addresses of globals and string literals, their initial bytes
// (written by INIT_DATA at start), and the start-up code.
#include "lib/cc/codegen_impl.h"

namespace orv::cc {
namespace {

// A gap of zero bytes shorter than this is cheaper to write than a new INIT_DATA.
constexpr int kInitDataHeader = 5;
// Less room than this for call frames is worth a warning.
constexpr int kFrameReserve = 512;

} // namespace

// Globals are placed back to back from DATA_AREA in the order of program_.globals, with no padding
// between them. For example, a 4-byte int followed by a 10-byte array takes DATA_AREA..+3 and then
// +4..+13.
void Generator::layout_globals() {
    int at = DATA_AREA;
    for (Symbol* g : program_.globals) {
        const int size = g->type->size();
        if (at + size > DATA_AREA_END) {
            // Only the first overflow is reported. This global and any later ones that do not fit
            // get DATA_AREA, so every symbol still has an address, and data_full_ stops startup
            // from writing any initial bytes.
            if (!data_full_)
                diag_.error(g->pos, "global '" + g->name + "' does not fit in the data area (" +
                                        std::to_string(size) + " bytes, " +
                                        std::to_string(std::max(0, DATA_AREA_END - at)) + " left)");
            data_full_ = true;
            g->address = DATA_AREA;
            continue;
        }
        g->address = at;
        at += size;
    }
    // data_end_ now marks where the string literals begin.
    data_end_ = at;
    // Strings that initialise globals are needed whatever the code uses.
    for (Symbol* g : program_.globals) {
        if (!g->init) continue;
        for (const auto& item : g->init->items) {
            if (item.is_bytes || !item.value) continue;
            // Walks the initialiser's expression tree through left and right using an explicit
            // stack. Null children are pushed and then skipped when popped.
            std::vector<Expr*> pending = {item.value};
            while (!pending.empty()) {
                Expr* e = pending.back();
                pending.pop_back();
                if (!e) continue;
                if (e->kind == ExprKind::String) program_.strings[e->value].needed = true;
                pending.push_back(e->left);
                pending.push_back(e->right);
            }
        }
    }
}

// Needed strings follow the globals. Each takes its bytes plus one for the terminating zero, which
// the cleared area already holds, so "hi" takes 3 bytes.
void Generator::layout_strings() {
    int at = data_end_;
    for (auto& s : program_.strings) {
        if (!s.needed) continue;
        const int size = static_cast<int>(s.bytes.size()) + 1;
        if (at + size > DATA_AREA_END) {
            if (!data_full_)
                diag_.error({0, 0, 0}, "the string literals do not fit in the data area");
            data_full_ = true;
            s.address = DATA_AREA;
            continue;
        }
        s.address = at;
        at += size;
    }
    data_end_ = at;
    // Call frames begin where the data ends; the data area is all there is for them.
    if (!data_full_ && DATA_AREA_END - data_end_ < kFrameReserve)
        diag_.warning(Warning::FrameSpace, {0, 0, 0},
                      "only " + std::to_string(DATA_AREA_END - data_end_) +
                          " bytes of the data area are left for call frames");
}

// The value of a global's initialiser: a number or an address.
int32_t Generator::constant_value(Expr* e, bool& ok) {
    // ok is only ever set to false. The caller starts it at true, and a failure anywhere in the
    // tree spoils the whole value.
    switch (e->kind) {
    case ExprKind::Constant: return e->value;
    case ExprKind::String: return program_.strings[e->value].address;
    case ExprKind::AddressOf: {
        if (e->left->kind == ExprKind::String) return program_.strings[e->left->value].address;
        Expr* x = e->left;
        int offset = 0;
        // Peels members and constant indexes off the operand of '&', summing byte offsets in
        // unsigned 32-bit arithmetic. For &a[3].m with 8-byte elements and m at 4, the offset is 4
        // + 3*8 = 28.
        for (;;) {
            if (x->kind == ExprKind::Member) {
                offset += x->offset;
                x = x->left;
            } else if (x->kind == ExprKind::Index && x->right->kind == ExprKind::Constant) {
                offset = static_cast<int32_t>(static_cast<uint32_t>(offset) +
                                              static_cast<uint32_t>(x->right->value) *
                                                  static_cast<uint32_t>(x->type->size()));
                x = x->left;
            } else {
                break;
            }
        }
        if (x->kind == ExprKind::String)
            return static_cast<int32_t>(static_cast<uint32_t>(program_.strings[x->value].address) +
                                        static_cast<uint32_t>(offset));
        // A variable base gives its symbol's address plus the offset, masked to the memory size.
        // Any other base is not a constant.
        if (x->kind == ExprKind::Variable)
            return static_cast<int32_t>(
                (static_cast<uint32_t>(x->symbol->address) + static_cast<uint32_t>(offset)) &
                kAddressMask);
        ok = false;
        return 0;
    }
    case ExprKind::Cast: return constant_value(e->left, ok);
    case ExprKind::Binary: { // an address plus or minus a constant
        // Both sides are evaluated even if the left one fails. fold then applies e->op to the two
        // values.
        const int32_t l = constant_value(e->left, ok), r = constant_value(e->right, ok);
        return fold(e->op, l, r);
    }
    default: ok = false; return 0;
    }
}

void Generator::startup(Code& out) {
    // The initial bytes of the data area; it starts cleared, so only non-zero bytes
    // need writing.
    std::vector<uint8_t> image(static_cast<size_t>(data_end_ - DATA_AREA), 0);
    // put writes a value lowest byte first and drops bytes that fall outside the image. A 2-byte
    // 0x1234 at DATA_AREA+6 sets image[6] = 0x34 and image[7] = 0x12.
    auto put = [&](int address, int size, int32_t value) {
        for (int k = 0; k < size; ++k) {
            const int at = address - DATA_AREA + k;
            if (at >= 0 && at < static_cast<int>(image.size()))
                image[at] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * k));
        }
    };
    // With the data area full, addresses overlap at DATA_AREA. No bytes are written, the image
    // stays zero and no INIT_DATA is emitted.
    if (!data_full_) {
        for (Symbol* g : program_.globals) {
            if (!g->init) continue;
            for (const auto& item : g->init->items) {
                // Byte items are copied one byte at a time at their offset inside the global.
                if (item.is_bytes) {
                    for (size_t k = 0; k < item.bytes.size(); ++k)
                        put(g->address + item.offset + static_cast<int>(k), 1,
                            static_cast<uint8_t>(item.bytes[k]));
                    continue;
                }
                bool ok = true;
                const int32_t v = constant_value(item.value, ok);
                if (!ok) {
                    diag_.error(item.value->pos,
                                "the initial value of a global must be a constant");
                    continue;
                }
                put(g->address + item.offset, item.type->size(), v);
            }
        }
        for (const auto& s : program_.strings) {
            if (!s.needed) continue;
            for (size_t k = 0; k < s.bytes.size(); ++k)
                put(s.address + static_cast<int>(k), 1, static_cast<uint8_t>(s.bytes[k]));
        }
    }
    // Splits the image into runs of non-zero bytes. A run takes in a zero gap while the distance
    // from its last non-zero byte stays within kInitDataHeader. So 7,0,0,0,0,9 becomes one
    // six-byte INIT_DATA, while a gap of five zeros splits it in two. Trailing zeros are never
    // written.
    size_t k = 0;
    while (k < image.size()) {
        if (image[k] == 0) {
            ++k;
            continue;
        }
        size_t end = k + 1, last = k;
        while (end < image.size() && end - last <= kInitDataHeader) {
            if (image[end] != 0) last = end;
            ++end;
        }
        Instr i;
        i.op = Opcode::INIT_DATA;
        i.operand = DATA_AREA + static_cast<int64_t>(k);
        i.data.assign(image.begin() + static_cast<long>(k),
                      image.begin() + static_cast<long>(last) + 1);
        out.push_back(i);
        k = last + 1;
    }
    // Call frames are set to start at data_end_, then main is called, and EXIT follows its return.
    Instr frame;
    frame.op = Opcode::SET_FRAME_TOP;
    frame.operand = data_end_;
    out.push_back(frame);
    Instr call;
    call.op = Opcode::CALL;
    call.target = "f_main";
    out.push_back(call);
    Instr exit;
    exit.op = Opcode::EXIT;
    out.push_back(exit);
    // String addresses are named in the code and defined here.
    for (size_t s = 0; s < program_.strings.size(); ++s) {
        if (!program_.strings[s].needed) continue;
        Instr equ;
        equ.kind = Instr::Kind::Equ;
        equ.target = "S" + std::to_string(s);
        equ.operand = program_.strings[s].address;
        out.push_back(equ);
    }
}

} // namespace orv::cc
