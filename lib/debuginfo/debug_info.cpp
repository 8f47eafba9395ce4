// Debug information: lookups, and its JSON form read and written with nlohmann-json.
#include "lib/debuginfo/debug_info.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace orv::debuginfo {

using nlohmann::json;

// ---- Lookups

const LineEntry* DebugInfo::line_at(uint32_t address) const {
    // Finds the last entry whose low is at or below address, which relies on lines being sorted by
    // low as read_json leaves them. With entries [0x100,0x108) and [0x108,0x110), address 0x10A
    // makes upper_bound stop at index 2, and stepping back gives index 1.
    auto it = std::upper_bound(lines.begin(), lines.end(), address,
                               [](uint32_t a, const LineEntry& e) { return a < e.low; });
    // An address below every entry's low has no entry before it to step back to.
    if (it == lines.begin()) return nullptr;
    --it;
    // The range is half-open, so an address in a gap between one entry's high and the next entry's
    // low gets nullptr. Only the one entry found is tested, even if an earlier entry overlaps the
    // address.
    return address < it->high ? &*it : nullptr;
}

const Function* DebugInfo::function_at(uint32_t address) const {
    // Uses the same search as line_at, over functions sorted by low in read_json: the last
    // function starting at or below address is the only candidate, and high is exclusive.
    auto it = std::upper_bound(functions.begin(), functions.end(), address,
                               [](uint32_t a, const Function& f) { return a < f.low; });
    if (it == functions.begin()) return nullptr;
    --it;
    return address < it->high ? &*it : nullptr;
}

const Function* DebugInfo::find_function(std::string_view name) const {
    // A linear scan that returns the first match in vector order. After read_json that is the
    // lowest-addressed function of a repeated name.
    for (const Function& f : functions)
        if (f.name == name) return &f;
    return nullptr;
}

std::optional<int32_t> DebugInfo::find_source(std::string_view path) const {
    // Accepts an exact match, or a suffix that begins right after a '/' in the candidate. So
    // "game.c" matches "src/game.c" but not "mygame.c".
    const auto matches = [&](const std::string& candidate) {
        return candidate == path || (candidate.size() > path.size() && candidate.ends_with(path) &&
                                     candidate[candidate.size() - path.size() - 1] == '/');
    };
    // Each source is tried by its recorded path, then by its absolute form, and the lowest index
    // that matches wins.
    for (size_t i = 0; i < sources.size(); ++i)
        if (matches(sources[i].path) || matches(sources[i].absolute)) return int32_t(i);
    // A path given in full whose file name alone is known (sources moved).
    const std::string_view name =
        path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    // This second pass compares only the file names after the last '/'. A query of
    // "/home/x/src/game.c" becomes "game.c" and matches a stored "lib/game.c". It looks only at
    // each source's path, not its absolute form, and the first source with that name is taken.
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string& p = sources[i].path;
        const size_t slash = p.rfind('/');
        if (std::string_view(p).substr(slash == std::string::npos ? 0 : slash + 1) == name)
            return int32_t(i);
    }
    return std::nullopt;
}

const LineEntry* DebugInfo::statement_at_or_after(int32_t source, uint32_t line) const {
    // A linear scan over every entry, since lines are sorted by address rather than by line.
    const LineEntry* best = nullptr;
    for (const LineEntry& e : lines) {
        // Only statement entries of this source count, and only at or below the requested line.
        if (e.source != source || !e.statement || e.line < line) continue;
        if (!best || e.line < best->line || (e.line == best->line && e.low < best->low)) best = &e;
    }
    return best;
}

