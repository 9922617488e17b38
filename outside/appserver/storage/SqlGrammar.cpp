/*
 * Turns a condition, an order list or a SELECT given as text into SQL built anew from its tokens,
 * plus the values to bind. LexSql cuts the text up, and Parser reads it by recursive descent, from
 * Or down to Primary, handing each piece up as an Expr with finished SQL and its kind. Tables and
 * columns are looked up through a stack of frames, one per open query above the outer one, and
 * company limits are added on the way. Values are bound in the order of reading, so the order in
 * which clauses are parsed matters. Text outside the grammar ends in an EGrammarError.
 */
#include "outside/appserver/storage/SqlGrammar.h"

#include "platform/rtl/ScopeGuards.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace appserver {

// Settings for a filter on tables the caller names in Tables. Strict types keep a value from
// standing where a condition belongs, and numbers are sent as parameters like texts.
GrammarOptions ConditionGrammar()
{
    GrammarOptions o;
    o.Refusal = "Condition refused: ";
    o.Functions = GrammarOptions::FunctionSet::Condition;
    o.CountSubqueries = true;
    o.StrictTypes = true;
    o.PadTextJoins = true;
    o.BindNumbers = true;
    return o;
}

// Settings for a whole SELECT, which names its own tables in FROM. The caller still has to supply
// Readable: while it is empty, Source refuses each table.
GrammarOptions SelectGrammar()
{
    GrammarOptions o;
    o.Refusal = "SimpleSql refused the statement: ";
    o.Functions = GrammarOptions::FunctionSet::Select;
    o.Selects = true;
    o.Star = true;
    o.Arithmetic = true;
    o.ExtendedNames = true;
    o.MaxLength = 64 * 1024;
    // Needed because Select reads FROM before the select list and binds company limits before
    // WHERE. Parameters are then not bound in the order they stand in the statement, and plain "?"
    // marks would pair with the wrong values.
    o.NumberedParameters = true;
    // Writes brackets as the text was parsed, so the database cannot group it differently: "A = 1
    // OR B = 2 AND C = 3" becomes "((T.A = 1) OR ((T.B = 2) AND (T.C = 3)))" when numbers stay in
    // the text.
    o.GroupOperators = true;
    o.UpperNames = true;
    return o;
}

// Gives the column that ties a row to a company, or null when there is none; CompanyTerm then adds
// no limit. A new table that keeps the company under another name needs an entry in the list
// below, or its rows are read across companies.
const ColumnDef* CompanyColumn(const TableDef& table)
{
    if (const ColumnDef* c = table.FindColumn("COMPANY"))
        return c;
    // Tables keyed by the company under a name of their own.
    static const std::pair<const char*, const char*> keyed[] = {
        {"MLJOBQUE", "ML001"}, {"ATTACH", "CompanyID"}, {"QVZMB", "MB001"}, {"QVZMA", "MA003"}};
    for (const auto& [name, column] : keyed)
        if (SameText(table.Name, name))
            return table.FindColumn(column);
    return nullptr;
}

namespace {

// Takes the message as it is, without a position. Fail adds that of the current token; use this
// one where another token is meant.
[[noreturn]] void Refuse(const GrammarOptions& o, GrammarCode code, const std::string& why)
{
    throw EGrammarError(code, o.Refusal + why);
}

// Offsets count bytes from 0, messages count from 1: offset 0 reads "at position 1".
std::string At(std::size_t pos, bool end)
{
    return end ? "at the end" : "at position " + std::to_string(pos + 1);
}

// Takes an unsigned char because the std::is* functions are undefined for the negative values a
// plain char can hold.
bool IsNameStart(unsigned char c, bool extended)
{
    return std::isalpha(c) || c == '_' || (extended && (c == '#' || c == '@'));
}

bool IsNameChar(unsigned char c, bool extended)
{
    return std::isalnum(c) || c == '_' || (extended && (c == '#' || c == '@'));
}

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Words that are never names of tables, columns or aliases.
bool IsReserved(const std::string& word)
{
    // Compared with the upper-case Word. Keeping these words out of IsName stops "FROM QMSTA LEFT
    // JOIN" from taking LEFT as an alias. Primary looks for a function call first, so LEFT(...)
    // can still be called.
    static const char* const words[] = {"SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "IN", "IS", "NULL", "LIKE",
        "BETWEEN", "AS", "ON", "JOIN", "LEFT", "RIGHT", "INNER", "OUTER", "FULL", "CROSS", "ORDER", "BY", "GROUP",
        "HAVING", "ASC", "DESC", "DISTINCT", "TOP", "WITH", "NOLOCK", "EXISTS", "UNION", "ALL", "ANY", "SOME", "INTO",
        "LIMIT", "OFFSET", "CASE", "WHEN", "THEN", "ELSE", "END", "EXCEPT", "INTERSECT", "ESCAPE", "COUNT",
        "SUBSTRING", "RPAD", "INSERT", "UPDATE", "DELETE", "DROP", "EXEC", "EXECUTE"};
    return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return word == w; });
}

} // namespace

