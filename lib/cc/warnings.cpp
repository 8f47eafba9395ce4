// The warnings found on the finished syntax tree. Each function is read twice: once
// for what single expressions show (indexes, comparisons, formats), once following
// the order in which its statements run, to see which locals may hold a value where
// they are read and which are never read at all.
#include "lib/cc/warnings.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include "syslib/system_functions.h"

namespace orv::cc {
namespace {

struct Pending {
    Warning kind;
    SourcePos pos;
    std::string message;
};

std::string_view builtin_name(const Expr* e) { return kSystemFunctionInfo[e->code & 0x7F].name; }

// Built-ins whose result is the machine's truth value: -1 for true, 0 for false.
bool gives_machine_truth(const Expr* e) {
    if (e->kind != ExprKind::Builtin) return false;
    static constexpr std::string_view kTests[] = {
        "IsAlnum",  "IsAlpha", "IsCntrl",   "IsDigit",      "IsGraph",
        "IsLower",  "IsPrint", "IsPunct",   "IsSpace",      "IsUpper",
        "IsXDigit", "TestKey", "FileAtEnd", "ChangeFolder", "ChooseFile"};
    const std::string_view name = builtin_name(e);
    // TestKey of a code from 0x80 up gives the code of a held key instead.
    if (name == "TestKey" && !e->args.empty() && e->args[0]->is_constant() &&
        (e->args[0]->value & 0xFF) >= 0x80)
        return false;
    return std::find(std::begin(kTests), std::end(kTests), name) != std::end(kTests);
}

// Operators whose result is C's truth value: 1 or 0.
bool gives_c_truth(const Expr* e) {
    if (e->kind == ExprKind::Unary) return e->op == Op::Not;
    if (e->kind != ExprKind::Binary) return false;
    return operator_info(e->op).compares || short_circuits(e->op);
}

// How many values a format of PrintFormatted or FormatToString takes, and the first
// '%' that is no conversion (it prints the byte after it and takes nothing).
struct FormatUse {
    int values = 0;
    std::string unknown; // "%x", empty when every '%' is a conversion or "%%"
};

FormatUse format_use(const std::string& bytes, bool two_byte_characters) {
    FormatUse use;
    for (size_t i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80 && two_byte_characters) {
            ++i; // PrintFormatted reads a two-byte character whole
            continue;
        }
        if (c != '%') continue;
        if (++i >= bytes.size() || bytes[i] == '\0') break; // a lone '%' at the end
        const char conversion = bytes[i];
        if (conversion == 'd' || conversion == 'c' || conversion == 's')
            ++use.values;
        else if (conversion != '%' && use.unknown.empty())
            use.unknown = std::string("%") + conversion;
    }
    return use;
}

// Walks every expression of a statement or an expression, children after parents.
template <class F> void each_expression(const Expr* e, F& f) {
    if (!e) return;
    f(e);
    each_expression(e->left, f);
    each_expression(e->right, f);
    each_expression(e->third, f);
    for (const Expr* a : e->args) each_expression(a, f);
}

template <class F> void each_expression(const Initializer* init, F& f) {
    if (!init) return;
    for (const InitItem& item : init->items) each_expression(item.value, f);
}

template <class F> void each_expression(const Stmt* s, F& f) {
    if (!s) return;
    each_expression(s->init_stmt, f);
    each_expression(s->init, f);
    each_expression(s->expr, f);
    each_expression(s->step, f);
    each_expression(s->initializer, f);
    each_expression(s->body, f);
    each_expression(s->else_body, f);
    for (const Stmt* x : s->list) each_expression(x, f);
}

// What single expressions show: constant indexes outside their array, truth values
// compared with numbers they are never equal to, formats that do not match.
class ExpressionChecks {
public:
    ExpressionChecks(const Program& program, std::vector<Pending>& out)
        : program_(program), out_(out) {}

    void expression(const Expr* e, bool address_taken = false) {
        if (!e) return;
        switch (e->kind) {
        case ExprKind::Index: index(e, address_taken); break;
        case ExprKind::Binary: comparison(e); break;
        case ExprKind::Builtin: format(e); break;
        default: break;
        }
        // &a[4] points just past the end of int a[4], which C allows.
        expression(e->left, e->kind == ExprKind::AddressOf);
        expression(e->right);
        expression(e->third);
        for (const Expr* a : e->args) expression(a);
    }

    void initializer(const Initializer* init) {
        if (!init) return;
        for (const InitItem& item : init->items) expression(item.value);
    }

