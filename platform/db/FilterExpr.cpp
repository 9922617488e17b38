/*
 * Compiles a filter text into a tree of nodes and tests rows against it. TFilterParser builds the
 * tree by recursive descent, resolves column names against the layout and marks comparisons that
 * can take a quicker path. TEval walks the tree for one row, reading values through a reader over
 * a stored record or over the store's cached columns. Matches tests one record; Select tests many
 * rows and chooses between the records and the cache. The tree does not change after Compile, so
 * case sensitivity is passed with each evaluation. A comparison that meets a blank during
 * evaluation is false.
 */
#include "platform/db/FilterExpr_p.h"

#include "platform/db/DBConsts.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <cmath>

namespace detail {

namespace {

// Not, IsNull, IsNotNull, Truth and Neg use only the node's A; Field uses Column and Const uses
// Value. Truth asks whether a bare value is a number other than zero.
enum class TOp { Or, And, Not, Eq, Ne, Lt, Gt, Le, Ge, IsNull, IsNotNull, Truth, Field, Const, Add, Sub, Mul, Div, Neg };

bool IsArithmetic(TOp op) { return op == TOp::Add || op == TOp::Sub || op == TOp::Mul || op == TOp::Div || op == TOp::Neg; }

// A value while evaluating: numbers as integers or floats, texts as views.
struct TValue {
    enum Kind { Null, Int, Float, Text } K = Null;
    std::int64_t I = 0;
    double D = 0;
    // Owns nothing: the bytes belong to a constant's node, a record, the cache or the evaluator,
    // and must outlive the value.
    std::string_view S;
};

[[noreturn]] void SyntaxError(const AnsiString& text)
{
    throw EDatabaseError("Filter expression incorrectly terminated or invalid: " + text);
}

// Folds only the letters a to z, so bytes from 0x80 up compare as they are.
unsigned char Fold(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// The result is exactly -1, 0 or 1, which leaves -2 free to mean "cannot be compared" in TEval.
// When one text begins the other, the shorter sorts first: "AB" against "ABC" gives -1.
int CompareBytes(std::string_view a, std::string_view b, bool ci)
{
    if (!ci) {
        // compare promises only a sign, not a size, so a raw -2 from it could be taken for "cannot
        // be compared".
        int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (ci) {
            x = Fold(x);
            y = Fold(y);
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool TextToNumber(std::string_view s, double& d)
{
    // Codes compared with numbers ("TB015=1") are mostly a few digits: read
    // them as they are; anything else goes through the full conversion.
    std::string_view t = s;
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ')
        t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ')
        t.remove_suffix(1);
    // Fifteen digits fit both a 64-bit integer and, being below 2^53, a double without loss. " 015
    // " is trimmed and gives 15.
    if (!t.empty() && t.size() <= 15 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::int64_t v = 0;
        for (char c : t)
            v = v * 10 + (c - '0');
        d = static_cast<double>(v);
        return true;
    }
    return TryStrToFloat(AnsiString(t), d);
}

} // namespace

// A and B point at nodes owned by the same expression's m_nodes, so a tree needs no freeing of its
// own.
struct TFilterExpr::Node {
    TOp Op = TOp::Const;
    Node* A = nullptr;
    Node* B = nullptr;
    // An index into the layout's columns, set only for a Field node.
    int Column = -1;
    // A field compared with a constant is read straight from the record:
    // 1 as whole numbers, 2 as floats, 3 as texts.
    int Fast = 0;
    // An = or <> with a text ending in "*": the field's text starts with the rest.
    bool Prefix = false;
    // The kind stays Null for the constant null. The view S of a text is set only at the end of
    // Compile.
    TValue Value;
    std::string Own; // the bytes a text constant's view points at
};

// A recursive-descent parser over the filter text.
class TFilterParser {
public:
    TFilterParser(const AnsiString& text, TFilterExpr& expr, bool partialCompare)
        : m_text(text), m_s(text.str()), m_expr(expr), m_partial(partialCompare)
    {
    }

    // Text left over after a complete expression is an error: "A = 1 B" stops at B and raises
    // rather than dropping the rest.
    TFilterExpr::Node* Parse()
    {
        TFilterExpr::Node* n = Or();
        Skip();
        if (m_pos != m_s.size())
            SyntaxError(m_text);
        return n;
    }

private:
    using Node = TFilterExpr::Node;

    Node* Make(TOp op, Node* a = nullptr, Node* b = nullptr)
    {
        // The vector holds pointers, so a node keeps its address when the vector grows. A node
        // that drops out of the tree, such as an unwrapped Truth, simply stays here until the
        // expression goes.
        m_expr.m_nodes.push_back(std::make_unique<Node>());
        Node* n = m_expr.m_nodes.back().get();
        n->Op = op;
        n->A = a;
        n->B = b;
        return n;
    }

    void Skip()
    {
        // The cast is needed because isspace is undefined for negative values, which bytes from
        // 0x80 up may be as plain char.
        while (m_pos < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_pos])))
            ++m_pos;
    }

    // Reads a keyword when it stands here as a whole word.
    bool Keyword(const char* word)
    {
        Skip();
        std::size_t n = std::strlen(word);
        if (m_pos + n > m_s.size())
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (Fold(static_cast<unsigned char>(m_s[m_pos + i])) != Fold(static_cast<unsigned char>(word[i])))
                return false;
        // Keeps "or" from matching the start of "order". High bytes count as letters, so a name in
        // the code page is not split either. On a failed match only blanks have been passed, and
        // the caller can try another word.
        if (m_pos + n < m_s.size()) {
            unsigned char c = static_cast<unsigned char>(m_s[m_pos + n]);
            if (std::isalnum(c) || c == '_' || c >= 0x80)
                return false;
        }
        m_pos += n;
        return true;
    }

    bool Symbol(const char* sym)
    {
        // Skip leaves the position at most at the end of the text, where compare sees an empty
        // piece and answers unequal instead of throwing.
        Skip();
        std::size_t n = std::strlen(sym);
        if (m_s.compare(m_pos, n, sym) != 0)
            return false;
        m_pos += n;
        return true;
    }

    // Precedence comes from the calling order: Or calls And, And calls Not, Not calls Comparison,
    // which calls Sum. So "A=1 or B=2 and C=3" groups as A=1 or (B=2 and C=3).
    Node* Or()
    {
        Node* n = And();
        while (Keyword("or"))
            n = Make(TOp::Or, n, And());
        return n;
    }

    Node* And()
    {
        Node* n = Not();
        while (Keyword("and"))
            n = Make(TOp::And, n, Not());
        return n;
    }

    // Binds looser than a comparison: "not A = 1" means not (A = 1). The call to itself allows a
    // repeated "not".
    Node* Not()
    {
        if (Keyword("not"))
            return Make(TOp::Not, Not());
        return Comparison();
    }

    // Takes one comparison at most. In "A = B = C" the second "=" is left over and Parse raises.
    Node* Comparison()
    {
        Node* left = Sum();
        if (Keyword("is")) {
            bool negate = Keyword("not");
            if (!Keyword("null"))
                SyntaxError(m_text);
            return Make(negate ? TOp::IsNotNull : TOp::IsNull, left);
        }
        // The two-character signs must come first: if "<" were tried before "<>", "A<>1" would
        // match "<" and then fail on ">".
        static const std::pair<const char*, TOp> ops[] = {{"<>", TOp::Ne}, {"!=", TOp::Ne}, {"<=", TOp::Le},
                                                          {">=", TOp::Ge}, {"=", TOp::Eq},  {"<", TOp::Lt},
                                                          {">", TOp::Gt}};
        for (const auto& [sym, op] : ops) {
            if (Symbol(sym)) {
                Node* right = Sum();
                return Compare(op, left, right);
            }
        }
        // A bare value used as a condition, such as a Boolean column alone, is tested for not
        // being zero. Conditions that come back from brackets are passed on as they are.
        if (left->Op == TOp::Field || left->Op == TOp::Const || IsArithmetic(left->Op))
            return Make(TOp::Truth, left);
        return left;
    }

    // Arithmetic: + and - over * and /, a leading - negating.
    Node* Sum()
    {
        Node* n = Term();
        // Looping instead of recursing groups from the left, so 10 - 3 - 2 is 5. A minus after an
        // operand is taken here first, so "ID -1" subtracts and is not a column followed by the
        // number -1.
        for (;;) {
            if (Symbol("+"))
                n = Make(TOp::Add, n, Term());
            else if (Symbol("-"))
                n = Make(TOp::Sub, n, Term());
            else
                return n;
        }
    }

    Node* Term()
    {
        Node* n = Factor();
        for (;;) {
            if (Symbol("*"))
                n = Make(TOp::Mul, n, Factor());
            else if (Symbol("/"))
                n = Make(TOp::Div, n, Factor());
            else
                return n;
        }
    }

    Node* Factor()
    {
        Skip();
        // "-5" and "-.5" are left to Number as signed constants; "-ID" and "-(A + B)" become a Neg
        // node.
        if (m_pos + 1 < m_s.size() && m_s[m_pos] == '-' &&
            !std::isdigit(static_cast<unsigned char>(m_s[m_pos + 1])) && m_s[m_pos + 1] != '.') {
            ++m_pos;
            return Make(TOp::Neg, Factor());
        }
        return Operand();
    }

    // Settles once, while compiling, everything about a comparison that does not depend on the
    // row: null tests, date constants, the side the constant is on, prefix matching and the quick
    // path.
    Node* Compare(TOp op, Node* left, Node* right)
    {
        bool leftNull = left->Op == TOp::Const && left->Value.K == TValue::Null;
        bool rightNull = right->Op == TOp::Const && right->Value.K == TValue::Null;
        // Evaluation calls a comparison with a blank false, so "ID = null" has to become "ID is
        // null" to find anything. The other operators are left alone, so "ID < null" holds for no
        // row.
        if ((leftNull || rightNull) && (op == TOp::Eq || op == TOp::Ne))
            return Make(op == TOp::Eq ? TOp::IsNull : TOp::IsNotNull, rightNull ? left : right);
        // A text compared with a date column is read as a date.
        auto dateText = [&](Node* field, Node* constant) {
            if (field->Op != TOp::Field || constant->Op != TOp::Const || constant->Value.K != TValue::Text)
                return;
            TFieldType t = m_expr.m_layout->Columns[static_cast<std::size_t>(field->Column)].Type;
            if (t != ftDate && t != ftTime && t != ftDateTime)
                return;
            // A text that is no date raises here, while compiling, rather than quietly failing to
            // match on every row.
            TDateTime d;
            if (!TryStrToDateTime(AnsiString(constant->Own), d))
                throw EDatabaseError("'" + AnsiString(constant->Own) + "' is not a valid date and time");
            // From here on the constant is a plain number, so the float path below can take it and
            // Compile gives it no text view.
            constant->Value.K = TValue::Float;
            constant->Value.D = d.Val;
        };
        dateText(left, right);
        dateText(right, left);
        // Puts the constant on the right and mirrors the operator, so "5 < ID" becomes "ID > 5"; =
        // and <> read the same both ways. The prefix and quick path tests below then need to look
        // at one side only.
        if (left->Op == TOp::Const && right->Op == TOp::Field) {
            std::swap(left, right);
            op = op == TOp::Lt ? TOp::Gt : op == TOp::Gt ? TOp::Lt : op == TOp::Le ? TOp::Ge : op == TOp::Ge ? TOp::Le : op;
        }
        Node* n = Make(op, left, right);
        if (m_partial && (op == TOp::Eq || op == TOp::Ne) && right->Op == TOp::Const &&
            right->Value.K == TValue::Text && !right->Own.empty() && right->Own.back() == '*') {
            // "NAME = 'AB*'" keeps AB as the text to start with. A lone '*' leaves an empty text,
            // which every value of a text column that is not blank starts with.
            right->Own.pop_back();
            n->Prefix = true;
        }
        if (left->Op == TOp::Field && right->Op == TOp::Const) {
            const TColumn& c = m_expr.m_layout->Columns[static_cast<std::size_t>(left->Column)];
            TValue::Kind k = right->Value.K;
            // A whole column against 5 takes path 1, against 2.5 path 2. Against the text '5' it
            // stays at 0 and goes through the general Compare, which reads the text as a number.
            // The words true and false are the whole numbers 1 and 0, so Boolean columns belong
            // here too.
            bool wholeColumn = c.Kind == TSlotKind::I16 || c.Kind == TSlotKind::U16 || c.Kind == TSlotKind::I32 ||
                               c.Kind == TSlotKind::I64 || c.Kind == TSlotKind::Bool;
            bool floatColumn = c.Kind == TSlotKind::F64 || c.Kind == TSlotKind::Cur;
            if (wholeColumn && k == TValue::Int)
                n->Fast = 1;
            else if ((wholeColumn || floatColumn) && (k == TValue::Int || k == TValue::Float))
                n->Fast = 2;
            else if (c.Kind == TSlotKind::Var && c.Type != ftWideString && k == TValue::Text)
                n->Fast = 3;
        }
        return n;
    }

    // Keywords are tried before identifiers, so a column named null, true or false can be reached
    // only in square brackets.
    Node* Operand()
    {
        Skip();
        if (m_pos >= m_s.size())
            SyntaxError(m_text);
        char c = m_s[m_pos];
        if (c == '(') {
            ++m_pos;
            Node* n = Or();
            if (!Symbol(")"))
                SyntaxError(m_text);
            // A bracketed value, (ID + 1), stays a value for the arithmetic
            // around it.
            return n->Op == TOp::Truth ? n->A : n;
        }
        if (c == '\'' || c == '"')
            return Text(c);
        // Factor lets a minus through only before a digit or a point, or as the last character,
        // where Number then raises.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.')
            return Number();
        if (c == '[')
            return Field(Bracketed());
        if (Keyword("null"))
            return Make(TOp::Const);
        for (int truth = 1; truth >= 0; --truth) {
            if (Keyword(truth ? "true" : "false")) {
                Node* n = Make(TOp::Const);
                n->Value.K = TValue::Int;
                n->Value.I = truth;
                return n;
            }
        }
        return Field(Identifier());
    }

    Node* Text(char quote)
    {
        // Steps over the opening quote. Inside, a doubled quote stands for one: 'it''s' gives
        // it's. A text that never closes raises.
        ++m_pos;
        std::string out;
        for (;;) {
            if (m_pos >= m_s.size())
                SyntaxError(m_text);
            unsigned char ch = static_cast<unsigned char>(m_s[m_pos]);
            // A trail byte of a double-byte character may equal the quote.
            if (IsLeadByte(ch) && m_pos + 1 < m_s.size()) {
                out += m_s.substr(m_pos, 2);
                m_pos += 2;
                continue;
            }
            if (m_s[m_pos] == quote) {
                if (m_pos + 1 < m_s.size() && m_s[m_pos + 1] == quote) {
                    out += quote;
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                break;
            }
            out += m_s[m_pos++];
        }
        Node* n = Make(TOp::Const);
        // The view is not set yet, as Compare may still cut a trailing "*" from Own.
        n->Own = std::move(out);
        n->Value.K = TValue::Text;
        return n;
    }

    Node* Number()
    {
        std::size_t start = m_pos;
        if (m_s[m_pos] == '-' || m_s[m_pos] == '+')
            ++m_pos;
        bool isFloat = false;
        // Takes in more than a valid number can hold and leaves the judging to the conversion
        // below: "1.2.3" is read whole, strtod stops after 1.2, and the mismatch raises.
        while (m_pos < m_s.size() && (std::isdigit(static_cast<unsigned char>(m_s[m_pos])) || m_s[m_pos] == '.' ||
                                      m_s[m_pos] == 'e' || m_s[m_pos] == 'E')) {
            if (!std::isdigit(static_cast<unsigned char>(m_s[m_pos])))
                isFloat = true;
            ++m_pos;
        }
        std::string t = m_s.substr(start, m_pos - start);
        Node* n = Make(TOp::Const);
        std::int64_t i = 0;
        // Digits that TryStrToInt64 refuses, such as twenty nines, go on as a float.
        if (!isFloat && TryStrToInt64(AnsiString(t), i)) {
            n->Value.K = TValue::Int;
            n->Value.I = i;
            return n;
        }
        char* end = nullptr;
        double d = std::strtod(t.c_str(), &end);
        if (t.empty() || end != t.c_str() + t.size())
            SyntaxError(m_text);
        n->Value.K = TValue::Float;
        n->Value.D = d;
        return n;
    }

    AnsiString Bracketed()
    {
        // Takes everything up to the next "]", so blanks and operator signs may be part of the
        // name, as in [Unit Price].
        std::size_t close = m_s.find(']', m_pos);
        if (close == std::string::npos)
            SyntaxError(m_text);
        AnsiString name(m_s.substr(m_pos + 1, close - m_pos - 1));
        m_pos = close + 1;
        return name;
    }

    AnsiString Identifier()
    {
        std::size_t start = m_pos;
        while (m_pos < m_s.size()) {
            unsigned char c = static_cast<unsigned char>(m_s[m_pos]);
            if (!(std::isalnum(c) || c == '_' || c == '.' || c >= 0x80))
                break;
            ++m_pos;
        }
        // Nothing read means that a value was expected and something else stands here, as in "A =
        // )".
        if (m_pos == start)
            SyntaxError(m_text);
        return AnsiString(m_s.substr(start, m_pos - start));
    }

    Node* Field(const AnsiString& name)
    {
        // The name is resolved to an index once, which ties the compiled expression to this
        // layout. A column without a slot in the record is refused just like an unknown one.
        int col = m_expr.m_layout->IndexOf(name);
        if (col < 0 || m_expr.m_layout->Columns[static_cast<std::size_t>(col)].Kind == TSlotKind::None)
            throw EDatabaseError(Format(SFieldNotFound, {name}));
        Node* n = Make(TOp::Field);
        n->Column = col;
        return n;
    }

    // Held by reference; the parser lives only within Compile, while the caller's text is there.
    const AnsiString& m_text;
    const std::string& m_s;
    std::size_t m_pos = 0;
    TFilterExpr& m_expr;
    bool m_partial;
};

namespace {

// Where an evaluation reads field values: one stored record, or one row of
// the store's cached columns. Both answer the same for the same row.
struct TRecordReader {
    const TLayout& L;
    // Borrowed, not owned. SelectInRecords starts it as null and sets it before each row is
    // tested.
    const std::uint8_t* R;
    bool Null(int col) const { return IsNullAt(L, R, col); }
    std::int64_t Int(int col, const TColumn&) const { return ReadInt(L, R, col); }
    double Float(int col, const TColumn&) const { return ReadFloat(L, R, col); }
    std::string_view Bytes(int col) const { return ReadBytes(L, R, col); }
};

struct TCacheReader {
    const TColumnValues* const* Cols; // by column; set for every column the expression names
    // The row's id, which indexes every cached column alike.
    std::size_t Id = 0;
    bool Null(int col) const
    {
        const TColumnValues& v = *Cols[col];
        // A column cached without null flags holds texts, and the cell itself tells whether it is
        // blank.
        return v.Null.empty() ? v.S[Id].Null() : v.Null[Id] != 0;
    }
    std::int64_t Int(int col, const TColumn& c) const
    {
        const TColumnValues& v = *Cols[col];
        return c.Kind == TSlotKind::F64 ? static_cast<std::int64_t>(v.D[Id]) : v.I[Id];
    }
    double Float(int col, const TColumn& c) const
    {
        const TColumnValues& v = *Cols[col];
        if (c.Kind == TSlotKind::F64)
            return v.D[Id];
        // Currency is cached in its scaled form, so the raw 31416 becomes 3.1416.
        if (c.Kind == TSlotKind::Cur)
            return static_cast<double>(v.I[Id]) / Currency::Scale;
        return static_cast<double>(v.I[Id]);
    }
    std::string_view Bytes(int col) const { return Cols[col]->S[Id].View(); }
};

// The reader is a template argument, so that reading a value costs no virtual call per row. Both
// uses fill the members by position, so their order matters.
template<typename TReader>
struct TEval {
    const TLayout& L;
    TReader R;
    bool CI;
    std::string WideBuf;

    TValue Value(const TFilterExpr::Node* n)
    {
        if (n->Op == TOp::Const)
            return n->Value;
        if (IsArithmetic(n->Op))
            return Arithmetic(n);
        // A condition used as a value counts as 1 or 0, so "(A = 1) + (B = 2) = 1" holds when
        // exactly one of the two does.
        if (n->Op != TOp::Field)
            return TValue{TValue::Int, Truth(n) ? 1 : 0, 0, {}};
        TValue v;
        // The value as constructed has kind Null, which is how a blank travels through arithmetic
        // and comparisons.
        if (R.Null(n->Column))
            return v;
        const TColumn& c = L.Columns[static_cast<std::size_t>(n->Column)];
        switch (c.Kind) {
        case TSlotKind::F64:
        case TSlotKind::Cur:
            v.K = TValue::Float;
            v.D = R.Float(n->Column, c);
            break;
        case TSlotKind::Var:
            v.K = TValue::Text;
            v.S = R.Bytes(n->Column);
            if (c.Type == ftWideString) {
                // Constants are in code page bytes, so wide text is brought to the same form
                // before it is compared.
                WideBuf = WideToAnsi(WideString(WideFromBytes(v.S))).str();
                v.S = WideBuf;
            }
            break;
        default:
            v.K = TValue::Int;
            v.I = R.Int(n->Column, c);
            break;
        }
        return v;
    }

    static bool Number(const TValue& v, double& out)
    {
        if (v.K == TValue::Int) {
            out = static_cast<double>(v.I);
            return true;
        }
        if (v.K == TValue::Float) {
            out = v.D;
            return true;
        }
        // False for a blank and for a text that is no number; callers turn that into a blank
        // result or "cannot be compared".
        return v.K == TValue::Text && TextToNumber(v.S, out);
    }

    // Whole numbers stay whole except through a division; a blank, or a
    // text that is no number, makes the result blank.
    TValue Arithmetic(const TFilterExpr::Node* n)
    {
        TValue a = Value(n->A);
        TValue r;
        if (n->Op == TOp::Neg) {
            if (a.K == TValue::Int)
                return TValue{TValue::Int, -a.I, 0, {}};
            double x = 0;
            if (Number(a, x))
                return TValue{TValue::Float, 0, -x, {}};
            return r;
        }
        TValue b = Value(n->B);
        // Division is kept out so that 7 / 2 gives 3.5 and not 3.
        if (a.K == TValue::Int && b.K == TValue::Int && n->Op != TOp::Div) {
            r.K = TValue::Int;
            r.I = n->Op == TOp::Add ? a.I + b.I : n->Op == TOp::Sub ? a.I - b.I : a.I * b.I;
            return r;
        }
        double x = 0, y = 0;
        // Dividing by zero gives a blank too, so a comparison built on it is false and no infinity
        // gets in.
        if (!Number(a, x) || !Number(b, y) || (n->Op == TOp::Div && y == 0))
            return r;
        r.K = TValue::Float;
        r.D = n->Op == TOp::Add ? x + y : n->Op == TOp::Sub ? x - y : n->Op == TOp::Mul ? x * y : x / y;
        return r;
    }

    // -2 when the two cannot be compared (a blank on either side). A prefix
    // comparison compares only as many bytes as the text b has.
    int Compare(const TValue& a, const TValue& b, bool prefix = false)
    {
        if (a.K == TValue::Null || b.K == TValue::Null)
            return -2;
        if (a.K == TValue::Text && b.K == TValue::Text)
            return CompareBytes(prefix ? a.S.substr(0, std::min(a.S.size(), b.S.size())) : a.S, b.S, CI);
        // Compared as integers because large 64-bit values could become equal once turned into
        // doubles.
        if (a.K == TValue::Int && b.K == TValue::Int)
            return a.I < b.I ? -1 : a.I > b.I ? 1 : 0;
        double x = 0, y = 0;
        // Mixed kinds meet as numbers: the text '015' equals 15, while 'abc' against 15 cannot be
        // compared.
        if (!Number(a, x) || !Number(b, y))
            return -2;
        return x < y ? -1 : x > y ? 1 : 0;
    }

    // Gives the answer of Compare without building two values per row. It relies on the parser
    // setting Fast only when A is a column and B a constant of a fitting kind.
    int FastCompare(const TFilterExpr::Node* n)
    {
        int col = n->A->Column;
        if (R.Null(col))
            return -2;
        const TValue& k = n->B->Value;
        const TColumn& c = L.Columns[static_cast<std::size_t>(col)];
        switch (n->Fast) {
        case 1: {
            std::int64_t v = R.Int(col, c);
            return v < k.I ? -1 : v > k.I ? 1 : 0;
        }
        case 2: {
            double v = R.Float(col, c);
            double w = k.K == TValue::Int ? static_cast<double>(k.I) : k.D;
            return v < w ? -1 : v > w ? 1 : 0;
        }
        default: {
            std::string_view v = R.Bytes(col);
            // With the key AB, "ABCD" is cut to "AB" and is equal; a shorter "A" stays as it is
            // and sorts before it.
            if (n->Prefix)
                v = v.substr(0, std::min(v.size(), k.S.size()));
            return CompareBytes(v, k.S, CI);
        }
        }
    }

    bool Truth(const TFilterExpr::Node* n)
    {
        switch (n->Op) {
        case TOp::Or: return Truth(n->A) || Truth(n->B);
        case TOp::And: return Truth(n->A) && Truth(n->B);
        // A comparison with a blank is false, so its negation is true: "not (A = 1)" keeps a row
        // whose A is blank, while "A <> 1" drops it.
        case TOp::Not: return !Truth(n->A);
        case TOp::IsNull: return Value(n->A).K == TValue::Null;
        case TOp::IsNotNull: return Value(n->A).K != TValue::Null;
        case TOp::Truth: {
            TValue v = Value(n->A);
            // Texts and blanks are never true here, not even the text "1".
            return (v.K == TValue::Int && v.I != 0) || (v.K == TValue::Float && v.D != 0);
        }
        // The parser wraps bare values in a Truth node, so a value node is not expected here as a
        // condition.
        case TOp::Field:
        case TOp::Const:
        case TOp::Add:
        case TOp::Sub:
        case TOp::Mul:
        case TOp::Div:
        case TOp::Neg: return false;
        default: break;
        }
        int c = n->Fast ? FastCompare(n) : Compare(Value(n->A), Value(n->B), n->Prefix);
        // Must come before the operators are applied: -2 would otherwise satisfy <, <= and <>.
        if (c == -2)
            return false;
        switch (n->Op) {
        case TOp::Eq: return c == 0;
        case TOp::Ne: return c != 0;
        case TOp::Lt: return c < 0;
        case TOp::Gt: return c > 0;
        case TOp::Le: return c <= 0;
        case TOp::Ge: return c >= 0;
        default: return false;
        }
    }
};

} // namespace

TFilterExpr::~TFilterExpr() = default;

std::shared_ptr<const TFilterExpr> TFilterExpr::Compile(const AnsiString& text, std::shared_ptr<const TLayout> layout,
                                                        bool partialCompare)
{
    auto expr = std::make_shared<TFilterExpr>();
    // The expression shares ownership of the layout, because its column indexes mean nothing
    // without it.
    expr->m_layout = std::move(layout);
    // A blank text gives a null pointer and not an expression that matches everything, so callers
    // must test for it.
    if (text.Trim().IsEmpty())
        return nullptr;
    TFilterParser parser(text, *expr, partialCompare);
    expr->m_root = parser.Parse();
    // Done last, once Compare has cut the trailing "*" from prefix texts; a view taken sooner
    // would still count it. Nodes do not move afterwards, so the views hold as long as the
    // expression.
    for (auto& n : expr->m_nodes)
        if (n->Value.K == TValue::Text)
            n->Value.S = n->Own;
    return expr;
}

bool TFilterExpr::Matches(const TRecData& rec, bool caseInsensitive) const
{
    // The evaluator is made anew for each call and holds all the changing state. The record must
    // have data and be laid out as m_layout says.
    TEval<TRecordReader> e{*m_layout, {*m_layout, rec.Data}, caseInsensitive, {}};
    return e.Truth(m_root);
}

namespace {

// The comparisons of numbers with constants that an expression made of
// them alone, joined by "and", needs: each is tested column by column over
// the rows the ones before it kept, answering what TEval's FastCompare and
// Truth answer row by row.
bool NumericConjunction(const TFilterExpr::Node* n, std::vector<const TFilterExpr::Node*>& out)
{
    // When the answer is false, out may already hold some of the comparisons and must not be used.
    if (n->Op == TOp::And)
        return NumericConjunction(n->A, out) && NumericConjunction(n->B, out);
    const bool comparison = n->Op == TOp::Eq || n->Op == TOp::Ne || n->Op == TOp::Lt || n->Op == TOp::Gt ||
                            n->Op == TOp::Le || n->Op == TOp::Ge;
    if (!comparison || (n->Fast != 1 && n->Fast != 2))
        return false;
    out.push_back(n);
    return true;
}

// Orders as FastCompare does, down to NaN, which is neither less nor greater and so counts as
// equal in both.
template<typename T>
int Sign(T v, T w)
{
    return v < w ? -1 : v > w ? 1 : 0;
}

// Keeps the ids whose value is not blank and compares with the constant as
// the operator asks.
template<typename TGet, typename T>
void KeepWhere(std::vector<int>& ids, const std::vector<std::uint8_t>& nulls, TGet get, TOp op, T key)
{
    // Without a branch on each row's outcome, which a filter keeping about
    // half the rows would guess wrong every other row; a blank row's value
    // is read (as 0) but never kept.
    auto keep = [&](auto pass) {
        std::size_t kept = 0;
        // Packs the list in place. With ids 4, 7, 9 and 7 failing, 4 goes to slot 0, 7 to slot 1
        // without being counted, and 9 then overwrites it; the list is cut to two. The write
        // position never passes the read position, so no unread id is lost.
        for (int id : ids) {
            const std::size_t i = static_cast<std::size_t>(id);
            ids[kept] = id;
            kept += static_cast<std::size_t>(!nulls[i]) & static_cast<std::size_t>(pass(Sign(get(i), key)));
        }
        ids.resize(kept);
    };
    switch (op) {
    case TOp::Eq: keep([](int c) { return c == 0; }); break;
    case TOp::Ne: keep([](int c) { return c != 0; }); break;
    case TOp::Lt: keep([](int c) { return c < 0; }); break;
    case TOp::Gt: keep([](int c) { return c > 0; }); break;
    case TOp::Le: keep([](int c) { return c <= 0; }); break;
    // Only >= is left, since NumericConjunction lets through nothing but the six comparisons.
    default: keep([](int c) { return c >= 0; }); break;
    }
}

void KeepMatching(std::vector<int>& ids, const TLayout& l, const TFilterExpr::Node* n, const TColumnValues& v)
{
    const TColumn& c = l.Columns[static_cast<std::size_t>(n->A->Column)];
    const TValue& k = n->B->Value;
    if (n->Fast == 1) {
        KeepWhere(ids, v.Null, [&](std::size_t i) { return v.I[i]; }, n->Op, k.I);
        return;
    }
    // The constant may still be whole here, as in a float column compared with 5.
    const double w = k.K == TValue::Int ? static_cast<double>(k.I) : k.D;
    if (c.Kind == TSlotKind::F64)
        KeepWhere(ids, v.Null, [&](std::size_t i) { return v.D[i]; }, n->Op, w);
    else if (c.Kind == TSlotKind::Cur)
        KeepWhere(ids, v.Null, [&](std::size_t i) { return static_cast<double>(v.I[i]) / Currency::Scale; }, n->Op, w);
    else
        KeepWhere(ids, v.Null, [&](std::size_t i) { return static_cast<double>(v.I[i]); }, n->Op, w);
}

} // namespace

// Appends to out without clearing it and keeps the order of ids. Rows that are no longer live are
// left out, whichever way the rows are read.
void TFilterExpr::Select(TRowStore& store, const std::vector<int>& ids, bool caseInsensitive, std::vector<int>& out,
                         const TRowStore::TLiveRows* liveRows) const
{
    std::vector<int> named;
    for (const auto& n : m_nodes)
        if (n->Op == TOp::Field)
            named.push_back(n->Column);
    // The first search over rows as they are now whose columns are not
    // cached reads the records in one pass; a second one builds the columns
    // (as Locate does), so that filtering rows once costs no more than that
    // pass.
    if (store.SearchRecordsFirst(named)) {
        SelectInRecords(store, ids, caseInsensitive, out, liveRows);
        return;
    }
    store.CacheColumns(named, liveRows);
    // Indexed by column, with null for those the expression does not name. The pointers may be
    // taken only after CacheColumns has filled the cache.
    std::vector<const TColumnValues*> cols(m_layout->Columns.size(), nullptr);
    for (int col : named)
        cols[static_cast<std::size_t>(col)] = store.Cache.Columns[static_cast<std::size_t>(col)].get();
    const std::vector<std::uint8_t>& live = store.Cache.Live;
    std::vector<const Node*> comparisons;
    if (NumericConjunction(m_root, comparisons)) {
        std::vector<int> kept;
        kept.reserve(ids.size());
        // Rows that are gone drop out first, so the column passes need not look at Live again.
        for (int id : ids)
            if (live[static_cast<std::size_t>(id)])
                kept.push_back(id);
        for (const Node* n : comparisons)
            KeepMatching(kept, *m_layout, n, *cols[static_cast<std::size_t>(n->A->Column)]);
        out.insert(out.end(), kept.begin(), kept.end());
        return;
    }
    // Everything else, such as an "or", a text comparison or arithmetic, is tested row by row over
    // the same cached columns.
    TEval<TCacheReader> e{*m_layout, {cols.data()}, caseInsensitive, {}};
    for (int id : ids) {
        e.R.Id = static_cast<std::size_t>(id);
        if (live[e.R.Id] && e.Truth(m_root))
            out.push_back(id);
    }
}

// Select over the records themselves, each row tested as Matches tests it
// (a row without a record is blank in every column). The rows of ids come
// with their records when they are those of the live rows given.
void TFilterExpr::SelectInRecords(const TRowStore& store, const std::vector<int>& ids, bool caseInsensitive,
                                  std::vector<int>& out, const TRowStore::TLiveRows* liveRows) const
{
    // Compares addresses, not contents: it is cheap, and the very same id list means that Recs[k]
    // is the record of ids[k].
    const bool recsAtHand = liveRows && liveRows->Ids.data() == ids.data() && liveRows->Ids.size() == ids.size() &&
                            liveRows->Recs.size() == ids.size();
    TRecData blank;
    TEval<TRecordReader> e{*m_layout, {*m_layout, nullptr}, caseInsensitive, {}};
    // The records lie apart in memory: each is asked for a few rows ahead,
    // its null flags and the last slot read, which may lie a line further on.
    constexpr std::size_t ahead = 12;
    // The highest offset among the named columns, so that the second prefetch covers the farthest
    // slot the expression reads.
    std::uint32_t lastSlot = 0;
    for (const auto& node : m_nodes)
        if (node->Op == TOp::Field)
            lastSlot = std::max(lastSlot, m_layout->Columns[static_cast<std::size_t>(node->Column)].Offset);
    const std::size_t n = ids.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint8_t* rec;
        if (recsAtHand) {
            // Null near the end of the list, and also for a row without a record; neither has
            // anything to fetch.
            if (const std::uint8_t* next = k + ahead < n ? liveRows->Recs[k + ahead] : nullptr) {
                __builtin_prefetch(next);
                __builtin_prefetch(next + lastSlot);
            }
            rec = liveRows->Recs[k];
        } else {
            const TRow& row = store.Rows[static_cast<std::size_t>(ids[k])];
            // Needed only on this path, as the records at hand come from live rows.
            if (row.Gone)
                continue;
            rec = row.Cur.Data;
        }
        if (!rec) {
            // Built when the first row without a record turns up and then reused. It is declared
            // outside the loop because rec points into it.
            if (!blank.Assigned())
                blank = MakeRecord(*m_layout, std::vector<Variant>(m_layout->Columns.size(), Null()));
            rec = blank.Data;
        }
        e.R.R = rec;
        if (e.Truth(m_root))
            out.push_back(ids[k]);
    }
}

} // namespace detail
