// The parser's declarations: specifiers, structs and enums, declarators, and the
// file-level and local declarations and function definitions they make.
#include "lib/cc/parser_impl.h"

namespace orv::cc {
namespace {

// Words that can begin or continue a type. Besides the basic types, the list holds qualifiers and
// register, auto and inline, which declaration_specifiers consumes and ignores. It also holds
// float, double, _Bool and union, so that those words reach their error messages instead of being
// read as names.
const std::set<std::string> kTypeWords = {
    "void", "char",  "short",    "int",   "long",   "signed", "unsigned", "struct", "union",
    "enum", "const", "volatile", "float", "double", "_Bool",  "register", "auto",   "inline"};
// The three storage classes. declaration_specifiers keeps at most one of them in
// DeclSpec::storage, and starts_declaration accepts one as the first word of a declaration.
const std::set<std::string> kStorageWords = {"static", "extern", "typedef"};

} // namespace

bool is_type_word(const std::string& word) { return kTypeWords.count(word) > 0; }

// Joins a local set of statement keywords and storage classes with every type word. The local set
// is built once, on the first call.
bool is_keyword(const std::string& word) {
    static const std::set<std::string> words = {
        "break", "case",   "continue", "default", "do",    "else",   "for",    "goto",
        "if",    "return", "sizeof",   "switch",  "while", "static", "extern", "typedef"};
    return words.count(word) > 0 || kTypeWords.count(word) > 0;
}

// Looks only at the next token: it must be a type word or a typedef name. A storage class alone
// does not count here; starts_declaration adds that case.
bool Parser::starts_type_name() const {
    const Token& t = peek();
    if (t.kind != TokenKind::Identifier) return false;
    return kTypeWords.count(t.text) > 0 || is_typedef_name(t);
}

bool Parser::starts_declaration() const {
    return starts_type_name() ||
           (peek().kind == TokenKind::Identifier && kStorageWords.count(peek().text) > 0);
}

// Reads words until one is not a specifier. Each basic type word only bumps a count, and the type
// is chosen from the counts after the loop. A struct, enum, union or typedef name sets a named
// type instead. With storage classes or qualifiers but no type word, as in "static x", the type is
// null, and callers treat that as no declaration. Example: "unsigned short" gives unsigned_count 1
// and short_count 1, which selects ushort_type.
DeclSpec Parser::declaration_specifiers() {
    DeclSpec spec;
    spec.pos = peek().pos;
    // Words are counted rather than flagged, so that repeats such as "long long" can be detected
    // after the loop.
    int signed_count = 0, unsigned_count = 0, char_count = 0, short_count = 0, int_count = 0,
        long_count = 0, void_count = 0;
    // The type from struct, enum, union or a typedef name. Once it is set, any basic word seen
    // alongside it is reported as an invalid combination.
    TypeP named = nullptr;
    // True once any type word has been read. Qualifiers and storage classes leave it false, so
    // "const" alone yields no type.
    bool any = false;
    for (;;) {
        const Token& t = peek();
        // A token that is not an identifier, such as '*' or '(', ends the specifiers and is left
        // for the declarator.
        if (t.kind != TokenKind::Identifier) break;
        const std::string& w = t.text;
        if (kStorageWords.count(w)) {
            // A second storage class is reported, but the later one still replaces the first.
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
        // These words set any but add no count, so with nothing else beside them the type falls
        // through to int after the error.
        if (w == "float" || w == "double" || w == "_Bool") {
            diag_.error(t.pos, "type '" + w + "' is not supported: the language has integers only");
            next();
            any = true;
            continue;
        }
        // The union's tag and any body are skipped, and int stands in for it so that parsing can
        // go on.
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
            // A typedef name is taken only before any other type word. In "int T", with T a
            // typedef, any is already true, so T ends the specifiers. The lookup is expected to
            // succeed because is_typedef_name accepted the token.
            named = lookup(w)->type;
            any = true;
            next();
            continue;
        } else {
            // Any other identifier ends the specifiers and is left for the declarator as the
            // declared name.
            break;
        }
        any = true;
        next();
    }
    const int words = void_count + char_count + short_count + int_count + long_count +
                      signed_count + unsigned_count;
    // A named type wins outright. Basic words next to it are reported, and no further checks are
    // made.
    if (named) {
        if (words > 0) diag_.error(spec.pos, "invalid combination of type specifiers");
        spec.type = named;
        return spec;
    }
    // No type word was seen: each caller decides whether a missing type is an error.
    if (!any) {
        spec.type = nullptr;
        return spec;
    }
    // The branches below are checked in order: two longs, then void, char, short, unsigned.
    // "long", "signed" and "long int" all end as int. Example: "unsigned char" takes the char
    // branch with signed_count 0 and gives plain char_type, without an error.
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
        // Only an explicit "signed" gives schar. Both "char" and "unsigned char" give char_type.
        spec.type = signed_count ? types_.schar_type() : types_.char_type();
    } else if (short_count) {
        if (long_count) diag_.error(spec.pos, "invalid combination of type specifiers");
        spec.type = unsigned_count ? types_.ushort_type() : types_.short_type();
    } else if (unsigned_count) {
        // Reached by "unsigned" without char or short, for example "unsigned" alone or "unsigned
        // long". The error is reported and int is used.
        diag_.error(spec.pos, "32-bit unsigned types are not supported: the machine compares "
                              "signed (use int, or unsigned short)");
        spec.type = types_.int_type();
    } else {
        spec.type = types_.int_type();
    }
    return spec;
}

