// The code generator's state, shared by its files: expressions
// (codegen_expressions.cpp), statements and functions (codegen.cpp) and the data
// area (codegen_data.cpp).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "lib/cc/codegen.h"
#include "vm/memory_map.h"

namespace orv::cc {

// Machine addresses are 16 bits: displacements wrap within memory.
constexpr uint32_t kAddressMask = MEMORY_SIZE - 1;

// A typed reference, the target of STORE and the increments: the address, the size
// code of the access width above it, and the frame-relative bit for a frame offset.
inline int64_t typed_reference(int width, uint32_t address, bool frame_relative) {
    const uint32_t size = width == 1 ? REF_SIZE_BYTE : width == 2 ? REF_SIZE_WORD : REF_SIZE_DWORD;
    return (frame_relative ? REF_FRAME_RELATIVE : 0) | size << 16 | address;
}

// Where a variable or element lies and how to reach it: a global address, a
// frame offset or a pointer value, plus a constant displacement and byte offsets
// computed at run time.
struct Access {
    enum class Base { Global, Local, Pointer } base = Base::Global;
    int offset = 0;
    Expr* pointer = nullptr;                  // Pointer base: the expression giving the address
    int pointer_temp = -1;                    // or a frame temporary holding it
    std::vector<std::pair<Expr*, int>> index; // run-time terms: expression times scale
    TypeP type = nullptr;
};

class Generator {
public:
    Generator(Program& program, const CodegenOptions& options, Diagnostics& diagnostics,
              DebugOutline* outline);
    Code run();

    // Emission.
    void op(Opcode code);
    void op(Opcode code, int64_t operand);
    void jump(Opcode code, const std::string& label);
    void label(const std::string& name);
    void system(uint8_t code);
    void push_constant(int32_t value);
    std::string new_label();
    int new_temp();

    // Debug marks (only with an outline): a position, and a source position there.
    int mark();
    int line_mark(SourcePos pos, bool statement);

    // Expressions (codegen_expressions.cpp).
    void value(Expr* e, bool truth = false);
    void effect(Expr* e);
    void branch(Expr* e, bool when, const std::string& target);
    void binary(Expr* e, bool truth);
    void assign(Expr* e, bool want);
    void compound(Expr* e, bool want);
    void inc_dec(Expr* e, bool want);
    void call(Expr* e, bool want);
    void builtin(Expr* e, bool want);
    void normalize(TypeP type);
    bool pure(const Expr* e) const;
    bool immediate_operand(const Expr* e, int32_t& v) const;

    Access access(Expr* e);
    void pointer_access(Expr* p, Access& a);
    bool push_index(const Access& a);
    void load(const Access& a);
    void address(const Access& a);
    void reference(const Access& a);
    Access stable(Access a);
    void string_address(int index);

    // Statements (codegen.cpp).
    void function(Function& f);
    void statement(Stmt* s);
    void statement_code(Stmt* s);
    void local_init(Stmt* s);

    // Data area (codegen_data.cpp).
    void layout_globals();
    void layout_strings();
    int32_t constant_value(Expr* e, bool& ok);
    void startup(Code& out);

    Program& program_;
    CodegenOptions options_;
    Diagnostics& diag_;
    Code code_;
    int label_count_ = 0;
    int data_end_ = DATA_AREA;
    bool data_full_ = false;

    Function* function_ = nullptr;
    int temp_base_ = 0;
    int temp_count_ = 0;
    bool is_main_ = false;
    std::vector<std::string> break_labels_;
    std::vector<std::string> continue_labels_;
    std::map<const Stmt*, std::string> case_labels_;

    DebugOutline* outline_ = nullptr;
    DebugScope* scope_ = nullptr; // the innermost scope with locals, while a function is made
};

} // namespace orv::cc
