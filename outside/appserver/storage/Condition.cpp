#include "outside/appserver/storage/Condition.h"

#include <cctype>
#include <cstdlib>
#include <optional>

namespace appserver {

void ConditionScope::AddTable(const TableDef& table, std::string alias)
{
    m_tables.push_back({&table, alias.empty() ? table.Name : std::move(alias)});
}

void ConditionScope::AllowInSubquery(const TableDef& table)
{
    m_subquery.push_back(&table);
}

namespace {

enum class Tok { End, Ident, String, Number, Symbol };

struct Token {
    Tok Kind = Tok::End;
    std::string Text; // identifier (as written), literal value, number text or symbol
    bool DollarPrefix = false;
    std::size_t Pos = 0;
};

[[noreturn]] void Refuse(const std::string& why)
{
    throw EDatabaseError("Condition refused: " + why);
}

bool IsIdentStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::vector<Token> Tokenize(std::string_view s)
{
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token t;
        t.Pos = i;
        if (c == '\'') {
            std::string value;
            std::size_t j = i + 1;
            for (;;) {
                if (j >= s.size())
                    Refuse("unterminated text literal at position " + std::to_string(i + 1));
                if (s[j] == '\'') {
                    if (j + 1 < s.size() && s[j + 1] == '\'') {
                        value += '\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                value += s[j++];
            }
            t.Kind = Tok::String;
            t.Text = std::move(value);
            i = j + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            std::size_t j = i;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                ++j;
            if (j < s.size() && s[j] == '.' && !(j + 1 < s.size() && s[j + 1] == '.')) {
                ++j;
                while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                    ++j;
            }
            if (j < s.size() && IsIdentChar(s[j]))
                Refuse("malformed number at position " + std::to_string(i + 1));
            t.Kind = Tok::Number;
            t.Text = std::string(s.substr(i, j - i));
            i = j;
        } else if (IsIdentStart(c) || (c == '$' && i + 2 < s.size() && s[i + 1] == '$' && IsIdentStart(s[i + 2]))) {
            if (c == '$') {
                t.DollarPrefix = true;
                i += 2;
            }
            std::size_t j = i;
            while (j < s.size() && IsIdentChar(s[j]))
                ++j;
            t.Kind = Tok::Ident;
            t.Text = std::string(s.substr(i, j - i));
            i = j;
        } else {
            static const char* const symbols[] = {"<>", "<=", ">=", "!=", "||", "=", "<", ">", "(", ")", ",", ".", "+",
                "-", "*"};
            if ((c == '-' && i + 1 < s.size() && s[i + 1] == '-') || (c == '/' && i + 1 < s.size() && s[i + 1] == '*'))
                Refuse("comments are not allowed");
            std::string sym;
            for (const char* candidate : symbols) {
                std::string_view cv(candidate);
                if (s.substr(i, cv.size()) == cv) {
                    sym = cv;
                    break;
                }
            }
            if (sym.empty())
                Refuse("character '" + std::string(1, c) + "' at position " + std::to_string(i + 1) + " is not allowed");
            t.Kind = Tok::Symbol;
            t.Text = sym;
            i += sym.size();
        }
        out.push_back(std::move(t));
    }
    out.push_back(Token{Tok::End, "", false, s.size()});
    return out;
}

// Words that are never taken as names.
bool IsKeyword(const std::string& upper)
{
    static const char* const words[] = {"AND", "OR", "NOT", "LIKE", "IN", "BETWEEN", "IS", "NULL", "SELECT", "FROM",
        "WHERE", "JOIN", "LEFT", "RIGHT", "INNER", "OUTER", "ON", "AS", "ASC", "DESC", "UNION", "COUNT", "SUBSTRING",
        "RPAD", "ORDER", "BY", "GROUP", "HAVING", "TOP", "EXISTS", "INTO", "INSERT", "UPDATE", "DELETE", "DROP",
        "EXEC", "EXECUTE", "ALL", "ANY", "SOME"};
    for (const char* w : words)
        if (upper == w)
            return true;
    return false;
}

enum class ValType { Text, Number, Null };

struct Value {
    std::string Sql;
    ValType Type = ValType::Text;
    int PadSize = 0;        // a bare text column: its size, for "+" joins
    bool IsColumn = false;
};

struct ScopeTable {
    const TableDef* Table;
    std::string Alias;
};

struct Backtrack {};

class Parser {
public:
    Parser(std::string_view text, const ConditionScope& scope, SqlDialect dialect)
        : m_tokens(Tokenize(text)), m_dialect(dialect)
    {
        for (const auto& e : scope.Tables())
            m_outer.push_back({e.Table, e.Alias});
        m_subqueryTables = scope.SubqueryTables();
        m_scopes.push_back(m_outer);
    }

    CompiledSql Where()
    {
        CompiledSql out;
        if (Peek().Kind == Tok::End)
            return out;
        out.Sql = OrExpr();
        ExpectEnd();
        out.Params = std::move(m_params);
        return out;
    }

    CompiledSql Order()
    {
        CompiledSql out;
        while (Peek().Kind != Tok::End) {
            if (!out.Sql.empty())
                ExpectSymbol(",");
            Value v = Column();
            std::string dir;
            if (IsWord("ASC") || IsWord("DESC"))
                dir = " " + Upper(Next().Text);
            out.Sql += (out.Sql.empty() ? "" : ", ") + v.Sql + dir;
            if (Peek().Kind != Tok::End && !IsSymbol(","))
                Refuse("unexpected '" + Peek().Text + "' in the order list");
        }
        return out;
    }

private:
    // Tokens
    const Token& Peek(std::size_t ahead = 0) const
    {
        std::size_t i = std::min(m_pos + ahead, m_tokens.size() - 1);
        return m_tokens[i];
    }
    const Token& Next()
    {
        // Trying a group before a value can re-read a nested text; the
        // budget keeps a hostile nesting from keeping the server busy.
        if (++m_steps > 200000)
            Refuse("the condition is too complex");
        const Token& t = m_tokens[m_pos];
        if (m_pos + 1 < m_tokens.size())
            ++m_pos;
        return t;
    }
    bool IsSymbol(const char* s, std::size_t ahead = 0) const
    {
        return Peek(ahead).Kind == Tok::Symbol && Peek(ahead).Text == s;
    }
    bool IsWord(const char* w, std::size_t ahead = 0) const
    {
        return Peek(ahead).Kind == Tok::Ident && !Peek(ahead).DollarPrefix && Upper(Peek(ahead).Text) == w;
    }
    void ExpectSymbol(const char* s)
    {
        if (!IsSymbol(s))
            Refuse("expected '" + std::string(s) + "' " + Where(Peek()));
        Next();
    }
    void ExpectWord(const char* w)
    {
        if (!IsWord(w))
            Refuse("expected " + std::string(w) + " " + Where(Peek()));
        Next();
    }
    void ExpectEnd()
    {
        if (Peek().Kind != Tok::End)
            Refuse("unexpected '" + Peek().Text + "' " + Where(Peek()));
    }
    static std::string Where(const Token& t)
    {
        return t.Kind == Tok::End ? "at the end" : "at position " + std::to_string(t.Pos + 1);
    }
    template <typename T>
    std::string Bind(const T& v)
    {
        m_params.emplace_back(v);
        return "?";
    }

    // Boolean expressions
    std::string OrExpr()
    {
        std::string sql = AndExpr();
        while (IsWord("OR")) {
            Next();
            sql += " OR " + AndExpr();
        }
        return sql;
    }
    std::string AndExpr()
    {
        std::string sql = NotExpr();
        while (IsWord("AND")) {
            Next();
            sql += " AND " + NotExpr();
        }
        return sql;
    }
    struct Depth {
        int& d;
        explicit Depth(int& depth) : d(depth)
        {
            if (++d > 100) {
                --d;
                Refuse("the condition is nested too deeply");
            }
        }
        ~Depth() { --d; }
    };

    std::string NotExpr()
    {
        Depth guard(m_depth);
        if (IsWord("NOT")) {
            Next();
            return "NOT " + NotExpr();
        }
        if (IsSymbol("(") && !IsWord("SELECT", 1)) {
            // Either a group of conditions or a parenthesised value that a
            // comparison follows: try the group first.
            std::size_t pos = m_pos;
            std::size_t params = m_params.size();
            try {
                Next();
                std::string inner = OrExpr();
                if (IsSymbol(")")) {
                    Next();
                    if (!StartsComparison())
                        return "(" + inner + ")";
                }
                throw Backtrack{};
            } catch (const Backtrack&) {
            } catch (const EDatabaseError&) {
            }
            m_pos = pos;
            m_params.resize(params);
        }
        return Predicate();
    }
    bool StartsComparison() const
    {
        for (const char* s : {"=", "<>", "!=", "<", ">", "<=", ">=", "+", "||"})
            if (IsSymbol(s))
                return true;
        return IsWord("LIKE") || IsWord("IN") || IsWord("BETWEEN") || IsWord("IS") ||
            (IsWord("NOT") && (IsWord("LIKE", 1) || IsWord("IN", 1) || IsWord("BETWEEN", 1)));
    }

    std::string Predicate()
    {
        Value left = ValueExpr();
        if (IsWord("IS")) {
            Next();
            bool negated = IsWord("NOT");
            if (negated)
                Next();
            ExpectWord("NULL");
            return left.Sql + (negated ? " IS NOT NULL" : " IS NULL");
        }
        bool negated = false;
        if (IsWord("NOT")) {
            Next();
            negated = true;
        }
        if (IsWord("LIKE")) {
            Next();
            Value pattern = ValueExpr();
            return LikeSql(m_dialect, left.Sql, pattern.Sql, negated);
        }
        if (IsWord("IN")) {
            Next();
            ExpectSymbol("(");
            std::string list;
            do {
                if (!list.empty())
                    ExpectSymbol(",");
                list += (list.empty() ? "" : ", ") + ValueExpr().Sql;
            } while (IsSymbol(","));
            ExpectSymbol(")");
            return left.Sql + (negated ? " NOT IN (" : " IN (") + list + ")";
        }
        if (IsWord("BETWEEN")) {
            Next();
            std::string low = ValueExpr().Sql;
            ExpectWord("AND");
            std::string high = ValueExpr().Sql;
            return left.Sql + (negated ? " NOT BETWEEN " : " BETWEEN ") + low + " AND " + high;
        }
        if (negated)
            Refuse("NOT must be followed by LIKE, IN or BETWEEN " + Where(Peek()));
        for (const char* op : {"=", "<>", "!=", "<=", ">=", "<", ">"}) {
            if (IsSymbol(op)) {
                Next();
                Value right = ValueExpr();
                return left.Sql + " " + (std::string(op) == "!=" ? "<>" : op) + " " + right.Sql;
            }
        }
        Refuse("expected a comparison " + Where(Peek()));
    }

    // Values
    Value ValueExpr()
    {
        Value v = Term();
        while (IsSymbol("+") || IsSymbol("||")) {
            bool plus = Next().Text == "+";
            Value r = Term();
            if (plus && v.Type == ValType::Number && r.Type == ValType::Number) {
                v.Sql = "(" + v.Sql + " + " + r.Sql + ")";
                v.IsColumn = false;
                continue;
            }
            if (v.Type == ValType::Number || r.Type == ValType::Number)
                Refuse("'" + std::string(plus ? "+" : "||") + "' mixes a number and a text");
            // "+" joins texts as the original database did: its text columns
            // were fixed-width, so each column counts with its full size.
            auto part = [&](const Value& x) {
                return plus && x.IsColumn && x.PadSize > 0 ? "RPAD(" + x.Sql + ", " + std::to_string(x.PadSize) + ")" : x.Sql;
            };
            v.Sql = "(" + part(v) + " || " + part(r) + ")";
            v.Type = ValType::Text;
            v.IsColumn = false;
            v.PadSize = 0;
        }
        return v;
    }

    Value Term()
    {
        Depth guard(m_depth);
        const Token& t = Peek();
        if (t.Kind == Tok::String) {
            Next();
            return {Bind(t.Text), ValType::Text};
        }
        if (t.Kind == Tok::Number || (IsSymbol("-") && Peek(1).Kind == Tok::Number)) {
            bool minus = IsSymbol("-");
            if (minus)
                Next();
            std::string text = (minus ? "-" : "") + Next().Text;
            if (text.find('.') == std::string::npos && text.size() < 19)
                return {Bind(static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 10))), ValType::Number};
            return {Bind(std::strtod(text.c_str(), nullptr)), ValType::Number};
        }
        if (IsSymbol("(")) {
            Next();
            if (IsWord("SELECT")) {
                Value sub = Subquery();
                ExpectSymbol(")");
                return sub;
            }
            Value inner = ValueExpr();
            ExpectSymbol(")");
            inner.Sql = "(" + inner.Sql + ")";
            inner.IsColumn = false;
            return inner;
        }
        if (IsWord("NULL")) {
            Next();
            return {"NULL", ValType::Null};
        }
        if (t.Kind == Tok::Ident && IsSymbol("(", 1))
            return Function();
        if (t.Kind == Tok::Ident)
            return Column();
        Refuse("unexpected '" + t.Text + "' " + Where(t));
    }