// The checks for ";", comments and quoted names run only where a token starts, so the same
// characters inside a text literal are plain data. The list closes with an End token, which Peek
// falls back on.
std::vector<SqlToken> LexSql(std::string_view s, const GrammarOptions& o)
{
    if (o.MaxLength && s.size() > o.MaxLength)
        Refuse(o, GrammarCode::TooLong, "the text is longer than " + std::to_string(o.MaxLength) + " bytes");
    std::vector<SqlToken> out;
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        SqlToken t;
        t.Pos = i;
        const bool twoChars = i + 1 < s.size();
        if (c == ';')
            Refuse(o, GrammarCode::SecondStatement, "only one statement is allowed (\";\") " + At(i, false));
        if ((c == '-' && twoChars && s[i + 1] == '-') || (c == '/' && twoChars && s[i + 1] == '*'))
            Refuse(o, GrammarCode::Comment, "comments are not allowed");
        if (c == '"' || c == '[' || c == '`')
            Refuse(o, GrammarCode::QuotedName, "quoted names are not allowed " + At(i, false));
        // t.Pos stays on the N while i moves to the quote, so the literal is read as usual and
        // messages point at its start.
        if (o.ExtendedNames && (c == 'N' || c == 'n') && twoChars && s[i + 1] == '\'')
            c = static_cast<unsigned char>(s[++i]); // N'...' is a plain text literal
        if (c == '\'') {
            std::string value;
            std::size_t j = i + 1;
            for (;;) {
                if (j >= s.size())
                    Refuse(o, GrammarCode::BadCharacter, "the text literal " + At(t.Pos, false) + " is not closed");
                // A doubled quote stands for one, so 'it''s' gives it's; a single one closes the
                // literal.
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
            t.Type = SqlToken::Text;
            t.Value = std::move(value);
            i = j + 1;
        } else if (IsDigit(static_cast<char>(c)) || (c == '.' && twoChars && IsDigit(s[i + 1]))) {
            // Takes digits and at most one point: "12", "1.5", "5." and ".5" are numbers.
            std::size_t j = i;
            while (j < s.size() && IsDigit(s[j]))
                ++j;
            // A point with another behind it belongs to a qualified name, not to the number:
            // "1..T" gives "1", ".", "." and "T".
            if (j < s.size() && s[j] == '.' && !(j + 1 < s.size() && s[j + 1] == '.')) {
                ++j;
                while (j < s.size() && IsDigit(s[j]))
                    ++j;
            }
            // A number that runs into a name, such as "12ab" or "1e5", is refused; split in two,
            // its tail could pass as an alias.
            if (j < s.size() && IsNameChar(static_cast<unsigned char>(s[j]), o.ExtendedNames))
                Refuse(o, GrammarCode::BadCharacter, "malformed number " + At(i, false));
            t.Type = SqlToken::Number;
            t.Value = std::string(s.substr(i, j - i));
            i = j;
        } else if (IsNameStart(c, o.ExtendedNames)) {
            std::size_t j = i;
            while (j < s.size() && IsNameChar(static_cast<unsigned char>(s[j]), o.ExtendedNames))
                ++j;
            t.Type = SqlToken::Name;
            t.Value = std::string(s.substr(i, j - i));
            t.Word = Upper(t.Value);
            i = j;
        } else {
            // Longer symbols must come first: with "<" ahead of "<=", the text "<=" would be cut
            // into "<" and "=". Whether a symbol fits the grammar in use is decided by the parser.
            static const char* const symbols[] = {"<>", "<=", ">=", "!=", "||", "$$", "=", "<", ">", "(", ")", ",",
                ".", "+", "-", "*", "/", "%"};
            for (const char* candidate : symbols) {
                std::string_view cv(candidate);
                if (s.substr(i, cv.size()) == cv) {
                    t.Value = cv;
                    break;
                }
            }
            if (t.Value.empty())
                Refuse(o, GrammarCode::BadCharacter,
                    "the character '" + std::string(1, static_cast<char>(c)) + "' " + At(i, false) + " is not allowed");
            t.Type = SqlToken::Symbol;
            i += t.Value.size();
        }
        out.push_back(std::move(t));
    }
    SqlToken end;
    end.Pos = s.size();
    out.push_back(std::move(end));
    return out;
}

namespace {

// Any marks a kind that is not known, as for NULL, a blob column or a sub-select. The strict rules
// let it pass where a text is wanted, but not where a number is.
enum class ValueKind { Any, Text, Number };

// A parsed piece with its finished SQL. Operators, functions and brackets build a new Expr, which
// drops Column and PadSize, so padding and the default result name apply to bare columns only.
struct Expr {
    std::string Sql;
    ValueKind Kind = ValueKind::Any;
    bool Boolean = false;  // a condition rather than a value
    bool Literal = false;
    std::string Column;    // a plain column: its name, the result column's name
    int PadSize = 0;       // a plain text column: its size
};

ValueKind KindOf(const ColumnDef& c)
{
    switch (c.Kind) {
    case ColumnKind::Number:
    case ColumnKind::Integer: return ValueKind::Number;
    case ColumnKind::Blob: return ValueKind::Any;
    default: return ValueKind::Text;
    }
}

// Reads one text and is then used up, as Condition, Order and Statement move the parameters out.
// The methods share the position, the parameters and the frame stack: a reading method starts at
// the current token and leaves the position behind what it took. Values are bound as they are met,
// so changing the order of calls changes the order of parameters.
class Parser {
public:
    // The options' tables form the outer frame, which stays at the bottom of the stack. A table
    // without an alias goes by its name, so there is something to write in front of its columns.
    Parser(std::string_view text, const GrammarOptions& options, SqlDialect dialect)
        : m_o(options), m_tokens(LexSql(text, options)), m_dialect(dialect)
    {
        Frame outer;
        for (const auto& t : options.Tables)
            outer.Tables.push_back({t.Table, t.Alias.empty() ? t.Table->Name : t.Alias});
        m_frames.push_back(std::move(outer));
    }

    CompiledSql Condition()
    {
        CompiledSql out;
        // An empty text is no filter: the result has empty SQL and no parameters.
        if (Peek().Type == SqlToken::End)
            return out;
        Expr e = Or();
        RequireCondition(e);
        ExpectEnd();
        out.Sql = std::move(e.Sql);
        out.Params = std::move(m_params);
        return out;
    }

    // Takes columns only, each with an optional ASC or DESC; an expression or a column number
    // fails in ColumnReference. An empty text gives an empty order, while a trailing comma is
    // refused because a column must follow it.
    CompiledSql Order()
    {
        CompiledSql out;
        while (Peek().Type != SqlToken::End) {
            if (!out.Sql.empty())
                ExpectSymbol(",");
            Expr v = ColumnReference();
            std::string dir;
            if (IsWord("ASC") || IsWord("DESC"))
                dir = " " + Next().Word;
            out.Sql += (out.Sql.empty() ? "" : ", ") + v.Sql + dir;
            if (Peek().Type != SqlToken::End && !IsSymbol(","))
                Fail(GrammarCode::Syntax, "unexpected \"" + Peek().Value + "\" in the order list");
        }
        out.Params = std::move(m_params);
        return out;
    }

    // ExpectEnd refuses what Select leaves unread, which covers clauses it does not know, such as
    // UNION or LIMIT.
    CompiledSql Statement()
    {
        if (!IsWord("SELECT"))
            Fail(GrammarCode::Syntax, "only a SELECT statement is taken");
        std::string sql = Select();
        ExpectEnd();
        return {std::move(sql), std::move(m_params)};
    }

private:
    // What names mean within one query. Select and CountSubquery push a frame each and pop it
    // through a TScopeExit, so it also goes when a clause is refused.
    struct Frame {
        std::vector<GrammarTable> Tables;
        std::vector<std::string> ItemAliases; // names ORDER BY may use
        std::vector<std::string> CompanyTerms; // the company limits of the FROM's own tables
        bool OrderBy = false;
    };

    // Tokens

