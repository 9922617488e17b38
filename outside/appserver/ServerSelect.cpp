#include "outside/appserver/ServerSelect.h"

#include "outside/appserver/storage/Schema.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace appserver {

namespace {

// Recursion (nested expressions and sub-queries) stops here, so a crafted
// text cannot exhaust the stack.
constexpr int kMaxDepth = 64;

struct Token {
    enum Kind { Ident, Number, String, Punct, End } kind = End;
    std::string text; // identifiers upper-cased; strings without quotes
    std::size_t offset = 0;
};

enum class ValueKind { Any, Text, Number };

struct Expr {
    Expr(std::string sql, ValueKind kind = ValueKind::Any, std::string column = {}, bool literal = false)
        : sql(std::move(sql)), kind(kind), column(std::move(column)), literal(literal)
    {
    }
    std::string sql;
    ValueKind kind = ValueKind::Any;
    // A plain column reference: its name, for the result column's name.
    std::string column;
    bool literal = false;
};

bool IsIdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c == '@'; }
bool IsIdentChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '#' || c == '@'; }

[[noreturn]] void Refuse(const std::string& why) { throw EDatabaseError("SimpleSql refused the statement: " + why); }

std::vector<Token> Tokenize(std::string_view s)
{
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        Token t;
        t.offset = i;
        if (c == ';')
            Refuse("only one statement is allowed (\";\")");
        if ((c == '-' && i + 1 < s.size() && s[i + 1] == '-') || (c == '/' && i + 1 < s.size() && s[i + 1] == '*'))
            Refuse("comments are not allowed");
        if (c == '"' || c == '[' || c == '`')
            Refuse("quoted identifiers are not allowed");
        if ((c == 'N' || c == 'n') && i + 1 < s.size() && s[i + 1] == '\'')
            c = static_cast<unsigned char>(s[++i]); // N'...' is a plain text literal here
        if (c == '\'') {
            std::string text;
            ++i;
            for (;;) {
                if (i >= s.size())
                    Refuse("a text literal is not closed");
                if (s[i] == '\'') {
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        text += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i++];
            }
            t.kind = Token::String;
            t.text = std::move(text);
        } else if (std::isdigit(c) || (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            std::size_t start = i;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                ++i;
            if (i < s.size() && s[i] == '.' && !(i + 1 < s.size() && s[i + 1] == '.')) {
                ++i;
                while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                    ++i;
            }
            if (i < s.size() && IsIdentChar(static_cast<unsigned char>(s[i])))
                Refuse("malformed number");
            t.kind = Token::Number;
            t.text = std::string(s.substr(start, i - start));
        } else if (IsIdentStart(c)) {
            std::size_t start = i;
            while (i < s.size() && IsIdentChar(static_cast<unsigned char>(s[i])))
                ++i;
            t.kind = Token::Ident;
            t.text = Upper(s.substr(start, i - start));
        } else {
            static const char* const two[] = {"<>", "!=", "<=", ">=", "||", "$$"};
            t.kind = Token::Punct;
            for (const char* p : two) {
                if (s.substr(i, 2) == p) {
                    t.text = p;
                    break;
                }
            }
            if (t.text.empty()) {
                if (std::string_view("(),.*+-/%=<>").find(static_cast<char>(c)) == std::string_view::npos)
                    Refuse(std::string("unexpected character '") + static_cast<char>(c) + "'");
                t.text = std::string(1, static_cast<char>(c));
            }
            i += t.text.size();
        }
        out.push_back(std::move(t));
    }
    Token end;
    end.offset = s.size();
    out.push_back(end);
    return out;
}

bool IsReserved(const std::string& w)
{
    static const char* const words[] = {"SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "IN", "IS", "NULL", "LIKE",
        "BETWEEN", "AS", "ON", "JOIN", "LEFT", "RIGHT", "INNER", "OUTER", "FULL", "CROSS", "ORDER", "BY", "GROUP",
        "HAVING", "ASC", "DESC", "DISTINCT", "TOP", "WITH", "NOLOCK", "EXISTS", "UNION", "ALL", "INTO", "LIMIT",
        "OFFSET", "CASE", "WHEN", "THEN", "ELSE", "END", "EXCEPT", "INTERSECT", "ESCAPE"};
    return std::any_of(std::begin(words), std::end(words), [&](const char* k) { return w == k; });
}