    Value Function()
    {
        const Token& name = Next();
        std::string fn = Upper(name.Text);
        ExpectSymbol("(");
        if (fn == "SUBSTRING") {
            Value text = ValueExpr();
            if (text.Type == ValType::Number)
                Refuse("SUBSTRING takes a text");
            ExpectSymbol(",");
            std::string from = NumberArgument();
            ExpectSymbol(",");
            std::string count = NumberArgument();
            ExpectSymbol(")");
            return {"SUBSTR(" + text.Sql + ", " + from + ", " + count + ")", ValType::Text};
        }
        if (fn == "RPAD") {
            Value text = ValueExpr();
            if (text.Type == ValType::Number)
                Refuse("RPAD takes a text");
            ExpectSymbol(",");
            // A plain width no wider than any column: the database builds
            // the text, and a client's width must not make it a huge one.
            const Token& w = Peek();
            if (w.Kind != Tok::Number || w.Text.find_first_not_of("0123456789") != std::string::npos || w.Text.size() > 4 ||
                std::stoi(w.Text) > kMaxPadWidth)
                Refuse("RPAD takes a width from 0 to " + std::to_string(kMaxPadWidth));
            std::string width = Bind(static_cast<std::int64_t>(std::stoi(Next().Text)));
            std::string sql = "RPAD(" + text.Sql + ", " + width;
            if (IsSymbol(",")) {
                Next();
                Value fill = ValueExpr();
                sql += ", " + fill.Sql;
            }
            ExpectSymbol(")");
            return {sql + ")", ValType::Text};
        }
        Refuse("function " + name.Text + " is not allowed");
    }

