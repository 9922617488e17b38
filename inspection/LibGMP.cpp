#include "inspection/LibGMP.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <string_view>
#include <vector>

namespace {

// The control words, stored and shown; looked up in either direction without
// regard to letter case. The stored LOG is the natural logarithm, so it shows
// as LN, and the stored LOG10 shows as LOG.
struct TKeyword {
    AnsiString Stored;
    AnsiString Display;
};

const std::vector<TKeyword>& Keywords()
{
    static const std::vector<TKeyword> keywords = {
        {"CASE_WHEN", GB("如果")},
        {"THEN", GB("则")},
        {"ELSE", GB("否则")},
        {"WHEN", GB("否则如果")},
        {"END", GB("如果结束")},
        {"AND", GB("且")},
        {"OR", GB("或")},
        {"LOG", "LN"},
        {"LOG10", "LOG"},
    };
    return keywords;
}

// Functions whose opening parenthesis follows without a blank; matched
// exactly, letter case included.
bool IsFunctionName(const AnsiString& token)
{
    static constexpr std::string_view names[] = {
        "SQRT", "LN", "LOG", "LOG10", "s", "SIN", "COS", "TAN", "COT", "ROUND", "FLOOR", "CEILING",
    };
    for (std::string_view name : names)
        if (token.view() == name)
            return true;
    return false;
}

// A character of the formula is one byte or a double-byte pair; the pair's
// bytes never count as delimiters or brackets.
bool IsDelimiter(std::string_view c)
{
    return c.size() == 1 && std::string_view("+-*/()<>=, ").find(c[0]) != std::string_view::npos;
}

bool IsTrailByte(unsigned char b)
{
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// Refuses a text whose bytes do not form whole characters of the system code
// page: a lead byte at its end, or one followed by a byte that cannot end a
// double-byte character (a blank, a line break, an operator). Reading on
// would either swallow that byte into the character or leave half a
// character in the shown text.
void CheckWholeCharacters(const AnsiString& formula)
{
    for (int i = 1; i <= formula.Length(); ++i) {
        if (!IsLeadByte(formula.ByteAt(i)))
            continue;
        if (i == formula.Length() || !IsTrailByte(formula.ByteAt(i + 1)))
            throw EConvertError(Format("The formula has a broken double-byte character at byte %d", {i}));
        ++i;
    }
}

// The characters of a text already checked by CheckWholeCharacters.
std::vector<std::string_view> Characters(const AnsiString& s)
{
    std::vector<std::string_view> chars;
    for (int i = 1; i <= s.Length();) {
        int n = CharLength(s, i);
        chars.push_back(s.view().substr(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(n)));
        i += n;
    }
    return chars;
}

AnsiString KeywordFor(const AnsiString& token, bool toDisplay)
{
    for (const TKeyword& k : Keywords())
        if (AnsiSameText(token, toDisplay ? k.Stored : k.Display))
            return toDisplay ? k.Display : k.Stored;
    return {};
}

// What a token (text, and its characters) is written as: a parameter's name
// or bracketed code, else a control word; '' when it stays as it is. A
// parameter found with an empty name leaves the token as it is.
AnsiString Replacement(const AnsiString& text, const std::vector<std::string_view>& token,
                       const TFormularParameters* params, bool toDisplay)
{
    bool open = false, close = false;
    for (std::string_view c : token) {
        open = open || c == "[";
        close = close || c == "]";
    }
    AnsiString word;
    if (params && toDisplay && open && close) {
        // The code is what lies between the token's first and last characters.
        AnsiString code;
        for (std::size_t i = 1; i + 1 < token.size(); ++i)
            code += AnsiString(token[i]);
        int index = params->IndexOfParamCode(code);
        if (index >= 0)
            params->GetParamName(index, word);
    } else if (params && !toDisplay) {
        int index = params->IndexOfParamName(text);
        if (index >= 0) {
            AnsiString code;
            params->GetParamCode(index, code);
            word = "[" + code + "]";
        }
    }
    if (word.IsEmpty())
        word = KeywordFor(text, toDisplay);
    return word;
}

} // namespace

// TFormularParameters

void TFormularParameters::GetParamCode(int Index, AnsiString& Text) const
{
    AnsiString line = Get(Index);
    int tab = line.Pos("\t");
    Text = tab == 0 ? line : line.SubString(1, tab - 1);
}

void TFormularParameters::GetParamName(int Index, AnsiString& Text) const
{
    AnsiString line = Get(Index);
    int tab = line.Pos("\t");
    if (tab == 0) {
        Text = "";
        return;
    }
    AnsiString rest = line.SubString(tab + 1, line.Length() - tab);
    int second = rest.Pos("\t");
    Text = second == 0 ? rest : rest.SubString(1, second - 1);
}

int TFormularParameters::IndexOfParamCode(const AnsiString& Text) const
{
    AnsiString code;
    for (int i = 0; i < Count(); ++i) {
        GetParamCode(i, code);
        if (AnsiSameText(code, Text))
            return i;
    }
    return -1;
}

int TFormularParameters::IndexOfParamName(const AnsiString& Text) const
{
    AnsiString name;
    for (int i = 0; i < Count(); ++i) {
        GetParamName(i, name);
        if (AnsiSameText(name, Text))
            return i;
    }
    return -1;
}

// Translation

AnsiString TranslateFormulaText(const AnsiString& Formula, const TFormularParameters* Params, int Direction)
{
    const bool toDisplay = Direction > 0;
    CheckWholeCharacters(Formula);
    TOwned<TStringList> lines = MakeOwned<TStringList>();
    lines->SetText(Formula.Trim());

    AnsiString result;
    for (int l = 0; l < lines->Count(); ++l) {
        // The blank at the end ends the line's last token.
        const AnsiString data = lines->Strings(l).Trim() + " ";
        const std::vector<std::string_view> chars = Characters(data);
        std::vector<std::string_view> token;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (i == 0 && !result.IsEmpty())
                result = result.Trim() + "\r\n";
            const std::string_view c = chars[i];
            if (!IsDelimiter(c)) {
                token.push_back(c);
                continue;
            }
            const std::string_view next = i + 1 < chars.size() ? chars[i + 1] : std::string_view();
            if (!token.empty()) {
                AnsiString text;
                for (std::string_view t : token)
                    text += AnsiString(t);
                AnsiString word = Replacement(text, token, Params, toDisplay);
                result += word.IsEmpty() ? text : word;
                if (!IsFunctionName(text) && next != ")" && next != ",")
                    result += ' ';
            }
            if (c != " ") {
                result += AnsiString(c);
                // Two-character operators (>=, <>, <=) stay together.
                if (next != "=" && next != ">" && c != "(" && c != ",")
                    result += ' ';
            }
            token.clear();
        }
    }
    return result.Trim();
}