// Tables a client may not read through a query: the server's own tables
// (sessions, rights of every user, settings of other users) and the column
// that holds the password hashes.
bool IsForbiddenTable(const TableDef& t) { return Upper(t.Name).rfind("SVR", 0) == 0; }
bool IsForbiddenColumn(const TableDef& t, const ColumnDef& c) { return Upper(t.Name) == "QVZMA" && Upper(c.Name) == "MA005"; }

ValueKind KindOf(const ColumnDef& c)
{
    switch (c.Kind) {
    case ColumnKind::Number:
    case ColumnKind::Integer: return ValueKind::Number;
    case ColumnKind::Blob: return ValueKind::Any;
    default: return ValueKind::Text;
    }
}

class Compiler {
public:
    Compiler(std::string_view text, SqlDialect dialect) : m_text(text), m_tokens(Tokenize(text)), m_dialect(dialect) {}

    CompiledSql Run()
    {
        std::string sql = Select();
        if (Peek().kind != Token::End)
            Fail("unexpected text after the statement");
        return {std::move(sql), std::move(m_params)};
    }

private:
    struct TableRef {
        std::string alias;
        const TableDef* table;
    };
    struct Frame {
        std::vector<TableRef> tables;
        std::vector<std::string> itemAliases; // names ORDER BY may use
        bool orderBy = false;
    };

    const Token& Peek(std::size_t ahead = 0) const { return m_tokens[std::min(m_pos + ahead, m_tokens.size() - 1)]; }
    const Token& Next()
    {
        const Token& t = Peek();
        if (m_pos < m_tokens.size() - 1)
            ++m_pos;
        return t;
    }
    bool IsWord(const char* w, std::size_t ahead = 0) const { return Peek(ahead).kind == Token::Ident && Peek(ahead).text == w; }
    bool IsPunct(const char* p, std::size_t ahead = 0) const { return Peek(ahead).kind == Token::Punct && Peek(ahead).text == p; }
    bool AcceptWord(const char* w)
    {
        if (!IsWord(w))
            return false;
        Next();
        return true;
    }
    bool AcceptPunct(const char* p)
    {
        if (!IsPunct(p))
            return false;
        Next();
        return true;
    }
    void ExpectWord(const char* w)
    {
        if (!AcceptWord(w))
            Fail(std::string("expected ") + w);
    }
    void ExpectPunct(const char* p)
    {
        if (!AcceptPunct(p))
            Fail(std::string("expected \"") + p + "\"");
    }
    [[noreturn]] void Fail(const std::string& why) const
    {
        const Token& t = Peek();
        std::string near = t.kind == Token::End ? "the end" : "\"" + std::string(m_text.substr(t.offset, 20)) + "\"";
        Refuse(why + " near " + near);
    }

    struct DepthGuard {
        explicit DepthGuard(Compiler& c) : c(c)
        {
            if (++c.m_depth > kMaxDepth)
                c.Fail("the statement is nested too deeply");
        }
        ~DepthGuard() { --c.m_depth; }
        Compiler& c;
    };

    std::string Bind(const std::string& text)
    {
        m_params.emplace_back(text);
        return "?" + std::to_string(m_params.size());
    }

    std::string Name()
    {
        if (Peek().kind != Token::Ident || IsReserved(Peek().text))
            Fail("expected a name");
        return Next().text;
    }

    // SELECT