    std::string NumberArgument()
    {
        Value v = ValueExpr();
        if (v.Type != ValType::Number)
            Refuse("expected a number " + Where(Peek()));
        return v.Sql;
    }

    // "<db>..", "$$" and alias prefixes; answers the resolved column.
    Value Column()
    {
        const Token& first = Next();
        if (first.Kind != Tok::Ident || IsKeyword(Upper(first.Text)))
            Refuse("expected a column name " + Where(first));
        std::string qualifier, column = first.Text;
        if (IsSymbol(".") && IsSymbol(".", 1) && Peek(2).Kind == Tok::Ident) {
            // <db>..table.column: the database is this connection.
            Next();
            Next();
            qualifier = Next().Text;
            ExpectSymbol(".");
            column = ExpectName();
        } else if (IsSymbol(".")) {
            Next();
            qualifier = first.Text;
            column = ExpectName();
        }
        return Resolve(qualifier, column);
    }

    std::string ExpectName()
    {
        const Token& t = Next();
        if (t.Kind != Tok::Ident || t.DollarPrefix || IsKeyword(Upper(t.Text)))
            Refuse("expected a column name " + Where(t));
        return t.Text;
    }

    Value Resolve(const std::string& qualifier, const std::string& column)
    {
        auto make = [&](const ScopeTable& st, const ColumnDef& c) {
            Value v;
            v.Sql = st.Alias + "." + c.Name;
            v.IsColumn = true;
            bool text = c.Kind == ColumnKind::Text || c.Kind == ColumnKind::Date || c.Kind == ColumnKind::Memo;
            v.Type = text ? ValType::Text : ValType::Number;
            v.PadSize = c.Kind == ColumnKind::Text || c.Kind == ColumnKind::Date ? c.Size : 0;
            return v;
        };
        // Inner scopes first: a sub-query's own tables, then the outer ones.
        for (auto level = m_scopes.rbegin(); level != m_scopes.rend(); ++level) {
            for (const auto& st : *level) {
                bool named = qualifier.empty() || Upper(qualifier) == Upper(st.Alias) ||
                    (Upper(qualifier) == Upper(st.Table->Name) && m_scopes.size() == 1);
                if (!named)
                    continue;
                if (const ColumnDef* c = st.Table->FindColumn(column))
                    return make(st, *c);
                if (!qualifier.empty())
                    Refuse("unknown column " + qualifier + "." + column);
            }
        }
        if (!qualifier.empty())
            Refuse("unknown table " + qualifier);
        Refuse("unknown column " + column);
    }

