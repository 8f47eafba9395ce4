// What the parser's files share: its token reading, its scopes, and the entry
// point.
#include "lib/cc/parser.h"

#include "lib/cc/parser_impl.h"

namespace orv::cc {

// Opens the outermost scope, so file-level declarations have a scope to enter and lookup always
// has one to search.
Parser::Parser(const Tokens& tokens, Program& program, Diagnostics& diagnostics)
    : tokens_(tokens), program_(program), diag_(diagnostics), types_(program.types) {
    push_scope();
}

// ---- tokens ---------------------------------------------------------------

const Token& Parser::peek(size_t k) const {
    const size_t i = pos_ + k;
    // Reading past the end yields the last token, so lookahead at the end of the input keeps
    // seeing it.
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
}

const Token& Parser::next() {
    const Token& t = peek();
    // pos_ stops on the last token, so repeated calls at the end keep returning it. Loops over
    // tokens must therefore test for End to finish.
    if (pos_ + 1 < tokens_.size()) ++pos_;
    return t;
}

bool Parser::accept(const char* punct) {
    if (!peek().is(punct)) return false;
    next();
    return true;
}

bool Parser::accept(Op op) {
    if (!peek().is(op)) return false;
    next();
    return true;
}

std::string describe(const Token& t) {
    if (t.kind == TokenKind::End) return "the end of the file";
    return "'" + t.text + "'";
}

bool Parser::expect(const char* punct, const char* context) {
    if (accept(punct)) return true;
    // Once too_deep_ is set, the skipped tokens would otherwise set off a cascade of
    // expected-token errors.
    if (too_deep_) return false; // the rest was skipped after that error
    diag_.error(peek().pos,
                std::string("expected '") + punct + "' " + context + ", found " + describe(peek()));
    return false;
}

// After a syntax error: skips to the end of the statement or block in which it
// stands, so that parsing can go on.
void Parser::skip_to_statement_end() {
    // depth counts the braces opened since the error. A '}' at depth 0 belongs to the enclosing
    // block and is left for it. A '}' closing a block opened here, or a ';' outside any such
    // block, is consumed and ends the skip. For example, "x = { a; } y;" stops just after the '}'.
    int depth = 0;
    while (peek().kind != TokenKind::End) {
        if (peek().is("{")) ++depth;
        if (peek().is("}")) {
            if (depth == 0) return;
            if (--depth == 0) {
                next();
                return;
            }
        }
        if (peek().is(";") && depth == 0) {
            next();
            return;
        }
        next();
    }
}

// ---- scopes ---------------------------------------------------------------

void Parser::push_scope() {
    // Symbols and tags are pushed and popped together, so the two stacks always have the same
    // length.
    scopes_.emplace_back();
    tags_.emplace_back();
}

void Parser::pop_scope() {
    scopes_.pop_back();
    tags_.pop_back();
}

Symbol* Parser::lookup(const std::string& name) const {
    // The innermost scope is searched first, so inner declarations hide outer ones.
    for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s) {
        const auto f = s->find(name);
        if (f != s->end()) return f->second;
    }
    return nullptr;
}

Symbol* Parser::declare(Symbol* symbol) {
    auto& scope = scopes_.back();
    const auto f = scope.find(symbol->name);
    // A redeclaration in the same scope is reported, the earlier symbol is returned, and the new
    // one is not entered; hiding a name from an outer scope is allowed.
    if (f != scope.end()) {
        diag_.error(symbol->pos, "'" + symbol->name + "' is already declared in this scope");
        return f->second;
    }
    scope[symbol->name] = symbol;
    return symbol;
}

TypeP Parser::lookup_tag(const std::string& name) const {
    for (auto s = tags_.rbegin(); s != tags_.rend(); ++s) {
        const auto f = s->find(name);
        if (f != s->end()) return f->second;
    }
    return nullptr;
}

bool Parser::is_typedef_name(const Token& t) const {
    if (t.kind != TokenKind::Identifier) return false;
    const Symbol* s = lookup(t.text);
    return s && s->kind == SymbolKind::Typedef;
}

void parse(const Tokens& tokens, Program& program, Diagnostics& diagnostics) {
    Parser parser(tokens, program, diagnostics);
    parser.translation_unit();
}

} // namespace orv::cc