uint64_t program_hash(std::string_view bytes) {
    // Folds each byte in by xor, then multiplies. Unsigned arithmetic wraps modulo 2^64. Empty
    // input returns this starting value unchanged.
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// ---- JSON

namespace {

const char* kind_name(TypeKind kind) {
    switch (kind) {
    case TypeKind::Void: return "void";
    case TypeKind::Integer: return "integer";
    case TypeKind::Pointer: return "pointer";
    case TypeKind::Array: return "array";
    case TypeKind::Struct: return "struct";
    case TypeKind::Enum: return "enum";
    }
    // Reached only by a value outside the listed enumerators, which is then written as "void".
    return "void";
}

json variable_json(const Variable& v, bool global) {
    // Globals are stored with an absolute address and locals with a frame offset, so only one of
    // the two keys is written. Reader::variable expects the same key for the same flag.
    json j = {{"name", v.name}, {"type", v.type}};
    if (global)
        j["address"] = v.address;
    else
        j["offset"] = v.offset;
    return j;
}

// Recurses through nested scopes in the same shape that Reader::scope reads back.
json scope_json(const Scope& s) {
    json locals = json::array(), scopes = json::array();
    for (const Variable& v : s.locals) locals.push_back(variable_json(v, false));
    for (const Scope& inner : s.scopes) scopes.push_back(scope_json(inner));
    return {{"low", s.low}, {"high", s.high}, {"locals", locals}, {"scopes", scopes}};
}

std::string hex64(uint64_t v) {
    char buffer[20];
    // Zero-padded to 16 hex digits, so the text has a fixed width. The buffer holds those digits
    // plus the terminator. read_json parses this text back in base 16.
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(v));
    return buffer;
}

// Reading: every field checked for its kind and range; a fault throws a message.
struct Reader {
    size_t type_count = 0;
    size_t source_count = 0;

    // Every lookup goes through here, so a missing key or a non-object reports the field's name
    // rather than a library error.
    static const json& field(const json& j, const char* name) {
        if (!j.is_object() || !j.contains(name))
            throw std::runtime_error(std::string("missing field '") + name + "'");
        return j.at(name);
    }
    static std::string text(const json& j, const char* name) {
        const json& v = field(j, name);
        if (!v.is_string()) throw std::runtime_error(std::string("'") + name + "' is not text");
        return v.get<std::string>();
    }
    // Both bounds are inclusive and checked before any narrowing cast by the callers, so the casts
    // that follow cannot wrap.
    static int64_t number(const json& j, const char* name, int64_t low, int64_t high) {
        const json& v = field(j, name);
        if (!v.is_number_integer())
            throw std::runtime_error(std::string("'") + name + "' is not a number");
        const int64_t n = v.get<int64_t>();
        if (n < low || n > high)
            throw std::runtime_error(std::string("'") + name + "' is out of range");
        return n;
    }
    static const json& array(const json& j, const char* name) {
        const json& v = field(j, name);
        if (!v.is_array()) throw std::runtime_error(std::string("'") + name + "' is not a list");
        return v;
    }
    TypeIndex type(const json& j, const char* name) const {
        // The value -1 is allowed in addition to indices into the type list. The upper bound uses
        // type_count, which must be set before any type field is read.
        return TypeIndex(number(j, name, -1, int64_t(type_count) - 1));
    }
    int32_t source(const json& j) const {
        return int32_t(number(j, "source", -1, int64_t(source_count) - 1));
    }
    Variable variable(const json& j, bool global) const {
        Variable v;
        v.name = text(j, "name");
        v.type = type(j, "type");
        if (global)
            v.address = uint16_t(number(j, "address", 0, 0xFFFF));
        else
            v.offset = int32_t(number(j, "offset", -0x10000, 0xFFFF));
        return v;
    }
    Scope scope(const json& j, int depth) const {
        // Limits recursion on hostile or damaged input. The body is read at depth 0, so nesting
        // down to depth 64 is accepted and the 65th inner level throws.
        if (depth > 64) throw std::runtime_error("scopes nest too deeply");
        Scope s;
        s.low = uint32_t(number(j, "low", 0, 0xFFFFFFFF));
        s.high = uint32_t(number(j, "high", 0, 0xFFFFFFFF));
        for (const json& v : array(j, "locals")) s.locals.push_back(variable(v, false));
        for (const json& inner : array(j, "scopes")) s.scopes.push_back(scope(inner, depth + 1));
        return s;
    }
};

} // namespace