    Value Subquery()
    {
        ExpectWord("SELECT");
        ExpectWord("COUNT");
        ExpectSymbol("(");
        ExpectSymbol("*");
        ExpectSymbol(")");
        ExpectWord("FROM");
        std::vector<ScopeTable> tables;
        std::string from = TableRef(tables);
        m_scopes.push_back(tables);
        struct Pop {
            std::vector<std::vector<ScopeTable>>& s;
            ~Pop() { s.pop_back(); }
        } pop{m_scopes};
        while (IsWord("LEFT") || IsWord("RIGHT") || IsWord("INNER") || IsWord("JOIN")) {
            std::string kind = "JOIN";
            if (!IsWord("JOIN")) {
                kind = Upper(Next().Text);
                if (IsWord("OUTER")) {
                    Next();
                    kind += " OUTER";
                }
                kind += " JOIN";
            }
            ExpectWord("JOIN");
            std::vector<ScopeTable> joined;
            std::string ref = TableRef(joined);
            m_scopes.back().push_back(joined[0]);
            ExpectWord("ON");
            from += " " + kind + " " + ref + " ON " + OrExpr();
        }
        ExpectWord("WHERE");
        std::string where = OrExpr();
        return {"(SELECT COUNT(*) FROM " + from + " WHERE " + where + ")", ValType::Number};
    }

