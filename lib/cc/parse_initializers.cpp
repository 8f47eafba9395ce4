// Initialisers: a brace list (or a single value, or a string for a char array)
// matched against the object's type and flattened to scalars at byte offsets.
#include "lib/cc/parser_impl.h"

namespace orv::cc {

// Reads an initialiser as written, recursively. A '{' starts a list whose entries are themselves
// initialisers, separated by commas; a trailing comma before '}' is accepted because the loop
// stops at '}'. Anything else is a single assignment expression, so a comma ends the value there.
InitNode Parser::initializer_node() {
    InitNode node;
    node.pos = peek().pos;
    if (accept("{")) {
        node.is_list = true;
        // Stopping on End as well as '}' keeps an unterminated list from looping; expect then
        // reports the missing brace.
        while (!peek().is("}") && peek().kind != TokenKind::End) {
            node.children.push_back(initializer_node());
            // Without a comma the list must end here, so a missing comma between entries becomes
            // expect's error.
            if (!accept(",")) break;
        }
        expect("}", "at the end of the initialiser list");
        return node;
    }
    node.expr = assignment();
    return node;
}

// Matches the written initialiser against type and returns a new initialiser entry holding flat
// items. type is taken by reference because an unsized array is replaced by a sized one, which the
// caller then sees.
Initializer* Parser::build_initializer(TypeP& type, const InitNode& node, bool global) {
    Initializer* init = &program_.initializers.emplace_back();
    // An array without a size takes it from its initialiser.
    if (type->is_array() && type->count < 0) {
        int count = 0;
        if (!node.is_list && node.expr && node.expr->kind == ExprKind::String &&
            type->base->size() == 1) {
            // A string for a char array counts its terminating NUL: "abc" (3 bytes) gives a count
            // of 4.
            count = static_cast<int>(program_.strings[node.expr->value].bytes.size()) + 1;
        } else if (node.is_list && node.children.size() == 1 && !node.children[0].is_list &&
                   node.children[0].expr->kind == ExprKind::String && type->base->size() == 1) {
            count =
                static_cast<int>(program_.strings[node.children[0].expr->value].bytes.size()) + 1;
        } else if (node.is_list) {
            // Count the elements by filling an array that is large enough.
            const int element = std::max(1, type->base->size());
            // The probe array holds about 32 KB worth of elements, and at least one; with 4-byte
            // ints that is 8192 slots. The scratch items are discarded, and only the extent of
            // what was written is used.
            TypeP probe = types_.array_of(type->base, std::max(1, 0x8000 / element));
            std::vector<InitItem> scratch;
            size_t k = 0;
            fill(probe, 0, node.children, k, global, scratch);
            int end = 0;
            for (const auto& item : scratch)
                end =
                    std::max(end, item.offset + (item.is_bytes ? static_cast<int>(item.bytes.size())
                                                               : item.type->size()));
            // Rounds the furthest byte written up to whole elements: with 4-byte elements and the
            // last item ending at byte 10, the count is 3.
            count = std::max(1, (end + element - 1) / element);
            // Elements may be all zero-sized items; count the nodes consumed instead.
            if (type->base->is_scalar()) count = std::max(1, static_cast<int>(k));
        } else {
            diag_.error(node.pos, "an array needs a '{...}' initialiser");
            count = 1;
        }
        // The items below are then built against the sized array, so size errors and offsets come
        // from the real type.
        type = types_.array_of(type->base, count);
    }
    init_object(type, 0, node, global, init->items);
    return init;
}

// Appends the items for one object of type at offset. A scalar takes a value, optionally inside
// one level of braces. A byte-sized integer array takes a string, and a struct may take a
// same-typed value inside a function. Anything else needs a braced list, which fill consumes, and
// leftover entries are reported.
void Parser::init_object(TypeP type, int offset, const InitNode& node, bool global,
                         std::vector<InitItem>& out) {
    if (type->is_scalar()) {
        if (node.is_list) {
            // "{}", "{1, 2}" and "{{1}}" for a scalar are each rejected, and no item is emitted.
            if (node.children.size() != 1 || node.children[0].is_list) {
                diag_.error(node.pos, "a '" + type_name(type) + "' needs exactly one value");
                return;
            }
            init_scalar(type, offset, node.children[0], global, out);
            return;
        }
        init_scalar(type, offset, node, global, out);
        return;
    }
    // A char array from a string literal, with or without braces.
    const InitNode* string_node = nullptr;
    if (type->is_array() && type->base->size() == 1 && type->base->is_integer()) {
        if (!node.is_list && node.expr && node.expr->kind == ExprKind::String) string_node = &node;
        if (node.is_list && node.children.size() == 1 && !node.children[0].is_list &&
            node.children[0].expr->kind == ExprKind::String)
            string_node = &node.children[0];
    }
    if (string_node) {
        std::string bytes = program_.strings[string_node->expr->value].bytes;
        // Equal length is allowed, and the NUL is then dropped, as in char a[3] = "abc".
        if (static_cast<int>(bytes.size()) > type->count) {
            diag_.error(string_node->pos, "the string is longer than the array (" +
                                              std::to_string(bytes.size()) + " bytes for " +
                                              std::to_string(type->count) + ")");
            // Cut to the array and then padded with zeros, so the item always spans exactly
            // type->count bytes.
            bytes.resize(type->count);
        }
        bytes.resize(type->count, '\0');
        InitItem item;
        item.offset = offset;
        item.type = type;
        item.bytes = bytes;
        item.is_bytes = true;
        out.push_back(item);
        return;
    }
    if (!node.is_list) {
        // A struct from another struct of the same type (in a function only).
        Expr* e = node.expr;
        // A global cannot copy a struct value, because its initial values must be constants.
        if (type->is_struct() && same_type(e->type, type) && !global) {
            InitItem item;
            item.offset = offset;
            item.type = type;
            item.value = e;
            out.push_back(item);
            return;
        }
        diag_.error(node.pos, "a '" + type_name(type) + "' needs a '{...}' initialiser");
        return;
    }
    size_t k = 0;
    fill(type, offset, node.children, k, global, out);
    // fill stops once the aggregate is full, so the entry left at k is the first one too many.
    if (k < node.children.size())
        diag_.error(node.children[k].pos,
                    "too many values in the initialiser of a '" + type_name(type) + "'");
}

// Fills an aggregate from a list, taking as many entries as it needs; entries for
// nested aggregates may be written without their own braces.
void Parser::fill(TypeP type, int offset, const std::vector<InitNode>& list, size_t& k, bool global,
                  std::vector<InitItem>& out) {
    // Initialises one element or member at byte offset at. An entry is taken whole when the
    // sub-object is scalar, the entry has its own braces, or it is a string for an array or a
    // same-typed struct value. Otherwise the sub-object is filled from the following entries
    // without braces, as struct { int a[2]; int b; } from {1, 2, 3}.
    auto sub = [&](TypeP t, int at) {
        // When the entries run out, the rest of the object gets no items.
        if (k >= list.size()) return;
        if (t->is_scalar() || list[k].is_list ||
            (list[k].expr && list[k].expr->kind == ExprKind::String && t->is_array()) ||
            (list[k].expr && t->is_struct() && same_type(list[k].expr->type, t))) {
            init_object(t, at, list[k], global, out);
            ++k;
        } else {
            fill(t, at, list, k, global, out);
        }
    };
    if (type->is_array()) {
        // Elements lie base size apart from offset, and the loop ends early once the entries run
        // out.
        for (int i = 0; i < type->count && k < list.size(); ++i)
            sub(type->base, offset + i * type->base->size());
    } else if (type->is_struct()) {
        for (const auto& m : type->record->members) {
            if (k >= list.size()) break;
            sub(m.type, offset + m.offset);
        }
    } else {
        // A scalar reached through fill consumes exactly one entry.
        sub(type, offset);
    }
}

void Parser::init_scalar(TypeP type, int offset, const InitNode& node, bool global,
                         std::vector<InitItem>& out) {
    // value turns arrays into pointers before the scalar check.
    Expr* e = value(node.expr);
    if (!e->type->is_scalar()) {
        diag_.error(node.pos, "cannot initialise a '" + type_name(type) + "' with a '" +
                                  type_name(e->type) + "'");
        return;
    }
    // The value is converted first, so the constant checks and the stored item see it in the
    // target's type.
    e = convert(e, type, node.pos, "initialising");
    if (global && !is_constant_initializer(e)) {
        diag_.error(e->pos, "the initial value of a global must be a constant");
        return;
    }
    // Address constants are refused for objects smaller than 2 bytes.
    if (global && type->size() < 2 && is_address_constant(e)) {
        diag_.error(e->pos, "an address does not fit in a '" + type_name(type) + "'");
        return;
    }
    InitItem item;
    item.offset = offset;
    item.type = type;
    item.value = e;
    out.push_back(item);
}

// An address known once the data area is laid out: a global's address (plus a
// constant), a string literal's.
bool Parser::is_address_constant(const Expr* e) const {
    switch (e->kind) {
    case ExprKind::String: return true;
    case ExprKind::AddressOf: {
        const Expr* x = e->left;
        // Walks down through member access and constant indexing into arrays, so &g.m, &a[3] and
        // &"s"[1] all reduce to their base. Indexing through a pointer, or by a variable, does not
        // reduce.
        while (x->kind == ExprKind::Member ||
               (x->kind == ExprKind::Index && x->left->type->is_array() &&
                x->right->kind == ExprKind::Constant))
            x = x->left;
        return x->kind == ExprKind::String ||
               (x->kind == ExprKind::Variable && x->symbol->kind == SymbolKind::Global);
    }
    case ExprKind::Cast: return is_address_constant(e->left);
    case ExprKind::Binary:
        // Only a constant may be added to or subtracted from the address: &g + 4 qualifies, but 4
        // + &g does not.
        return (e->op == Op::Add || e->op == Op::Sub) && is_address_constant(e->left) &&
               e->right->kind == ExprKind::Constant;
    default: return false;
    }
}

// A global's value must be a literal constant, a cast of one, or an address constant.
bool Parser::is_constant_initializer(const Expr* e) const {
    if (e->kind == ExprKind::Constant) return true;
    if (e->kind == ExprKind::Cast && e->left->kind == ExprKind::Constant) return true;
    return is_address_constant(e);
}

} // namespace orv::cc
