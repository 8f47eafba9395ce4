// The compiler's debug information: the outline's marks turned into addresses, the
// program's types into the debug information's.
#include "lib/cc/debug_output.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

#include "lib/asm/debug_file.h"

namespace orv::cc {

namespace {

using debuginfo::NO_TYPE;
using debuginfo::TypeIndex;

// The program's types as the debug information lists them, each once.
class Types {
public:
    // Holds a reference to the caller's type list, in practice info.types, and appends to it, so
    // the list must outlive this object.
    explicit Types(std::vector<debuginfo::Type>& out) : out_(out) {}

    // Memoised per TypeP pointer in known_; separate TypeP objects that describe the same integer,
    // pointer or array still meet in shared(). For example, two distinct `int *` types both
    // resolve their target to the one "int" entry and then produce the same pointer key, so they
    // get one index. Void, function and null types have no entry and give NO_TYPE.
    TypeIndex index(TypeP t) {
        if (!t || t->is_void() || t->kind == TypeKind::Function) return NO_TYPE;
        if (const auto known = known_.find(t); known != known_.end()) return known->second;
        TypeIndex index = NO_TYPE;
        switch (t->kind) {
        case TypeKind::Char: index = integer("char", 1, false); break;
        case TypeKind::SChar: index = integer("signed char", 1, true); break;
        case TypeKind::Short: index = integer("short", 2, true); break;
        case TypeKind::UShort: index = integer("unsigned short", 2, false); break;
        // Enums have kind Int with is_enum set; each enum TypeP gets its own entry, because
        // enumeration() appends with add() rather than shared().
        case TypeKind::Int: index = t->is_enum ? enumeration(t) : integer("int", 4, true); break;
        case TypeKind::Pointer: {
            debuginfo::Type p;
            p.kind = debuginfo::TypeKind::Pointer;
            // Pointers are recorded as 2 bytes whatever they point at.
            p.size = 2;
            p.target = this->index(t->base);
            index = shared(p);
            break;
        }
        case TypeKind::Array: {
            debuginfo::Type a;
            a.kind = debuginfo::TypeKind::Array;
            a.size = static_cast<uint32_t>(t->size());
            a.target = this->index(t->base);
            // A negative element count is recorded as 0.
            a.count = static_cast<uint32_t>(std::max(0, t->count));
            index = shared(a);
            break;
        }
        case TypeKind::Struct: index = structure(t); break;
        case TypeKind::Void:
        case TypeKind::Function: break;
        }
        // For a struct this writes the same index that structure() already stored before it walked
        // the members.
        known_[t] = index;
        return index;
    }

private:
    // The returned index is the entry's position in out_, which is why entries are only appended
    // and never reordered.
    TypeIndex add(debuginfo::Type t) {
        out_.push_back(std::move(t));
        return static_cast<TypeIndex>(out_.size() - 1);
    }

    TypeIndex integer(const char* name, uint32_t size, bool is_signed) {
        debuginfo::Type t;
        t.kind = debuginfo::TypeKind::Integer;
        t.name = name;
        t.size = size;
        t.is_signed = is_signed;
        return shared(t);
    }

    // Integers, pointers and arrays are the same type wherever they are written.
    TypeIndex shared(const debuginfo::Type& t) {
        // The key takes in the target and the count, so int[3] and int[4] stay distinct while each
        // repeat of int[3] shares one entry. Enumerators and members are not part of the key,
        // which is why enums and structs bypass this map.
        const auto key = std::make_tuple(t.kind, t.name, t.size, t.is_signed, t.target, t.count);
        if (const auto found = shared_.find(key); found != shared_.end()) return found->second;
        return shared_[key] = add(t);
    }

    TypeIndex enumeration(TypeP t) {
        debuginfo::Type e;
        e.kind = debuginfo::TypeKind::Enum;
        e.size = 4;
        e.is_signed = true;
        e.name = "enum";
        if (t->enumeration) {
            if (!t->enumeration->tag.empty()) e.name += " " + t->enumeration->tag;
            for (const auto& [name, value] : t->enumeration->enumerators)
                e.enumerators.push_back({name, value});
        }
        return add(std::move(e));
    }

    TypeIndex structure(TypeP t) {
        debuginfo::Type s;
        s.kind = debuginfo::TypeKind::Struct;
        // Each struct TypeP gets its own entry, so two anonymous structs both named "struct
        // <anonymous>" remain separate.
        s.name = "struct " + (t->record->tag.empty() ? "<anonymous>" : t->record->tag);
        s.size = static_cast<uint32_t>(t->size());
        // Known before its members, which may point back at it.
        const TypeIndex index = add(std::move(s));
        known_[t] = index;
        std::vector<debuginfo::Member> members;
        for (const Member& m : t->record->members)
            members.push_back({m.name, this->index(m.type), static_cast<uint32_t>(m.offset)});
        // The members are stored through an index rather than a reference kept from before the
        // loop, because index() appends to out_ and may move its storage.
        out_[static_cast<size_t>(index)].members = std::move(members);
        return index;
    }

    std::vector<debuginfo::Type>& out_;
    std::map<TypeP, TypeIndex> known_;
    std::map<std::tuple<debuginfo::TypeKind, std::string, uint32_t, bool, TypeIndex, uint32_t>,
             TypeIndex>
        shared_;
};

// Gathers what one DebugInfo needs while it is built: mark-to-address lookup, numbering of sources
// as they are first used, and the shared type table.
class Builder {
public:
    Builder(const std::vector<uint32_t>& addresses, const Diagnostics& diagnostics,
            debuginfo::DebugInfo& info)
        : addresses_(addresses), diagnostics_(diagnostics), info_(info), types_(info.types) {}

