// The parser's declarations and statements, its scopes and its token reading.
#include "lib/cc/parser.h"

#include "lib/cc/parser_impl.h"

namespace orv::cc {

Parser::Parser(const Tokens& tokens, Program& program, Diagnostics& diagnostics)
    : tokens_(tokens), program_(program), diag_(diagnostics), types_(program.types) {
    push_scope();
}

// ---- tokens ---------------------------------------------------------------

const Token& Parser::peek(size_t k) const {
    const size_t i = pos_ + k;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
}

const Token& Parser::next() {
    const Token& t = peek();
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
    if (too_deep_) return false; // the rest was skipped after that error
    diag_.error(peek().pos,
                std::string("expected '") + punct + "' " + context + ", found " + describe(peek()));
    return false;
}

// After a syntax error: skips to the end of the statement or block in which it
// stands, so that parsing can go on.
void Parser::skip_to_statement_end() {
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
    scopes_.emplace_back();
    tags_.emplace_back();
}

void Parser::pop_scope() {
    scopes_.pop_back();
    tags_.pop_back();
}

Symbol* Parser::lookup(const std::string& name) const {
    for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s) {
        const auto f = s->find(name);
        if (f != s->end()) return f->second;
    }
    return nullptr;
}

Symbol* Parser::declare(Symbol* symbol) {
    auto& scope = scopes_.back();
    const auto f = scope.find(symbol->name);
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

// ---- declarations ---------------------------------------------------------

static const std::set<std::string> kTypeWords = {
    "void", "char",  "short",    "int",   "long",   "signed", "unsigned", "struct", "union",
    "enum", "const", "volatile", "float", "double", "_Bool",  "register", "auto",   "inline"};
static const std::set<std::string> kStorageWords = {"static", "extern", "typedef"};

bool is_keyword(const std::string& word) {
    static const std::set<std::string> words = {
        "break", "case",   "continue", "default", "do",    "else",   "for",    "goto",
        "if",    "return", "sizeof",   "switch",  "while", "static", "extern", "typedef"};
    return words.count(word) > 0 || kTypeWords.count(word) > 0;
}

bool Parser::starts_type_name() const {
    const Token& t = peek();
    if (t.kind != TokenKind::Identifier) return false;
    return kTypeWords.count(t.text) > 0 || is_typedef_name(t);
}

bool Parser::starts_declaration() const {
    return starts_type_name() ||
           (peek().kind == TokenKind::Identifier && kStorageWords.count(peek().text) > 0);
}

DeclSpec Parser::declaration_specifiers() {
    DeclSpec spec;
    spec.pos = peek().pos;
    int signed_count = 0, unsigned_count = 0, char_count = 0, short_count = 0, int_count = 0,
        long_count = 0, void_count = 0;
    TypeP named = nullptr;
    bool any = false;
    for (;;) {
        const Token& t = peek();
        if (t.kind != TokenKind::Identifier) break;
        const std::string& w = t.text;
        if (kStorageWords.count(w)) {
            if (spec.storage != Storage::None) diag_.error(t.pos, "more than one storage class");
            spec.storage = w == "static"   ? Storage::Static
                           : w == "extern" ? Storage::Extern
                                           : Storage::Typedef;
            next();
            continue;
        }
        if (w == "const" || w == "volatile" || w == "register" || w == "auto" || w == "inline") {
            next();
            continue;
        }
        if (w == "float" || w == "double" || w == "_Bool") {
            diag_.error(t.pos, "type '" + w + "' is not supported: the language has integers only");
            next();
            any = true;
            continue;
        }
        if (w == "union") {
            diag_.error(t.pos, "unions are not supported");
            next();
            if (peek().kind == TokenKind::Identifier) next();
            if (peek().is("{")) skip_to_statement_end();
            named = types_.int_type();
            any = true;
            continue;
        }
        if (w == "struct") {
            named = struct_specifier();
            any = true;
            continue;
        }
        if (w == "enum") {
            named = enum_specifier();
            any = true;
            continue;
        }
        if (w == "void")
            ++void_count;
        else if (w == "char")
            ++char_count;
        else if (w == "short")
            ++short_count;
        else if (w == "int")
            ++int_count;
        else if (w == "long")
            ++long_count;
        else if (w == "signed")
            ++signed_count;
        else if (w == "unsigned")
            ++unsigned_count;
        else if (!any && is_typedef_name(t)) {
            named = lookup(w)->type;
            any = true;
            next();
            continue;
        } else {
            break;
        }
        any = true;
        next();
    }
    const int words = void_count + char_count + short_count + int_count + long_count +
                      signed_count + unsigned_count;
    if (named) {
        if (words > 0) diag_.error(spec.pos, "invalid combination of type specifiers");
        spec.type = named;
        return spec;
    }
    if (!any) {
        spec.type = nullptr;
        return spec;
    }
    if (signed_count && unsigned_count) diag_.error(spec.pos, "both 'signed' and 'unsigned' given");
    if (long_count > 1) {
        diag_.error(spec.pos, "'long long' is not supported: integers have 32 bits");
        spec.type = types_.int_type();
    } else if (void_count) {
        if (words > 1) diag_.error(spec.pos, "invalid combination of type specifiers");
        spec.type = types_.void_type();
    } else if (char_count) {
        if (short_count || int_count || long_count)
            diag_.error(spec.pos, "invalid combination of type specifiers");
        spec.type = signed_count ? types_.schar_type() : types_.char_type();
    } else if (short_count) {
        if (long_count) diag_.error(spec.pos, "invalid combination of type specifiers");
        spec.type = unsigned_count ? types_.ushort_type() : types_.short_type();
    } else if (unsigned_count) {
        diag_.error(spec.pos, "32-bit unsigned types are not supported: the machine compares "
                              "signed (use int, or unsigned short)");
        spec.type = types_.int_type();
    } else {
        spec.type = types_.int_type();
    }
    return spec;
}

TypeP Parser::struct_specifier() {
    const Token& keyword = next();
    if (++struct_depth_ > 100) {
        --struct_depth_;
        if (!too_deep_) diag_.error(keyword.pos, "structs nested too deeply");
        too_deep_ = true;
        while (peek().kind != TokenKind::End) next();
        return types_.int_type();
    }
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{struct_depth_};
    std::string tag;
    SourcePos tag_pos = keyword.pos;
    if (peek().kind == TokenKind::Identifier) {
        tag_pos = peek().pos;
        tag = next().text;
    }
    if (!peek().is("{")) {
        if (tag.empty()) {
            diag_.error(peek().pos, "expected a struct name or '{'");
            return types_.int_type();
        }
        if (TypeP t = lookup_tag(tag)) {
            if (!t->is_struct()) diag_.error(tag_pos, "'" + tag + "' is not a struct tag");
            return t;
        }
        StructInfo* record = nullptr;
        TypeP t = types_.new_struct(&record);
        record->tag = tag;
        tags_.front()[tag] = t; // an incomplete struct, completed later
        return t;
    }
    next(); // {
    TypeP t = nullptr;
    StructInfo* record = nullptr;
    if (!tag.empty()) {
        const auto f = tags_.back().find(tag);
        if (f != tags_.back().end() && f->second->is_struct() && !f->second->record->complete) {
            t = f->second;
            record = f->second->record;
        } else if (f != tags_.back().end()) {
            diag_.error(tag_pos, "struct '" + tag + "' is already defined");
        }
    }
    if (!t) {
        t = types_.new_struct(&record);
        record->tag = tag;
        if (!tag.empty()) tags_.back()[tag] = t;
    }
    int offset = 0;
    std::vector<Member> members;
    while (!peek().is("}") && peek().kind != TokenKind::End) {
        DeclSpec spec = declaration_specifiers();
        if (!spec.type) {
            diag_.error(peek().pos, "expected a member declaration, found " + describe(peek()));
            skip_to_statement_end();
            continue;
        }
        if (spec.storage != Storage::None)
            diag_.error(spec.pos, "a struct member cannot have a storage class");
        if (accept(";")) continue;
        do {
            Declarator d = declarator(spec.type, false);
            if (peek().is(":")) {
                diag_.error(peek().pos, "bit fields are not supported");
                next();
                constant_expression("as a bit-field width");
            }
            if (d.name.empty()) continue;
            if (d.type->kind == TypeKind::Function) {
                diag_.error(d.pos, "a struct member cannot be a function");
                continue;
            }
            if (d.type->size() == 0 || d.type->is_void()) {
                diag_.error(d.pos, "member '" + d.name + "' has incomplete type '" +
                                       type_name(d.type) + "'");
                continue;
            }
            for (const auto& m : members)
                if (m.name == d.name) diag_.error(d.pos, "duplicate member '" + d.name + "'");
            members.push_back({d.name, d.type, offset});
            offset += d.type->size();
            if (offset > 0x8000) {
                diag_.error(d.pos, "struct is too large");
                offset = 0x8000;
            }
        } while (accept(","));
        if (!expect(";", "after a struct member")) skip_to_statement_end();
    }
    expect("}", "at the end of the struct");
    if (members.empty()) diag_.error(keyword.pos, "a struct needs at least one member");
    record->members = std::move(members);
    record->size = offset;
    record->complete = true;
    return t;
}

TypeP Parser::enum_specifier() {
    const Token& keyword = next();
    std::string tag;
    if (peek().kind == TokenKind::Identifier) tag = next().text;
    if (!tag.empty() && !peek().is("{")) {
        if (!lookup_tag(tag)) diag_.error(keyword.pos, "unknown enum '" + tag + "'");
        return types_.enum_type();
    }
    if (!expect("{", "after 'enum'")) return types_.enum_type();
    if (!tag.empty()) tags_.back()[tag] = types_.enum_type();
    int32_t value = 0;
    while (!peek().is("}") && peek().kind != TokenKind::End) {
        if (peek().kind != TokenKind::Identifier) {
            diag_.error(peek().pos, "expected an enumerator name, found " + describe(peek()));
            skip_to_statement_end();
            return types_.enum_type();
        }
        const Token& name = next();
        if (accept("=")) value = constant_expression("as an enumerator value");
        Symbol* s = &program_.symbols.emplace_back();
        s->kind = SymbolKind::EnumConstant;
        s->name = name.text;
        s->pos = name.pos;
        s->type = types_.enum_type();
        s->value = value;
        declare(s);
        value = static_cast<int32_t>(static_cast<uint32_t>(value) + 1);
        if (!accept(",")) break;
    }
    expect("}", "at the end of the enum");
    return types_.enum_type();
}

Declarator Parser::declarator(TypeP base, bool abstract) {
    Declarator d;
    d.pos = peek().pos;
    while (accept(Op::Mul)) {
        base = types_.pointer_to(base);
        while (peek().is_identifier("const") || peek().is_identifier("volatile")) next();
    }
    if (peek().kind == TokenKind::Identifier && !is_typedef_name(peek()) &&
        !kTypeWords.count(peek().text)) {
        d.pos = peek().pos;
        d.name = next().text;
    } else if (peek().is("(") && (peek(1).is(Op::Mul) || peek(1).is("("))) {
        diag_.error(peek().pos, "pointers to functions or to arrays are not supported");
        int depth = 0;
        do {
            if (peek().is("(")) ++depth;
            if (peek().is(")")) --depth;
            next();
        } while (depth > 0 && peek().kind != TokenKind::End);
        if (peek().is("(")) {
            bool ok = true;
            next();
            parameter_list(ok);
        }
        d.type = types_.int_type();
        return d;
    } else if (!abstract) {
        diag_.error(peek().pos, "expected a name, found " + describe(peek()));
    }
    // Suffixes apply inside out: int a[2][3] is an array of 2 arrays of 3 ints.
    std::vector<int> dims;
    bool is_function = false;
    std::vector<Declarator> params;
    for (;;) {
        if (peek().is("[")) {
            const SourcePos at = next().pos;
            if (peek().is("]")) {
                dims.push_back(-1);
            } else {
                const int32_t n = constant_expression("as an array size");
                if (n <= 0 || n > 0x8000) {
                    diag_.error(at, "array size " + std::to_string(n) + " is out of range");
                    dims.push_back(1);
                } else {
                    dims.push_back(n);
                }
            }
            expect("]", "after the array size");
            continue;
        }
        if (peek().is("(") && !is_function && dims.empty()) {
            next();
            bool ok = true;
            params = parameter_list(ok);
            is_function = true;
            continue;
        }
        break;
    }
    for (size_t i = dims.size(); i-- > 0;) {
        if (i > 0 && dims[i] < 0) diag_.error(d.pos, "only the first array size may be left out");
        if (base->size() == 0 && !base->is_array()) {
            diag_.error(d.pos, "array of incomplete type '" + type_name(base) + "'");
            base = types_.int_type();
        }
        if (dims[i] > 0 && static_cast<long>(dims[i]) * base->size() > 0x8000) {
            diag_.error(d.pos, "array is too large");
            dims[i] = 1;
        }
        base = types_.array_of(base, dims[i]);
    }
    if (is_function) {
        if (base->is_array()) diag_.error(d.pos, "a function cannot return an array");
        if (base->is_struct())
            diag_.error(d.pos, "a function cannot return a struct (return a pointer)");
        for (const auto& p : params) {
            d.param_types.push_back(p.type);
            d.param_names.emplace_back(p.name, p.pos);
        }
        base = types_.function(base, d.param_types);
    }
    d.type = base;
    return d;
}

std::vector<Declarator> Parser::parameter_list(bool& ok) {
    std::vector<Declarator> params;
    if (accept(")")) return params;
    if (peek().is_identifier("void") && peek(1).is(")")) {
        next();
        next();
        return params;
    }
    for (;;) {
        if (peek().is("...")) {
            diag_.error(peek().pos, "functions of your own cannot take a variable number of "
                                    "arguments");
            next();
            break;
        }
        DeclSpec spec = declaration_specifiers();
        if (!spec.type) {
            diag_.error(peek().pos, "expected a parameter type, found " + describe(peek()));
            ok = false;
            break;
        }
        Declarator p = declarator(spec.type, true);
        if (p.type->is_array()) p.type = types_.pointer_to(p.type->base);
        if (p.type->is_void()) diag_.error(p.pos, "a parameter cannot have type void");
        if (p.type->is_struct())
            diag_.error(p.pos, "structs cannot be passed by value (pass a pointer)");
        if (p.type->kind == TypeKind::Function) {
            diag_.error(p.pos, "function pointers are not supported");
            p.type = types_.int_type();
        }
        params.push_back(p);
        if (!accept(",")) break;
    }
    if (!expect(")", "after the parameters")) {
        ok = false;
        while (!peek().is(")") && !peek().is("{") && !peek().is(";") &&
               peek().kind != TokenKind::End)
            next();
        accept(")");
    }
    return params;
}

TypeP Parser::parse_type_name() {
    DeclSpec spec = declaration_specifiers();
    if (!spec.type) {
        diag_.error(peek().pos, "expected a type, found " + describe(peek()));
        return types_.int_type();
    }
    if (spec.storage != Storage::None) diag_.error(spec.pos, "a storage class is not allowed here");
    Declarator d = declarator(spec.type, true);
    if (!d.name.empty()) diag_.error(d.pos, "unexpected name '" + d.name + "' in a type");
    return d.type;
}

void Parser::translation_unit() {
    while (peek().kind != TokenKind::End) external_declaration();
    // Functions called but never defined.
    for (const auto& scope : scopes_.front()) {
        const Symbol* s = scope.second;
        if (s->kind == SymbolKind::Function && s->used && !s->defined)
            diag_.error(s->pos, "function '" + s->name + "' is declared but never defined");
    }
    bool has_main = false;
    for (const auto& f : program_.functions) has_main = has_main || f.symbol->name == "main";
    if (!has_main) diag_.error({0, 0, 0}, "the program has no function 'main'");
}

void Parser::external_declaration() {
    if (accept(";")) return;
    const size_t start = pos_;
    DeclSpec spec = declaration_specifiers();
    if (!spec.type) {
        diag_.error(peek().pos, "expected a declaration, found " + describe(peek()));
        skip_to_statement_end();
        if (pos_ == start) next();
        return;
    }
    if (accept(";")) return; // struct or enum declaration alone
    bool first = true;
    do {
        Declarator d = declarator(spec.type, false);
        if (d.name.empty()) {
            skip_to_statement_end();
            return;
        }
        if (d.type->kind == TypeKind::Function) {
            Symbol* existing = lookup(d.name);
            Symbol* s = existing;
            if (spec.storage == Storage::Typedef) {
                diag_.error(d.pos, "typedefs of function types are not supported");
            } else if (existing && existing->kind != SymbolKind::Function) {
                diag_.error(d.pos, "'" + d.name + "' is already declared as something else");
                s = nullptr;
            } else if (existing && !same_type(existing->type, d.type)) {
                diag_.error(d.pos, "conflicting types for function '" + d.name + "'");
            } else if (!existing) {
                s = &program_.symbols.emplace_back();
                s->kind = SymbolKind::Function;
                s->name = d.name;
                s->type = d.type;
                s->pos = d.pos;
                declare(s);
            }
            if (first && peek().is("{")) {
                if (!s) {
                    Symbol* scratch = &program_.symbols.emplace_back();
                    scratch->kind = SymbolKind::Function;
                    scratch->name = d.name;
                    scratch->type = d.type;
                    s = scratch;
                }
                function_definition(spec, d, s);
                return;
            }
        } else if (spec.storage == Storage::Typedef) {
            Symbol* s = &program_.symbols.emplace_back();
            s->kind = SymbolKind::Typedef;
            s->name = d.name;
            s->type = d.type;
            s->pos = d.pos;
            declare(s);
        } else {
            global_declarator(spec, d);
        }
        first = false;
    } while (accept(","));
    if (!expect(";", "after the declaration")) skip_to_statement_end();
}

void Parser::global_declarator(const DeclSpec& spec, Declarator& d) {
    if (d.type->is_void()) {
        diag_.error(d.pos, "variable '" + d.name + "' has type void");
        d.type = types_.int_type();
    }
    Symbol* existing = scopes_.back().count(d.name) ? scopes_.back()[d.name] : nullptr;
    Symbol* s = existing;
    if (existing) {
        if (existing->kind != SymbolKind::Global || !same_type(existing->type, d.type)) {
            diag_.error(d.pos, "conflicting declaration of '" + d.name + "'");
            s = nullptr;
        } else if (d.type->is_array() && d.type->count >= 0) {
            existing->type = d.type;
        }
    }
    if (!s) {
        s = &program_.symbols.emplace_back();
        s->kind = SymbolKind::Global;
        s->name = d.name;
        s->type = d.type;
        s->pos = d.pos;
        if (!existing) declare(s);
        program_.globals.push_back(s);
    }
    s->is_static = s->is_static || spec.storage == Storage::Static;
    if (spec.storage != Storage::Extern) s->defined = true;
    if (accept("=")) {
        if (spec.storage == Storage::Extern)
            diag_.error(d.pos, "an 'extern' declaration cannot have an initial value");
        if (s->init) diag_.error(d.pos, "'" + d.name + "' is initialised twice");
        InitNode node = initializer_node();
        TypeP type = s->type;
        s->init = build_initializer(type, node, true);
        s->type = type;
        s->defined = true;
    }
    if (s->defined && s->type->size() == 0)
        diag_.error(d.pos,
                    "variable '" + d.name + "' has incomplete type '" + type_name(s->type) + "'");
}

void Parser::function_definition(const DeclSpec& spec, Declarator& d, Symbol* symbol) {
    if (symbol->defined) diag_.error(d.pos, "function '" + d.name + "' is defined twice");
    symbol->defined = true;
    symbol->pos = d.pos;
    (void)spec;
    Function& f = program_.functions.emplace_back();
    f.symbol = symbol;
    f.id = ++function_count_;
    f.file = diag_.file_name(d.pos.file);
    function_ = &f;
    frame_offset_ = 5;
    labels_defined_.clear();
    labels_used_.clear();
    push_scope();
    for (size_t i = 0; i < d.param_names.size(); ++i) {
        if (d.param_names[i].first.empty()) {
            diag_.error(d.param_names[i].second, "a parameter of a function definition needs "
                                                 "a name");
            continue;
        }
        Symbol* p = &program_.symbols.emplace_back();
        p->kind = SymbolKind::Local;
        p->name = d.param_names[i].first;
        p->pos = d.param_names[i].second;
        p->type = d.param_types[i];
        p->address = 5 + 4 * static_cast<int>(i);
        declare(p);
        f.params.push_back(p);
    }
    if (d.param_names.size() > 60) diag_.error(d.pos, "a function can take at most 60 arguments");
    frame_offset_ = 5 + 4 * static_cast<int>(d.param_names.size());
    f.frame_size = frame_offset_;
    f.body = compound_statement();
    pop_scope();
    for (const auto& [name, at] : labels_used_)
        if (!labels_defined_.count(name)) diag_.error(at, "label '" + name + "' is not defined");
    function_ = nullptr;
}

Symbol* Parser::declare_local(const Declarator& d, SourcePos pos) {
    (void)pos;
    Symbol* s = &program_.symbols.emplace_back();
    s->kind = SymbolKind::Local;
    s->name = d.name;
    s->type = d.type;
    s->pos = d.pos;
    return s;
}

Stmt* Parser::local_declaration() {
    DeclSpec spec = declaration_specifiers();
    Stmt* block = new_stmt(StmtKind::Block, spec.pos);
    if (!spec.type) {
        diag_.error(peek().pos, "expected a declaration, found " + describe(peek()));
        skip_to_statement_end();
        return block;
    }
    if (accept(";")) return block;
    do {
        Declarator d = declarator(spec.type, false);
        if (d.name.empty()) {
            skip_to_statement_end();
            return block;
        }
        if (spec.storage == Storage::Typedef) {
            Symbol* s = declare_local(d, d.pos);
            s->kind = SymbolKind::Typedef;
            declare(s);
            continue;
        }
        if (d.type->kind == TypeKind::Function) {
            Symbol* existing = lookup(d.name);
            if (existing && existing->kind == SymbolKind::Function) {
                if (!same_type(existing->type, d.type))
                    diag_.error(d.pos, "conflicting types for function '" + d.name + "'");
                scopes_.back()[d.name] = existing;
            } else {
                Symbol* s = declare_local(d, d.pos);
                s->kind = SymbolKind::Function;
                // A function declared inside a block is still a file-level function.
                if (!scopes_.front().count(d.name)) scopes_.front()[d.name] = s;
                scopes_.back()[d.name] = scopes_.front()[d.name];
            }
            continue;
        }
        if (d.type->is_void()) {
            diag_.error(d.pos, "variable '" + d.name + "' has type void");
            d.type = types_.int_type();
        }
        if (spec.storage == Storage::Static || spec.storage == Storage::Extern) {
            // Static storage inside a function: a global under a private name.
            Symbol* s = declare_local(d, d.pos);
            s->kind = SymbolKind::Global;
            s->is_static = true;
            s->local_static = true;
            s->defined = spec.storage == Storage::Static;
            declare(s);
            program_.globals.push_back(s);
            if (accept("=")) {
                InitNode node = initializer_node();
                TypeP type = s->type;
                s->init = build_initializer(type, node, true);
                s->type = type;
            }
            if (s->type->size() == 0)
                diag_.error(d.pos, "variable '" + d.name + "' has incomplete type '" +
                                       type_name(s->type) + "'");
            continue;
        }
        Symbol* s = declare_local(d, d.pos);
        Initializer* init = nullptr;
        if (accept("=")) {
            InitNode node = initializer_node();
            TypeP type = s->type;
            init = build_initializer(type, node, false);
            s->type = type;
        }
        if (s->type->size() == 0) {
            diag_.error(d.pos, "variable '" + d.name + "' has incomplete type '" +
                                   type_name(s->type) + "'");
            s->type = types_.int_type();
        }
        s->address = frame_offset_;
        frame_offset_ += s->type->size();
        if (frame_offset_ > 0x4000) {
            diag_.error(d.pos, "the local variables of this function are too large");
            frame_offset_ = 0x4000;
        }
        if (function_->frame_size < frame_offset_) function_->frame_size = frame_offset_;
        declare(s);
        if (init) {
            Stmt* st = new_stmt(StmtKind::LocalInit, d.pos);
            st->symbol = s;
            st->initializer = init;
            block->list.push_back(st);
        }
    } while (accept(","));
    if (!expect(";", "after the declaration")) skip_to_statement_end();
    return block;
}

// ---- statements -----------------------------------------------------------

Stmt* Parser::new_stmt(StmtKind kind, SourcePos pos) {
    Stmt* s = &program_.stmts.emplace_back();
    s->kind = kind;
    s->pos = pos;
    return s;
}

Stmt* Parser::compound_statement() {
    Stmt* block = new_stmt(StmtKind::Block, peek().pos);
    if (!expect("{", "to begin a block")) {
        skip_to_statement_end();
        return block;
    }
    push_scope();
    const int saved_offset = frame_offset_;
    while (!peek().is("}") && peek().kind != TokenKind::End) {
        const size_t before = pos_;
        block->list.push_back(starts_declaration() && !peek(1).is(":") ? local_declaration()
                                                                       : statement());
        if (pos_ == before) next(); // never stand still on an error
    }
    expect("}", "at the end of the block");
    frame_offset_ = saved_offset;
    pop_scope();
    return block;
}

Stmt* Parser::statement() {
    // Statements nest by recursion; a limit keeps the stack bounded.
    if (++statement_depth_ > 500) {
        if (!too_deep_) diag_.error(peek().pos, "statements nested too deeply");
        too_deep_ = true;
        while (peek().kind != TokenKind::End) next();
        --statement_depth_;
        return new_stmt(StmtKind::Empty, peek().pos);
    }
    Stmt* s = statement_body();
    --statement_depth_;
    return s;
}

Stmt* Parser::statement_body() {
    const Token& t = peek();
    const SourcePos at = t.pos;
    if (t.is("{")) return compound_statement();
    if (t.is(";")) {
        next();
        return new_stmt(StmtKind::Empty, at);
    }
    if (t.kind == TokenKind::Identifier && peek(1).is(":") && !kTypeWords.count(t.text) &&
        t.text != "default") {
        const std::string name = next().text;
        next();
        if (labels_defined_.count(name)) diag_.error(at, "label '" + name + "' is defined twice");
        labels_defined_[name] = at;
        Stmt* s = new_stmt(StmtKind::Label, at);
        s->label = name;
        if (peek().is("}")) {
            diag_.error(peek().pos, "a label must be followed by a statement");
            return s;
        }
        s->body = statement();
        return s;
    }
    if (t.kind == TokenKind::Identifier) {
        const std::string& w = t.text;
        if (w == "if") {
            next();
            Stmt* s = new_stmt(StmtKind::If, at);
            expect("(", "after 'if'");
            s->expr = condition_value(expression());
            expect(")", "after the condition");
            s->body = statement();
            if (peek().is_identifier("else")) {
                next();
                s->else_body = statement();
            }
            return s;
        }
        if (w == "while") {
            next();
            Stmt* s = new_stmt(StmtKind::While, at);
            expect("(", "after 'while'");
            s->expr = condition_value(expression());
            expect(")", "after the condition");
            ++loop_depth_;
            s->body = statement();
            --loop_depth_;
            return s;
        }
        if (w == "do") {
            next();
            Stmt* s = new_stmt(StmtKind::DoWhile, at);
            ++loop_depth_;
            s->body = statement();
            --loop_depth_;
            if (!peek().is_identifier("while")) {
                diag_.error(peek().pos,
                            "expected 'while' after the body of 'do', found " + describe(peek()));
                skip_to_statement_end();
                return s;
            }
            next();
            expect("(", "after 'while'");
            s->expr = condition_value(expression());
            expect(")", "after the condition");
            expect(";", "after 'do ... while (...)'");
            return s;
        }
        if (w == "for") {
            next();
            Stmt* s = new_stmt(StmtKind::For, at);
            expect("(", "after 'for'");
            push_scope();
            const int saved_offset = frame_offset_;
            if (starts_declaration()) {
                s->init_stmt = local_declaration();
            } else {
                if (!peek().is(";")) s->init = expression();
                expect(";", "after the first part of 'for'");
            }
            if (!peek().is(";")) s->expr = condition_value(expression());
            expect(";", "after the condition of 'for'");
            if (!peek().is(")")) s->step = expression();
            expect(")", "after the third part of 'for'");
            ++loop_depth_;
            s->body = statement();
            --loop_depth_;
            frame_offset_ = saved_offset;
            pop_scope();
            return s;
        }
        if (w == "switch") {
            next();
            Stmt* s = new_stmt(StmtKind::Switch, at);
            expect("(", "after 'switch'");
            Expr* e = value(expression());
            if (!e->type->is_integer()) {
                diag_.error(e->pos, "the value of 'switch' must be an integer, not '" +
                                        type_name(e->type) + "'");
            }
            s->expr = e;
            expect(")", "after the value of 'switch'");
            switches_.push_back(s);
            s->body = statement();
            switches_.pop_back();
            return s;
        }
        if (w == "case") {
            next();
            Stmt* s = new_stmt(StmtKind::Case, at);
            s->case_value = constant_expression("as a case label");
            expect(":", "after the case value");
            if (switches_.empty()) {
                diag_.error(at, "'case' outside a switch");
            } else {
                for (const Stmt* c : switches_.back()->cases)
                    if (c->case_value == s->case_value)
                        diag_.error(at, "duplicate case value " + std::to_string(s->case_value));
                switches_.back()->cases.push_back(s);
            }
            if (peek().is("}")) return s;
            s->body = statement();
            return s;
        }
        if (w == "default") {
            next();
            Stmt* s = new_stmt(StmtKind::Default, at);
            expect(":", "after 'default'");
            if (switches_.empty())
                diag_.error(at, "'default' outside a switch");
            else if (switches_.back()->default_case)
                diag_.error(at, "a second 'default' in a switch");
            else
                switches_.back()->default_case = s;
            if (peek().is("}")) return s;
            s->body = statement();
            return s;
        }
        if (w == "break" || w == "continue") {
            next();
            Stmt* s = new_stmt(w == "break" ? StmtKind::Break : StmtKind::Continue, at);
            if (w == "break" && loop_depth_ == 0 && switches_.empty())
                diag_.error(at, "'break' outside a loop or switch");
            if (w == "continue" && loop_depth_ == 0) diag_.error(at, "'continue' outside a loop");
            expect(";", ("after '" + w + "'").c_str());
            return s;
        }
        if (w == "return") {
            next();
            Stmt* s = new_stmt(StmtKind::Return, at);
            TypeP result = function_ ? function_->symbol->type->base : types_.int_type();
            if (!peek().is(";")) {
                Expr* e = expression();
                if (result->is_void()) {
                    diag_.error(e->pos, "a void function cannot return a value");
                } else {
                    s->expr = convert(value(e), result, e->pos, "returning");
                    // The caller sees the value as the function's type holds it.
                    if (result->is_integer() && s->expr->type->is_integer())
                        s->expr = cast_to(s->expr, result, e->pos);
                }
            } else if (!result->is_void()) {
                diag_.error(at, "'return' without a value in a function that returns '" +
                                    type_name(result) + "'");
            }
            if (!expect(";", "after 'return'")) skip_to_statement_end();
            return s;
        }
        if (w == "goto") {
            next();
            Stmt* s = new_stmt(StmtKind::Goto, at);
            if (peek().kind != TokenKind::Identifier) {
                diag_.error(peek().pos, "expected a label after 'goto', found " + describe(peek()));
                skip_to_statement_end();
                return s;
            }
            s->label = peek().text;
            labels_used_.emplace_back(s->label, peek().pos);
            next();
            expect(";", "after 'goto'");
            return s;
        }
        if (w == "else") {
            diag_.error(at, "'else' without 'if'");
            next();
            return statement();
        }
    }
    Stmt* s = new_stmt(StmtKind::Expression, at);
    s->expr = expression();
    if (!expect(";", "after the expression")) skip_to_statement_end();
    return s;
}

void parse(const Tokens& tokens, Program& program, Diagnostics& diagnostics) {
    Parser parser(tokens, program, diagnostics);
    parser.translation_unit();
}

} // namespace orv::cc