// Parses "struct tag", "struct tag {...}" or "struct {...}" and returns the struct type. A tag
// without a body names a known tag, or creates an incomplete struct if the tag is unknown. A body
// completes an incomplete struct of that tag found in tags_.back(), or otherwise makes a new
// struct. Members are laid out one after another, each at the running offset.
TypeP Parser::struct_specifier() {
    const Token& keyword = next();
    // After 100 nested struct specifiers, the error is given only once (too_deep_ stays set) and
    // every remaining token is consumed. This ends the parse and bounds the recursion depth.
    if (++struct_depth_ > 100) {
        --struct_depth_;
        if (!too_deep_) diag_.error(keyword.pos, "structs nested too deeply");
        too_deep_ = true;
        while (peek().kind != TokenKind::End) next();
        return types_.int_type();
    }
    // Leave decrements struct_depth_ on every return path below, including the early returns.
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
        // lookup_tag may find an enum under this tag. That is reported, but the found type is
        // still returned.
        if (TypeP t = lookup_tag(tag)) {
            if (!t->is_struct()) diag_.error(tag_pos, "'" + tag + "' is not a struct tag");
            return t;
        }
        // An unknown tag declares a new incomplete struct in tags_.front(), while a definition
        // goes into tags_.back().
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
        // Only tags_.back() is searched. An incomplete struct found there is completed by this
        // body. Any other entry there is a redefinition; a tag held only in another table gets a
        // new type here.
        const auto f = tags_.back().find(tag);
        if (f != tags_.back().end() && f->second->is_struct() && !f->second->record->complete) {
            t = f->second;
            record = f->second->record;
        } else if (f != tags_.back().end()) {
            diag_.error(tag_pos, "struct '" + tag + "' is already defined");
        }
    }
    // A new struct is also made after a redefinition error. It replaces the table entry, so later
    // uses see this body.
    if (!t) {
        t = types_.new_struct(&record);
        record->tag = tag;
        if (!tag.empty()) tags_.back()[tag] = t;
    }
    // Each member starts where the previous one ends, with no padding. Example: members of sizes 2
    // and 4 get offsets 0 and 2, and the struct gets size 6.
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
        // A specifier followed directly by ';' (for example a nested struct declared alone) adds
        // no member and no error.
        if (accept(";")) continue;
        do {
            Declarator d = declarator(spec.type, false);
            // The width is parsed and thrown away so that the rest of the line still parses. The
            // member is added with its full type.
            if (peek().is(":")) {
                diag_.error(peek().pos, "bit fields are not supported");
                next();
                constant_expression("as a bit-field width");
            }
            // A declarator without a name has already been reported by declarator(), so it is
            // skipped here.
            if (d.name.empty()) continue;
            if (d.type->kind == TypeKind::Function) {
                diag_.error(d.pos, "a struct member cannot be a function");
                continue;
            }
            // Size 0 marks an incomplete type, such as a struct declared but not yet defined. Such
            // a member is rejected.
            if (d.type->size() == 0 || d.type->is_void()) {
                diag_.error(d.pos, "member '" + d.name + "' has incomplete type '" +
                                       type_name(d.type) + "'");
                continue;
            }
            // A duplicate name is reported but still added, at its own offset.
            for (const auto& m : members)
                if (m.name == d.name) diag_.error(d.pos, "duplicate member '" + d.name + "'");
            members.push_back({d.name, d.type, offset});
            offset += d.type->size();
            // The offset is clamped so the stored struct size never exceeds 0x8000. Each later
            // member pushes it past the limit again and is reported again.
            if (offset > 0x8000) {
                diag_.error(d.pos, "struct is too large");
                offset = 0x8000;
            }
        } while (accept(","));
        if (!expect(";", "after a struct member")) skip_to_statement_end();
    }
    expect("}", "at the end of the struct");
    // An empty struct is reported, but it is still marked complete, with size 0.
    if (members.empty()) diag_.error(keyword.pos, "a struct needs at least one member");
    record->members = std::move(members);
    record->size = offset;
    record->complete = true;
    return t;
}