    // A negative mark, or one with no address, reads as 0.
    uint32_t address(int mark) const {
        return mark >= 0 && static_cast<size_t>(mark) < addresses_.size()
                   ? addresses_[static_cast<size_t>(mark)]
                   : 0;
    }

    // The source of a file of the diagnostics, added at its first use (a file read
    // twice is one source); -1 for code from a -D macro.
    int32_t source(int file) {
        // Sources are keyed by the diagnostics' file name, so two file indexes with the same name
        // share one source index.
        if (file < 0) return -1;
        const std::string& name = diagnostics_.file_name(file);
        if (const auto known = sources_.find(name); known != sources_.end()) return known->second;
        const auto index = static_cast<int32_t>(info_.sources.size());
        info_.sources.push_back(assembler::debug_source(name));
        sources_[name] = index;
        return index;
    }

    TypeIndex type(TypeP t) { return types_.index(t); }

    debuginfo::Variable variable(const Symbol& s) {
        debuginfo::Variable v;
        v.name = s.name;
        v.type = type(s.type);
        v.offset = s.address;
        return v;
    }

    // Only the outermost scope gets its bounds from the caller; each inner scope takes them from
    // its own marks, recursively.
    debuginfo::Scope scope(const DebugScope& s, uint32_t low, uint32_t high) {
        debuginfo::Scope out;
        out.low = low;
        out.high = high;
        for (const Symbol* local : s.locals) out.locals.push_back(variable(*local));
        for (const DebugScope& inner : s.scopes)
            out.scopes.push_back(scope(inner, address(inner.low), address(inner.high)));
        return out;
    }

private:
    const std::vector<uint32_t>& addresses_;
    const Diagnostics& diagnostics_;
    debuginfo::DebugInfo& info_;
    Types types_;
    std::map<std::string, int32_t> sources_;
};

} // namespace

// Builds in a fixed order: a hash of the image bytes, the main source, the line table, the
// functions sorted by address, and then the globals. Types and further sources are added as each
// part first uses them.
debuginfo::DebugInfo debug_info(const Program& program, const DebugOutline& outline,
                                const std::vector<uint32_t>& mark_addresses,
                                const std::vector<uint8_t>& image, const Diagnostics& diagnostics) {
    debuginfo::DebugInfo info;
    info.program_hash = debuginfo::program_hash(
        std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    Builder b(mark_addresses, diagnostics, info);
    // Registering file 0 before anything else gives the main file source index 0, even when the
    // first line entries come from an included file.
    b.source(0); // the main file first, whatever comes before its code

    // Each line entry runs to the next mark that begins one or ends a function; marks
    // are numbered in the order of the code.
    std::vector<std::pair<int, const DebugLine*>> bounds;
    // Function ends go in with a null line so that a function's last line entry stops at its end
    // and does not run into the next function.
    for (const DebugLine& line : outline.lines) bounds.emplace_back(line.mark, &line);
    for (const DebugFunction& f : outline.functions) bounds.emplace_back(f.high, nullptr);
    std::sort(bounds.begin(), bounds.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    for (size_t k = 0; k < bounds.size(); ++k) {
        const DebugLine* line = bounds[k].second;
        if (!line) continue;
        debuginfo::LineEntry e;
        e.low = b.address(line->mark);
        // Worked example: a line at mark 5 with address 0x10, followed by a bound at mark 7 with
        // address 0x18, covers [0x10, 0x18). The last bound runs to the end of the image.
        e.high = k + 1 < bounds.size() ? b.address(bounds[k + 1].first)
                                       : static_cast<uint32_t>(image.size());
        // Because this check comes before source(), a file whose line entries are all empty is
        // never added as a source through the line table.
        if (e.high <= e.low) continue; // code the clean-up removed
        e.source = b.source(line->pos.file);
        e.line = static_cast<uint32_t>(line->pos.line);
        e.column = static_cast<uint32_t>(line->pos.column);
        e.statement = line->statement;
        info.lines.push_back(e);
    }

    for (const DebugFunction& df : outline.functions) {
        const Function& f = *df.function;
        debuginfo::Function out;
        out.name = f.symbol->name;
        out.low = b.address(df.low);
        out.high = b.address(df.high);
        out.source = b.source(f.symbol->pos.file);
        out.line = static_cast<uint32_t>(f.symbol->pos.line);
        out.frame_size = static_cast<uint32_t>(df.frame_size);
        // The base of the function's type is its result type; a void result gives NO_TYPE.
        out.result = b.type(f.symbol->type->base);
        for (const Symbol* p : f.params) out.parameters.push_back(b.variable(*p));
        out.body = b.scope(df.body, out.low, out.high);
        info.functions.push_back(std::move(out));
    }
    // The stable sort orders functions by start address and keeps outline order for any that start
    // at the same address.
    std::stable_sort(info.functions.begin(), info.functions.end(),
                     [](const auto& x, const auto& y) { return x.low < y.low; });

    for (const Symbol* g : program.globals) {
        debuginfo::Global out;
        out.name = g->name;
        out.type = b.type(g->type);
        // Global addresses are narrowed to 16 bits.
        out.address = static_cast<uint16_t>(g->address);
        out.is_static = g->is_static;
        out.function = g->function;
        out.source = b.source(g->pos.file);
        info.globals.push_back(std::move(out));
    }
    return info;
}

} // namespace orv::cc
