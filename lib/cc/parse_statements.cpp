// The parser's statements: blocks, the control statements, labels and cases, and
// expression statements.
#include "lib/cc/parser_impl.h"

namespace orv::cc {

Stmt* Parser::new_stmt(StmtKind kind, SourcePos pos) {
    Stmt* s = &program_.stmts.emplace_back();
    s->kind = kind;
    s->pos = pos;
    return s;
}

// Parses a block in its own scope. Locals declared inside are recorded in the block's list, and
// the frame offset is restored on exit, so sibling blocks reuse the same stack space.
Stmt* Parser::compound_statement() {
    Stmt* block = new_stmt(StmtKind::Block, peek().pos);
    if (!expect("{", "to begin a block")) {
        // On a missing '{', the code skips to the end of the statement and returns an empty block.
        skip_to_statement_end();
        return block;
    }
    push_scope();
    const int saved_offset = frame_offset_;
    std::vector<Symbol*>* const outer_locals = scope_locals_;
    scope_locals_ = &block->locals;
    while (!peek().is("}") && peek().kind != TokenKind::End) {
        const size_t before = pos_;
        // A name that could start a declaration but is followed by ':', such as a typedef name, is
        // parsed as a label instead.
        block->list.push_back(starts_declaration() && !peek(1).is(":") ? local_declaration()
                                                                       : statement());
        // A statement that consumed nothing, after an error on an unexpected token, is passed by
        // one token so the loop always advances.
        if (pos_ == before) next(); // never stand still on an error
    }
    block->end = peek().pos;
    expect("}", "at the end of the block");
    // Restored in reverse order of the setup, before the scope is popped.
    scope_locals_ = outer_locals;
    frame_offset_ = saved_offset;
    pop_scope();
    return block;
}

Stmt* Parser::statement() {
    // Statements nest by recursion; a limit keeps the stack bounded.
    if (++statement_depth_ > 500) {
        if (!too_deep_) diag_.error(peek().pos, "statements nested too deeply");
        too_deep_ = true;
        while (peek().kind != TokenKind::End) next();
        --statement_depth_;
        return new_stmt(StmtKind::Empty, peek().pos);
    }
    Stmt* s = statement_body();
    --statement_depth_;
    return s;
}

Stmt* Parser::statement_body() {
    const Token& t = peek();
    const SourcePos at = t.pos;
    if (t.is("{")) return compound_statement();
    if (t.is(";")) {
        next();
        return new_stmt(StmtKind::Empty, at);
    }
    // 'default' is excluded here because it has its own branch below; type words cannot be labels.
    if (t.kind == TokenKind::Identifier && peek(1).is(":") && !is_type_word(t.text) &&
        t.text != "default") {
        const std::string name = next().text;
        next();
        // A second definition is reported, and its position then overwrites the first.
        if (labels_defined_.count(name)) diag_.error(at, "label '" + name + "' is defined twice");
        labels_defined_[name] = at;
        Stmt* s = new_stmt(StmtKind::Label, at);
        s->label = name;
        // A label directly before '}' has no statement, so it is returned without a body.
        if (peek().is("}")) {
            diag_.error(peek().pos, "a label must be followed by a statement");
            return s;
        }
        s->body = statement();
        return s;
    }
    if (t.kind == TokenKind::Identifier) {
        const std::string& w = t.text;
        if (w == "if") {
            next();
            Stmt* s = new_stmt(StmtKind::If, at);
            expect("(", "after 'if'");
            s->expr = condition_value(expression());
            expect(")", "after the condition");
            s->body = statement();
            // Since the inner 'if' is parsed as the body first, it takes the nearest 'else'.
            if (peek().is_identifier("else")) {
                next();
                s->else_body = statement();
            }
            return s;
        }
        if (w == "while") {
            next();
            Stmt* s = new_stmt(StmtKind::While, at);
            expect("(", "after 'while'");
            s->expr = condition_value(expression());
            expect(")", "after the condition");
            // loop_depth_ counts the loops around the body, so 'break' and 'continue' inside it
            // can be checked.
            ++loop_depth_;
            s->body = statement();
            --loop_depth_;
            return s;
        }
        if (w == "do") {
            next();
            Stmt* s = new_stmt(StmtKind::DoWhile, at);
            ++loop_depth_;
            s->body = statement();
            --loop_depth_;
            if (!peek().is_identifier("while")) {
                diag_.error(peek().pos,
                            "expected 'while' after the body of 'do', found " + describe(peek()));
                skip_to_statement_end();
                return s;
            }
            next();
            expect("(", "after 'while'");
            s->expr = condition_value(expression());
            expect(")", "after the condition");
            expect(";", "after 'do ... while (...)'");
            return s;
        }
        if (w == "for") {
            next();
            Stmt* s = new_stmt(StmtKind::For, at);
            expect("(", "after 'for'");
            // A declaration in the first part lives in a scope of its own, which lasts until after
            // the body and then restores the frame offset.
            push_scope();
            const int saved_offset = frame_offset_;
            std::vector<Symbol*>* const outer_locals = scope_locals_;
            scope_locals_ = &s->locals;
            if (starts_declaration()) {
                s->init_stmt = local_declaration();
            } else {
                if (!peek().is(";")) s->init = expression();
                expect(";", "after the first part of 'for'");
            }
            // An empty condition leaves expr null.
            if (!peek().is(";")) s->expr = condition_value(expression());
            expect(";", "after the condition of 'for'");
            if (!peek().is(")")) s->step = expression();
            expect(")", "after the third part of 'for'");
            ++loop_depth_;
            s->body = statement();
            --loop_depth_;
            scope_locals_ = outer_locals;
            frame_offset_ = saved_offset;
            pop_scope();
            return s;
        }
        if (w == "switch") {
            next();
            Stmt* s = new_stmt(StmtKind::Switch, at);
            expect("(", "after 'switch'");
            Expr* e = value(expression());
            if (!e->type->is_integer()) {
                diag_.error(e->pos, "the value of 'switch' must be an integer, not '" +
                                        type_name(e->type) + "'");
            }
            s->expr = e;
            expect(")", "after the value of 'switch'");
            // switches_ is a stack, so case and default attach to the innermost enclosing switch.
            switches_.push_back(s);
            s->body = statement();
            switches_.pop_back();
            return s;
        }
        if (w == "case") {
            next();
            Stmt* s = new_stmt(StmtKind::Case, at);
            s->case_value = constant_expression("as a case label");
            expect(":", "after the case value");
            if (switches_.empty()) {
                diag_.error(at, "'case' outside a switch");
            } else {
                // Duplicates are checked only against the earlier cases of the innermost switch.
                for (const Stmt* c : switches_.back()->cases)
                    if (c->case_value == s->case_value)
                        diag_.error(at, "duplicate case value " + std::to_string(s->case_value));
                switches_.back()->cases.push_back(s);
            }
            // A case directly before '}' has no body.
            if (peek().is("}")) return s;
            s->body = statement();
            return s;
        }
        if (w == "default") {
            next();
            Stmt* s = new_stmt(StmtKind::Default, at);
            expect(":", "after 'default'");
            if (switches_.empty())
                diag_.error(at, "'default' outside a switch");
            else if (switches_.back()->default_case)
                diag_.error(at, "a second 'default' in a switch");
            else
                switches_.back()->default_case = s;
            if (peek().is("}")) return s;
            s->body = statement();
            return s;
        }
        if (w == "break" || w == "continue") {
            next();
            Stmt* s = new_stmt(w == "break" ? StmtKind::Break : StmtKind::Continue, at);
            // 'break' is valid in a loop or a switch, 'continue' only in a loop, so a switch
            // inside a loop still allows 'continue'. The statement is built even after an error.
            if (w == "break" && loop_depth_ == 0 && switches_.empty())
                diag_.error(at, "'break' outside a loop or switch");
            if (w == "continue" && loop_depth_ == 0) diag_.error(at, "'continue' outside a loop");
            expect(";", ("after '" + w + "'").c_str());
            return s;
        }
        if (w == "return") {
            next();
            Stmt* s = new_stmt(StmtKind::Return, at);
            // Outside a function, the result type is taken to be int.
            TypeP result = function_ ? function_->symbol->type->base : types_.int_type();
            if (!peek().is(";")) {
                Expr* e = expression();
                if (result->is_void()) {
                    diag_.error(e->pos, "a void function cannot return a value");
                } else {
                    s->expr = convert(value(e), result, e->pos, "returning");
                    // The caller sees the value as the function's type holds it.
                    if (result->is_integer() && s->expr->type->is_integer())
                        s->expr = cast_to(s->expr, result, e->pos);
                }
            } else if (!result->is_void()) {
                diag_.error(at, "'return' without a value in a function that returns '" +
                                    type_name(result) + "'");
            }
            // The rest of the statement is skipped only when the ';' is missing.
            if (!expect(";", "after 'return'")) skip_to_statement_end();
            return s;
        }
        if (w == "goto") {
            next();
            Stmt* s = new_stmt(StmtKind::Goto, at);
            if (peek().kind != TokenKind::Identifier) {
                diag_.error(peek().pos, "expected a label after 'goto', found " + describe(peek()));
                skip_to_statement_end();
                return s;
            }
            s->label = peek().text;
            // The use is recorded rather than checked here, because a label may be defined after
            // the goto.
            labels_used_.emplace_back(s->label, peek().pos);
            next();
            expect(";", "after 'goto'");
            return s;
        }
        // A stray 'else' is reported and dropped, and the statement after it is parsed in its
        // place.
        if (w == "else") {
            diag_.error(at, "'else' without 'if'");
            next();
            return statement();
        }
    }
    Stmt* s = new_stmt(StmtKind::Expression, at);
    s->expr = expression();
    if (!expect(";", "after the expression")) skip_to_statement_end();
    return s;
}

} // namespace orv::cc
