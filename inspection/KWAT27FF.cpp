/*
 * Runs a modal grid editor over the defect rows of one inspection item. Create builds the two
 * in-cell editors and hooks the handlers; FormCreate then ties grid and editors to the owner
 * module's dsFoot before the base class does its own binding. From there the base drives the
 * editing and calls the overrides here for F2, the row check and the defaults of a new row.
 */
#include "inspection/KWAT27FF.h"

#include "controls/FDBGrid.h"
#include "host/Brokers.h"
#include "host/LibVCLs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Messages.h"
#include "platform/ui/gridkit/wwdbcomb.h"

TfrmKWAT27FF* frmKWAT27FF = nullptr;

void TfrmKWAT27FF::Create(TComponent* owner)
{
    inherited::Create(owner);
    // The two in-cell editors with a look-up button; the grid places them
    // over the reason and the remark cells.
    auto addEditor = [this](const char* name, const char* hint) {
        auto* editor = New<TwwDBComboDlg>(this);
        editor->SetName(name);
        editor->SetParent(DBGrid);
        editor->SetVisible(false);
        editor->SetHint(GB(hint));
        editor->SetShowHint(true);
        editor->OnCustomDlg = MakeEvent(static_cast<TfrmSimpleBody*>(this), &TfrmSimpleBody::SimpleBodyCustomDlg);
        return editor;
    };
    cboTC005G = addEditor("cboTC005G", " [F2]不良原因查询");
    cboTC007G = addEditor("cboTC007G", "[F2]常用语查询");
    // The grid finds each editor by its component name, so the third part must match the name set
    // above.
    DBGrid->ControlType()->Add("TC005;CustomEdit;cboTC005G;F");
    DBGrid->ControlType()->Add("TC007;CustomEdit;cboTC007G;F");
    btnRedact->OnClick = MakeEvent(this, &TfrmKWAT27FF::btnRedactClick);
    OnCreate = MakeEvent(this, &TfrmKWAT27FF::FormCreate);
}

void TfrmKWAT27FF::Destroy()
{
    // Cleared only if it still points here, so destroying an older window leaves a newer one
    // registered.
    if (frmKWAT27FF == this)
        frmKWAT27FF = nullptr;
    inherited::Destroy();
}

void TfrmKWAT27FF::FormCreate(TObject* Sender)
{
    auto* owner = dynamic_cast<TfrmRadical*>(Owner());
    TdmRadical* module = owner ? owner->DataModule : nullptr;
    auto* source = module ? dynamic_cast<TDataSource*>(module->FindComponent("dsFoot")) : nullptr;
    // A null owner, one that is no TfrmRadical, and a module lacking dsFoot all end here, before
    // anything is bound.
    if (!source)
        throw Exception("The defect-reason window needs an inspection form whose data module has dsFoot");
    DBGrid->SetDataSource(source);
    for (TwwDBComboDlg* editor : {cboTC005G, cboTC007G})
        editor->SetDataSource(source);
    cboTC005G->SetDataField("TC005");
    cboTC007G->SetDataField("TC007");
    TfrmSimpleBody::FormCreate(Sender);
}

bool TfrmKWAT27FF::IsGridControl(TWinControl* Control) const
{
    return Control && (Control == DBGrid || Control->Parent() == DBGrid || Control == cboTC005G || Control == cboTC007G);
}

void TfrmKWAT27FF::F2KeyDown(WORD& Key, TWinControl* Control)
{
    inherited::F2KeyDown(Key, Control);
    TDataSet* defects = Detail();
    if (!defects || !IsGridControl(Control))
        return;
    // The look-ups write into the current row, so a browsing row enters edit state first.
    if (defects->State() != dsEdit && defects->State() != dsInsert)
        defects->Edit();
    TField* selected = DBGrid->SelectedField();
    if (!selected)
        return;
    if (SameText(selected->FieldName(), "TC005")) {
        TField* reason = defects->FieldByName("TC005");
        OpenLookupWindow(reason, "QMSMH", "01", VarArrayOf({reason->AsString()}));
    } else if (SameText(selected->FieldName(), "TC007")) {
        PickPhrase(defects->FieldByName("TC007"));
    }
}

bool TfrmKWAT27FF::CheckRequired(TDataSet* DataSet)
{
    if (!inherited::CheckRequired(DataSet))
        return false;
    if (!DataSet || DataSet != Detail() || !SameText(DataSet->Name(), "cdsFoot"))
        return true;
    TField* reason = DataSet->FieldByName("TC005");
    // With D01 already on item Q001, a second D01 there is refused and its row stays unposted; D02
    // passes, as does D01 on item Q003.
    if (!IsDuplicateValue(reason, ""))
        return true;
    Brokers->ShowCodedMessage("E", "100100", {reason->DisplayLabel()});
    return false;
}

void TfrmKWAT27FF::InitDetailRecord()
{
    inherited::InitDetailRecord();
    if (TField* count = Detail()->FindField("TC006"))
        SetFieldText(count, "0");
}

void TfrmKWAT27FF::btnRedactClick(TObject* Sender)
{
    TfrmSimpleBody::btnRedactClick(Sender);
    if (TDataSet* defects = Detail())
        if (TField* reason = defects->FindField("TC005"))
            DBGrid->SetSelectedField(reason);
    // Zero in both parameters moves the focus to the next control in tab order.
    Perform(WM_NEXTDLGCTL, 0, 0);
    DBGrid->Repaint();
}

TfrmKWAT27FF* CreateFrmKWAT27FF(TComponent* Owner)
{
    // Assigned only once creation has succeeded; an exception leaves the previous pointer as it
    // was.
    frmKWAT27FF = CreateSimpleBodyForm<TfrmKWAT27FF>(Owner);
    return frmKWAT27FF;
}
