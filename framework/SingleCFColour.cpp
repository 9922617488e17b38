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

void TfrmSingle::ReopenColorData()
{
    if (FFormState == 2)
        OpenColorDataByKey();
    else
        OpenColorData(FWhere, FOrderBy);
}

void TfrmSingle::SetupColorRules()
{
    if (!FColorManage || FColorComponents)
        return;
    try {
        AnsiString rules;
        GetColorSetting(rules);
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