std::string write_json(const DebugInfo& info) {
    json sources = json::array(), lines = json::array(), types = json::array(),
         functions = json::array(), globals = json::array(), symbols = json::array();
    for (const Source& s : info.sources)
        sources.push_back({{"path", s.path}, {"absolute", s.absolute}});
    // A line entry as [low, high, source, line, column, statement]: the largest list.
    std::vector<LineEntry> sorted_lines = info.lines;
    // Writes a sorted copy, so output is ordered by low whatever order info.lines has. The
    // statement flag becomes 1 or 0 because every element of a line entry must be an integer to
    // pass read_json.
    std::sort(sorted_lines.begin(), sorted_lines.end(),
              [](const LineEntry& a, const LineEntry& b) { return a.low < b.low; });
    for (const LineEntry& e : sorted_lines)
        lines.push_back({e.low, e.high, e.source, e.line, e.column, e.statement ? 1 : 0});
    for (const Type& t : info.types) {
        json j = {{"kind", kind_name(t.kind)}, {"name", t.name}, {"size", t.size}};
        // Each optional key is written for exactly the kinds whose read requires it, so anything
        // write_json produces passes the kind checks in read_json.
        if (t.kind == TypeKind::Integer || t.kind == TypeKind::Enum) j["signed"] = t.is_signed;
        if (t.kind == TypeKind::Pointer || t.kind == TypeKind::Array) j["target"] = t.target;
        if (t.kind == TypeKind::Array) j["count"] = t.count;
        if (t.kind == TypeKind::Struct) {
            json members = json::array();
            for (const Member& m : t.members)
                members.push_back({{"name", m.name}, {"type", m.type}, {"offset", m.offset}});
            j["members"] = members;
        }
        if (t.kind == TypeKind::Enum) {
            json enumerators = json::array();
            for (const Enumerator& e : t.enumerators)
                enumerators.push_back({{"name", e.name}, {"value", e.value}});
            j["enumerators"] = enumerators;
        }
        types.push_back(j);
    }
    for (const Function& f : info.functions) {
        json parameters = json::array();
        for (const Variable& p : f.parameters) parameters.push_back(variable_json(p, false));
        functions.push_back({{"name", f.name},
                             {"low", f.low},
                             {"high", f.high},
                             {"source", f.source},
                             {"line", f.line},
                             {"frame_size", f.frame_size},
                             {"result", f.result},
                             {"parameters", parameters},
                             {"body", scope_json(f.body)}});
    }
    for (const Global& g : info.globals)
        globals.push_back({{"name", g.name},
                           {"type", g.type},
                           {"address", g.address},
                           {"static", g.is_static},
                           {"function", g.function},
                           {"source", g.source}});
    for (const Symbol& s : info.symbols)
        symbols.push_back({{"name", s.name}, {"address", s.address}, {"code", s.code}});
    const json root = {{"format", FORMAT_NAME},
                       {"version", FORMAT_VERSION},
                       {"producer", info.producer},
                       {"program", info.program},
                       {"program_hash", hex64(info.program_hash)},
                       {"sources", sources},
                       {"lines", lines},
                       {"types", types},
                       {"functions", functions},
                       {"globals", globals},
                       {"symbols", symbols}};
    // Indents with one space per level and ends the text with a newline.
    return root.dump(1) + "\n";
}

