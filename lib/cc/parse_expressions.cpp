// The parser's expressions: precedence, operand checks, implicit conversions,
// pointer scaling and constant folding.
#include "lib/cc/parser_impl.h"
#include "syslib/system_functions.h"
#include "vm/memory_map.h"

namespace orv::cc {
namespace {

// Limit on expression_depth_ that deeper() enforces. Each nested assignment or unary level, each
// binary operator of a chain and each comma operand adds one level.
constexpr int kMaxNesting = 200;

// True when every value of `from` is a value of `to`, so converting needs no code.
bool values_fit(TypeP from, TypeP to) {
    switch (to->kind) {
    // Any source kind counts as fitting an int target, so converting to int never needs a value
    // change here, e.g. UShort or Char to Int.
    case TypeKind::Int: return true;
    case TypeKind::Short:
        return from->kind == TypeKind::Char || from->kind == TypeKind::SChar ||
               from->kind == TypeKind::Short;
    // SChar and Short are left out because their negative values are not UShort values, e.g. Short
    // -1 would turn into 65535.
    case TypeKind::UShort: return from->kind == TypeKind::Char || from->kind == TypeKind::UShort;
    // Char and SChar do not hold each other's values: Char 200 is no SChar value and SChar -1 is
    // no Char value.
    case TypeKind::Char: return from->kind == TypeKind::Char;
    case TypeKind::SChar: return from->kind == TypeKind::SChar;
    // Every other target, enums and pointers included, fits only a source of exactly the same
    // kind.
    default: return from->kind == to->kind;
    }
}

// The constant's type must be an integer type, so a 0 that cast_to has already retyped to a
// pointer does not count here.
bool is_null_constant(const Expr* e) {
    return e->kind == ExprKind::Constant && e->value == 0 && e->type->is_integer();
}

} // namespace

Expr* Parser::new_expr(ExprKind kind, TypeP type, SourcePos pos) {
    // program_.exprs owns every node; the parser hands out only raw pointers into it.
    Expr* e = &program_.exprs.emplace_back();
    e->kind = kind;
    e->type = type;
    e->pos = pos;
    return e;
}

// Result of an expression that already had an error: a 0 constant with error set, so
// check_assignable, convert, make_unary and make_binary's invalid() stay silent instead of
// reporting follow-on errors.
Expr* Parser::error_value(SourcePos pos) {
    Expr* e = constant(0, pos);
    e->error = true;
    return e;
}

Expr* Parser::constant(int32_t v, SourcePos pos) {
    // Literals are always typed int; cast_to retypes a folded constant when a narrower or pointer
    // type is needed.
    Expr* e = new_expr(ExprKind::Constant, types_.int_type(), pos);
    e->value = v;
    return e;
}

// Accepts only what folding reduced to a Constant node, e.g. "2*3+1" folds to 7 in make_binary,
// while anything naming a variable stays a tree, reports an error and yields 0. Parses a
// conditional, so assignment and comma are not consumed.
int32_t Parser::constant_expression(const char* what) {
    Expr* e = value(conditional());
    if (e->kind != ExprKind::Constant) {
        diag_.error(e->pos, std::string("a constant expression is needed ") + what);
        return 0;
    }
    return e->value;
}

// Array-to-pointer decay: an array is wrapped in AddressOf typed as a pointer to its element, e.g.
// int[4] becomes int*. Function designators are rejected, and every other expression passes
// through unchanged.
Expr* Parser::value(Expr* e) {
    if (e->type->is_array()) {
        Expr* a = new_expr(ExprKind::AddressOf, types_.pointer_to(e->type->base), e->pos);
        a->left = e;
        return a;
    }
    if (e->type->kind == TypeKind::Function) {
        diag_.error(e->pos, "function '" + (e->symbol ? e->symbol->name : std::string()) +
                                "' used as a value (function pointers are not supported)");
        return error_value(e->pos);
    }
    return e;
}

bool Parser::is_lvalue(const Expr* e) const {
    // Only variables, dereferences and index nodes name storage directly; a member is an lvalue
    // just when its object is, so a member of a conditional's result is not assignable.
    switch (e->kind) {
    case ExprKind::Variable: return true;
    case ExprKind::Deref: return true;
    case ExprKind::Index: return true;
    case ExprKind::Member: return is_lvalue(e->left);
    default: return false;
    }
}

bool Parser::check_assignable(Expr* e, const char* what) {
    // An operand that already had an error fails without a second message.
    if (e->error) return false;
    if (!is_lvalue(e)) {
        diag_.error(e->pos, std::string("the operand of ") + what +
                                " must be a variable or a "
                                "dereference");
        return false;
    }
    // Arrays are lvalues by is_lvalue but can never be assigned, incremented or compound-assigned.
    if (e->type->is_array()) {
        diag_.error(e->pos, std::string("an array cannot be the operand of ") + what);
        return false;
    }
    return true;
}

Expr* Parser::condition_value(Expr* e) {
    // Decays first, so an array used as a condition becomes a pointer and is accepted.
    e = value(e);
    if (!e->type->is_scalar()) {
        diag_.error(e->pos,
                    "a condition must be a number or a pointer, not '" + type_name(e->type) + "'");
        return error_value(e->pos);
    }
    return e;
}

Expr* Parser::cast_to(Expr* e, TypeP to, SourcePos pos) {
    // A void cast takes any operand, even a struct, and only discards the value.
    if (to->is_void()) {
        Expr* c = new_expr(ExprKind::Cast, to, pos);
        c->left = e;
        return c;
    }
    if (!to->is_scalar()) {
        diag_.error(pos, "cannot convert to '" + type_name(to) + "'");
        return e;
    }
    if (!e->type->is_scalar()) {
        diag_.error(pos, "cannot convert '" + type_name(e->type) + "' to '" + type_name(to) + "'");
        return error_value(pos);
    }
    // Worked folds: 300 to Char gives 300 & 0xFF = 44, 200 to SChar gives -56, and 70000 to Short
    // gives 70000 - 65536 = 4464.
    if (e->kind == ExprKind::Constant) {
        // Fold the narrowing of a constant.
        int32_t v = e->value;
        switch (to->kind) {
        case TypeKind::Char: v &= 0xFF; break;
        case TypeKind::SChar: v = static_cast<int8_t>(v); break;
        case TypeKind::Short: v = static_cast<int16_t>(v); break;
        case TypeKind::UShort: v &= 0xFFFF; break;
        case TypeKind::Pointer: v &= MEMORY_SIZE - 1; break; // a machine address
        default: break;
        }
        Expr* c = constant(v, e->pos);
        // The folded node keeps the target type, so is_null_constant and pointer arithmetic later
        // see a pointer or narrow type rather than int.
        c->type = to;
        return c;
    }
    // Pointer targets and widenings such as Char to Int need no value change. The operand is
    // returned as is when the types are identical or both are enums; otherwise a Cast marked
    // unchanged only retypes it.
    if (to->is_pointer() || values_fit(e->type, to)) {
        // Every value of the operand is a value of the target type: nothing to do (one
        // enum to another included: they differ only in their names).
        if (e->type == to || (e->type->is_enum && to->is_enum)) return e;
        Expr* c = new_expr(ExprKind::Cast, to, pos);
        c->left = e;
        c->unchanged = true;
        return c;
    }
    // The remaining cases, e.g. Int to Char or UShort to Short, get a Cast without unchanged, the
    // only path that leaves that flag false.
    Expr* c = new_expr(ExprKind::Cast, to, pos);
    c->left = e;
    return c;
}

// The implicit conversion of assignment, arguments and return values: integers
// mix freely, pointers need the same type (or void*), and 0 is a null pointer.
Expr* Parser::convert(Expr* e, TypeP to, SourcePos pos, const char* context) {
    TypeP from = e->type;
    // Operands with a reported error are passed through before any type check, so no second
    // message appears.
    if (e->error) return e;
    // Structs are never converted, only compared: on a mismatch an error is reported, but the
    // expression is still returned unchanged.
    if (to->is_struct() || from->is_struct()) {
        if (!same_type(to, from))
            diag_.error(pos, std::string("incompatible types ") + context + " '" + type_name(from) +
                                 "' to '" + type_name(to) + "'");
        return e;
    }
    if (from->is_void()) {
        diag_.error(pos, std::string("a void value cannot be used ") + context);
        return error_value(pos);
    }
    // Pointer to pointer passes unchanged, warning only when the bases differ and neither is void.
    // An integer goes through cast_to: a literal 0 becomes a pointer-typed constant silently,
    // while an int variable warns and gets an unchanged Cast.
    if (to->is_pointer()) {
        if (from->is_pointer()) {
            if (!same_type(from, to) && !from->base->is_void() && !to->base->is_void())
                diag_.warning(Warning::IncompatiblePointerTypes, pos,
                              std::string("pointer types differ ") + context + " '" +
                                  type_name(from) + "' to '" + type_name(to) + "'");
            return e;
        }
        if (!is_null_constant(e))
            diag_.warning(Warning::IntConversion, pos,
                          std::string("integer converted to a pointer ") + context +
                              " without a cast");
        return cast_to(e, to, pos);
    }
    // Pointer to integer only warns. Integer to integer returns the expression itself with no Cast
    // node, so a narrowing on assignment is not marked in the tree here.
    if (to->is_integer() && from->is_pointer())
        diag_.warning(Warning::IntConversion, pos,
                      std::string("pointer converted to an integer ") + context +
                          " without a cast");
    if (e->kind == ExprKind::Constant && to->is_integer()) return e;
    return e;
}

Expr* Parser::make_unary(Op op, Expr* e, SourcePos pos) {
    e = value(e);
    if (e->error) return e;
    // '!' also takes pointers; every other unary operator needs an integer operand.
    if (op == Op::Not) {
        if (!e->type->is_scalar()) {
            diag_.error(pos, "invalid operand of '!' ('" + type_name(e->type) + "')");
            return error_value(pos);
        }
    } else if (!e->type->is_integer()) {
        diag_.error(pos, "invalid operand of unary '" + std::string(spelling(op)) + "' ('" +
                             type_name(e->type) + "')");
        return error_value(pos);
    }
    // Constant operands fold at once through fold(), e.g. unary minus on 5 gives the constant -5.
    if (e->kind == ExprKind::Constant) return constant(fold(op, e->value), pos);
    // Unary plus on a non-constant returns the operand itself, keeping its own type instead of the
    // int a Unary node would have.
    if (op == Op::Plus) return e;
    Expr* u = new_expr(ExprKind::Unary, types_.int_type(), pos);
    u->op = op;
    u->left = e;
    return u;
}

Expr* Parser::make_binary(Op op, Expr* l, Expr* r, SourcePos pos) {
    l = value(l);
    r = value(r);
    TypeP lt = l->type, rt = r->type;
    // When either operand already had an error, the result is an error value without a new
    // message.
    auto invalid = [&]() {
        if (l->error || r->error) return error_value(pos);
        diag_.error(pos, "invalid operands to '" + std::string(spelling(op)) + "' ('" +
                             type_name(lt) + "' and '" + type_name(rt) + "')");
        return error_value(pos);
    };
    if (!lt->is_scalar() || !rt->is_scalar()) return invalid();
    // Scales an index by the element size through make_binary, so a constant index folds: p + 3 on
    // int* with a 4-byte int gives the constant 12.
    auto scaled = [&](Expr* index, int size) {
        if (size == 1) return index;
        return make_binary(Op::Mul, index, constant(size, index->pos), index->pos);
    };
    if (op == Op::Add || op == Op::Sub) {
        // Pointer plus or minus integer: the pointer gets an unchanged Cast to int, the scaled
        // index is added, and the sum is retyped back to the pointer type. A base of size 0 steps
        // by 1.
        if (lt->is_pointer() && rt->is_integer()) {
            Expr* e = make_binary(op, cast_to(l, types_.int_type(), pos),
                                  scaled(r, std::max(1, lt->base->size())), pos);
            if (e->kind == ExprKind::Constant) return cast_to(e, lt, pos);
            e->type = lt;
            return e;
        }
        // An integer plus a pointer is swapped into the case above; an integer minus a pointer
        // falls through to the rejection below.
        if (op == Op::Add && lt->is_integer() && rt->is_pointer())
            return make_binary(op, r, l, pos);
        // Pointer difference: the raw byte difference typed int, divided by the element size, e.g.
        // two int* 12 bytes apart with a 4-byte int give 3. Bases must match exactly, void
        // included.
        if (op == Op::Sub && lt->is_pointer() && rt->is_pointer()) {
            if (!same_type(lt->base, rt->base)) return invalid();
            Expr* difference = new_expr(ExprKind::Binary, types_.int_type(), pos);
            difference->op = Op::Sub;
            difference->left = l;
            difference->right = r;
            const int size = std::max(1, lt->base->size());
            return size == 1 ? difference
                             : make_binary(Op::Div, difference, constant(size, pos), pos);
        }
        // After the cases above, no other use of a pointer with + or - is valid.
        if (lt->is_pointer() || rt->is_pointer()) return invalid();
    } else if (operator_info(op).compares) {
        // Comparisons accept mixed pointers and integers with only a warning, and no warning when
        // the integer is a literal 0.
        if (lt->is_pointer() && rt->is_pointer()) {
            if (!same_type(lt->base, rt->base) && !lt->base->is_void() && !rt->base->is_void())
                diag_.warning(Warning::IncompatiblePointerTypes, pos,
                              "comparison of different pointer types ('" + type_name(lt) +
                                  "' and '" + type_name(rt) + "')");
        } else if (lt->is_pointer() != rt->is_pointer()) {
            const Expr* number = lt->is_pointer() ? r : l;
            if (!is_null_constant(number))
                diag_.warning(Warning::IntConversion, pos,
                              "comparison between a pointer and an integer");
        }
    } else if (!short_circuits(op)) {
        // Arithmetic, shift and bitwise operators need integers on both sides; && and || accept
        // any scalars, pointers included.
        if (!lt->is_integer() || !rt->is_integer()) return invalid();
    }
    // Both sides constant: the whole operation folds, e.g. 6 / 2 gives 3.
    if (l->kind == ExprKind::Constant && r->kind == ExprKind::Constant)
        return constant(fold(op, l->value, r->value), pos);
    // Only what C evaluates: a constant left side decides && and || alone.
    if (short_circuits(op) && l->kind == ExprKind::Constant) {
        // 0 && x gives 0 and any nonzero || x gives 1; otherwise the left side is dropped and the
        // right side is normalized to 0 or 1 by a double '!', so "1 && x" becomes !!x.
        if ((op == Op::LogicAnd) == (l->value == 0)) return constant(op == Op::LogicOr, pos);
        return make_unary(Op::Not, make_unary(Op::Not, r, pos), pos);
    }
    // Every binary result, comparisons included, is typed int.
    Expr* e = new_expr(ExprKind::Binary, types_.int_type(), pos);
    e->op = op;
    e->left = l;
    e->right = r;
    return e;
}

Expr* Parser::expression() {
    Expr* e = assignment();
    // The depth is taken after the first operand, so each comma adds one level while the
    // left-leaning Comma chain grows, and the saved depth is restored at the end.
    const int depth_before = expression_depth_;
    while (peek().is(",")) {
        const SourcePos at = next().pos;
        if (!deeper()) break;
        Expr* r = assignment();
        // A comma expression takes the type of its right operand.
        Expr* c = new_expr(ExprKind::Comma, r->type, at);
        c->left = e;
        c->right = r;
        e = c;
    }
    expression_depth_ = depth_before;
    return e;
}

Expr* Parser::assignment() {
    // deeper() has already counted this level even on failure, so the level is released here just
    // as at the end of the method.
    if (!deeper()) {
        --expression_depth_;
        return error_value(peek().pos);
    }
    // The left side is parsed as a conditional and the right side by recursion, so "a = b = c"
    // groups as a = (b = c).
    Expr* l = conditional();
    const Token& t = peek();
    Expr* result = l;
    if (t.is("=")) {
        const SourcePos at = next().pos;
        // The right side is parsed before the left is checked, so its tokens are consumed even
        // when the assignment is rejected.
        Expr* r = assignment();
        if (check_assignable(l, "'='")) {
            r = l->type->is_struct() ? r : value(r);
            Expr* e = new_expr(ExprKind::Assign, l->type, at);
            e->left = l;
            e->right = convert(r, l->type, r->pos, "assigning");
            result = e;
        }
    } else if (t.kind == TokenKind::Punct && t.compound) {
        const Op op = t.op;
        const std::string spelled(operator_info(op).assignment);
        const SourcePos at = next().pos;
        Expr* r = value(assignment());
        if (check_assignable(l, spelled.c_str())) {
            // Compound assignment needs scalars; a pointer left side allows only += and -=, and
            // the right side may never be a pointer.
            if (!l->type->is_scalar() || !r->type->is_scalar() ||
                (l->type->is_pointer() && op != Op::Add && op != Op::Sub) ||
                r->type->is_pointer()) {
                diag_.error(at, "invalid operands to '" + spelled + "' ('" + type_name(l->type) +
                                    "' and '" + type_name(r->type) + "')");
            } else {
                // The step is scaled by the element size, e.g. p += 2 on int* with a 4-byte int
                // stores the folded constant 8. Sizes 0 and 1 leave it unscaled.
                if (l->type->is_pointer() && l->type->base->size() > 1)
                    r = make_binary(Op::Mul, r, constant(l->type->base->size(), at), at);
                Expr* e = new_expr(ExprKind::Compound, l->type, at);
                e->op = op;
                e->left = l;
                e->right = r;
                result = e;
            }
        }
    }
    --expression_depth_;
    return result;
}

Expr* Parser::conditional() {
    // binary(1) takes every binary operator; the middle branch is a full expression with commas
    // allowed, and the last branch recurses into conditional, so "?:" nests to the right.
    Expr* c = binary(1);
    if (!peek().is("?")) return c;
    const SourcePos at = next().pos;
    c = condition_value(c);
    Expr* a = value(expression());
    expect(":", "in the conditional expression");
    Expr* b = value(conditional());
    // The result is int unless a branch is a pointer, which then gives the type, or a branch is
    // void, which makes the whole expression void; struct branches are an error.
    TypeP type = types_.int_type();
    if (a->type->is_pointer() || b->type->is_pointer()) {
        type = a->type->is_pointer() ? a->type : b->type;
        const Expr* other = a->type->is_pointer() ? b : a;
        if (!other->type->is_pointer() && !is_null_constant(other))
            diag_.warning(Warning::IntConversion, at,
                          "a pointer and an integer in the branches of '?:'");
    } else if (a->type->is_void() || b->type->is_void()) {
        type = types_.void_type();
    } else if (a->type->is_struct() || b->type->is_struct()) {
        diag_.error(at, "the branches of '?:' cannot be structs");
    }
    // A constant condition selects one branch and discards the other along with the test, e.g. "1
    // ? a : b" is just a.
    if (c->kind == ExprKind::Constant) return c->value ? a : b;
    Expr* e = new_expr(ExprKind::Conditional, type, at);
    e->left = c;
    e->right = a;
    e->third = b;
    return e;
}

Expr* Parser::binary(int min_precedence) {
    Expr* l = cast_expression();
    // Each operator of a chain makes the tree one level deeper; the depth is
    // bounded because the code generator walks it recursively.
    const int depth_before = expression_depth_;
    for (;;) {
        // Precedence climbing: an operator binds here only if its precedence reaches
        // min_precedence. The right side is parsed with p + 1, so equal operators group to the
        // left, e.g. a - b - c is (a - b) - c.
        const int p = operator_info(peek().spelled_operator()).precedence;
        if (p < min_precedence) break; // 0 for a token that is no binary operator
        const Token& t = next();
        const Op op = t.op;
        if (!deeper()) break;
        Expr* r = binary(p + 1);
        l = make_binary(op, l, r, t.pos);
    }
    expression_depth_ = depth_before;
    return l;
}

bool Parser::deeper() {
    // Every call counts a level. On overflow the error is reported once (too_deep_), and every
    // remaining token up to End is skipped so all callers unwind without further messages. Callers
    // rebalance the count themselves.
    if (++expression_depth_ <= kMaxNesting) return true;
    if (!too_deep_) diag_.error(peek().pos, "expression nested too deeply");
    too_deep_ = true;
    while (peek().kind != TokenKind::End) next();
    return false;
}

Expr* Parser::cast_expression() {
    if (peek().is("(")) {
        // Lookahead: if the token after '(' does not start a type name, the position is rewound so
        // that unary() parses a parenthesized expression.
        const size_t save = pos_;
        next();
        if (starts_type_name()) {
            const SourcePos at = peek().pos;
            TypeP to = parse_type_name();
            expect(")", "after the type of the cast");
            if (peek().is("{")) {
                diag_.error(peek().pos, "compound literals are not supported");
                skip_to_statement_end();
                return error_value(at);
            }
            // The operand is itself a cast expression, so casts nest, e.g. (int)(char)x.
            Expr* e = value(cast_expression());
            if (to->is_void()) return cast_to(e, to, at);
            if (!to->is_scalar()) {
                diag_.error(at, "cannot cast to '" + type_name(to) + "'");
                return e;
            }
            Expr* c = cast_to(e, to, at);
            // A cast always yields a value, never a variable.
            if (c == e && is_lvalue(e)) {
                c = new_expr(ExprKind::Cast, to, at);
                c->left = e;
                c->unchanged = true;
            }
            return c;
        }
        pos_ = save;
    }
    return unary();
}

Expr* Parser::unary() {
    // As in assignment(), the level counted by a failed deeper() is released before returning.
    if (!deeper()) {
        --expression_depth_;
        return error_value(peek().pos);
    }
    const Token& t = peek();
    const SourcePos at = t.pos;
    Expr* result = nullptr;
    if (t.is("++") || t.is("--")) {
        const bool increment = t.is("++");
        next();
        Expr* e = unary();
        result = e;
        if (check_assignable(e, increment ? "'++'" : "'--'")) {
            if (!e->type->is_scalar()) {
                diag_.error(at, "invalid operand of '" + std::string(increment ? "++" : "--") +
                                    "' ('" + type_name(e->type) + "')");
            } else {
                Expr* r = new_expr(ExprKind::IncDec, e->type, at);
                r->left = e;
                r->prefix = true;
                // Pointers step by their element size, e.g. ++ on int* with a 4-byte int gives
                // delta 4 and -- gives -4; integers step by 1.
                const int step = e->type->is_pointer() ? std::max(1, e->type->base->size()) : 1;
                r->delta = increment ? step : -step;
                result = r;
            }
        }
    } else if (t.is(Op::BitAnd)) {
        next();
        Expr* e = cast_expression();
        // The operand is not decayed, so &arr has the type pointer to the array. A string literal
        // is accepted although it is not an lvalue.
        if (e->kind == ExprKind::String || (is_lvalue(e) && !e->type->is_void())) {
            result = new_expr(ExprKind::AddressOf, types_.pointer_to(e->type), at);
            result->left = e;
        } else {
            diag_.error(at, "'&' needs a variable, an array element or a member");
            result = error_value(at);
        }
    } else if (t.is(Op::Mul)) {
        next();
        // The operand is decayed, so *arr on an array yields its first element.
        Expr* e = value(cast_expression());
        if (e->error) {
            result = e;
        } else if (!e->type->is_pointer()) {
            diag_.error(at, "'*' needs a pointer, not '" + type_name(e->type) + "'");
            result = error_value(at);
        } else if (e->type->base->is_void()) {
            diag_.error(at, "a 'void*' cannot be dereferenced");
            result = error_value(at);
        } else {
            result = new_expr(ExprKind::Deref, e->type->base, at);
            result->left = e;
        }
    } else if (const Op prefix = operator_info(t.spelled_operator()).prefix; prefix != Op::None) {
        next();
        result = make_unary(prefix, cast_expression(), at);
    } else if (t.is_identifier("sizeof")) {
        next();
        TypeP type = nullptr;
        // A '(' not followed by a type name is rewound and read as an expression. That
        // expression's tree is still built, but only its type is used; it is not decayed, so
        // sizeof on an array gives the whole array's size.
        if (peek().is("(")) {
            const size_t save = pos_;
            next();
            if (starts_type_name()) {
                type = parse_type_name();
                expect(")", "after the type in 'sizeof'");
            } else {
                pos_ = save;
            }
        }
        if (!type) type = unary()->type;
        // An incomplete type is reported, but the constant 0 is still produced.
        if (type->size() == 0) {
            diag_.error(at, "'sizeof' of the incomplete type '" + type_name(type) + "'");
        }
        result = constant(type->size(), at);
    } else {
        result = postfix(primary());
    }
    --expression_depth_;
    return result;
}

Expr* Parser::postfix(Expr* e) {
    // Suffixes apply left to right until a token that is no suffix ends the loop.
    for (;;) {
        const Token& t = peek();
        const SourcePos at = t.pos;
        if (t.is("[")) {
            next();
            Expr* index = value(expression());
            expect("]", "after the index");
            Expr* base = e;
            // If only the index is an array or pointer, the operands are swapped, so 2[a] is read
            // as a[2].
            if (!base->type->is_array() && !base->type->is_pointer() &&
                (index->type->is_array() || index->type->is_pointer()))
                std::swap(base, index);
            // An array base stays undecayed so the Index node sees the array type; other bases go
            // through value().
            if (!base->type->is_array()) base = value(base);
            // After an error the loop goes on, so later suffixes are still consumed.
            if (base->error || index->error) {
                e = error_value(at);
                continue;
            }
            if ((!base->type->is_array() && !base->type->is_pointer()) ||
                !index->type->is_integer()) {
                diag_.error(at, "'[]' needs an array or pointer and an integer index");
                e = error_value(at);
                continue;
            }
            // The element must have a size, which rules out void* and pointers to incomplete
            // structs.
            if (base->type->base->is_void() || base->type->base->size() == 0) {
                diag_.error(at,
                            "the element type '" + type_name(base->type->base) + "' has no size");
                e = error_value(at);
                continue;
            }
            Expr* x = new_expr(ExprKind::Index, base->type->base, at);
            x->left = base;
            x->right = index;
            e = x;
        } else if (t.is(".") || t.is("->")) {
            const bool arrow = t.is("->");
            next();
            if (peek().kind != TokenKind::Identifier) {
                diag_.error(peek().pos, "expected a member name, found " + describe(peek()));
                return e;
            }
            const Token& name = next();
            Expr* object = e;
            // On an object that already had an error, the member name is still consumed, and e
            // stays the error value.
            if (object->error) continue;
            // '->' builds an explicit Deref of the pointer and then continues as '.', so p->x
            // becomes Member(Deref(p)), which is_lvalue accepts.
            if (arrow) {
                object = value(e);
                if (!object->type->is_pointer() || !object->type->base->is_struct()) {
                    diag_.error(at, "'->' needs a pointer to a struct, not '" +
                                        type_name(object->type) + "'");
                    e = error_value(at);
                    continue;
                }
                Expr* d = new_expr(ExprKind::Deref, object->type->base, at);
                d->left = object;
                object = d;
            } else if (!object->type->is_struct()) {
                diag_.error(at, "'.' needs a struct, not '" + type_name(object->type) + "'");
                e = error_value(at);
                continue;
            }
            if (!object->type->record->complete) {
                diag_.error(at, "'" + type_name(object->type) + "' is incomplete");
                e = error_value(at);
                continue;
            }
            const Member* m = object->type->record->find(name.text);
            if (!m) {
                diag_.error(name.pos,
                            "'" + type_name(object->type) + "' has no member '" + name.text + "'");
                e = error_value(at);
                continue;
            }
            Expr* x = new_expr(ExprKind::Member, m->type, at);
            x->left = object;
            // The member node carries the member's byte offset within its struct.
            x->offset = m->offset;
            e = x;
        } else if (t.is("++") || t.is("--")) {
            next();
            const bool increment = t.is("++");
            if (!check_assignable(e, increment ? "'++'" : "'--'")) continue;
            if (!e->type->is_scalar()) {
                diag_.error(at, "invalid operand of '" + t.text + "'");
                continue;
            }
            // Postfix ++ and -- build the same IncDec node as the prefix forms, but prefix is not
            // set here.
            Expr* r = new_expr(ExprKind::IncDec, e->type, at);
            r->left = e;
            const int step = e->type->is_pointer() ? std::max(1, e->type->base->size()) : 1;
            r->delta = increment ? step : -step;
            e = r;
        } else if (t.is("(")) {
            diag_.error(at, "only a function name can be called");
            next();
            int depth = 1;
            while (depth > 0 && peek().kind != TokenKind::End) {
                if (peek().is("(")) ++depth;
                if (peek().is(")")) --depth;
                next();
            }
        } else {
            return e;
        }
    }
}

Expr* Parser::primary() {
    const Token& t = peek();
    if (t.kind == TokenKind::Number || t.kind == TokenKind::Char) {
        next();
        // Number and character tokens both become int constants, the token value truncated to 32
        // bits.
        return constant(static_cast<int32_t>(t.value), t.pos);
    }
    if (t.kind == TokenKind::String) {
        std::string bytes;
        const SourcePos at = t.pos;
        while (peek().kind == TokenKind::String) bytes += next().bytes;
        Expr* e =
            new_expr(ExprKind::String,
                     types_.array_of(types_.char_type(), static_cast<int>(bytes.size()) + 1), at);
        // Equal literals share one copy.
        int index = -1;
        // Linear search of the pool by content.
        for (size_t i = 0; i < program_.strings.size(); ++i)
            if (program_.strings[i].bytes == bytes) index = static_cast<int>(i);
        if (index < 0) {
            program_.strings.push_back({bytes, 0, false});
            index = static_cast<int>(program_.strings.size()) - 1;
        }
        // value holds the index into program_.strings, not an address.
        e->value = index;
        return e;
    }
    if (t.is("(")) {
        next();
        Expr* e = expression();
        expect(")", "to close the parenthesis");
        return e;
    }
    if (t.kind == TokenKind::Identifier && !is_keyword(t.text)) {
        const Token& name = next();
        // A name followed by '(' is treated as a call before any lookup, so a variable's name can
        // never be called.
        if (peek().is("(")) return call(name);
        Symbol* s = lookup(name.text);
        if (!s) {
            diag_.error(name.pos, "'" + name.text + "' is not declared");
            return error_value(name.pos);
        }
        // Enumeration constants fold to plain int constants.
        if (s->kind == SymbolKind::EnumConstant) return constant(s->value, name.pos);
        if (s->kind == SymbolKind::Typedef) {
            diag_.error(name.pos, "'" + name.text + "' is a type, not a value");
            return error_value(name.pos);
        }
        s->used = true;
        Expr* e = new_expr(ExprKind::Variable, s->type, name.pos);
        e->symbol = s;
        return e;
    }
    diag_.error(t.pos, "expected an expression, found " + (t.kind == TokenKind::End
                                                               ? std::string("the end of the file")
                                                               : "'" + t.text + "'"));
    // For recovery, the bad token is consumed unless it is End or a ';', '}' or ')' that an
    // enclosing parser needs for its own recovery.
    if (t.kind != TokenKind::End && !t.is(";") && !t.is("}") && !t.is(")")) next();
    return error_value(t.pos);
}

Expr* Parser::call(const Token& name) {
    Symbol* s = lookup(name.text);
    if (!s || s->kind != SymbolKind::Function) {
        if (!s) {
            // An undeclared name is looked up in the system function table, skipping "NoOp", and
            // its index i is passed as the code 0x80 + i.
            for (unsigned i = 0; i < SYSTEM_FUNCTION_COUNT; ++i)
                if (kSystemFunctionInfo[i].name == name.text && name.text != "NoOp")
                    return builtin_call(name, static_cast<int>(0x80 + i));
        }
        diag_.error(name.pos, s ? "'" + name.text + "' is not a function"
                                : "function '" + name.text + "' is not declared");
        s = nullptr;
    }
    // The arguments are parsed even after an error, so their tokens are consumed before the error
    // value is returned.
    next(); // (
    std::vector<Expr*> args;
    if (!peek().is(")")) {
        // Each argument is an assignment expression, so its commas separate arguments, and it is
        // decayed.
        do args.push_back(value(assignment()));
        while (accept(","));
    }
    expect(")", "after the arguments");
    if (!s) return error_value(name.pos);
    s->used = true;
    const auto& params = s->type->params;
    // Arguments are converted to the parameter types only when the count matches.
    if (args.size() != params.size()) {
        diag_.error(name.pos, "function '" + name.text + "' takes " +
                                  std::to_string(params.size()) + " argument" +
                                  (params.size() == 1 ? "" : "s") + ", not " +
                                  std::to_string(args.size()));
    } else {
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i]->type->is_struct()) {
                diag_.error(args[i]->pos, "structs cannot be passed by value (pass a pointer)");
                continue;
            }
            args[i] = convert(args[i], params[i], args[i]->pos, "passing");
        }
    }
    // A call is typed by the function's return type, held in base of its function type.
    Expr* e = new_expr(ExprKind::Call, s->type->base, name.pos);
    e->symbol = s;
    e->args = std::move(args);
    return e;
}

