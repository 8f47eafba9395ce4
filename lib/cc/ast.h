// The checked syntax tree the parser builds and the code generator walks. Every
// expression carries its type; pointer arithmetic is already scaled and implicit
// conversions are explicit Cast nodes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "lib/cc/operators.h"
#include "lib/cc/types.h"

namespace orv::cc {

struct Expr;
struct Stmt;
struct Initializer;

enum class SymbolKind { Global, Local, Function, Typedef, EnumConstant };

struct Symbol {
    SymbolKind kind = SymbolKind::Global;
    std::string name;
    TypeP type = nullptr;
    SourcePos pos;
    int address = 0;   // Global: data address (after layout); Local: offset from frame_base
    int32_t value = 0; // EnumConstant
    bool defined = false;
    bool is_static = false;
    bool used = false;
    Initializer* init = nullptr; // Global: its initial value
    bool local_static = false;
    std::string function; // a static (or extern) declared in a function: that function
};

// One scalar, or the bytes of a string, at an offset inside an initialised object.
struct InitItem {
    int offset = 0;
    TypeP type = nullptr; // scalar type of the item
    Expr* value = nullptr;
    std::string bytes; // a char array from a string literal: all its bytes
    bool is_bytes = false;
};

struct Initializer {
    std::vector<InitItem> items;
};

enum class ExprKind {
    Constant,  // value
    String,    // string literal: index into Program::strings
    Variable,  // symbol
    Unary,     // op: Negate, Complement, Not
    Binary,    // op: arithmetic, bitwise, comparison, LogicAnd, LogicOr
    Assign,    // left = right (struct: a copy)
    Compound,  // left op= right
    IncDec,    // prefix or postfix; delta +/- element size
    AddressOf, // &operand, or an array or string used as a value
    Deref,     // *operand
    Member,    // operand.member at offset (operand is a struct lvalue)
    Index,     // left[right]: left an array lvalue or a pointer value
    Call,      // symbol(args)
    Builtin,   // system function `code`(args)
    Conditional,
    Comma,
    Cast, // operand converted to type (`unchanged`: no code needed)
};

struct Expr {
    ExprKind kind = ExprKind::Constant;
    TypeP type = nullptr;
    SourcePos pos;
    Op op = Op::None; // Unary, Binary, Compound
    int32_t value = 0;
    Symbol* symbol = nullptr;
    Expr* left = nullptr; // operand, condition
    Expr* right = nullptr;
    Expr* third = nullptr; // Conditional's else
    std::vector<Expr*> args;
    int offset = 0;                      // Member
    int delta = 0;                       // IncDec
    bool prefix = false;                 // IncDec
    bool unchanged = false;              // Cast: every value of the operand fits the type
    int code = 0;                        // Builtin
    bool variadic = false;               // Builtin
    bool gives_value = false;            // Builtin
    bool direct_string_argument = false; // String: placed in the string pool
    bool error = false;                  // stands for an expression already reported as wrong

    bool is_constant() const { return kind == ExprKind::Constant; }
};

enum class StmtKind {
    Empty,
    Expression,
    Block,
    If,
    While,
    DoWhile,
    For,
    Switch,
    Case,
    Default,
    Break,
    Continue,
    Return,
    Goto,
    Label,
    LocalInit,
};

struct Stmt {
    StmtKind kind = StmtKind::Empty;
    SourcePos pos;
    Expr* expr = nullptr;      // Expression, conditions, Return value, Switch value
    Expr* init = nullptr;      // For
    Stmt* init_stmt = nullptr; // For with a declaration
    Expr* step = nullptr;      // For
    Stmt* body = nullptr;
    Stmt* else_body = nullptr;
    std::vector<Stmt*> list; // Block
    int32_t case_value = 0;
    std::string label;
    Symbol* symbol = nullptr; // LocalInit
    Initializer* initializer = nullptr;
    // Switch: its cases in order and its default.
    std::vector<Stmt*> cases;
    Stmt* default_case = nullptr;
    // Block, For: the locals declared in its scope, for the debug information.
    std::vector<Symbol*> locals;
    SourcePos end; // Block: its closing brace
};

struct Function {
    Symbol* symbol = nullptr;
    std::vector<Symbol*> params;
    Stmt* body = nullptr;
    int frame_size = 5; // header, arguments and locals
    int id = 0;         // 1, 2, ... in the order of the source
    std::string file;
};

struct StringLiteral {
    std::string bytes; // without the terminator
    int address = 0;   // in the data area, after layout
    bool needed = false;
};

struct Program {
    std::vector<Symbol*> globals; // variables with static storage, in order
    std::vector<Function> functions;
    std::vector<StringLiteral> strings;

    std::deque<Expr> exprs;
    std::deque<Stmt> stmts;
    std::deque<Symbol> symbols;
    std::deque<Initializer> initializers;
    TypeTable types;
};

} // namespace orv::cc