// "enum tag" without a body refers to a known tag. A body creates a new enum type under its tag
// and declares each enumerator as an EnumConstant symbol with its value. Values count up from 0,
// or from the last "=" value.
TypeP Parser::enum_specifier() {
    const Token& keyword = next();
    std::string tag;
    if (peek().kind == TokenKind::Identifier) tag = next().text;
    if (!tag.empty() && !peek().is("{")) {
        const TypeP known = lookup_tag(tag);
        if (!known) diag_.error(keyword.pos, "unknown enum '" + tag + "'");
        // An unknown tag, or a tag naming a struct, yields the generic enum type.
        return known && known->is_enum ? known : types_.enum_type();
    }
    if (!expect("{", "after 'enum'")) return types_.enum_type();
    // Every enum with a list is a type of its own, for the debug information; the
    // enumerators themselves have the generic enum type.
    EnumInfo* info = nullptr;
    // The new type is stored under its tag in tags_.back(), replacing any entry already there,
    // with no redefinition check.
    const TypeP type = types_.new_enum(&info);
    info->tag = tag;
    if (!tag.empty()) tags_.back()[tag] = type;
    // The value of the next enumerator. Example: enum { A, B = 5, C } gives A 0, B 5 and C 6.
    int32_t value = 0;
    while (!peek().is("}") && peek().kind != TokenKind::End) {
        if (peek().kind != TokenKind::Identifier) {
            diag_.error(peek().pos, "expected an enumerator name, found " + describe(peek()));
            skip_to_statement_end();
            // On a token that is not a name, the rest of the statement is skipped and '}' is not
            // expected.
            return type;
        }
        const Token& name = next();
        if (accept("=")) value = constant_expression("as an enumerator value");
        info->enumerators.emplace_back(name.text, value);
        Symbol* s = &program_.symbols.emplace_back();
        s->kind = SymbolKind::EnumConstant;
        s->name = name.text;
        s->pos = name.pos;
        s->type = types_.enum_type();
        s->value = value;
        declare(s);
        // The increment is done in unsigned arithmetic, so after INT32_MAX the next value wraps to
        // INT32_MIN instead of overflowing a signed int.
        value = static_cast<int32_t>(static_cast<uint32_t>(value) + 1);
        // A trailing comma before '}' is accepted, because the loop condition checks for '}'
        // first. A missing comma ends the list.
        if (!accept(",")) break;
    }
    expect("}", "at the end of the enum");
    return type;
}