    const SqlToken& Peek(std::size_t ahead = 0) const { return m_tokens[std::min(m_pos + ahead, m_tokens.size() - 1)]; }
    // Stays on the End token once it is reached, so a loop that reads too far meets End again
    // instead of leaving the list.
    const SqlToken& Next()
    {
        const SqlToken& t = Peek();
        if (m_pos + 1 < m_tokens.size())
            ++m_pos;
        return t;
    }
    bool IsWord(const char* w, std::size_t ahead = 0) const
    {
        return Peek(ahead).Type == SqlToken::Name && Peek(ahead).Word == w;
    }
    bool IsSymbol(const char* s, std::size_t ahead = 0) const
    {
        return Peek(ahead).Type == SqlToken::Symbol && Peek(ahead).Value == s;
    }
    bool IsName(std::size_t ahead = 0) const
    {
        return Peek(ahead).Type == SqlToken::Name && !IsReserved(Peek(ahead).Word);
    }
    bool AcceptWord(const char* w)
    {
        if (!IsWord(w))
            return false;
        Next();
        return true;
    }
    bool AcceptSymbol(const char* s)
    {
        if (!IsSymbol(s))
            return false;
        Next();
        return true;
    }
    void ExpectWord(const char* w)
    {
        if (!AcceptWord(w))
            Fail(GrammarCode::Syntax, std::string("expected ") + w);
    }
    void ExpectSymbol(const char* s)
    {
        if (!AcceptSymbol(s))
            Fail(GrammarCode::Syntax, std::string("expected \"") + s + "\"");
    }
    void ExpectEnd()
    {
        if (Peek().Type != SqlToken::End)
            Fail(GrammarCode::Syntax, "unexpected \"" + Peek().Value + "\"");
    }
    // A name; the token that is one.
    const SqlToken& ExpectName(const char* what)
    {
        if (!IsName())
            Fail(GrammarCode::Syntax, std::string("expected ") + what);
        return Next();
    }
    // Reports the current token, so it has to be called before the token at fault is taken if the
    // position is to point there.
    [[noreturn]] void Fail(GrammarCode code, const std::string& why) const
    {
        const SqlToken& t = Peek();
        Refuse(m_o, code, why + " " + At(t.Pos, t.Type == SqlToken::End));
    }
    std::string Spell(const SqlToken& name) const { return m_o.UpperNames ? name.Word : name.Value; }
    // An alias is written into the statement as it stands, and neither
    // database takes "#" or "@" in a plain name.
    std::string Alias(const SqlToken& name)
    {
        if (name.Value.find_first_of("#@") != std::string::npos)
            Fail(GrammarCode::Syntax, "the alias " + name.Value + " holds \"#\" or \"@\"");
        return Spell(name);
    }

    // One level of nesting, undone when the construct is read.
    [[nodiscard]] auto Nest()
    {
        // Brackets, NOT, signs and sub-queries recurse and take a level each; without a limit a
        // long run of "(" could exhaust the stack. The level is given back when the returned guard
        // dies, so the caller must keep it in a variable.
        if (++m_depth > kMaxGrammarDepth) {
            --m_depth;
            Fail(GrammarCode::TooDeep, "the text is nested too deeply");
        }
        return TScopeExit([this] { --m_depth; });
    }

    // With numbered parameters the third value gives "?3", which may stand anywhere in the
    // statement. Otherwise the mark is a plain "?", and values must be bound in the order their
    // marks appear in the SQL.
    std::string Bind(SqlValue v)
    {
        m_params.push_back(std::move(v));
        return m_o.NumberedParameters ? "?" + std::to_string(m_params.size()) : "?";
    }
    std::string Group(const std::string& sql) const { return m_o.GroupOperators ? "(" + sql + ")" : sql; }
    static Expr BooleanExpr(std::string sql)
    {
        Expr e;
        e.Sql = std::move(sql);
        e.Kind = ValueKind::Number;
        e.Boolean = true;
        return e;
    }

    // Where values and conditions must not mix, a condition stands only
    // where one is expected and a value only where one is.
    void RequireCondition(const Expr& e) const
    {
        if (m_o.StrictTypes && !e.Boolean)
            Fail(GrammarCode::Syntax, "expected a comparison");
    }
    const Expr& Value(const Expr& e) const
    {
        if (m_o.StrictTypes && e.Boolean)
            Fail(GrammarCode::Syntax, "expected a value, not a condition,");
        return e;
    }

    // Conditions

    // e := e op r, appended in place where no brackets are written, so a
    // long list of conditions costs its length, not its length squared.
    void Combine(Expr& e, const char* op, const Expr& r) const
    {
        if (m_o.GroupOperators) {
            e.Sql = "(" + e.Sql + op + r.Sql + ")";
        } else {
            e.Sql += op;
            e.Sql += r.Sql;
        }
        // Rebuilding e marks it as a condition and clears what it carried from its left side, such
        // as a column name.
        e = BooleanExpr(std::move(e.Sql));
    }

    // And reads both sides, so AND binds tighter. The checks run only once an OR is seen: a lone
    // value passes up unchanged, which Primary needs for a value in brackets.
    Expr Or()
    {
        Expr e = And();
        while (IsWord("OR")) {
            RequireCondition(e);
            Next();
            Expr r = And();
            RequireCondition(r);
            Combine(e, " OR ", r);
        }
        return e;
    }

    // The AND of a range never gets here, as Predicate takes it: "A BETWEEN 1 AND 5 AND B = 2" has
    // one AND for this loop.
    Expr And()
    {
        Expr e = Not();
        while (IsWord("AND")) {
            RequireCondition(e);
            Next();
            Expr r = Not();
            RequireCondition(r);
            Combine(e, " AND ", r);
        }
        return e;
    }

    // NOT covers the whole predicate behind it, so "NOT A = 1" negates the comparison. Calling
    // itself allows a run of NOTs, each at the cost of a nesting level.
    Expr Not()
    {
        if (!IsWord("NOT"))
            return Predicate();
        auto nested = Nest();
        Next();
        Expr e = Not();
        RequireCondition(e);
        return BooleanExpr(Group("NOT " + e.Sql));
    }

    // Reads one value and at most one test on it. Operands come from Additive, so comparisons do
    // not chain: in "A = B = C" the second "=" is left over and refused further up.
    Expr Predicate()
    {
        if (IsWord("EXISTS") && m_o.Selects) {
            Next();
            ExpectSymbol("(");
            std::string sub = Select();
            ExpectSymbol(")");
            return BooleanExpr("EXISTS (" + sub + ")");
        }
        Expr left = Additive();
        for (const char* op : {"=", "<>", "!=", "<=", ">=", "<", ">"}) {
            if (AcceptSymbol(op)) {
                Value(left);
                Expr right = Additive();
                Value(right);
                return BooleanExpr(Group(left.Sql + " " + (std::string(op) == "!=" ? "<>" : op) + " " + right.Sql));
            }
        }
        // The NOT belongs to the test that follows. Checking the next word at once keeps it from
        // being lost in front of "=" or IS.
        bool negated = false;
        if (IsWord("NOT")) {
            Next();
            negated = true;
            if (!IsWord("LIKE") && !IsWord("IN") && !IsWord("BETWEEN"))
                Fail(GrammarCode::Syntax, "NOT after a value must be followed by LIKE, IN or BETWEEN");
        }
        if (AcceptWord("LIKE")) {
            Value(left);
            Expr pattern = Additive();
            return BooleanExpr(Group(LikeSql(m_dialect, left.Sql, Value(pattern).Sql, negated)));
        }
        if (AcceptWord("IN")) {
            Value(left);
            ExpectSymbol("(");
            std::string list;
            // Without Selects the word SELECT falls through to the list and is refused there. So
            // is an empty "IN ()", since Additive needs a value.
            if (IsWord("SELECT") && m_o.Selects) {
                list = Select();
            } else {
                do {
                    Expr item = Additive();
                    list += (list.empty() ? "" : ", ") + Value(item).Sql;
                } while (AcceptSymbol(","));
            }
            ExpectSymbol(")");
            return BooleanExpr(Group(left.Sql + (negated ? " NOT IN (" : " IN (") + list + ")"));
        }
        if (AcceptWord("BETWEEN")) {
            Value(left);
            Expr low = Additive();
            Value(low);
            ExpectWord("AND");
            Expr high = Additive();
            Value(high);
            return BooleanExpr(
                Group(left.Sql + (negated ? " NOT BETWEEN " : " BETWEEN ") + low.Sql + " AND " + high.Sql));
        }
        if (AcceptWord("IS")) {
            Value(left);
            bool notNull = AcceptWord("NOT");
            ExpectWord("NULL");
            return BooleanExpr(Group(left.Sql + (notNull ? " IS NOT NULL" : " IS NULL")));
        }
        // No test followed. A value goes up as it is, and a bracketed condition keeps its Boolean
        // mark, by which RequireCondition tells the two apart.
        return left;
    }

