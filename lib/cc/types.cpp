// Sizes, names and construction of types.
#include "lib/cc/types.h"

namespace orv::cc {

int Type::size() const {
    switch (kind) {
    case TypeKind::Void: return 0;
    case TypeKind::Char:
    case TypeKind::SChar: return 1;
    case TypeKind::Short:
    case TypeKind::UShort: return 2;
    case TypeKind::Int: return 4;
    case TypeKind::Pointer: return 2;
    // An array of unknown count (-1) has size 0; otherwise count times the element size, e.g.
    // int[3] gives 3 * 4 = 12.
    case TypeKind::Array: return count < 0 ? 0 : count * base->size();
    // An incomplete struct reports 0 until its record is marked complete and given a size.
    case TypeKind::Struct: return record->complete ? record->size : 0;
    case TypeKind::Function: return 0;
    }
    return 0;
}

int Type::width() const {
    const int s = size();
    // Only sizes 1 and 2 pass through; every other size, including 0 and e.g. a 12-byte array,
    // maps to 4.
    return s == 1 || s == 2 ? s : 4;
}

// Builds the name recursively from the base type, so a pointer to int[3] prints as "int[3]*", and
// a function prints only its result followed by "()".
std::string type_name(TypeP t) {
    switch (t->kind) {
    case TypeKind::Void: return "void";
    case TypeKind::Char: return "char";
    case TypeKind::SChar: return "signed char";
    case TypeKind::Short: return "short";
    case TypeKind::UShort: return "unsigned short";
    case TypeKind::Int: return t->is_enum ? "enum" : "int";
    case TypeKind::Pointer: return type_name(t->base) + "*";
    case TypeKind::Array:
        return type_name(t->base) + "[" + (t->count < 0 ? "" : std::to_string(t->count)) + "]";
    case TypeKind::Struct:
        return "struct " + (t->record->tag.empty() ? "<anonymous>" : t->record->tag);
    case TypeKind::Function: return type_name(t->base) + "()";
    }
    return "?";
}

static Type kind(TypeKind k) {
    Type t;
    t.kind = k;
    return t;
}

TypeTable::TypeTable() {
    void_ = make(kind(TypeKind::Void));
    char_ = make(kind(TypeKind::Char));
    schar_ = make(kind(TypeKind::SChar));
    short_ = make(kind(TypeKind::Short));
    ushort_ = make(kind(TypeKind::UShort));
    int_ = make(kind(TypeKind::Int));
    // The enum type is a separate object of kind Int, so it differs from int_ by pointer but
    // same_type still matches them.
    Type e = kind(TypeKind::Int);
    e.is_enum = true;
    enum_ = make(e);
}

TypeP TypeTable::make(Type t) {
    types_.push_back(std::move(t));
    // Deque push_back leaves earlier elements in place, so pointers handed out earlier stay valid.
    return &types_.back();
}

TypeP TypeTable::pointer_to(TypeP base) {
    const auto f = pointers_.find(base);
    // Pointer types are cached per base, so two calls with the same base return the same object.
    if (f != pointers_.end()) return f->second;
    Type t = kind(TypeKind::Pointer);
    t.base = base;
    return pointers_[base] = make(t);
}

TypeP TypeTable::array_of(TypeP base, int count) {
    Type t = kind(TypeKind::Array);
    t.base = base;
    t.count = count;
    // Array types are not cached; each call makes a new one.
    return make(t);
}

TypeP TypeTable::function(TypeP result, std::vector<TypeP> params) {
    Type t = kind(TypeKind::Function);
    t.base = result;
    t.params = std::move(params);
    return make(t);
}

TypeP TypeTable::new_struct(StructInfo** record) {
    records_.emplace_back();
    *record = &records_.back();
    Type t = kind(TypeKind::Struct);
    t.record = *record;
    return make(t);
}

TypeP TypeTable::new_enum(EnumInfo** info) {
    enums_.emplace_back();
    *info = &enums_.back();
    Type t = kind(TypeKind::Int);
    t.is_enum = true;
    t.enumeration = *info;
    return make(t);
}

bool same_type(TypeP a, TypeP b) {
    if (a == b) return true;
    if (a->kind != b->kind) return false;
    switch (a->kind) {
    case TypeKind::Pointer: return same_type(a->base, b->base);
    case TypeKind::Array:
        return same_type(a->base, b->base) &&
               (a->count == b->count || a->count < 0 || b->count < 0);
    // Structs match only by record identity, not by tag.
    case TypeKind::Struct: return a->record == b->record;
    case TypeKind::Function: {
        if (!same_type(a->base, b->base) || a->params.size() != b->params.size()) return false;
        for (size_t i = 0; i < a->params.size(); ++i)
            if (!same_type(a->params[i], b->params[i])) return false;
        return true;
    }
    // The remaining kinds are scalar or void with no further parts, so equal kinds are enough.
    default: return true;
    }
}

} // namespace orv::cc