std::optional<DebugInfo> read_json(std::string_view text, std::string& error) {
    // Parses with exceptions turned off, so a syntax error gives a discarded value instead of
    // throwing, and it is reported as "not JSON".
    const json root = json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) {
        error = "not JSON";
        return std::nullopt;
    }
    // Reader's runtime_errors and any exception from nlohmann-json's get calls are all caught
    // below. Each becomes the error text and an empty result, and a partly built DebugInfo is
    // never returned.
    try {
        Reader r;
        // Format and version are checked before anything else, so a file of another kind or
        // version fails with that reason rather than a missing-field message.
        if (Reader::text(root, "format") != FORMAT_NAME)
            throw std::runtime_error("not debug information");
        const int64_t version = Reader::number(root, "version", 0, 1 << 30);
        if (version != FORMAT_VERSION)
            throw std::runtime_error("format version " + std::to_string(version) +
                                     ", this tool reads " + std::to_string(FORMAT_VERSION));
        DebugInfo info;
        info.producer = Reader::text(root, "producer");
        info.program = Reader::text(root, "program");
        const std::string hash = Reader::text(root, "program_hash");
        // The hash text is read in base 16 and no further check is made on it here.
        info.program_hash = std::strtoull(hash.c_str(), nullptr, 16);
        for (const json& s : Reader::array(root, "sources"))
            info.sources.push_back({Reader::text(s, "path"), Reader::text(s, "absolute")});
        // source_count is set after the sources are read, and type_count is set before any type is
        // read. So a type's target or member type may name a type that comes later in the list.
        r.source_count = info.sources.size();
        r.type_count = Reader::array(root, "types").size();
        for (const json& t : Reader::array(root, "types")) {
            Type type;
            const std::string kind = Reader::text(t, "kind");
            static constexpr TypeKind kKinds[] = {TypeKind::Void,    TypeKind::Integer,
                                                  TypeKind::Pointer, TypeKind::Array,
                                                  TypeKind::Struct,  TypeKind::Enum};
            bool known = false;
            // Matches the kind text against every name kind_name can produce, and throws below if
            // none matches.
            for (TypeKind k : kKinds) {
                if (kind == kind_name(k)) {
                    type.kind = k;
                    known = true;
                }
            }
            if (!known) throw std::runtime_error("unknown type kind '" + kind + "'");
            type.name = Reader::text(t, "name");
            // Sizes and counts are capped at 0x10000.
            type.size = uint32_t(Reader::number(t, "size", 0, 0x10000));
            if (type.kind == TypeKind::Integer || type.kind == TypeKind::Enum) {
                const json& s = Reader::field(t, "signed");
                if (!s.is_boolean()) throw std::runtime_error("'signed' is not true or false");
                type.is_signed = s.get<bool>();
            }
            if (type.kind == TypeKind::Pointer || type.kind == TypeKind::Array)
                type.target = r.type(t, "target");
            if (type.kind == TypeKind::Array)
                type.count = uint32_t(Reader::number(t, "count", 0, 0x10000));
            if (type.kind == TypeKind::Struct)
                for (const json& m : Reader::array(t, "members"))
                    type.members.push_back({Reader::text(m, "name"), r.type(m, "type"),
                                            uint32_t(Reader::number(m, "offset", 0, 0xFFFF))});
            if (type.kind == TypeKind::Enum)
                for (const json& e : Reader::array(t, "enumerators"))
                    type.enumerators.push_back(
                        {Reader::text(e, "name"),
                         int32_t(Reader::number(e, "value", INT32_MIN, INT32_MAX))});
            info.types.push_back(std::move(type));
        }
        for (const json& e : Reader::array(root, "lines")) {
            // Each entry must be a six-element list of integers in the order write_json uses.
            if (!e.is_array() || e.size() != 6)
                throw std::runtime_error("a line entry is not six numbers");
            for (const json& n : e)
                if (!n.is_number_integer())
                    throw std::runtime_error("a line entry is not six numbers");
            LineEntry entry{e[0].get<uint32_t>(), e[1].get<uint32_t>(), e[2].get<int32_t>(),
                            e[3].get<uint32_t>(), e[4].get<uint32_t>(), e[5].get<int>() != 0};
            // A line's source must be -1 or a real source index, and high below low is rejected.
            // Equal bounds, an empty range, are allowed.
            if (entry.source < -1 || entry.source >= int32_t(r.source_count) ||
                entry.high < entry.low)
                throw std::runtime_error("a line entry is out of range");
            info.lines.push_back(entry);
        }
        // Sorting by low is what lets line_at use a binary search.
        std::sort(info.lines.begin(), info.lines.end(),
                  [](const LineEntry& a, const LineEntry& b) { return a.low < b.low; });
        for (const json& f : Reader::array(root, "functions")) {
            Function fn;
            fn.name = Reader::text(f, "name");
            fn.low = uint32_t(Reader::number(f, "low", 0, 0xFFFFFFFF));
            fn.high = uint32_t(Reader::number(f, "high", 0, 0xFFFFFFFF));
            fn.source = r.source(f);
            fn.line = uint32_t(Reader::number(f, "line", 0, 0xFFFFFFFF));
            fn.frame_size = uint32_t(Reader::number(f, "frame_size", 0, 0xFFFF));
            fn.result = r.type(f, "result");
            for (const json& p : Reader::array(f, "parameters"))
                fn.parameters.push_back(r.variable(p, false));
            // A function's body is read as a scope starting at depth 0.
            fn.body = r.scope(Reader::field(f, "body"), 0);
            info.functions.push_back(std::move(fn));
        }
        // Sorted by low so that function_at can use a binary search.
        std::sort(info.functions.begin(), info.functions.end(),
                  [](const Function& a, const Function& b) { return a.low < b.low; });
        for (const json& g : Reader::array(root, "globals")) {
            Global global;
            global.name = Reader::text(g, "name");
            global.type = r.type(g, "type");
            global.address = uint16_t(Reader::number(g, "address", 0, 0xFFFF));
            const json& s = Reader::field(g, "static");
            if (!s.is_boolean()) throw std::runtime_error("'static' is not true or false");
            global.is_static = s.get<bool>();
            // A global's function is stored as text, not as an index into functions.
            global.function = Reader::text(g, "function");
            global.source = r.source(g);
            info.globals.push_back(std::move(global));
        }
        for (const json& s : Reader::array(root, "symbols")) {
            const json& code = Reader::field(s, "code");
            if (!code.is_boolean()) throw std::runtime_error("'code' is not true or false");
            info.symbols.push_back({Reader::text(s, "name"),
                                    uint32_t(Reader::number(s, "address", 0, 0xFFFFFFFF)),
                                    code.get<bool>()});
        }
        return info;
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

std::optional<DebugInfo> load(const std::string& path, std::string& error) {
    // Binary mode reads the bytes unchanged, and the whole file is read into memory before
    // parsing.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::optional<DebugInfo> info = read_json(text.str(), error);
    // Adds the path in front of read_json's message so the caller knows which file failed.
    if (!info) error = path + ": " + error;
    return info;
}

std::string source_file(const DebugInfo& info, int32_t source, const std::string& debug_file) {
    // A source of -1 or any index past the list gives an empty string.
    if (source < 0 || size_t(source) >= info.sources.size()) return "";
    const Source& s = info.sources[size_t(source)];
    const std::filesystem::path folder = std::filesystem::path(debug_file).parent_path();
    // The stored path is joined onto the folder holding the debug file. If s.path is absolute,
    // std::filesystem's operator/ uses it on its own.
    const std::filesystem::path relative = folder / s.path;
    std::error_code ec;
    // The error_code form of exists does not throw. A failed check counts as not found and falls
    // through to the absolute path.
    if (!s.path.empty() && std::filesystem::exists(relative, ec))
        return relative.lexically_normal().string();
    // Falls back to the recorded absolute path. If that is empty too, it gives the unchecked
    // relative path, not normalized.
    return s.absolute.empty() ? relative.string() : s.absolute;
}

} // namespace orv::debuginfo