    // Values

    Expr Additive()
    {
        // Works from the left and brackets each step: "A - B - C" becomes "((A - B) - C)". Only
        // "-" depends on Arithmetic, because "+" and "||" can also join texts.
        Expr e = Multiplicative();
        for (;;) {
            bool plus = IsSymbol("+"), join = IsSymbol("||");
            bool minus = m_o.Arithmetic && IsSymbol("-");
            if (!plus && !join && !minus)
                return e;
            Next();
            Value(e);
            Expr r = Multiplicative();
            Value(r);
            Expr out;
            if (minus) {
                out.Sql = "(" + e.Sql + " - " + r.Sql + ")";
                out.Kind = ValueKind::Number;
            } else if (m_o.StrictTypes) {
                // Two numbers add with "+", and a number next to something else is refused. Any
                // counts as text here, so "NULL + 'x'" joins while "NULL + 1" is refused.
                if (plus && e.Kind == ValueKind::Number && r.Kind == ValueKind::Number) {
                    out.Sql = "(" + e.Sql + " + " + r.Sql + ")";
                    out.Kind = ValueKind::Number;
                } else if (e.Kind == ValueKind::Number || r.Kind == ValueKind::Number) {
                    Fail(GrammarCode::Types, std::string("\"") + (plus ? "+" : "||") + "\" mixes a number and a text");
                } else {
                    out.Sql = "(" + JoinPart(e, plus) + " || " + JoinPart(r, plus) + ")";
                    out.Kind = ValueKind::Text;
                }
            } else if (join) {
                out.Sql = "(" + e.Sql + " || " + r.Sql + ")";
                out.Kind = ValueKind::Text;
            } else {
                // The original database joins two texts with "+".
                bool text = (e.Kind == ValueKind::Text && r.Kind != ValueKind::Number) ||
                    (r.Kind == ValueKind::Text && e.Kind != ValueKind::Number);
                // A text beside a text or an unknown kind is joined. A number on either side makes
                // "+" an addition, and so do two unknown kinds.
                out.Sql = "(" + e.Sql + (text ? " || " : " + ") + r.Sql + ")";
                out.Kind = text ? ValueKind::Text : ValueKind::Number;
            }
            e = std::move(out);
        }
    }

    // "+" joins texts as the original database did: its text columns were
    // fixed-width, so each bare column counts with its full size.
    std::string JoinPart(const Expr& x, bool plus) const
    {
        // TA002 has size 11, so "TA002 + 'x'" becomes "(RPAD(QMSTA.TA002, 11) || ?)" and the value
        // 20240001 gains three blanks before the x. With "||" the values are joined as they are.
        if (plus && m_o.PadTextJoins && !x.Column.empty() && x.PadSize > 0)
            return "RPAD(" + x.Sql + ", " + std::to_string(x.PadSize) + ")";
        return x.Sql;
    }

    Expr Multiplicative()
    {
        Expr e = Unary();
        // Without Arithmetic the loop does not start, and a "*" is left for a caller to refuse.
        while (m_o.Arithmetic && (IsSymbol("*") || IsSymbol("/") || IsSymbol("%"))) {
            std::string op = Next().Value;
            Value(e);
            Expr r = Unary();
            Value(r);
            Expr out;
            out.Sql = "(" + e.Sql + " " + op + " " + r.Sql + ")";
            out.Kind = ValueKind::Number;
            e = std::move(out);
        }
        return e;
    }

    Expr Unary()
    {
        // Here a minus is only part of a number: "-5" is read as one literal, while "-TAC03" is
        // refused by Primary.
        if (!m_o.Arithmetic) {
            if (IsSymbol("-") && Peek(1).Type == SqlToken::Number) {
                Next();
                return NumberLiteral("-" + Next().Value);
            }
            return Primary();
        }
        if (!IsSymbol("-") && !IsSymbol("+"))
            return Primary();
        auto nested = Nest();
        if (AcceptSymbol("+"))
            return Unary();
        Next();
        Expr inner = Unary();
        Expr out;
        // The brackets keep signs apart: "- -5" becomes "(-(-5))", where two bare signs would meet
        // as "--" and start an SQL comment.
        out.Sql = "(-" + Value(inner).Sql + ")";
        out.Kind = ValueKind::Number;
        return out;
    }

