// The master-detail form's colour rules of the body: the body part of the
// program's rules, the body colour rows bound to the head's, and the cells
// of gdBody1 painted from the colour row of their body line.

#include "framework/DoubleCF.h"

#include "framework/libColormanage.h"

#include "controls/FDBGrid.h"

#include "host/LibStrs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/SysUtils.h"

void TfrmDouble::CreateColorComponents(const AnsiString& Setting)
{
    TfrmSingle::CreateColorComponents(Setting);
    FBodyColors.reset(TColorComponents::CreateFromXml(this, "body", Setting));
}

void TfrmDouble::AfterOpenColorData()
{
    TdmDouble* dm = DoubleModule();
    if (!dm || !FColorManage)
        return;
    try {
        auto* nested = dynamic_cast<TDataSetField*>(dm->cdsMainColor->FindField("qryBodyColor"));
        if (!nested)
            return;
        dm->cdsBodyColor->Close();
        dm->cdsBodyColor->SetDataSetField(nested);
        dm->cdsBodyColor->Open();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        // The body is shown uncoloured.
    }
}

namespace {

Variant KeyValues(TDataSet* DataSet, const AnsiString& KeyFields)
{
    std::vector<Variant> values;
    for (int i = 1; i <= TokenCount(KeyFields, ","); ++i) {
        TField* f = DataSet->FindField(Trim(GetToken(KeyFields, ",", i)));
        values.push_back(f ? f->AsString() : AnsiString());
    }
    if (values.size() == 1)
        return values[0];
    return VarArrayOf(std::span<const Variant>(values));
}

} // namespace

void TfrmDouble::ApplyBodyColorRules(TField* Field, TFont* AFont, TBrush* ABrush)
{
    TdmDouble* dm = DoubleModule();
    if (!dm || FFormState != 0 || !FBodyColors || !FColorManage || !dm->cdsBodyColor->Active())
        return;
    try {
        if (!dm->cdsMainColor->Locate(StringReplace(dm->FKeyFields, ",", ";", {rfReplaceAll}),
                KeyValues(dm->cdsMain, dm->FKeyFields), {}))
            return;
        FBodyColors->CalcGridCellColors(gdBody1, Field, ABrush, AFont, dm->cdsBodyColor,
            KeyValues(dm->cdsBody1, dm->BodyKeyFields()), dm->BodyKeyFields());
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        // Painting never fails: the cell keeps its plain colours.
    }
}