    std::string Select()
    {
        DepthGuard guard(*this);
        ExpectWord("SELECT");
        std::string sql = "SELECT ";
        if (AcceptWord("DISTINCT"))
            sql += "DISTINCT ";
        std::optional<std::string> limit;
        if (AcceptWord("TOP")) {
            bool paren = AcceptPunct("(");
            if (Peek().kind != Token::Number || Peek().text.find('.') != std::string::npos)
                Fail("TOP needs a whole number");
            limit = Next().text;
            if (paren)
                ExpectPunct(")");
        }
        // The select list names the tables of FROM, which come after it: the
        // FROM clause is read first and the list afterwards.
        std::size_t listStart = m_pos;
        std::size_t fromPos = FindFrom();
        m_frames.emplace_back();
        m_pos = fromPos;
        std::string from = From();
        std::size_t afterFrom = m_pos;
        m_pos = listStart;
        std::string items = SelectList();
        if (m_pos != fromPos)
            Fail("expected FROM");
        m_pos = afterFrom;
        sql += items + " FROM " + from;
        if (AcceptWord("WHERE"))
            sql += " WHERE " + Condition().sql;
        if (AcceptWord("GROUP")) {
            ExpectWord("BY");
            sql += " GROUP BY ";
            do {
                sql += Additive().sql;
            } while (AcceptPunct(",") && (sql += ", ", true));
        }
        if (AcceptWord("HAVING"))
            sql += " HAVING " + Condition().sql;
        if (AcceptWord("ORDER")) {
            ExpectWord("BY");
            m_frames.back().orderBy = true;
            sql += " ORDER BY ";
            bool first = true;
            do {
                sql += first ? "" : ", ";
                first = false;
                sql += Additive().sql;
                if (AcceptWord("DESC"))
                    sql += " DESC";
                else if (AcceptWord("ASC"))
                    sql += " ASC";
            } while (AcceptPunct(","));
            m_frames.back().orderBy = false;
        }
        if (limit)
            sql += " LIMIT " + *limit;
        m_frames.pop_back();
        return sql;
    }

    std::size_t FindFrom() const
    {
        int depth = 0;
        for (std::size_t p = m_pos; p < m_tokens.size(); ++p) {
            const Token& t = m_tokens[p];
            if (t.kind == Token::End)
                break;
            if (t.kind == Token::Punct && t.text == "(")
                ++depth;
            else if (t.kind == Token::Punct && t.text == ")" && --depth < 0)
                break;
            else if (depth == 0 && t.kind == Token::Ident && t.text == "FROM")
                return p;
        }
        Fail("a SELECT needs FROM");
    }

    std::string SelectList()
    {
        std::string sql;
        do {
            if (!sql.empty())
                sql += ", ";
            if (AcceptPunct("*")) {
                sql += "*";
                continue;
            }
            if (Peek().kind == Token::Ident && IsPunct(".", 1) && IsPunct("*", 2)) {
                const TableRef& t = FindAlias(Peek().text);
                Next(), Next(), Next();
                sql += t.alias + ".*";
                continue;
            }
            Expr e = Additive();
            std::string alias;
            if (AcceptWord("AS"))
                alias = Name();
            else if (Peek().kind == Token::Ident && !IsReserved(Peek().text))
                alias = Next().text;
            else
                alias = e.column;
            // A bare text literal needs a type of its own on PostgreSQL.
            if (e.literal && e.kind == ValueKind::Text && m_dialect == SqlDialect::PostgreSQL)
                e.sql = "CAST(" + e.sql + " AS VARCHAR)";
            sql += e.sql;
            if (!alias.empty()) {
                sql += " AS " + alias;
                m_frames.back().itemAliases.push_back(alias);
            }
        } while (AcceptPunct(","));
        return sql;
    }

    std::string From()
    {
        ExpectWord("FROM");
        std::string sql = Source();
        for (;;) {
            if (AcceptPunct(",")) {
                sql += ", " + Source();
                continue;
            }
            std::string kind;
            if (AcceptWord("LEFT")) {
                AcceptWord("OUTER");
                kind = "LEFT JOIN ";
            } else if (AcceptWord("INNER")) {
                kind = "INNER JOIN ";
            } else if (IsWord("JOIN")) {
                kind = "INNER JOIN ";
            } else {
                break;
            }
            ExpectWord("JOIN");
            sql += " " + kind + Source();
            ExpectWord("ON");
            sql += " ON " + Condition().sql;
        }
        return sql;
    }

    void NoLockHint()
    {
        if (IsWord("WITH") && IsPunct("(", 1) && IsWord("NOLOCK", 2) && IsPunct(")", 3)) {
            m_pos += 4;
        } else if (IsPunct("(") && IsWord("NOLOCK", 1) && IsPunct(")", 2)) {
            m_pos += 3;
        }
    }