    // Fewer than 19 characters without a point always fit 64 bits, as 18 digits stay below 9.2 *
    // 10^18. Longer numbers and those with a point are bound as double. Without BindNumbers the
    // number stays in the SQL, so ORDER BY 2 still means the second column.
    Expr NumberLiteral(const std::string& text)
    {
        Expr e;
        e.Kind = ValueKind::Number;
        e.Literal = true;
        if (!m_o.BindNumbers)
            e.Sql = text;
        else if (text.find('.') == std::string::npos && text.size() < 19)
            e.Sql = Bind(static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 10)));
        else
            e.Sql = Bind(std::strtod(text.c_str(), nullptr));
        return e;
    }

    // The innermost level: a literal, brackets, NULL, a function call or a column. The order of
    // the tests matters: a call is looked for before IsName, because LEFT, COUNT and SUBSTRING are
    // reserved words and yet name functions.
    Expr Primary()
    {
        // Bracketed text and function arguments come back here through Or or Additive, so this one
        // guard counts their depth.
        auto nested = Nest();
        const SqlToken& t = Peek();
        if (t.Type == SqlToken::Number)
            return NumberLiteral(Next().Value);
        if (t.Type == SqlToken::Text) {
            Expr e;
            e.Sql = Bind(Next().Value);
            e.Kind = ValueKind::Text;
            e.Literal = true;
            return e;
        }
        if (AcceptSymbol("(")) {
            // A query in brackets is a value. What a SELECT returns is not known, so its kind
            // stays Any; a count is a Number and can be added under the strict rules.
            if (IsWord("SELECT")) {
                Expr e;
                if (m_o.Selects) {
                    e.Sql = "(" + Select() + ")";
                } else if (m_o.CountSubqueries) {
                    e.Sql = CountSubquery();
                    e.Kind = ValueKind::Number;
                } else {
                    Fail(GrammarCode::NotHere, "a sub-query is not allowed here");
                }
                ExpectSymbol(")");
                return e;
            }
            // Or is called because brackets may hold a condition or a value, and Boolean tells the
            // outside which it was. Column is not copied, so "(TA002)" no longer counts as a bare
            // column in JoinPart.
            Expr inner = Or();
            ExpectSymbol(")");
            Expr e;
            e.Sql = "(" + inner.Sql + ")";
            e.Kind = inner.Kind;
            e.Boolean = inner.Boolean;
            return e;
        }
        if (t.Type == SqlToken::Name && t.Word == "NULL") {
            Next();
            return Typed("NULL", ValueKind::Any);
        }
        if (t.Type == SqlToken::Name && IsSymbol("(", 1))
            return Function();
        if (IsName() || IsSymbol("$$"))
            return ColumnReference();
        if (t.Type == SqlToken::End)
            Fail(GrammarCode::Syntax, "expected a value");
        Fail(GrammarCode::Syntax, "unexpected \"" + t.Value + "\"");
    }

    std::vector<Expr> Arguments()
    {
        std::vector<Expr> args;
        ExpectSymbol("(");
        if (AcceptSymbol(")"))
            return args;
        do {
            Expr a = Additive();
            args.push_back(Value(a));
        } while (AcceptSymbol(","));
        ExpectSymbol(")");
        return args;
    }

    static std::string Join(const std::vector<Expr>& args, std::size_t from = 0)
    {
        std::string out;
        for (std::size_t i = from; i < args.size(); ++i)
            out += (out.empty() ? "" : ", ") + args[i].Sql;
        return out;
    }

    static Expr Typed(std::string sql, ValueKind kind)
    {
        Expr e;
        e.Sql = std::move(sql);
        e.Kind = kind;
        return e;
    }

    // Writes several spellings under one name: LEN becomes LENGTH, ISNULL becomes COALESCE, and
    // LEFT(TA002, 4) becomes SUBSTR(QMSTA.TA002, 1, 4). A name without a branch is refused at the
    // end, so a new function needs one here.
    Expr Function()
    {
        const SqlToken& nameToken = Next();
        const std::string name = nameToken.Word;
        if (m_o.Functions == GrammarOptions::FunctionSet::Condition)
            return ConditionFunction(nameToken);
        // COUNT reads its own brackets, because "*" and DISTINCT are not values that Arguments
        // could take.
        if (name == "COUNT") {
            ExpectSymbol("(");
            std::string inner;
            if (AcceptSymbol("*")) {
                inner = "*";
            } else {
                if (AcceptWord("DISTINCT"))
                    inner = "DISTINCT ";
                Expr a = Additive();
                inner += Value(a).Sql;
            }
            ExpectSymbol(")");
            return Typed("COUNT(" + inner + ")", ValueKind::Number);
        }
        std::vector<Expr> args = Arguments();
        auto want = [&](std::size_t low, std::size_t high) {
            if (args.size() < low || args.size() > high)
                Fail(GrammarCode::Arguments, "wrong number of arguments for " + name);
        };
        if (name == "UPPER" || name == "LOWER" || name == "LTRIM" || name == "RTRIM" || name == "TRIM") {
            want(1, 1);
            return Typed(name + "(" + args[0].Sql + ")", ValueKind::Text);
        }
        if (name == "SUBSTRING" || name == "SUBSTR") {
            want(2, 3);
            return Typed("SUBSTR(" + Join(args) + ")", ValueKind::Text);
        }
        if (name == "LEFT") {
            want(2, 2);
            return Typed("SUBSTR(" + args[0].Sql + ", 1, " + args[1].Sql + ")", ValueKind::Text);
        }
        if (name == "LEN" || name == "LENGTH") {
            want(1, 1);
            return Typed("LENGTH(" + args[0].Sql + ")", ValueKind::Number);
        }
        // The result takes the kind of the first argument, which decides whether a later "+" joins
        // or adds.
        if (name == "ISNULL" || name == "COALESCE" || name == "IFNULL") {
            want(2, 16);
            return Typed("COALESCE(" + Join(args) + ")", args[0].Kind);
        }
        if (name == "ABS" || name == "SUM" || name == "AVG") {
            want(1, 1);
            return Typed(name + "(" + args[0].Sql + ")", ValueKind::Number);
        }
        if (name == "ROUND") {
            want(1, 2);
            return Typed("ROUND(" + Join(args) + ")", ValueKind::Number);
        }
        if (name == "MAX" || name == "MIN") {
            want(1, 1);
            return Typed(name + "(" + args[0].Sql + ")", args[0].Kind);
        }
        // Calls Refuse directly: the arguments are already read, and Fail would give the position
        // behind them.
        Refuse(m_o, GrammarCode::Function, "the function " + nameToken.Value + " is not allowed " + At(nameToken.Pos, false));
    }

    // SUBSTRING(text, from, count) and RPAD(text, width[, fill]).
    Expr ConditionFunction(const SqlToken& nameToken)
    {
        const std::string& name = nameToken.Word;
        if (name != "SUBSTRING" && name != "RPAD")
            Refuse(m_o, GrammarCode::Function, "the function " + nameToken.Value + " is not allowed " + At(nameToken.Pos, false));
        ExpectSymbol("(");
        Expr text = Additive();
        if (Value(text).Kind == ValueKind::Number)
            Fail(GrammarCode::Types, name + " takes a text");
        ExpectSymbol(",");
        std::string sql;
        if (name == "SUBSTRING") {
            // Both numbers are read in statements of their own. Reading binds values, and plain
            // "?" marks need them bound in the written order: text, from, count.
            std::string from = NumberArgument();
            ExpectSymbol(",");
            std::string count = NumberArgument();
            sql = "SUBSTR(" + text.Sql + ", " + from + ", " + count;
        } else {
            // A plain width no wider than any column: the database builds the
            // text, and a client's width must not make it a huge one.
            const SqlToken& w = Peek();
            // Tested from left to right: digits only, then at most four of them, so std::stoi can
            // neither throw nor overflow. This also refuses 1.5 and a width taken from a column.
            if (w.Type != SqlToken::Number || w.Value.find_first_not_of("0123456789") != std::string::npos ||
                w.Value.size() > 4 || std::stoi(w.Value) > kMaxPadWidth)
                Fail(GrammarCode::Arguments, "RPAD takes a width from 0 to " + std::to_string(kMaxPadWidth));
            sql = "RPAD(" + text.Sql + ", " + Bind(static_cast<std::int64_t>(std::stoi(Next().Value)));
            if (AcceptSymbol(",")) {
                Expr fill = Additive();
                sql += ", " + Value(fill).Sql;
            }
        }
        ExpectSymbol(")");
        return Typed(sql + ")", ValueKind::Text);
    }

    std::string NumberArgument()
    {
        Expr v = Additive();
        if (Value(v).Kind != ValueKind::Number)
            Fail(GrammarCode::Types, "expected a number");
        return v.Sql;
    }

    // Columns: "column", "alias.column", with the prefixes "$$" and
    // "<db>..table.column" of the original database.
    Expr ColumnReference()
    {
        AcceptSymbol("$$");
        std::string first = ExpectName("a column name").Word;
        std::string qualifier;
        std::string column = first;
        // In "<db>..table.column" the first name is the database and is dropped, and the table
        // becomes the qualifier. The two points arrive as separate tokens.
        if (IsSymbol(".") && IsSymbol(".", 1) && Peek(2).Type == SqlToken::Name) {
            Next();
            Next();
            qualifier = ExpectName("a table name").Word;
            ExpectSymbol(".");
            column = ExpectName("a column name").Word;
        } else if (AcceptSymbol(".")) {
            qualifier = first;
            column = ExpectName("a column name").Word;
        }
        return Resolve(qualifier, column);
    }

    // A qualifier names a table by its alias; a condition's own tables, read
    // outside any sub-query, go by their table name too.
    bool Names(const std::string& qualifier, const GrammarTable& t) const
    {
        // While a sub-query is open there is more than one frame, and the outer tables answer to
        // their aliases alone.
        return qualifier == Upper(t.Alias) || (m_frames.size() == 1 && qualifier == Upper(t.Table->Name));
    }

    // Without a qualifier the first table that has the column wins, in the order the tables were
    // added. The SQL then names that table's alias, so the database sees no ambiguity.
    Expr Resolve(const std::string& qualifier, const std::string& column)
    {
        // Inner scopes first: a sub-query's own tables, then the outer ones.
        for (auto f = m_frames.rbegin(); f != m_frames.rend(); ++f) {
            // An alias from the select list counts only in its own query's ORDER BY, where it goes
            // before a table column of the same name. It is written bare, as it belongs to no
            // table.
            if (qualifier.empty() && f == m_frames.rbegin() && f->OrderBy) {
                for (const auto& a : f->ItemAliases)
                    if (a == column) {
                        Expr e;
                        e.Sql = e.Column = column;
                        return e;
                    }
            }
            for (const auto& t : f->Tables) {
                if (!qualifier.empty() && !Names(qualifier, t))
                    continue;
                if (const ColumnDef* c = t.Table->FindColumn(column))
                    return ColumnOf(t, *c);
                // A matching qualifier settles the table: a missing column fails at once and is
                // not looked for further out.
                if (!qualifier.empty())
                    Fail(GrammarCode::UnknownColumn, "unknown column " + qualifier + "." + column);
            }
        }
        if (!qualifier.empty())
            Fail(GrammarCode::UnknownTable, "unknown table or alias " + qualifier);
        Fail(GrammarCode::UnknownColumn, "unknown column " + column);
    }

    // Resolve brings the columns named in the text here, so ColumnReadable holds for WHERE, GROUP
    // BY and joins as well as for the select list. For "*" StarColumns asks the same question.
    Expr ColumnOf(const GrammarTable& t, const ColumnDef& c) const
    {
        if (m_o.ColumnReadable && !m_o.ColumnReadable(*t.Table, c))
            Fail(GrammarCode::Unreadable, "the column " + c.Name + " cannot be read by a query");
        Expr e;
        e.Sql = t.Alias + "." + c.Name;
        e.Kind = KindOf(c);
        e.Column = c.Name;
        e.PadSize = c.Kind == ColumnKind::Text || c.Kind == ColumnKind::Date ? c.Size : 0;
        return e;
    }

    // "alias.COMPANY = ?" for a table with a company column, when the
    // caller limits reads to a company.
    std::optional<std::string> CompanyTerm(const GrammarTable& t)
    {
        // An empty Company switches the limit off. Otherwise a call binds the company once more,
        // so it must come when the term's turn among the parameters is reached.
        if (m_o.Company.empty())
            return std::nullopt;
        const ColumnDef* c = CompanyColumn(*t.Table);
        if (!c)
            return std::nullopt;
        return t.Alias + "." + c->Name + " = " + Bind(m_o.Company);
    }

    // The one sub-query of conditions: "(select count(*) from T [joins]
    // where ...)", reading only the tables the caller allows. The opening
    // bracket is read; the closing one is the caller's.
    std::string CountSubquery()
    {
        // Conditions may use plain "?" marks, so values are bound as they are written: a join's
        // ON, the joined table's limit, then WHERE and the main table's limit. Keep this order
        // when changing the method.
        ExpectWord("SELECT");
        ExpectWord("COUNT");
        ExpectSymbol("(");
        ExpectSymbol("*");
        ExpectSymbol(")");
        ExpectWord("FROM");
        // PushQuery comes before the guard: if it refuses, no frame was added and none may be
        // popped.
        PushQuery();
        TScopeExit pop([this] { m_frames.pop_back(); });
        std::string from = SubqueryTable();
        // A copy, since adding the joined tables can move the vector's elements.
        const GrammarTable main = m_frames.back().Tables.back();
        while (IsWord("LEFT") || IsWord("RIGHT") || IsWord("INNER") || IsWord("JOIN")) {
            std::string kind = "JOIN";
            if (!IsWord("JOIN")) {
                kind = Next().Word;
                if (AcceptWord("OUTER"))
                    kind += " OUTER";
                kind += " JOIN";
            }
            ExpectWord("JOIN");
            std::string ref = SubqueryTable();
            const GrammarTable joined = m_frames.back().Tables.back();
            ExpectWord("ON");
            Expr on = Or();
            RequireCondition(on);
            std::string onSql = on.Sql;
            // The brackets keep an OR in the text from escaping the limit: "a OR b" becomes "(a OR
            // b) AND T.COMPANY = ?".
            if (auto term = CompanyTerm(joined))
                onSql = "(" + onSql + ") AND " + *term;
            from += " " + kind + " " + ref + " ON " + onSql;
        }
        ExpectWord("WHERE");
        Expr where = Or();
        RequireCondition(where);
        std::string whereSql = where.Sql;
        if (auto term = CompanyTerm(main))
            whereSql = "(" + whereSql + ") AND " + *term;
        return "(SELECT COUNT(*) FROM " + from + " WHERE " + whereSql + ")";
    }

    std::string SubqueryTable()
    {
        // Only SubqueryTables is searched, not the whole schema, and a database prefix is dropped.
        // The table is added to the frame before its ON is read, so the condition there can name
        // it.
        AcceptSymbol("$$");
        std::string name = ExpectName("a table name").Word;
        if (IsSymbol(".") && IsSymbol(".", 1)) {
            Next();
            Next();
            name = ExpectName("a table name").Word;
        }
        const TableDef* def = nullptr;
        for (const TableDef* t : m_o.SubqueryTables)
            if (Upper(t->Name) == name)
                def = t;
        if (!def)
            Fail(GrammarCode::Unreadable, "the table " + name + " may not be read here");
        std::string alias = def->Name;
        AcceptWord("AS");
        if (IsName())
            alias = Alias(Next());
        AddTable({def, alias});
        return def->Name + " " + alias;
    }

    // The frame of a query within the text; the outer frame holds the
    // condition's own tables.
    void PushQuery()
    {
        // The outer frame counts in the size, which is 1 when the first query is pushed. So
        // exactly kMaxQueryNesting queries may stand within each other.
        if (static_cast<int>(m_frames.size()) > kMaxQueryNesting)
            Fail(GrammarCode::TooDeep, "the queries are nested more than " + std::to_string(kMaxQueryNesting) + " deep");
        m_frames.emplace_back();
    }

    void AddTable(GrammarTable t)
    {
        // The count is not lowered when a query ends, so the limit holds for the whole text.
        if (++m_tables > kMaxGrammarTables)
            Fail(GrammarCode::TooManyTables, "the text reads more than " + std::to_string(kMaxGrammarTables) + " tables");
        // Only the query's own tables are compared; an inner query may reuse an outer alias and
        // then hides it. A table read twice without aliases is refused, as both go by its name.
        for (const auto& other : m_frames.back().Tables)
            if (Upper(other.Alias) == Upper(t.Alias))
                Fail(GrammarCode::DuplicateAlias, "the alias " + t.Alias + " is used twice");
        m_frames.back().Tables.push_back(std::move(t));
    }

    // SELECT statements

    std::string Select()
    {
        // With no company set, "SELECT TOP 10 TA001 FROM QMSTA" becomes "SELECT QMSTA.TA001 AS
        // TA001 FROM QMSTA QMSTA LIMIT 10". Brackets around a sub-select are read and written by
        // the caller.
        auto nested = Nest();
        ExpectWord("SELECT");
        std::string sql = "SELECT ";
        if (AcceptWord("DISTINCT"))
            sql += "DISTINCT ";
        std::optional<std::string> limit;
        // TOP comes before the list but LIMIT goes last, so the number is kept until the end. With
        // the point ruled out the token is digits only and can be written as it stands.
        if (AcceptWord("TOP")) {
            bool bracket = AcceptSymbol("(");
            if (Peek().Type != SqlToken::Number || Peek().Value.find('.') != std::string::npos)
                Fail(GrammarCode::Syntax, "TOP needs a whole number");
            limit = Next().Value;
            if (bracket)
                ExpectSymbol(")");
        }
        // The select list names the tables of FROM, which come after it: the
        // FROM clause is read first and the list afterwards, each token once.
        const std::size_t listStart = m_pos;
        const std::size_t fromPos = FindFrom();
        PushQuery();
        TScopeExit pop([this] { m_frames.pop_back(); });
        m_pos = fromPos;
        std::string from = From();
        const std::size_t afterFrom = m_pos;
        m_pos = listStart;
        std::string items = SelectList();
        // The list must end at the very FROM that was found. In "A B C FROM" B is taken as an
        // alias, C is left over and the text is refused.
        if (m_pos != fromPos)
            Fail(GrammarCode::Syntax, "expected FROM");
        m_pos = afterFrom;
        sql += items + " FROM " + from;
        std::string where;
        if (AcceptWord("WHERE")) {
            Expr e = Or();
            where = e.Sql;
        }
        // These terms were bound while FROM was read and are only put in place here. The brackets
        // around the text's own WHERE make them hold for both sides of an OR.
        std::string company;
        for (const auto& term : m_frames.back().CompanyTerms)
            company += (company.empty() ? "" : " AND ") + term;
        if (!company.empty())
            where = where.empty() ? company : "(" + where + ") AND " + company;
        if (!where.empty())
            sql += " WHERE " + where;
        if (AcceptWord("GROUP")) {
            ExpectWord("BY");
            sql += " GROUP BY ";
            // The comma operator adds the separator once a "," was taken and yields true, so the
            // loop goes round again.
            do {
                sql += Additive().Sql;
            } while (AcceptSymbol(",") && (sql += ", ", true));
        }
        if (AcceptWord("HAVING"))
            sql += " HAVING " + Or().Sql;
        if (AcceptWord("ORDER")) {
            ExpectWord("BY");
            // Resolve looks at the aliases only while this is set. A sub-query inside the list has
            // a frame of its own and does not see them.
            m_frames.back().OrderBy = true;
            sql += " ORDER BY ";
            bool first = true;
            do {
                sql += first ? "" : ", ";
                first = false;
                sql += Additive().Sql;
                if (AcceptWord("DESC"))
                    sql += " DESC";
                else if (AcceptWord("ASC"))
                    sql += " ASC";
            } while (AcceptSymbol(","));
            m_frames.back().OrderBy = false;
        }
        if (limit)
            sql += " LIMIT " + *limit;
        return sql;
    }

    // Looks ahead without moving m_pos. Counting brackets skips inner queries: "SELECT (SELECT
    // COUNT(*) FROM A) FROM B" gives the second FROM. A ")" too many ends the sub-query being
    // read, so the search cannot run on into the outer query's FROM.
    std::size_t FindFrom() const
    {
        int depth = 0;
        for (std::size_t p = m_pos; p < m_tokens.size(); ++p) {
            const SqlToken& t = m_tokens[p];
            if (t.Type == SqlToken::End)
                break;
            if (t.Type == SqlToken::Symbol && t.Value == "(")
                ++depth;
            else if (t.Type == SqlToken::Symbol && t.Value == ")" && --depth < 0)
                break;
            else if (depth == 0 && t.Type == SqlToken::Name && t.Word == "FROM")
                return p;
        }
        Fail(GrammarCode::Syntax, "a SELECT needs FROM");
    }

    // The columns of a table a client may read, for `*`.
    std::string StarColumns(const GrammarTable& t) const
    {
        // Stays empty when no column may be read. SelectList leaves such a table out of "*" and
        // refuses the text if nothing remains.
        std::string out;
        for (const ColumnDef& c : t.Table->Columns)
            if (!m_o.ColumnReadable || m_o.ColumnReadable(*t.Table, c))
                out += (out.empty() ? "" : ", ") + t.Alias + "." + c.Name;
        return out;
    }

    const GrammarTable& FindAlias(const std::string& qualifier) const
    {
        for (auto f = m_frames.rbegin(); f != m_frames.rend(); ++f)
            for (const auto& t : f->Tables)
                if (Names(qualifier, t))
                    return t;
        Fail(GrammarCode::UnknownTable, "unknown table or alias " + qualifier);
    }

    std::string SelectList()
    {
        std::string sql;
        do {
            if (!sql.empty())
                sql += ", ";
            bool star = IsSymbol("*");
            bool tableStar = Peek().Type == SqlToken::Name && IsSymbol(".", 1) && IsSymbol("*", 2);
            if (star || tableStar) {
                if (!m_o.Star)
                    Fail(GrammarCode::NotHere, "\"*\" is not allowed here");
                // Only the columns a client may read, never the hidden ones
                // behind an unnamed list.
                std::string columns;
                if (star) {
                    for (const auto& t : m_frames.back().Tables) {
                        std::string c = StarColumns(t);
                        if (!c.empty())
                            columns += (columns.empty() ? "" : ", ") + c;
                    }
                } else {
                    columns = StarColumns(FindAlias(Peek().Word));
                    Next();
                    Next();
                }
                Next();
                if (columns.empty())
                    Fail(GrammarCode::Unreadable, "no column of the table can be read by a query");
                sql += columns;
                continue;
            }
            Expr e = Additive();
            // A bare column is written with its schema name as alias, so the result carries that
            // name. A calculated item without an alias gets none.
            std::string alias;
            if (AcceptWord("AS"))
                alias = Alias(ExpectName("a name"));
            else if (IsName())
                alias = Alias(Next());
            else
                alias = e.Column;
            // A bare text literal needs a type of its own on PostgreSQL.
            if (e.Literal && e.Kind == ValueKind::Text && m_dialect == SqlDialect::PostgreSQL)
                e.Sql = "CAST(" + e.Sql + " AS VARCHAR)";
            sql += e.Sql;
            if (!alias.empty()) {
                sql += " AS " + alias;
                m_frames.back().ItemAliases.push_back(alias);
            }
        } while (AcceptSymbol(","));
        return sql;
    }

    std::string From()
    {
        // Tables are added from left to right, so an ON can use those named up to then but not
        // later ones.
        ExpectWord("FROM");
        std::string sql = Source(false);
        for (;;) {
            if (AcceptSymbol(",")) {
                sql += ", " + Source(false);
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
                // RIGHT, FULL and CROSS joins end up here. Being reserved, these words are not
                // taken as aliases, so they are left over and refused after the FROM.
                break;
            }
            ExpectWord("JOIN");
            sql += " " + kind + Source(true);
            const GrammarTable joined = m_frames.back().Tables.back();
            ExpectWord("ON");
            std::string on = Or().Sql;
            // A joined table's other rows stay out of the join itself, so a
            // LEFT JOIN still keeps the rows it joins nothing to.
            if (auto term = CompanyTerm(joined))
                on = "(" + on + ") AND " + *term;
            sql += " ON " + on;
        }
        return sql;
    }

    void NoLockHint()
    {
        // The whole hint is matched before anything is skipped, so a "(" that opens something else
        // stays unread. Source calls this before and after the alias, as the hint may stand on
        // either side.
        if (IsWord("WITH") && IsSymbol("(", 1) && IsWord("NOLOCK", 2) && IsSymbol(")", 3))
            m_pos += 4;
        else if (IsSymbol("(") && IsWord("NOLOCK", 1) && IsSymbol(")", 2))
            m_pos += 3;
    }

    // "$$TABLE", "<db>..TABLE", "<db>.<owner>.TABLE" or "TABLE", with an
    // alias and the no-lock hint, which is dropped.
    std::string Source(bool joined)
    {
        std::string name;
        if (AcceptSymbol("$$")) {
            name = ExpectName("a table name").Word;
        } else {
            name = ExpectName("a table name").Word;
            if (IsSymbol(".") && IsSymbol(".", 1)) {
                m_pos += 2;
                name = ExpectName("a table name").Word;
            } else if (IsSymbol(".") && Peek(1).Type == SqlToken::Name && IsSymbol(".", 2)) {
                // Steps over the point, the owner and the second point, which the test above has
                // seen.
                m_pos += 3;
                name = ExpectName("a table name").Word;
            }
        }
        const TableDef* table = FindTable(name);
        if (!table)
            Fail(GrammarCode::UnknownTable, "unknown table " + name);
        // An empty Readable refuses each table, while an empty Withheld holds none back.
        if (!m_o.Readable || !m_o.Readable(*table))
            Fail(GrammarCode::Unreadable, "the table " + name + " cannot be read by a query");
        if (m_o.Withheld && m_o.Withheld(*table))
            Fail(GrammarCode::Unreadable, "the user's rights do not allow reading the table " + name);
        NoLockHint();
        std::string alias = table->Name;
        if (AcceptWord("AS"))
            alias = Alias(ExpectName("an alias"));
        else if (IsName())
            alias = Alias(Next());
        NoLockHint();
        // Added first, because the company term uses the alias. The limit of a joined table is
        // left to From, which puts it into ON; the others are bound here and wait for WHERE.
        AddTable({table, alias});
        if (!joined)
            if (auto term = CompanyTerm(m_frames.back().Tables.back()))
                m_frames.back().CompanyTerms.push_back(*term);
        return table->Name + " " + alias;
    }

    // Held by reference, so the options must outlive the parser; the Parse functions use it within
    // a single call.
    const GrammarOptions& m_o;
    // Not changed after construction, so token references from Peek and Next stay valid while the
    // parser moves on.
    std::vector<SqlToken> m_tokens;
    std::size_t m_pos = 0;
    SqlDialect m_dialect;
    // Filled by Bind alone, in the order of reading; the first entry belongs to "?1".
    SqlParams m_params;
    std::vector<Frame> m_frames;
    int m_depth = 0;
    // The tables the text has named in FROMs, joins and sub-queries.
    int m_tables = 0;
};

} // namespace

// Columns are found through options.Tables, and their aliases there are the ones written, so the
// caller's statement must use the same aliases.
CompiledSql ParseCondition(std::string_view text, const GrammarOptions& options, SqlDialect dialect)
{
    return Parser(text, options, dialect).Condition();
}

// The result is the list alone, without the words ORDER BY, and it has no parameters, since
// columns bind nothing.
CompiledSql ParseOrder(std::string_view text, const GrammarOptions& options, SqlDialect dialect)
{
    return Parser(text, options, dialect).Order();
}

// Tables come from the statement's own FROM. A column not found there is still looked for in
// options.Tables, the outer frame.
CompiledSql ParseSelect(std::string_view text, const GrammarOptions& options, SqlDialect dialect)
{
    return Parser(text, options, dialect).Statement();
}

} // namespace appserver