    void statement(const Stmt* s) {
        if (!s) return;
        statement(s->init_stmt);
        expression(s->init);
        expression(s->expr);
        expression(s->step);
        initializer(s->initializer);
        statement(s->body);
        statement(s->else_body);
        for (const Stmt* x : s->list) statement(x);
    }

private:
    void index(const Expr* e, bool address_taken) {
        const TypeP array = e->left->type;
        if (!array->is_array() || array->count <= 0 || !e->right->is_constant()) return;
        const int32_t i = e->right->value;
        if (i >= 0 && (i < array->count || (address_taken && i == array->count))) return;
        const std::string name =
            e->left->kind == ExprKind::Variable ? " '" + e->left->symbol->name + "'" : "";
        if (i < 0)
            add(Warning::ArrayBounds, e->right->pos,
                "index " + std::to_string(i) + " is before the start of the array" + name);
        else
            add(Warning::ArrayBounds, e->right->pos,
                "index " + std::to_string(i) + " is past the end of the array" + name + " (" +
                    std::to_string(array->count) + " element" + (array->count == 1 ? "" : "s") +
                    ")");
    }

    void comparison(const Expr* e) {
        if (e->op != Op::Eq && e->op != Op::Ne) return;
        const Expr* number = e->right->is_constant() ? e->right : e->left;
        const Expr* truth = number == e->right ? e->left : e->right;
        if (!number->is_constant() || truth->is_constant()) return;
        const std::string outcome = std::string(e->op == Op::Eq ? "always false" : "always true");
        const std::string compared =
            "'" + std::string(spelling(e->op)) + " " + std::to_string(number->value) + "'";
        if (gives_machine_truth(truth) && number->value != 0 && number->value != -1) {
            add(Warning::BoolCompare, e->pos,
                "'" + std::string(builtin_name(truth)) +
                    "' gives -1 for true and 0 for false, so " + compared + " is " + outcome +
                    "; compare it with 0");
        } else if (gives_c_truth(truth) && number->value != 0 && number->value != 1) {
            add(Warning::BoolCompare, e->pos,
                "'" + std::string(spelling(truth->op)) + "' gives 1 or 0, so " + compared + " is " +
                    outcome);
        }
    }

    void format(const Expr* e) {
        const std::string_view name = builtin_name(e);
        const size_t fixed = name == "PrintFormatted" ? 1 : name == "FormatToString" ? 2 : 0;
        if (fixed == 0 || e->args.size() < fixed) return;
        const Expr* literal = e->args[fixed - 1];
        if (literal->kind == ExprKind::AddressOf) literal = literal->left;
        if (literal->kind != ExprKind::String) return; // not known before the program runs
        const FormatUse use =
            format_use(program_.strings[literal->value].bytes, name == "PrintFormatted");
        const int given = static_cast<int>(e->args.size() - fixed);
        if (use.values != given)
            add(Warning::Format, literal->pos,
                "the format takes " + std::to_string(use.values) + " value" +
                    (use.values == 1 ? "" : "s") + " but " + std::to_string(given) +
                    (given == 1 ? " is" : " are") + " given");
        if (!use.unknown.empty())
            add(Warning::Format, literal->pos,
                "'" + use.unknown + "' in the format is no conversion: it prints '" +
                    use.unknown.substr(1) + "' and takes no value");
    }

    void add(Warning kind, SourcePos pos, std::string message) {
        out_.push_back({kind, pos, std::move(message)});
    }

    const Program& program_;
    std::vector<Pending>& out_;
};

// The locals of one function as its statements run. For each scalar local the flow
// keeps whether a value may have been assigned on some path to the point reached;
// a read where none can have been is reported. Wherever the order is not followed
// exactly the flow errs towards "may have been assigned": a loop's head counts
// everything the loop stores with '=' or an initialiser, a label counts everything,
// and taking a local's address counts as assigning it.
class LocalFlow {
public:
    LocalFlow(const Function& function, std::vector<Pending>& out)
        : function_(function), out_(out) {}

    void run() {
        collect(function_.body);
        std::sort(locals_.begin(), locals_.end(), [](const Symbol* a, const Symbol* b) {
            return std::tie(a->pos.file, a->pos.line, a->pos.column) <
                   std::tie(b->pos.file, b->pos.line, b->pos.column);
        });
        for (const Symbol* s : locals_)
            if (s->type->is_scalar()) tracked_.emplace(s, tracked_.size());
        Flow flow = start();
        statement(function_.body, flow);
        for (const Symbol* s : locals_) {
            // Symbol::used without a read here: named only in sizeof, which is a use.
            if (read_.count(s) || (s->used && !set_.count(s))) continue;
            if (set_.count(s))
                add(Warning::UnusedVariable, s->pos,
                    "variable '" + s->name + "' is set but never read");
            else
                add(Warning::UnusedVariable, s->pos, "unused variable '" + s->name + "'");
        }
    }

private:
    struct Flow {
        bool reachable = true;
        std::vector<bool> assigned; // by tracked_ index: a value may have been assigned
    };