Expr* Parser::builtin_call(const Token& name, int code) {
    // Masking with 0x7F recovers the table index i from the code 0x80 + i, for any i below 128.
    const SystemFunctionInfo& info = kSystemFunctionInfo[code & 0x7F];
    next(); // (
    std::vector<Expr*> args;
    if (!peek().is(")")) {
        do {
            Expr* a = assignment();
            // A literal written as the argument goes to the string pool.
            if (a->kind == ExprKind::String &&
                program_.strings[a->value].bytes.find('\0') == std::string::npos)
                a->direct_string_argument = true;
            a = value(a);
            if (!a->type->is_scalar()) {
                diag_.error(a->pos, "an argument of '" + name.text +
                                        "' must be a number or "
                                        "an address");
                a = error_value(a->pos);
            }
            args.push_back(a);
        } while (accept(","));
    }
    expect(")", "after the arguments");
    const bool variadic = info.arguments == VARIADIC;
    // Variadic functions need 2 fixed arguments for FormatToString and 1 for the others, and
    // accept at most 60 arguments in all.
    const size_t fixed = name.text == "FormatToString" ? 2 : 1;
    if (variadic) {
        if (args.size() < fixed)
            diag_.error(name.pos, "'" + name.text + "' takes at least " + std::to_string(fixed) +
                                      " argument" + (fixed == 1 ? "" : "s") + ", not " +
                                      std::to_string(args.size()));
        else if (args.size() > 60)
            diag_.error(name.pos, "too many arguments for '" + name.text + "'");
    } else if (args.size() != static_cast<size_t>(info.arguments)) {
        diag_.error(name.pos, "'" + name.text + "' takes " + std::to_string(info.arguments) +
                                  " argument" + (info.arguments == 1 ? "" : "s") + ", not " +
                                  std::to_string(args.size()));
    }
    // A builtin with any result kind is typed int; the others are void, so using their value fails
    // in convert.
    const bool gives_value = info.result != SystemResult::None;
    Expr* e =
        new_expr(ExprKind::Builtin, gives_value ? types_.int_type() : types_.void_type(), name.pos);
    e->code = code;
    e->variadic = variadic;
    e->gives_value = gives_value;
    e->args = std::move(args);
    return e;
}

} // namespace orv::cc