    std::string Source()
    {
        // "$$TABLE", "<db>..TABLE", "<db>.<owner>.TABLE" or "TABLE".
        std::string name;
        if (AcceptPunct("$$")) {
            name = Name();
        } else {
            name = Name();
            if (IsPunct(".") && IsPunct(".", 1)) {
                m_pos += 2;
                name = Name();
            } else if (IsPunct(".") && Peek(1).kind == Token::Ident && IsPunct(".", 2)) {
                m_pos += 3;
                name = Name();
            }
        }
        const TableDef* table = FindTable(name);
        if (!table)
            Fail("unknown table " + name);
        if (IsForbiddenTable(*table))
            Fail("the table " + name + " cannot be read by a query");
        NoLockHint();
        std::string alias = table->Name;
        if (AcceptWord("AS"))
            alias = Name();
        else if (Peek().kind == Token::Ident && !IsReserved(Peek().text))
            alias = Next().text;
        NoLockHint();
        for (const auto& t : m_frames.back().tables)
            if (t.alias == Upper(alias))
                Fail("the alias " + alias + " is used twice");
        m_frames.back().tables.push_back({Upper(alias), table});
        return table->Name + " " + alias;
    }

    const TableRef& FindAlias(const std::string& alias)
    {
        for (auto f = m_frames.rbegin(); f != m_frames.rend(); ++f)
            for (const auto& t : f->tables)
                if (t.alias == alias)
                    return t;
        Fail("unknown table or alias " + alias);
    }

    Expr Column(const std::string& first)
    {
        if (AcceptPunct(".")) {
            std::string col = Name();
            const TableRef& t = FindAlias(first);
            return ColumnOf(t, col);
        }
        for (auto f = m_frames.rbegin(); f != m_frames.rend(); ++f) {
            if (f == m_frames.rbegin() && f->orderBy) {
                for (const auto& a : f->itemAliases)
                    if (a == first)
                        return {first, ValueKind::Any, first, false};
            }
            for (const auto& t : f->tables)
                if (t.table->FindColumn(first))
                    return ColumnOf(t, first);
        }
        Fail("unknown column " + first);
    }

    Expr ColumnOf(const TableRef& t, const std::string& col)
    {
        const ColumnDef* c = t.table->FindColumn(col);
        if (!c)
            Fail("unknown column " + t.alias + "." + col);
        if (IsForbiddenColumn(*t.table, *c))
            Fail("the column " + col + " cannot be read by a query");
        return {t.alias + "." + c->Name, KindOf(*c), c->Name, false};
    }

    // Expressions

    Expr Condition()
    {
        DepthGuard guard(*this);
        Expr e = AndExpr();
        while (AcceptWord("OR"))
            e = {"(" + e.sql + " OR " + AndExpr().sql + ")", ValueKind::Number};
        return e;
    }

    Expr AndExpr()
    {
        Expr e = NotExpr();
        while (AcceptWord("AND"))
            e = {"(" + e.sql + " AND " + NotExpr().sql + ")", ValueKind::Number};
        return e;
    }

    Expr NotExpr()
    {
        DepthGuard guard(*this);
        if (AcceptWord("NOT"))
            return {"(NOT " + NotExpr().sql + ")", ValueKind::Number};
        return Predicate();
    }

    Expr Predicate()
    {
        if (AcceptWord("EXISTS")) {
            ExpectPunct("(");
            std::string sub = Select();
            ExpectPunct(")");
            return {"EXISTS (" + sub + ")", ValueKind::Number};
        }
        Expr left = Additive();
        static const char* const ops[] = {"=", "<>", "!=", "<=", ">=", "<", ">"};
        for (const char* op : ops) {
            if (AcceptPunct(op)) {
                Expr right = Additive();
                std::string o = std::string(op) == "!=" ? "<>" : op;
                return {"(" + left.sql + " " + o + " " + right.sql + ")", ValueKind::Number};
            }
        }
        bool negated = false;
        if (IsWord("NOT") && (IsWord("LIKE", 1) || IsWord("IN", 1) || IsWord("BETWEEN", 1))) {
            Next();
            negated = true;
        }
        if (AcceptWord("LIKE"))
            return {"(" + LikeSql(m_dialect, left.sql, Additive().sql, negated) + ")", ValueKind::Number};
        if (AcceptWord("IN")) {
            ExpectPunct("(");
            std::string list;
            if (IsWord("SELECT")) {
                list = Select();
            } else {
                do {
                    list += (list.empty() ? "" : ", ") + Additive().sql;
                } while (AcceptPunct(","));
            }
            ExpectPunct(")");
            return {"(" + left.sql + (negated ? " NOT IN (" : " IN (") + list + "))", ValueKind::Number};
        }
        if (AcceptWord("BETWEEN")) {
            std::string low = Additive().sql;
            ExpectWord("AND");
            std::string high = Additive().sql;
            return {"(" + left.sql + (negated ? " NOT BETWEEN " : " BETWEEN ") + low + " AND " + high + ")",
                ValueKind::Number};
        }
        if (negated)
            Fail("expected LIKE, IN or BETWEEN");
        if (AcceptWord("IS")) {
            bool notNull = AcceptWord("NOT");
            ExpectWord("NULL");
            return {"(" + left.sql + (notNull ? " IS NOT NULL)" : " IS NULL)"), ValueKind::Number};
        }
        return left;
    }

