/*
 * Reads, rounds and writes numeric fields, finds serial numbers and duplicate keys, and copies or
 * clones data sets. Rounding goes through formatted text, so a value read and a value written with
 * the same number of decimals agree. The serial and duplicate searches walk all rows as needed:
 * the first returns to the row it started from, the second runs on a separate clone so that the
 * user's own cursor stays put.
 */
#include "framework/KnlDouble.h"

#include "host/LibStrs.h"
#include "host/LibVCLs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <cstdio>

namespace {

// "%10.*f" of Value, read back and trimmed.
AnsiString FixedText(double Value, int Decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%10.*f", Decimals, Value);
    return Trim(AnsiString(buf));
}

// The key of the current row: each field's text followed by a tab.
AnsiString RowKey(TDataSet* DataSet, const std::vector<AnsiString>& Names)
{
    // The tab keeps neighbouring fields apart: "A" with "BC" and "AB" with "C" give different
    // keys. A field that is not found adds empty text.
    AnsiString key;
    for (const AnsiString& n : Names) {
        TField* f = DataSet->FindField(n);
        key += (f ? f->AsString() : AnsiString()) + "\t";
    }
    return key;
}

} // namespace

double GetFieldFloat(TField* Field, int Decimals)
{
    if (!Field || Field->IsNull())
        return 0;
    return RoundedFloat(Field->AsFloat(), Decimals);
}

// Decimals of -2 cuts off the fraction (-3.7 gives -3), -1 keeps the value, and 0 or more rounds
// it; anything lower gives 0. Rounding follows the stored binary value: 1.005 with 2 decimals lies
// just below the half and gives 1.
double RoundedFloat(double v, int Decimals)
{
    if (Decimals == -2)
        return std::trunc(v);
    if (Decimals == -1)
        return v;
    if (Decimals >= 0)
        return StrToFloatDef(FixedText(v, Decimals), 0);
    return 0;
}

bool IsNumberField(const TField* Field)
{
    switch (Field->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc: case ftFloat: case ftCurrency:
    case ftBCD:
        return true;
    default:
        return false;
    }
}

bool IsByteTextField(const TField* Field) { return Field->DataType() == ftString || Field->DataType() == ftFixedChar; }

// Uses the same codes as RoundedFloat, but Decimals below -2 leaves the field untouched.
void SetFieldFloat(TField* Field, int Decimals, double Value)
{
    if (Decimals == -2)
        SetFieldText(Field, FloatToStr(std::trunc(Value)));
    else if (Decimals == -1)
        SetFieldText(Field, FloatToStr(Value));
    else if (Decimals >= 0)
        SetFieldText(Field, FixedText(Value, Decimals));
}

void GetNextSerial(TDataSet* DataSet, const AnsiString& FieldName, AnsiString& Value)
{
    Value = "";
    TField* f = DataSet ? DataSet->FindField(FieldName) : nullptr;
    if (!f)
        return;
    long long top = 0;
    if (DataSet->Active() && !DataSet->IsEmpty()) {
        const TBookmark at = DataSet->GetBookmark();
        DataSet->DisableControls();
        // The row is restored before the controls are enabled, so they never show the scan.
        TScopeExit back([&] {
            DataSet->GotoBookmark(at);
            DataSet->EnableControls();
        });
        for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
            // Text that is not a number counts as 0. In a string field of size 4, "0007", "0012"
            // and "AB" give a top of 12 and the result "0013"; with no rows it is "0001".
            const long long n = StrToInt64Def(Trim(f->AsString()), 0);
            if (n > top)
                top = n;
        }
    }
    const int width = f->DataType() == ftString || f->DataType() == ftFixedChar ? f->Size() : f->DataSize() - 1;
    AnsiString text = IntToStr(top + 1);
    while (text.Length() < width)
        text = "0" + text;
    Value = text;
}

bool IsDuplicateKey(TDataSet* Clone, TField* Field, const AnsiString& FieldList)
{
    if (!Clone || !Field || !Clone->Active())
        return false;
    TDataSet* own = Field->DataSet();
    std::vector<AnsiString> names;
    if (FieldList.IsEmpty())
        names.push_back(Field->FieldName());
    else
        for (int i = 1; i <= TokenCount(FieldList, "+"); ++i)
            names.push_back(Trim(GetToken(FieldList, "+", i)));
    const AnsiString key = RowKey(own, names);
    // A row being inserted has no identity yet: every stored row is another.
    const TBookmark self = own->State() == dsInsert ? TBookmark{} : own->GetBookmark();
    // The filter is lifted so that rows it hides still count as duplicates, and the guard puts it
    // back on every way out.
    const bool filtered = Clone->Filtered();
    Clone->SetFiltered(false);
    TScopeExit back([&] { Clone->SetFiltered(filtered); });
    for (Clone->First(); !Clone->Eof(); Clone->Next()) {
        // Skips the row being checked, which would otherwise match itself. This relies on Clone
        // sharing its rows with the field's data set, so that their bookmarks can be compared.
        if (self.Assigned() && Clone->GetBookmark() == self)
            continue;
        if (RowKey(Clone, names) == key)
            return true;
    }
    return false;
}

bool CopyFieldDefs(TDataSet* Source, TClientDataSet* Target)
{
    if (!Source || !Target)
        return false;
    try {
        Target->Close();
        Target->FieldDefs()->Clear();
        for (int i = 0; i < Source->Fields().Count(); ++i) {
            TField* f = Source->Fields().Fields(i);
            // Calculated, lookup and nested data-set fields are left out. Only the structure is
            // copied, so Target ends up open and empty.
            if (f->FieldKind() != fkData || f->DataType() == ftDataSet)
                continue;
            const bool sized = f->DataType() == ftString || f->DataType() == ftFixedChar || f->DataType() == ftWideString;
            Target->FieldDefs()->Add(f->FieldName(), f->DataType(), sized ? f->Size() : 0);
        }
        Target->CreateDataSet();
        return true;
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

bool CloneDataSet(TClientDataSet* Source, TClientDataSet* Target)
{
    if (!Source || !Target)
        return false;
    try {
        // Both cursors then work on the same rows, each with its own position; with both flags
        // false, Target takes over settings such as the filter and index from Source.
        Target->CloneCursor(Source, false, false);
        return true;
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}