    std::string TableRef(std::vector<ScopeTable>& into)
    {
        const Token& first = Next();
        if (first.Kind != Tok::Ident || IsKeyword(Upper(first.Text)))
            Refuse("expected a table name " + Where(first));
        std::string name = first.Text;
        if (IsSymbol(".") && IsSymbol(".", 1)) {
            Next();
            Next();
            name = ExpectName();
        }
        const TableDef* def = nullptr;
        for (const TableDef* t : m_subqueryTables)
            if (Upper(t->Name) == Upper(name))
                def = t;
        if (!def)
            Refuse("table " + name + " may not be read here");
        std::string alias = def->Name;
        if (IsWord("AS"))
            Next();
        if (Peek().Kind == Tok::Ident && !Peek().DollarPrefix && !IsKeyword(Upper(Peek().Text)))
            alias = Next().Text;
        into.push_back({def, alias});
        return def->Name + " " + alias;
    }

    std::vector<Token> m_tokens;
    std::size_t m_pos = 0;
    SqlDialect m_dialect;
    std::vector<ScopeTable> m_outer;
    std::vector<const TableDef*> m_subqueryTables;
    std::vector<std::vector<ScopeTable>> m_scopes;
    SqlParams m_params;
    int m_depth = 0;
    long m_steps = 0;
};

} // namespace

CompiledSql CompileWhere(std::string_view text, const ConditionScope& scope, SqlDialect dialect)
{
    Parser p(text, scope, dialect);
    return p.Where();
}

CompiledSql CompileOrder(std::string_view text, const ConditionScope& scope, SqlDialect dialect)
{
    Parser p(text, scope, dialect);
    return p.Order();
}

} // namespace appserver