    Expr Additive()
    {
        DepthGuard guard(*this);
        Expr e = Multiplicative();
        for (;;) {
            if (AcceptPunct("+")) {
                Expr r = Multiplicative();
                // The original database joins two texts with "+".
                bool text = (e.kind == ValueKind::Text && r.kind != ValueKind::Number) ||
                    (r.kind == ValueKind::Text && e.kind != ValueKind::Number);
                e = text ? Expr{"(" + e.sql + " || " + r.sql + ")", ValueKind::Text}
                         : Expr{"(" + e.sql + " + " + r.sql + ")", ValueKind::Number};
            } else if (AcceptPunct("||")) {
                e = {"(" + e.sql + " || " + Multiplicative().sql + ")", ValueKind::Text};
            } else if (AcceptPunct("-")) {
                e = {"(" + e.sql + " - " + Multiplicative().sql + ")", ValueKind::Number};
            } else {
                return e;
            }
        }
    }

    Expr Multiplicative()
    {
        Expr e = Unary();
        for (;;) {
            const char* op = IsPunct("*") ? "*" : IsPunct("/") ? "/" : IsPunct("%") ? "%" : nullptr;
            if (!op)
                return e;
            Next();
            e = {"(" + e.sql + " " + op + " " + Unary().sql + ")", ValueKind::Number};
        }
    }

    Expr Unary()
    {
        DepthGuard guard(*this);
        if (AcceptPunct("-"))
            return {"(-" + Unary().sql + ")", ValueKind::Number};
        if (AcceptPunct("+"))
            return Unary();
        return Primary();
    }

    Expr Primary()
    {
        const Token& t = Peek();
        switch (t.kind) {
        case Token::Number: {
            Expr e{Next().text, ValueKind::Number};
            e.literal = true;
            return e;
        }
        case Token::String: {
            Expr e{Bind(Next().text), ValueKind::Text};
            e.literal = true;
            return e;
        }
        case Token::Punct:
            if (AcceptPunct("(")) {
                if (IsWord("SELECT")) {
                    std::string sub = Select();
                    ExpectPunct(")");
                    return {"(" + sub + ")", ValueKind::Any};
                }
                Expr e = Condition();
                ExpectPunct(")");
                return {"(" + e.sql + ")", e.kind};
            }
            Fail("unexpected symbol");
        case Token::Ident:
            if (AcceptWord("NULL"))
                return {"NULL", ValueKind::Any};
            if (IsReserved(t.text))
                Fail("unexpected word " + t.text);
            if (IsPunct("(", 1))
                return Function(Next().text);
            return Column(Next().text);
        case Token::End: break;
        }
        Fail("expected a value");
    }

    std::vector<Expr> Arguments()
    {
        std::vector<Expr> args;
        ExpectPunct("(");
        if (AcceptPunct(")"))
            return args;
        do {
            args.push_back(Additive());
        } while (AcceptPunct(","));
        ExpectPunct(")");
        return args;
    }

    static std::string Join(const std::vector<Expr>& args)
    {
        std::string out;
        for (const auto& a : args)
            out += (out.empty() ? "" : ", ") + a.sql;
        return out;
    }

