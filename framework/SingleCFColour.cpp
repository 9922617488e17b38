// The single-table form's colour rules: the rules of the program read at
// showing, the head controls coloured from the colour row of the current
// document, and the rows and cells of the head grid painted from theirs.

#include "framework/SingleCF.h"

#include "framework/libColormanage.h"

#include "controls/FDBGrid.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/SysUtils.h"

AnsiString TfrmSingle::ColorRuleText()
{
    Variant rows;
    Brokers->CallCounter("SimpleSql",
        VarArrayOf({"SELECT NH003 FROM $$ADMNH WHERE NH001 = " + QuotedStr(UpperCase(Brokers->ProgramID)), "NH003",
            Brokers->Database, "N"}),
        rows);
    if (!VarIsArray(rows) || VarArrayHighBound(rows, 1) < VarArrayLowBound(rows, 1))
        return AnsiString();
    const Variant row = rows[VarArrayLowBound(rows, 1)];
    return VarIsArray(row) ? VarToStr(row[VarArrayLowBound(row, 1)]) : VarToStr(row);
}

void TfrmSingle::CreateColorComponents(const AnsiString& Setting)
{
    if (FColorComponents)
        FColorComponents->Free();
    FColorComponents = nullptr;
    FColorComponents = TColorComponents::CreateFromXml(this, "head", Setting);
    if (TdmSingle* dm = SingleModule())
        FColorComponents->KeyFields = dm->FKeyFields;
    FColorComponents->RequiredFields = FRequiredFields;
}

void TfrmSingle::SetupColorRules()
{
    if (!FColorManage || FColorComponents)
        return;
    try {
        const AnsiString rules = ColorRuleText();
        if (rules.IsEmpty())
            return;
        CreateColorComponents(rules);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // A document shows uncoloured rather than not at all.
        WriteAlertLog(Brokers->ProgramID, AnsiString("SingleCF colour rules: ") + e.what(), "D");
        return;
    }
    // The head grid paints its cells through its own handler (link fields)
    // first, then the rules colour them.
    TCalcCellColorsEvent before = gdHead->OnCalcCellColors;
    gdHead->OnCalcCellColors = MakeEvent<void(TObject*, TField*, TGridDrawState, bool, TFont*, TBrush*)>(
        [this, before](TObject* Sender, TField* Field, TGridDrawState State, bool Highlight, TFont* AFont, TBrush* ABrush) {
            if (before)
                before(Sender, Field, State, Highlight, AFont, ABrush);
            ApplyHeadColorRules(Field, AFont, ABrush);
        });
}

void TfrmSingle::ApplyHeadColorRules(TField* Field, TFont* AFont, TBrush* ABrush)
{
    TdmSingle* dm = SingleModule();
    if (!dm || !FColorComponents || !FColorManage || !dm->cdsMainColor->Active() || FFormState != 0)
        return;
    try {
        Variant values;
        GetKeyValues(values);
        if (VarArrayDimCount(values) == 1 && VarArrayHighBound(values, 1) == VarArrayLowBound(values, 1))
            values = values[VarArrayLowBound(values, 1)];
        FColorComponents->CalcGridCellColors(gdHead, Field, ABrush, AFont, dm->cdsMainColor, values, dm->FKeyFields);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        // Painting never fails: the cell keeps its plain colours.
    }
}
