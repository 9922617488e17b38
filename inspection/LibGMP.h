#pragma once
// Inspection formulas between the form the database stores and the form the
// inspector reads.
//
// An inspection item's calculation formula is stored with its parameters as
// codes in square brackets and its control words in English; it is shown
// with the parameters' names and the control words in Chinese:
//
//   CASE_WHEN [P1]>10 THEN 1 ELSE 0 END   <->   如果 长度 > 10 则 1 否则 0 如果结束
//
// The program only shows formulas; it never evaluates them.
//
//   AnsiString shown;
//   TranslateFormula(item.TB022, params, 1, shown);   // params: "P1\t长度" lines
//
// Formulas are code-page bytes (normally 936) and are read character by
// character, so a double-byte character is never cut apart. A formula whose
// bytes do not form whole characters is refused with EConvertError rather
// than shown wrong.

#include "platform/rtl/StringList.h"
#include "platform/rtl/Variants.h"

// The parameters of one formula, one line each: the code, a tab, the name.
class TFormularParameters : public TStringList {
    KW_CLASS(TFormularParameters, TStringList)
public:
    // The part of line Index before its first tab (the whole line when it
    // holds no tab). An Index outside the list raises EStringListError.
    void GetParamCode(int Index, AnsiString& Text) const;
    // The part of line Index after its first tab, up to a second tab if any
    // ('' when the line holds no tab).
    void GetParamName(int Index, AnsiString& Text) const;
    // The first line whose code, or name, equals Text apart from letter case
    // (as the locale compares); -1 when none does.
    int IndexOfParamCode(const AnsiString& Text) const;
    int IndexOfParamName(const AnsiString& Text) const;
};

// Translates Formula, line by line, stored to readable when Direction is
// above 0 and readable to stored otherwise. Params may be nullptr (no
// parameters). Raises EConvertError for a formula that cuts a double-byte
// character apart.
AnsiString TranslateFormulaText(const AnsiString& Formula, const TFormularParameters* Params, int Direction);

// TranslateFormulaText over a copy of the parameter lines of Params (which
// may be nullptr). Result is emptied first and stays empty when the formula
// is refused.
void TranslateFormula(const AnsiString& Formula, TStrings* Params, int Direction, AnsiString& Result);

// Showing an inspection item's formula

// The item value of the parameter rows that hold for every item.
inline constexpr const char* AnyItemFormulaParams = "********************";

// Where the parameters of a formula come from: the rows of the parameter
// table QMSMI whose MI003 is "****", MI001 the item's attribute, MI002 the
// item (or AnyItemFormulaParams) and MI004 the inspection item. The answer
// is the server's: an array of rows, each with the code (MI005) and the name
// (MI006), or Empty/Null for none. The data module answers through the
// server's "SimpleSQL", passing the three values as values of the query.
class IFormulaParamSource {
public:
    virtual Variant ReadFormulaParams(const AnsiString& Attribute, const AnsiString& Item,
                                      const AnsiString& InspectItem) = 0;

protected:
    ~IFormulaParamSource() = default;
};

// The readable text of an inspection item's stored formula, as its field
// shows it. Params (the form's list) is refilled with the parameters of the
// item, or when it has none with those valid for every item. Rows that are
// not arrays of at least a code and a name are skipped.
AnsiString FormulaDisplayText(IFormulaParamSource& Source, const AnsiString& Attribute, const AnsiString& Item,
                              const AnsiString& InspectItem, const AnsiString& Formula, TStrings* Params);
