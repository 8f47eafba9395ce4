// Expressions over a stopped program, in the C the programs are written in: variables
// (the frame's parameters and locals, then globals), numbers and character constants,
// members (. and ->), indexes, dereferences and addresses, casts to the program's types,
// and every arithmetic, comparison and logical operator with C's precedence and the
// machine's 32-bit results. An assignment (=) writes its left side. Conditions of
// breakpoints, log-point parts, watch expressions and `print` all go through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/debuginfo/debug_info.h"

namespace orv {
struct Machine;
}

namespace orv::debug {

using debuginfo::TypeIndex;

// A value: a number of a type, or an object in memory (an lvalue: variables, members,
// elements, dereferences). Arrays and structs are always objects.
struct Value {
    TypeIndex type = debuginfo::NO_TYPE; // NO_TYPE: a plain int
    bool in_memory = false;
    uint16_t address = 0; // in_memory: where the object lies
    int32_t number = 0;   // scalars: the value (loaded when in_memory)
};

// The types a session knows: the program's, plus pointer and integer types made on
// demand for casts and the address-of operator.
class TypeTable {
public:
    explicit TypeTable(std::vector<debuginfo::Type> types);
    const debuginfo::Type& at(TypeIndex index) const;
    TypeIndex pointer_to(TypeIndex target);
    TypeIndex integer(std::string_view name); // "int", "char", "unsigned short", ...
    std::optional<TypeIndex> find(std::string_view name) const; // "struct point", "int", ...
    // C spelling: "int", "char *", "struct point [4]".
    std::string name(TypeIndex index) const;
    uint32_t size(TypeIndex index) const;
    const std::vector<debuginfo::Type>& all() const { return types_; }

private:
    std::vector<debuginfo::Type> types_;
};

// Where names are looked up: the frame's variables (its base and its function's
// parameters and the locals in scope at pc) and the program's globals.
struct Scope {
    uint16_t frame_base = 0;
    const debuginfo::Function* function = nullptr;
    uint32_t pc = 0;
};

class Evaluator {
public:
    Evaluator(Machine& m, const debuginfo::DebugInfo& info, TypeTable& types)
        : m_(m), info_(info), types_(types) {}

    // Evaluates `text` in `scope`; nullopt with the reason in `error` on a syntax error, an
    // unknown name, a member a type does not have, a division by zero... Side effects
    // (assignments) happen only when allow_writes is set.
    std::optional<Value> evaluate(std::string_view text, const Scope& scope, std::string& error,
                                  bool allow_writes = false);

    // The number a scalar value holds (loaded from memory for an object).
    int32_t number(const Value& v) const;
    // Writes a number into an object of integer, enum or pointer type.
    bool store(const Value& target, int32_t number, std::string& error);
    // The object a variable names in a scope (parameters, locals, statics, globals).
    std::optional<Value> variable(std::string_view name, const Scope& scope) const;
    // The value of a variable as it is shown: numbers in decimal, characters with their
    // glyph, pointers in hex, char arrays as text, structs and arrays as "{...}".
    std::string format(const Value& v) const;
    // The members or elements of a struct or array object, as (name, value) pairs; a
    // pointer's target as one child "*p"; else nothing.
    std::vector<std::pair<std::string, Value>> children(const Value& v) const;

    TypeTable& types() { return types_; }

private:
    Machine& m_;
    const debuginfo::DebugInfo& info_;
    TypeTable& types_;
};

// The locals in scope at pc in a function, innermost last, each once (inner names hide
// outer ones).
std::vector<const debuginfo::Variable*> locals_in_scope(const debuginfo::Function& f, uint32_t pc);

} // namespace orv::debug
