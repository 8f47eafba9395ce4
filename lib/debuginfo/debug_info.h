// Debug information of a program: its sources, a line table, functions with their
// frames, parameters and scoped locals, globals and statics, types, and symbols. The
// compiler (orvcc -g) and the assembler (orvasm -g) write it beside the program as a
// versioned JSON file (docs/debug-info.md); the debug session reads it to speak of
// the running program in source terms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::debuginfo {

inline constexpr int FORMAT_VERSION = 1;
inline constexpr std::string_view FORMAT_NAME = "morvane-debug-info";

// Types are referred to by their index in DebugInfo::types.
using TypeIndex = int32_t;
inline constexpr TypeIndex NO_TYPE = -1;

enum class TypeKind : uint8_t { Void, Integer, Pointer, Array, Struct, Enum };

struct Member {
    std::string name;
    TypeIndex type = NO_TYPE;
    uint32_t offset = 0; // bytes from the start of the struct
};

struct Enumerator {
    std::string name;
    int32_t value = 0;
};

struct Type {
    TypeKind kind = TypeKind::Void;
    std::string name;            // "int", "unsigned char", "struct point", "enum dir"; "" for
                                 // pointers and arrays (printed from their parts)
    uint32_t size = 0;           // bytes in memory
    bool is_signed = false;      // integers and enums
    TypeIndex target = NO_TYPE;  // pointers: the type pointed to; arrays: the element type
    uint32_t count = 0;          // arrays: the element count
    std::vector<Member> members; // structs, in memory order
    std::vector<Enumerator> enumerators;
};

// A parameter or local lives at frame_base + offset; a global or static at address.
struct Variable {
    std::string name;
    TypeIndex type = NO_TYPE;
    int32_t offset = 0;
    uint16_t address = 0;
};

// A lexical scope of a function: code addresses [low, high) and the locals declared in
// it, with the scopes nested in it.
struct Scope {
    uint32_t low = 0, high = 0;
    std::vector<Variable> locals;
    std::vector<Scope> scopes;
};

struct Function {
    std::string name;
    uint32_t low = 0, high = 0; // code addresses [low, high); low is the entry (its ENTER)
    int32_t source = -1;        // index in DebugInfo::sources
    uint32_t line = 0;          // of the definition
    uint32_t frame_size = 0;    // the ENTER's frame size
    TypeIndex result = NO_TYPE;
    std::vector<Variable> parameters; // in order
    Scope body;
};

struct Global {
    std::string name;
    TypeIndex type = NO_TYPE;
    uint16_t address = 0;
    bool is_static = false;
    std::string function; // a static local's function, else ""
    int32_t source = -1;
};

// Code addresses [low, high) generated for one source position; statement marks the
// first instruction of a statement (where stepping and line breakpoints stop).
struct LineEntry {
    uint32_t low = 0, high = 0;
    int32_t source = -1;
    uint32_t line = 0, column = 0;
    bool statement = false;
};

// A label of an assembly program (code or data address).
struct Symbol {
    std::string name;
    uint32_t address = 0;
    bool code = true;
};

struct Source {
    std::string path;     // relative to the debug file's folder
    std::string absolute; // where it was when the program was built: the fallback
};

struct DebugInfo {
    std::string producer;      // "orvcc 0.1.0", "orvasm 0.1.0"
    std::string program;       // the program file, relative to the debug file's folder
    uint64_t program_hash = 0; // program_hash() of the program file's bytes
    std::vector<Source> sources;
    std::vector<LineEntry> lines; // sorted by low, not overlapping
    std::vector<Type> types;
    std::vector<Function> functions; // sorted by low
    std::vector<Global> globals;
    std::vector<Symbol> symbols;

    // The line entry covering a code address, if any.
    const LineEntry* line_at(uint32_t address) const;
    // The function whose code covers an address, if any.
    const Function* function_at(uint32_t address) const;
    const Function* find_function(std::string_view name) const;
    // The source whose path (or absolute path) is `path` or ends with "/" + `path`.
    std::optional<int32_t> find_source(std::string_view path) const;
    // Where a breakpoint on source:line goes: the first statement start on that line, or
    // on the next line of the same source that has one; nullptr when no line from `line`
    // on has code.
    const LineEntry* statement_at_or_after(int32_t source, uint32_t line) const;
};

// FNV-1a, 64 bits, of a program file's bytes: ties debug information to its program.
uint64_t program_hash(std::string_view bytes);

// The JSON text of the debug information (FORMAT_NAME, FORMAT_VERSION).
std::string write_json(const DebugInfo& info);

// Reads debug information; on a text that is not JSON, of another format or version,
// or with an index out of range, returns nullopt and says why in `error`.
std::optional<DebugInfo> read_json(std::string_view text, std::string& error);

// Reads the debug file at `path`; sources and the program are then resolved against
// its folder, with each source's absolute path as the fallback (source_file()).
std::optional<DebugInfo> load(const std::string& path, std::string& error);

// The file to open for a source of debug information loaded from `debug_file`: its
// relative path from the debug file's folder when that file exists, else its absolute
// path.
std::string source_file(const DebugInfo& info, int32_t source, const std::string& debug_file);

} // namespace orv::debuginfo