// Parses stars, then a name, then array and parameter suffixes, and builds the type outward from
// base. For functions it also returns the parameter types and names, in parallel lists. With
// abstract true, as for parameters and type names, a missing name is not an error.
Declarator Parser::declarator(TypeP base, bool abstract) {
    Declarator d;
    d.pos = peek().pos;
    // Each '*' wraps base in one more pointer, and qualifiers after it are skipped. "int **p"
    // gives pointer to pointer to int.
    while (accept(Op::Mul)) {
        base = types_.pointer_to(base);
        while (peek().is_identifier("const") || peek().is_identifier("volatile")) next();
    }
    // A typedef name or a type word is never taken as the declared name.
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
            // The ok result is not read here; the list is parsed only to consume it.
            parameter_list(ok);
        }
        d.type = types_.int_type();
        return d;
    } else if (!abstract) {
        diag_.error(peek().pos, "expected a name, found " + describe(peek()));
    }
    // Suffixes apply inside out: int a[2][3] is an array of 2 arrays of 3 ints.
    std::vector<int> dims;
    // -1 in dims stands for "[]" with no size given.
    bool is_function = false;
    std::vector<Declarator> params;
    for (;;) {
        if (peek().is("[")) {
            const SourcePos at = next().pos;
            if (peek().is("]")) {
                dims.push_back(-1);
            } else {
                const int32_t n = constant_expression("as an array size");
                // Sizes outside 1..0x8000 are reported and replaced by 1, so that the type stays
                // usable. Example: "int a[0]" becomes an array of 1.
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
        // One parameter list is accepted, and only before any '['. "a[2](int)" leaves the '(' for
        // the caller. "f(int)[2]" is parsed and then reported as a function returning an array.
        if (peek().is("(") && !is_function && dims.empty()) {
            next();
            bool ok = true;
            params = parameter_list(ok);
            is_function = true;
            continue;
        }
        break;
    }
    // Dimensions are wrapped from last to first. For int a[2][3], dims is {2, 3}: int first
    // becomes an array of 3, and that becomes an array of 2.
    for (size_t i = dims.size(); i-- > 0;) {
        // Only the outermost dimension (i == 0) may be -1.
        if (i > 0 && dims[i] < 0) diag_.error(d.pos, "only the first array size may be left out");
        // An element type of size 0 that is not itself an array is replaced by int after the
        // error. An inner "[]" has already been reported above.
        if (base->size() == 0 && !base->is_array()) {
            diag_.error(d.pos, "array of incomplete type '" + type_name(base) + "'");
            base = types_.int_type();
        }
        // The product is taken in long so that count times size cannot overflow int before the
        // comparison. Example: 20000 elements of size 2 make 40000, which exceeds 0x8000, so the
        // count becomes 1.
        if (dims[i] > 0 && static_cast<long>(dims[i]) * base->size() > 0x8000) {
            diag_.error(d.pos, "array is too large");
            dims[i] = 1;
        }
        base = types_.array_of(base, dims[i]);
    }
    // The function type is built after the arrays, so any array suffix ends up in the return type,
    // where it is reported.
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

// Called after '(' has been consumed, and consumes through ')'. "()" and "(void)" give no
// parameters. Each parameter is read as specifiers plus an abstract declarator. ok turns false on
// a missing type or a missing ')'.
std::vector<Declarator> Parser::parameter_list(bool& ok) {
    std::vector<Declarator> params;
    if (accept(")")) return params;
    // Only "void" directly followed by ')' means an empty list. "(void x)" goes through the loop
    // and is reported as a void parameter.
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
        // An array parameter becomes a pointer to its element type. Example: int a[] or int a[4]
        // becomes int*.
        if (p.type->is_array()) p.type = types_.pointer_to(p.type->base);
        if (p.type->is_void()) diag_.error(p.pos, "a parameter cannot have type void");
        if (p.type->is_struct())
            diag_.error(p.pos, "structs cannot be passed by value (pass a pointer)");
        // A function-typed parameter, such as "int f(int)", is replaced by int after the error.
        if (p.type->kind == TypeKind::Function) {
            diag_.error(p.pos, "function pointers are not supported");
            p.type = types_.int_type();
        }
        params.push_back(p);
        if (!accept(",")) break;
    }
    if (!expect(")", "after the parameters")) {
        ok = false;
        // Recovery stops at '{' or ';' as well as ')', so a following body or the end of the
        // declaration is not swallowed. ')' is consumed only if it is present.
        while (!peek().is(")") && !peek().is("{") && !peek().is(";") &&
               peek().kind != TokenKind::End)
            next();
        accept(")");
    }
    return params;
}

// A type written alone: specifiers plus an abstract declarator. A missing type gives int after the
// error. A name is reported, but the type is still returned.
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

// Parses file-level declarations until End. It then reports functions that were used but never
// defined, and a program with no definition of main; program_.functions gets entries only from
// function_definition.
void Parser::translation_unit() {
    while (peek().kind != TokenKind::End) external_declaration();
    // Functions called but never defined.
    for (const auto& scope : scopes_.front()) {
        // scopes_.front() also holds functions declared inside blocks, because local_declaration
        // enters them there.
        const Symbol* s = scope.second;
        if (s->kind == SymbolKind::Function && s->used && !s->defined)
            diag_.error(s->pos, "function '" + s->name + "' is declared but never defined");
    }
    bool has_main = false;
    for (const auto& f : program_.functions) has_main = has_main || f.symbol->name == "main";
    if (!has_main) diag_.error({0, 0, 0}, "the program has no function 'main'");
}

// One file-level declaration: specifiers, then comma-separated declarators. Each one becomes a
// function declaration, a typedef or a global variable. A function declarator that comes first and
// is followed by '{' becomes a definition, which ends the declaration without a ';'.
void Parser::external_declaration() {
    if (accept(";")) return;
    const size_t start = pos_;
    DeclSpec spec = declaration_specifiers();
    if (!spec.type) {
        diag_.error(peek().pos, "expected a declaration, found " + describe(peek()));
        skip_to_statement_end();
        // If the skip consumed nothing, one token is taken so that the loop in translation_unit
        // always advances.
        if (pos_ == start) next();
        return;
    }
    // A struct or enum specifier alone, as in "struct s { int a; };", declares only the tag.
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
            // A function typedef is reported and not declared. s stays as any existing symbol, so
            // a body after it is still parsed.
            if (spec.storage == Storage::Typedef) {
                diag_.error(d.pos, "typedefs of function types are not supported");
            } else if (existing && existing->kind != SymbolKind::Function) {
                diag_.error(d.pos, "'" + d.name + "' is already declared as something else");
                // s is cleared, so a body that follows is attached to a scratch symbol and the
                // existing name keeps its meaning.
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
            // Only the first declarator may take a body. In "int f(), g() {", the '{' after g is
            // left, and the ';' check below fails.
            if (first && peek().is("{")) {
                if (!s) {
                    // The scratch symbol is never declared: the body is still parsed and checked,
                    // but the name does not refer to it.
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

// Declares or redeclares a file-level variable, merges static and extern with any earlier
// declaration, parses an optional initialiser, and checks that a defined variable has a complete
// type.
void Parser::global_declarator(const DeclSpec& spec, Declarator& d) {
    if (d.type->is_void()) {
        diag_.error(d.pos, "variable '" + d.name + "' has type void");
        d.type = types_.int_type();
    }
    // Only the innermost scope is consulted, which at file level is the file scope.
    Symbol* existing = scopes_.back().count(d.name) ? scopes_.back()[d.name] : nullptr;
    Symbol* s = existing;
    if (existing) {
        if (existing->kind != SymbolKind::Global || !same_type(existing->type, d.type)) {
            diag_.error(d.pos, "conflicting declaration of '" + d.name + "'");
            // On a conflict a new symbol is still added to program_.globals, but it is not
            // declared, so the name keeps referring to the earlier symbol.
            s = nullptr;
        } else if (d.type->is_array() && d.type->count >= 0) {
            // When same_type accepts the pair, a later declaration with an explicit count replaces
            // an unsized one, so "extern int a[]; int a[4];" leaves a with 4 elements.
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
    // Once static, the symbol stays static even if it is redeclared without static.
    s->is_static = s->is_static || spec.storage == Storage::Static;
    // Any declaration other than extern defines the variable, so "int x;" counts as a definition.
    if (spec.storage != Storage::Extern) s->defined = true;
    if (accept("=")) {
        if (spec.storage == Storage::Extern)
            diag_.error(d.pos, "an 'extern' declaration cannot have an initial value");
        // A second initialiser is reported, and it replaces the first.
        if (s->init) diag_.error(d.pos, "'" + d.name + "' is initialised twice");
        InitNode node = initializer_node();
        // build_initializer works on a copy of the type that it may change, and the result is
        // stored back into the symbol.
        TypeP type = s->type;
        s->init = build_initializer(type, node, true);
        s->type = type;
        s->defined = true;
    }
    // Only definitions need a complete type, so "extern struct s x;" with s still incomplete
    // passes.
    if (s->defined && s->type->size() == 0)
        diag_.error(d.pos,
                    "variable '" + d.name + "' has incomplete type '" + type_name(s->type) + "'");
}

// Resets the per-function state, declares the parameters as locals, and parses the body.
// Afterwards it reports labels that were used but never defined. Locals are then placed after the
// parameters, starting from frame_offset_.
void Parser::function_definition(const DeclSpec& spec, Declarator& d, Symbol* symbol) {
    // A second definition is reported, but this body is still parsed and appended as another
    // Function.
    if (symbol->defined) diag_.error(d.pos, "function '" + d.name + "' is defined twice");
    symbol->defined = true;
    symbol->pos = d.pos;
    (void)spec;
    Function& f = program_.functions.emplace_back();
    f.symbol = symbol;
    // Function ids start at 1 and follow the order of the definitions.
    f.id = ++function_count_;
    f.file = diag_.file_name(d.pos.file);
    function_ = &f;
    // Frame offsets below 5 are never given to parameters or locals.
    frame_offset_ = 5;
    labels_defined_.clear();
    labels_used_.clear();
    push_scope();
    for (size_t i = 0; i < d.param_names.size(); ++i) {
        // An unnamed parameter is reported, but its slot is still counted, because addresses come
        // from i and frame_offset_ counts every parameter.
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
        // Each parameter takes 4 bytes whatever its type. Example: the third parameter (i = 2)
        // sits at 5 + 8 = 13.
        p->address = 5 + 4 * static_cast<int>(i);
        declare(p);
        f.params.push_back(p);
    }
    if (d.param_names.size() > 60) diag_.error(d.pos, "a function can take at most 60 arguments");
    // Locals start after the last parameter. Example: with 2 parameters, the first local goes at
    // 13.
    frame_offset_ = 5 + 4 * static_cast<int>(d.param_names.size());
    // frame_size starts at the end of the parameters and is only raised later, by
    // local_declaration.
    f.frame_size = frame_offset_;
    f.body = compound_statement();
    pop_scope();
    for (const auto& [name, at] : labels_used_)
        if (!labels_defined_.count(name)) diag_.error(at, "label '" + name + "' is not defined");
    // Cleared so that code parsed after this point is known to be outside a function.
    function_ = nullptr;
}

// Makes a Local symbol from the declarator, but does not enter it in a scope or give it an
// address; callers change its kind and declare it. The position comes from d.pos, and pos is
// unused.
Symbol* Parser::declare_local(const Declarator& d, SourcePos pos) {
    (void)pos;
    Symbol* s = &program_.symbols.emplace_back();
    s->kind = SymbolKind::Local;
    s->name = d.name;
    s->type = d.type;
    s->pos = d.pos;
    return s;
}

// Parses a declaration inside a function and returns a Block. The Block holds one LocalInit
// statement for each automatic variable with an initialiser, in source order. Typedefs, function
// declarations, static or extern locals, and locals without an initialiser add nothing to it. The
// Block is returned even after an error, so the caller always gets a statement.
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
            // A visible function of the same name is reused: the current scope points at that same
            // symbol.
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
        // Both static and extern become globals marked local_static and is_static. Only static
        // marks the variable as defined.
        if (spec.storage == Storage::Static || spec.storage == Storage::Extern) {
            // Static storage inside a function: a global under a private name.
            Symbol* s = declare_local(d, d.pos);
            s->kind = SymbolKind::Global;
            s->is_static = true;
            s->local_static = true;
            // The name of the enclosing function is recorded on the symbol when there is one.
            if (function_) s->function = function_->symbol->name;
            s->defined = spec.storage == Storage::Static;
            declare(s);
            program_.globals.push_back(s);
            if (accept("=")) {
                InitNode node = initializer_node();
                TypeP type = s->type;
                // The initialiser is built as static (true) and is not added to the returned
                // block.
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
            // false: an automatic local is initialised when its LocalInit statement runs.
            init = build_initializer(type, node, false);
            s->type = type;
        }
        if (s->type->size() == 0) {
            diag_.error(d.pos, "variable '" + d.name + "' has incomplete type '" +
                                   type_name(s->type) + "'");
            // An incomplete type is replaced by int so that the frame layout can go on.
            s->type = types_.int_type();
        }
        // Each local takes the current offset and advances it by its size. Example: after 2
        // parameters, a local of size 4 takes 13, and the next one starts at 17.
        s->address = frame_offset_;
        frame_offset_ += s->type->size();
        if (frame_offset_ > 0x4000) {
            diag_.error(d.pos, "the local variables of this function are too large");
            // The offset is clamped at 0x4000, so every later local in the function is reported
            // again.
            frame_offset_ = 0x4000;
        }
        // frame_size keeps the largest offset reached, so it stays correct if frame_offset_ is
        // lowered elsewhere.
        if (function_->frame_size < frame_offset_) function_->frame_size = frame_offset_;
        // The name is declared only after its initialiser has been parsed, so in "int x = x;" the
        // right-hand x does not refer to this new x.
        declare(s);
        // When scope_locals_ is set, it also receives each automatic local.
        if (scope_locals_) scope_locals_->push_back(s);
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

} // namespace orv::cc
