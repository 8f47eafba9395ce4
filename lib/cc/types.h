// The types of the C language as the machine lays them out: char 8 bits
// (unsigned), short 16, int and long 32, pointers 16 (machine addresses),
// arrays and structs packed without padding.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/cc/diagnostics.h"

namespace orv::cc {

enum class TypeKind { Void, Char, SChar, Short, UShort, Int, Pointer, Array, Struct, Function };

struct Type;
using TypeP = const Type*;

// An enum as written: its tag ("" when it has none) and its enumerators in order.
struct EnumInfo {
    std::string tag;
    std::vector<std::pair<std::string, int32_t>> enumerators;
};

struct Member {
    std::string name;
    TypeP type = nullptr;
    int offset = 0;
};

struct StructInfo {
    std::string tag;
    bool complete = false;
    int size = 0;
    std::vector<Member> members;
    const Member* find(const std::string& name) const {
        for (const auto& m : members)
            if (m.name == name) return &m;
        return nullptr;
    }
};

struct Type {
    TypeKind kind = TypeKind::Int;
    TypeP base = nullptr;         // Pointer, Array: element; Function: result
    int count = -1;               // Array: elements, -1 when not given
    StructInfo* record = nullptr; // Struct
    std::vector<TypeP> params;    // Function
    bool is_enum = false;
    EnumInfo* enumeration = nullptr; // an enum type of its own (not the generic enum_type())

    bool is_integer() const {
        return kind == TypeKind::Char || kind == TypeKind::SChar || kind == TypeKind::Short ||
               kind == TypeKind::UShort || kind == TypeKind::Int;
    }
    bool is_pointer() const { return kind == TypeKind::Pointer; }
    bool is_array() const { return kind == TypeKind::Array; }
    bool is_struct() const { return kind == TypeKind::Struct; }
    bool is_void() const { return kind == TypeKind::Void; }
    bool is_scalar() const { return is_integer() || is_pointer(); }
    // Bytes of an object of the type (0 for void, functions and incomplete types).
    int size() const;
    // The machine's access width for a scalar: 1, 2 or 4.
    int width() const;
};

std::string type_name(TypeP t);

// Owns every type; pointer and array types are made once per element type.
class TypeTable {
public:
    TypeTable();
    TypeP void_type() const { return void_; }
    TypeP char_type() const { return char_; }
    TypeP schar_type() const { return schar_; }
    TypeP short_type() const { return short_; }
    TypeP ushort_type() const { return ushort_; }
    TypeP int_type() const { return int_; }
    TypeP enum_type() const { return enum_; }
    TypeP pointer_to(TypeP base);
    TypeP array_of(TypeP base, int count);
    TypeP function(TypeP result, std::vector<TypeP> params);
    TypeP new_struct(StructInfo** record);
    // A type of its own for an enum declared with a list of enumerators; it behaves as
    // enum_type() does and gives the debug information its name and enumerators.
    TypeP new_enum(EnumInfo** info);

private:
    std::deque<Type> types_;
    std::deque<StructInfo> records_;
    std::deque<EnumInfo> enums_;
    std::map<TypeP, TypeP> pointers_;
    TypeP void_, char_, schar_, short_, ushort_, int_, enum_;
    TypeP make(Type t);
};

bool same_type(TypeP a, TypeP b);

} // namespace orv::cc