    Expr Function(const std::string& name)
    {
        if (name == "COUNT") {
            ExpectPunct("(");
            std::string inner;
            if (AcceptPunct("*")) {
                inner = "*";
            } else {
                if (AcceptWord("DISTINCT"))
                    inner = "DISTINCT ";
                inner += Additive().sql;
            }
            ExpectPunct(")");
            return {"COUNT(" + inner + ")", ValueKind::Number};
        }
        std::vector<Expr> args = Arguments();
        auto want = [&](std::size_t low, std::size_t high) {
            if (args.size() < low || args.size() > high)
                Fail("wrong number of arguments for " + name);
        };
        if (name == "UPPER" || name == "LOWER" || name == "LTRIM" || name == "RTRIM" || name == "TRIM") {
            want(1, 1);
            return {name + "(" + args[0].sql + ")", ValueKind::Text};
        }
        if (name == "SUBSTRING" || name == "SUBSTR") {
            want(2, 3);
            return {"SUBSTR(" + Join(args) + ")", ValueKind::Text};
        }
        if (name == "LEFT") {
            want(2, 2);
            return {"SUBSTR(" + args[0].sql + ", 1, " + args[1].sql + ")", ValueKind::Text};
        }
        if (name == "LEN" || name == "LENGTH") {
            want(1, 1);
            return {"LENGTH(" + args[0].sql + ")", ValueKind::Number};
        }
        if (name == "ISNULL" || name == "COALESCE" || name == "IFNULL") {
            want(2, 16);
            return {"COALESCE(" + Join(args) + ")", args[0].kind};
        }
        if (name == "ABS" || name == "SUM" || name == "AVG") {
            want(1, 1);
            return {name + "(" + args[0].sql + ")", ValueKind::Number};
        }
        if (name == "ROUND") {
            want(1, 2);
            return {"ROUND(" + Join(args) + ")", ValueKind::Number};
        }
        if (name == "MAX" || name == "MIN") {
            want(1, 1);
            return {name + "(" + args[0].sql + ")", args[0].kind};
        }
        Fail("the function " + name + " is not allowed");
    }

    std::string_view m_text;
    std::vector<Token> m_tokens;
    std::size_t m_pos = 0;
    SqlDialect m_dialect;
    SqlParams m_params;
    std::vector<Frame> m_frames;
    int m_depth = 0;
};

} // namespace

CompiledSql CompileSimpleSelect(std::string_view text, SqlDialect dialect)
{
    if (text.size() > kMaxSimpleSelectLength)
        Refuse("the statement is too long");
    return Compiler(text, dialect).Run();
}

DeleteByKey ParseDeleteByKey(std::string_view text)
{
    if (text.size() > kMaxSimpleSelectLength)
        Refuse("the statement is too long");
    std::vector<Token> t = Tokenize(text);
    std::size_t i = 0;
    auto word = [&](const char* w) { return t[i].kind == Token::Ident && t[i].text == w; };
    auto punct = [&](const char* p) { return t[i].kind == Token::Punct && t[i].text == p; };
    auto expect = [&](bool ok, const char* what) {
        if (!ok)
            Refuse(std::string("expected ") + what + " in the DELETE statement");
        ++i;
    };
    expect(word("DELETE"), "DELETE");
    expect(word("FROM"), "FROM");
    if (punct("$$"))
        ++i;
    else if (t[i].kind == Token::Ident && t[i + 1].kind == Token::Punct && t[i + 1].text == "." &&
             t[i + 2].kind == Token::Punct && t[i + 2].text == ".")
        i += 3;
    expect(t[i].kind == Token::Ident, "a table");
    DeleteByKey out;
    out.Table = FindTable(t[i - 1].text);
    if (!out.Table)
        Refuse("unknown table " + t[i - 1].text);
    expect(word("WHERE"), "WHERE");
    for (;;) {
        expect(t[i].kind == Token::Ident, "a column");
        const ColumnDef* c = out.Table->FindColumn(t[i - 1].text);
        if (!c)
            Refuse("unknown column " + t[i - 1].text);
        expect(punct("="), "\"=\"");
        expect(t[i].kind == Token::String, "a text value");
        out.Equalities.emplace_back(c->Name, t[i - 1].text);
        if (t[i].kind == Token::End)
            return out;
        expect(word("AND"), "AND");
    }
}

} // namespace appserver