    // A loop or a switch, as 'break' leaves it.
    struct Breakable {
        bool is_switch = false;
        Flow entry;  // a switch: the flow at its value, where each case begins
        Flow breaks; // a switch: the flows of its breaks joined
    };

    Flow start() const {
        Flow f;
        f.assigned.assign(tracked_.size(), false);
        return f;
    }

    Flow nowhere() const {
        Flow f = start();
        f.reachable = false;
        return f;
    }

    static Flow join(const Flow& a, const Flow& b) {
        if (!a.reachable) return b;
        if (!b.reachable) return a;
        Flow f = a;
        for (size_t i = 0; i < f.assigned.size(); ++i)
            f.assigned[i] = a.assigned[i] || b.assigned[i];
        return f;
    }

    void collect(const Stmt* s) {
        if (!s) return;
        locals_.insert(locals_.end(), s->locals.begin(), s->locals.end());
        collect(s->init_stmt);
        collect(s->body);
        collect(s->else_body);
        for (const Stmt* x : s->list) collect(x);
    }

    const size_t* index_of(const Expr* e) const {
        if (e->kind != ExprKind::Variable) return nullptr;
        const auto f = tracked_.find(e->symbol);
        return f == tracked_.end() ? nullptr : &f->second;
    }

    // The flow at the head of a loop: what comes in, and whatever the loop assigns,
    // which may come round again. A compound assignment or ++/-- does not count: it
    // reads the local first, so the first one to run reads it unset all the same.
    Flow loop_head(const Stmt* loop, const Flow& in) const {
        Flow head = in;
        auto mark = [&](const Expr* e) {
            if (e->kind != ExprKind::Assign && e->kind != ExprKind::AddressOf) return;
            if (const size_t* i = index_of(e->left)) head.assigned[*i] = true;
        };
        each_expression(loop, mark);
        mark_initialised(loop, head);
        return head;
    }

    void mark_initialised(const Stmt* s, Flow& flow) const {
        if (!s) return;
        if (s->kind == StmtKind::LocalInit) {
            const auto f = tracked_.find(s->symbol);
            if (f != tracked_.end()) flow.assigned[f->second] = true;
        }
        mark_initialised(s->init_stmt, flow);
        mark_initialised(s->body, flow);
        mark_initialised(s->else_body, flow);
        for (const Stmt* x : s->list) mark_initialised(x, flow);
    }

    void statement(const Stmt* s, Flow& flow) {
        if (!s) return;
        switch (s->kind) {
        case StmtKind::Empty: break;
        case StmtKind::Expression: value(s->expr, flow); break;
        case StmtKind::Block:
            for (const Stmt* x : s->list) statement(x, flow);
            break;
        case StmtKind::LocalInit: {
            if (s->initializer)
                for (const InitItem& item : s->initializer->items) value(item.value, flow);
            const auto f = tracked_.find(s->symbol);
            if (f != tracked_.end()) flow.assigned[f->second] = true;
            set_.insert(s->symbol);
            break;
        }
        case StmtKind::If: {
            value(s->expr, flow);
            Flow other = flow;
            statement(s->body, flow);
            statement(s->else_body, other);
            flow = join(flow, other);
            break;
        }
        case StmtKind::While:
        case StmtKind::DoWhile:
        case StmtKind::For: {
            if (s->init_stmt) statement(s->init_stmt, flow);
            value(s->init, flow);
            Flow head = loop_head(s, flow);
            breakables_.push_back({false, {}, {}});
            Flow body = head;
            value(s->expr, body);
            statement(s->body, body);
            Flow step = head;
            value(s->step, step);
            breakables_.pop_back();
            flow = head; // everything the loop assigns is in it already
            break;
        }
        case StmtKind::Switch: {
            value(s->expr, flow);
            breakables_.push_back({true, flow, nowhere()});
            Flow body = nowhere(); // only a case label leads into the body
            statement(s->body, body);
            Breakable done = std::move(breakables_.back());
            breakables_.pop_back();
            flow = join(body, done.breaks);
            if (!s->default_case) flow = join(flow, done.entry);
            break;
        }
        case StmtKind::Case:
        case StmtKind::Default: {
            for (auto b = breakables_.rbegin(); b != breakables_.rend(); ++b)
                if (b->is_switch) {
                    flow = join(flow, b->entry);
                    break;
                }
            statement(s->body, flow);
            break;
        }
        case StmtKind::Break:
            if (!breakables_.empty() && breakables_.back().is_switch)
                breakables_.back().breaks = join(breakables_.back().breaks, flow);
            flow.reachable = false;
            break;
        case StmtKind::Continue:
        case StmtKind::Goto: flow.reachable = false; break;
        case StmtKind::Return:
            value(s->expr, flow);
            flow.reachable = false;
            break;
        case StmtKind::Label:
            // A goto may come from anywhere in the function.
            flow = start();
            flow.assigned.assign(tracked_.size(), true);
            statement(s->body, flow);
            break;
        }
    }

