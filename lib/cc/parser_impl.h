// The parser's state, shared by its files: declarations (parse_declarations.cpp),
// statements (parse_statements.cpp), expressions (parse_expressions.cpp),
// initialisers (parse_initializers.cpp), and its token reading and scopes
// (parser.cpp).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "lib/cc/ast.h"
#include "lib/cc/token.h"

namespace orv::cc {

// Words that cannot name a variable or function.
bool is_keyword(const std::string& word);
// Words that begin or qualify a type ("int", "struct", "const", ...).
bool is_type_word(const std::string& word);
// A token as an error message names it.
std::string describe(const Token& t);

enum class Storage { None, Static, Extern, Typedef };

struct DeclSpec {
    TypeP type = nullptr;
    Storage storage = Storage::None;
    SourcePos pos;
};

struct Declarator {
    std::string name;
    SourcePos pos;
    TypeP type = nullptr;
    std::vector<std::pair<std::string, SourcePos>> param_names; // a function's parameters
    std::vector<TypeP> param_types;
};

// A brace initialiser as written, before it is matched against its type.
struct InitNode {
    bool is_list = false;
    Expr* expr = nullptr;
    std::vector<InitNode> children;
    SourcePos pos;
};

class Parser {
public:
    Parser(const Tokens& tokens, Program& program, Diagnostics& diagnostics);
    void translation_unit();

    // Expressions (parse_expressions.cpp).
    Expr* expression();
    Expr* assignment();
    Expr* conditional();
    Expr* binary(int min_precedence);
    Expr* cast_expression();
    Expr* unary();
    Expr* postfix(Expr* e);
    Expr* primary();
    bool deeper(); // one level deeper; false (and the rest skipped) past the limit
    Expr* call(const Token& name);
    Expr* builtin_call(const Token& name, int code);
    int32_t constant_expression(const char* what);

    Expr* new_expr(ExprKind kind, TypeP type, SourcePos pos);
    Expr* constant(int32_t value, SourcePos pos);
    Expr* error_value(SourcePos pos); // after an error: a 0 that raises no further errors
    Expr* value(Expr* e);             // array to pointer; checks it is a value
    Expr* make_binary(Op op, Expr* l, Expr* r, SourcePos pos);
    Expr* make_unary(Op op, Expr* e, SourcePos pos);
    Expr* convert(Expr* e, TypeP to, SourcePos pos, const char* context);
    Expr* cast_to(Expr* e, TypeP to, SourcePos pos);
    bool is_lvalue(const Expr* e) const;
    bool check_assignable(Expr* e, const char* what);
    Expr* condition_value(Expr* e);

    // Initialisers (parse_initializers.cpp).
    InitNode initializer_node();
    Initializer* build_initializer(TypeP& type, const InitNode& node, bool global);
    void init_object(TypeP type, int offset, const InitNode& node, bool global,
                     std::vector<InitItem>& out);
    void fill(TypeP type, int offset, const std::vector<InitNode>& list, size_t& k, bool global,
              std::vector<InitItem>& out);
    void init_scalar(TypeP type, int offset, const InitNode& node, bool global,
                     std::vector<InitItem>& out);
    bool is_constant_initializer(const Expr* e) const;
    bool is_address_constant(const Expr* e) const;

    // Declarations (parse_declarations.cpp).
    bool starts_declaration() const;
    bool starts_type_name() const;
    DeclSpec declaration_specifiers();
    TypeP struct_specifier();
    TypeP enum_specifier();
    Declarator declarator(TypeP base, bool abstract);
    std::vector<Declarator> parameter_list(bool& ok);
    TypeP parse_type_name();
    void external_declaration();
    void function_definition(const DeclSpec& spec, Declarator& d, Symbol* symbol);
    void global_declarator(const DeclSpec& spec, Declarator& d);
    Stmt* local_declaration();
    Symbol* declare_local(const Declarator& d, SourcePos pos);

    // Statements (parse_statements.cpp).
    Stmt* statement();
    Stmt* statement_body();
    Stmt* compound_statement();
    Stmt* new_stmt(StmtKind kind, SourcePos pos);

    // Scopes (parser.cpp).
    void push_scope();
    void pop_scope();
    Symbol* lookup(const std::string& name) const;
    Symbol* declare(Symbol* symbol);
    TypeP lookup_tag(const std::string& name) const;

    // Tokens (parser.cpp).
    const Token& peek(size_t k = 0) const;
    const Token& next();
    bool accept(const char* punct);
    bool accept(Op op);
    bool expect(const char* punct, const char* context);
    void skip_to_statement_end();
    bool is_typedef_name(const Token& t) const;

    const Tokens& tokens_;
    size_t pos_ = 0;
    Program& program_;
    Diagnostics& diag_;
    TypeTable& types_;

    std::vector<std::map<std::string, Symbol*>> scopes_;
    std::vector<std::map<std::string, TypeP>> tags_;
    Function* function_ = nullptr;
    int frame_offset_ = 0;
    std::vector<Symbol*>* scope_locals_ = nullptr; // where the innermost scope's locals go
    int loop_depth_ = 0;
    std::vector<Stmt*> switches_;
    std::map<std::string, SourcePos> labels_defined_;
    std::vector<std::pair<std::string, SourcePos>> labels_used_;
    int static_counter_ = 0;
    int expression_depth_ = 0;
    int statement_depth_ = 0;
    int struct_depth_ = 0;
    bool too_deep_ = false;
    int function_count_ = 0;
};

} // namespace orv::cc