void TranslateFormula(const AnsiString& Formula, TStrings* Params, int Direction, AnsiString& Result)
{
    Result = "";
    TOwned<TFormularParameters> params = MakeOwned<TFormularParameters>();
    if (Params)
        for (int i = 0; i < Params->Count(); ++i)
            params->Add(Params->Strings(i));
    Result = TranslateFormulaText(Formula, params.get(), Direction);
}

// Showing an inspection item's formula

namespace {

void AddParamRows(const Variant& rows, TStrings* params)
{
    if (!VarIsArray(rows))
        return;
    for (int i = VarArrayLowBound(rows, 1); i <= VarArrayHighBound(rows, 1); ++i) {
        const Variant row = rows[i];
        if (!VarIsArray(row) || VarArrayDimCount(row) != 1)
            continue;
        const int low = VarArrayLowBound(row, 1);
        if (VarArrayHighBound(row, 1) < low + 1)
            continue;
        params->Add(VarToStr(row[low]) + "\t" + VarToStr(row[low + 1]));
    }
}

} // namespace

AnsiString FormulaDisplayText(IFormulaParamSource& Source, const AnsiString& Attribute, const AnsiString& Item,
                              const AnsiString& InspectItem, const AnsiString& Formula, TStrings* Params)
{
    TOwned<TStringList> own;
    if (!Params) {
        own = MakeOwned<TStringList>();
        Params = own.get();
    }
    Params->Clear();
    AddParamRows(Source.ReadFormulaParams(Attribute, Item, InspectItem), Params);
    if (Params->Count() == 0)
        AddParamRows(Source.ReadFormulaParams(Attribute, AnyItemFormulaParams, InspectItem), Params);
    AnsiString text;
    TranslateFormula(Formula, Params, 1, text);
    return text;
}