    // Evaluates e for its value.
    void value(const Expr* e, Flow& flow) {
        if (!e) return;
        switch (e->kind) {
        case ExprKind::Constant:
        case ExprKind::String: break;
        case ExprKind::Variable: read(e, flow); break;
        case ExprKind::Assign:
            place(e->left, flow);
            value(e->right, flow);
            assign(e->left, flow);
            break;
        case ExprKind::Compound:
            update(e->left, flow);
            value(e->right, flow);
            assign(e->left, flow);
            break;
        case ExprKind::IncDec:
            update(e->left, flow);
            assign(e->left, flow);
            break;
        case ExprKind::AddressOf:
            if (e->left->kind == ExprKind::Variable) {
                // Its address may be written through anywhere from here on.
                read_.insert(e->left->symbol);
                assign(e->left, flow);
            } else {
                place(e->left, flow);
            }
            break;
        case ExprKind::Member:
        case ExprKind::Index: place(e, flow); break;
        case ExprKind::Binary:
            value(e->left, flow);
            if (short_circuits(e->op)) {
                Flow maybe = flow;
                value(e->right, maybe);
                flow = join(flow, maybe);
            } else {
                value(e->right, flow);
            }
            break;
        case ExprKind::Conditional: {
            value(e->left, flow);
            Flow other = flow;
            value(e->right, flow);
            value(e->third, other);
            flow = join(flow, other);
            break;
        }
        case ExprKind::Call:
        case ExprKind::Builtin:
            for (const Expr* a : e->args) value(a, flow);
            break;
        default: // Unary, Deref, Cast, Comma: the operands in order
            value(e->left, flow);
            value(e->right, flow);
            break;
        }
    }

    // Evaluates what an lvalue needs (indexes, pointers) without reading the object.
    void place(const Expr* e, Flow& flow) {
        switch (e->kind) {
        case ExprKind::Variable:
            // A plain store to a scalar is no read; any use of an array or struct
            // counts as one.
            if (!index_of(e)) read_.insert(e->symbol);
            break;
        case ExprKind::Index:
            if (e->left->type->is_array())
                place(e->left, flow);
            else
                value(e->left, flow);
            value(e->right, flow);
            break;
        case ExprKind::Member: place(e->left, flow); break;
        case ExprKind::Deref: value(e->left, flow); break;
        default: value(e, flow); break;
        }
    }

    // The target of a compound assignment or ++/--: read, then written.
    void update(const Expr* e, Flow& flow) {
        if (e->kind == ExprKind::Variable)
            read(e, flow);
        else
            place(e, flow);
    }

    void assign(const Expr* e, Flow& flow) {
        if (e->kind != ExprKind::Variable) return;
        set_.insert(e->symbol);
        if (const size_t* i = index_of(e)) flow.assigned[*i] = true;
    }

    void read(const Expr* e, const Flow& flow) {
        read_.insert(e->symbol);
        const size_t* i = index_of(e);
        if (!i || !flow.reachable || flow.assigned[*i] || reported_.count(e->symbol)) return;
        reported_.insert(e->symbol);
        add(Warning::Uninitialized, e->pos,
            "'" + e->symbol->name + "' is read before any value is assigned to it");
    }

    void add(Warning kind, SourcePos pos, std::string message) {
        out_.push_back({kind, pos, std::move(message)});
    }

    const Function& function_;
    std::vector<Pending>& out_;
    std::vector<const Symbol*> locals_;
    std::map<const Symbol*, size_t> tracked_;
    std::set<const Symbol*> read_, set_, reported_;
    std::vector<Breakable> breakables_;
};

void report(std::vector<Pending>& pending, Diagnostics& diagnostics) {
    std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
        return std::tie(a.pos.file, a.pos.line, a.pos.column) <
               std::tie(b.pos.file, b.pos.line, b.pos.column);
    });
    for (Pending& p : pending) diagnostics.warning(p.kind, p.pos, std::move(p.message));
    pending.clear();
}

} // namespace

void check_warnings(const Program& program, Diagnostics& diagnostics) {
    std::vector<Pending> pending;
    ExpressionChecks checks(program, pending);
    for (const Symbol* g : program.globals) checks.initializer(g->init);
    report(pending, diagnostics);
    for (const Function& f : program.functions) {
        checks.statement(f.body);
        LocalFlow(f, pending).run();
        for (const Symbol* g : program.globals)
            if (g->local_static && g->defined && !g->used && g->function == f.symbol->name)
                pending.push_back(
                    {Warning::UnusedVariable, g->pos, "unused variable '" + g->name + "'"});
        report(pending, diagnostics);
    }
}

} // namespace orv::cc
