#include "inspection/KWAT27CD.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/StringList.h"

AnsiString SqlQuote(const AnsiString& Value)
{
    AnsiString out = "'";
    for (int i = 1; i <= Value.Length(); ++i) {
        out += Value[i];
        if (Value[i] == '\'')
            out += '\'';
    }
    return out + "'";
}

AnsiString DefaultProgramText(int) { return ""; }

void GetInspectionCodeItems(const AnsiString&, TStrings*, bool) {}

void TdmKWAT27::Create(TComponent* owner)
{
    inherited::Create(owner);
    cdsFoot = New<TClientDataSet>(this);
    cdsFoot->SetName("cdsFoot");
    dsFoot = New<TDataSource>(this);
    dsFoot->SetName("dsFoot");
    dsFoot->SetDataSet(cdsFoot);
    FFormulaParams = New<TStringList>();
}

void TdmKWAT27::Destroy()
{
    if (FFormulaParams)
        FFormulaParams->Free();
    FFormulaParams = nullptr;
    inherited::Destroy();
}

IInspectionFormView* TdmKWAT27::View() const
{
    if (FView)
        return FView;
    return dynamic_cast<IInspectionFormView*>(Owner());
}

bool TdmKWAT27::OpenData() { return inherited::OpenData(); }
void TdmKWAT27::SetMainDefaults() { inherited::SetMainDefaults(); }
void TdmKWAT27::SetBodyDefaults() { inherited::SetBodyDefaults(); }
void TdmKWAT27::BodyChanged() { inherited::BodyChanged(); }
void TdmKWAT27::CopyKeysToBody() { inherited::CopyKeysToBody(); }
void TdmKWAT27::ShowBodyPage(int) {}
void TdmKWAT27::GenerateInspectItems() {}
void TdmKWAT27::SetResultFieldsReadOnly() {}
void TdmKWAT27::CopyKeysToFoot() {}
void TdmKWAT27::cdsMainAfterOpen(TDataSet*) {}
void TdmKWAT27::cdsMainAfterScroll(TDataSet*) {}
void TdmKWAT27::cdsMainTA001Validate(TField*) {}
void TdmKWAT27::cdsMainTA002Validate(TField*) {}
void TdmKWAT27::cdsMainTA003Validate(TField*) {}
void TdmKWAT27::cdsMainTA019Validate(TField*) {}
void TdmKWAT27::cdsMainTA006Validate(TField*) {}
void TdmKWAT27::cdsMainTA030Validate(TField*) {}
void TdmKWAT27::cdsMainTA011Validate(TField*) {}
void TdmKWAT27::cdsMainTAC01Validate(TField*) {}
void TdmKWAT27::cdsMainTA025Validate(TField*) {}
void TdmKWAT27::cdsMainTA008Validate(TField*) {}
void TdmKWAT27::cdsMainTA007Validate(TField*) {}
void TdmKWAT27::cdsMainTA032Validate(TField*) {}
void TdmKWAT27::cdsMainTA009Validate(TField*) {}
void TdmKWAT27::cdsMainTAC03Validate(TField*) {}
void TdmKWAT27::cdsMainTA042Validate(TField*) {}
void TdmKWAT27::cdsMainTA041Validate(TField*) {}
void TdmKWAT27::cdsMainTA031Validate(TField*) {}
void TdmKWAT27::cdsMainTA033Validate(TField*) {}
void TdmKWAT27::cdsMainTA036Validate(TField*) {}
void TdmKWAT27::cdsMainTA037Validate(TField*) {}
void TdmKWAT27::cdsMainTAC04Validate(TField*) {}
void TdmKWAT27::cdsMainTA003C6CGetText(TField*, AnsiString&, bool) {}
void TdmKWAT27::cdsMainTAC04C1GetText(TField*, AnsiString&, bool) {}
void TdmKWAT27::cdsBody1AfterOpen(TDataSet*) {}
void TdmKWAT27::cdsBody1AfterScroll(TDataSet*) {}
void TdmKWAT27::cdsBody1AfterPost(TDataSet*) {}
void TdmKWAT27::cdsBody1AfterDelete(TDataSet*) {}
void TdmKWAT27::cdsBody1BeforeEdit(TDataSet*) {}
void TdmKWAT27::cdsBody1NewRecord(TDataSet*) {}
void TdmKWAT27::cdsBody1TB004Validate(TField*) {}
void TdmKWAT27::cdsBody1TB005Validate(TField*) {}
void TdmKWAT27::cdsBody1TB007Validate(TField*) {}
void TdmKWAT27::cdsBody1TB008Validate(TField*) {}
void TdmKWAT27::cdsBody1TB009Validate(TField*) {}
void TdmKWAT27::cdsBody1TB015Validate(TField*) {}
void TdmKWAT27::cdsBody1TB016Validate(TField*) {}
void TdmKWAT27::cdsBody1TB017Validate(TField*) {}
void TdmKWAT27::cdsBody1TB022GetText(TField*, AnsiString&, bool) {}
void TdmKWAT27::cdsFootAfterOpen(TDataSet*) {}
void TdmKWAT27::cdsFootTC005Validate(TField*) {}
void TdmKWAT27::cdsFootTC006Validate(TField*) {}
void TdmKWAT27::SetupHeadFields() {}
void TdmKWAT27::SetupBodyFields() {}
void TdmKWAT27::SetupFootFields() {}
AnsiString TdmKWAT27::ProgramText(int Line) { return DefaultProgramText(Line); }
Variant TdmKWAT27::SimpleSQL(const AnsiString&, const AnsiString&) { return Variant(); }
Variant TdmKWAT27::Counter(const AnsiString&, const Variant&) { return Variant(); }
