// The inspection form's creation, set-up, command enabling, body pages and
// look-ups. The document commands (save checks, confirm check,
// re-inspection copy, measured results) are in KWAT27CFCommands.cpp, the
// layout in KWAT27CFLayout.cpp.

#include "inspection/KWAT27CF.h"

#include "inspection/KWAT27DF.h"
#include "inspection/KWAT27FF.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/FDbChkBox.h"
#include "controls/QvzEdit.h"

#include "framework/KnlBase.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/comctrls/Tabs.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/dbctrls/DBCtrls.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <algorithm>

namespace {

bool Editing(TDataSet* ds) { return ds && (ds->State() == dsEdit || ds->State() == dsInsert); }

} // namespace

// ---------------------------------------------------------------------------
// Creation

void TfrmKWAT27::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmKWAT27");
    SetCaption("frmKWAT27");
    BuildLayout();
    OnCreate = MakeEvent(this, &TfrmKWAT27::FormCreate);
    OnCloseQuery = MakeEvent(this, &TfrmKWAT27::FormCloseQuery);
}

void TfrmKWAT27::Destroy()
{
    // The data module, freed with the form, may still read the list.
    inherited::Destroy();
    if (FFormulaParams)
        FFormulaParams->Free();
    FFormulaParams = nullptr;
}

void TfrmKWAT27::FormCreate(TObject* Sender)
{
    // The data module exists before any framework code of the form runs.
    DataModule = DataModuleClass().Create(this);
    TfrmDouble::FormCreate(Sender);
    FFormulaParams = New<TStringList>();
}

TField* TfrmKWAT27::HeadField(const char* Name) const
{
    return Dm() && Dm()->cdsMain ? Dm()->cdsMain->FindField(Name) : nullptr;
}

TField* TfrmKWAT27::BodyField(const char* Name) const
{
    return Dm() && Dm()->cdsBody1 ? Dm()->cdsBody1->FindField(Name) : nullptr;
}

// ---------------------------------------------------------------------------
// Start-up

void TfrmKWAT27::InitSettings()
{
    TfrmDouble::InitSettings();
    TdmKWAT27* dm = Dm();
    FAddFocusControl = edTA001;
    FEditFocusControl = edTA019;
    dm->SetCarryFields("TA019");
    dm->SetAutoSerial(false);
    dm->FDocDateField = "TA019";
    FRequiredFields = "CdsMain:TA019,TA005,TA029;cdsBody1:TB006,TB015";
    dm->SetCurrencyFields(nullptr, cdtMoney, "CdsMain:TA009");
    dm->SetDecimalGroupFields(0, "cdsFoot:TC006");
    dm->SetQuantityFields("CdsMain:TA007,TA008,TA022,TA023,TA025,TA031,TA032,TA033,TA041,TA042,TAC01,TAC03,CD008C,"
                          "CD023C,CD018C,CD019C,CD026C,CD028C,CD024C,CD025C,CD027C,CD029C,TAC04C1,TAC04C2,TA003C6C,"
                          "CD023C1;cdsBody1:TB005,TB007,TB008,TB009");
    FAmountFields = "cdsMain:TA009";
    SetConfirmField("TA014");
    SetBodyConfirmField("TB011");
    FItemFields = "cdsMain:CD004C";
    ReportID = "KWAR63";
    SetConfirmDateField("TA004");
    SetSignOffStatusField("TA021");
}

bool TfrmKWAT27::Initialize(const OleVariant& Param)
{
    const bool started = TfrmDouble::Initialize(Param);
    if (started) {
        // Without its source dialog or its defect window the program cannot
        // do what its buttons offer: a window that cannot be made stops the
        // start.
        CopyDialog = CreateFrmKWAT27DF(this);
        DefectForm = CreateFrmKWAT27FF(this);
    }
    return started;
}

void TfrmKWAT27::ShowWithField(TControl* Control, const char* Field, bool Show)
{
    if (Control)
        Control->SetVisible(Show);
    if (!Field)
        return;
    // Kept for every later opening of the head, which makes its fields
    // visible by the module's own list again.
    FOptionFields.emplace_back(Field, Show);
    if (TField* f = HeadField(Field))
        f->SetVisible(Show);
}

void TfrmKWAT27::FieldsOpened(TDataSet* DataSet)
{
    TdmKWAT27* dm = Dm();
    if (!dm || !DataSet)
        return;
    // Every field below changes its place, width or visibility one at a
    // time; the controls showing the data set (the grids above all, which
    // rebuild all their columns on each change) take the new layout once,
    // when they are enabled again.
    TControlsDisabled quiet(*DataSet);
    // The user's saved layout of the data set (its field order and widths)
    // over the program's own, as at start-up.
    auto userLayout = [this, DataSet] {
        if (Brokers)
            LoadGridView(Brokers->UserID, Brokers->ProgramID + "C", DataSet, -1);
    };
    if (DataSet == dm->cdsMain) {
        for (const auto& [name, show] : FOptionFields)
            if (TField* f = HeadField(name.c_str()))
                f->SetVisible(show);
        LayoutHeadGrid();
        userLayout();
    } else if (DataSet == dm->cdsBody1) {
        LayoutBodyGrid();
        userLayout();
        dm->ShowBodyPageColumns(TabSet1 ? TabSet1->TabIndex() : 0);
    } else if (DataSet == dm->cdsFoot) {
        userLayout();
    }
}

void TfrmKWAT27::ApplyOptionVisibility()
{
    const AnsiString units = Brokers->GetSysValue("SYS024");
    const AnsiString retained = Brokers->GetSysValue("sys069");
    auto smallUnits = [this](bool show) {
        ShowWithField(txtCD022C1, nullptr, show);
        ShowWithField(txtCD022C2, nullptr, show);
        ShowWithField(edCD022C, "CD022C", show);
    };
    auto packages = [this](bool show) {
        ShowWithField(edTA031, "TA031", show);
        ShowWithField(edTA033, "TA033", show);
        for (TControl* c : {static_cast<TControl*>(txtCD033C1), static_cast<TControl*>(txtCD033C2),
                 static_cast<TControl*>(txtCD033C3), static_cast<TControl*>(txtCD033C4),
                 static_cast<TControl*>(txtCD033C5)})
            ShowWithField(c, nullptr, show);
        ShowWithField(edCD033C, "CD033C", show);
        ShowWithField(edTA041, "TA041", show);
        ShowWithField(edTA042, "TA042", show);
        ShowWithField(edTAC03, "TAC03", show);
        ShowWithField(edCD023C, "CD023C", show);
        ShowWithField(edCD024C, "CD024C", show);
        ShowWithField(edCD025C, "CD025C", show);
        ShowWithField(edCD027C, "CD027C", show);
        ShowWithField(edCD029C, "CD029C", show);
        ShowWithField(edCD023C1, nullptr, show);
        ShowWithField(edTAC04C2, nullptr, show);
    };
    if (units == "1") {
        smallUnits(false);
        packages(false);
    } else if (units == "2") {
        smallUnits(true);
        packages(false);
    } else if (units == "3") {
        smallUnits(false);
        packages(true);
    }

    const bool keepSamples = retained == "Y";
    ShowWithField(chkTA034, "TA034", keepSamples);
    ShowWithField(edTA036, "TA036", keepSamples);
    ShowWithField(edTA036C, "TA036C", keepSamples);
    ShowWithField(edTA037, "TA037", keepSamples);
    ShowWithField(edTA032, "TA032", keepSamples);
    ShowWithField(txtCD007C5, nullptr, keepSamples);
    ShowWithField(txtCD022C2, nullptr, keepSamples && units == "2");
    ShowWithField(edTA033, "TA033", keepSamples && units == "3");
    ShowWithField(txtCD033C4, nullptr, keepSamples && units == "3");

    if (Brokers->GetSysValue("SYS093") == "N" && edTA037->Visible())
        ShowWithField(edTA037, "TA037", false);
    ShowWithField(cboTA021, "TA021", Brokers->GetSysValue("SYS060") == "Y");
    ShowWithField(edTA024, "TA024", Brokers->GetSysValue("SYS042") == "Y");
}

// The body grid's columns in the items' order, each wide enough for its
// title and a usual value (long texts are cut in the grid, not in the
// field).
void TfrmKWAT27::LayoutBodyGrid()
{
    struct TColumnLayout {
        const char* Name;
        int Chars;
    };
    static const TColumnLayout columns[] = {{"TB015", 7}, {"TB004", 8}, {"TB004C", 12}, {"TB013", 20}, {"TB005", 8},
        {"TB019", 6}, {"TB006", 8}, {"TB007", 5}, {"TB008", 5}, {"TB009", 8}, {"TB010", 6}, {"TB023", 6},
        {"TB016", 9}, {"TB017", 10}, {"TB018", 16}, {"TB020", 8}, {"TB021", 8}, {"TB022", 16}, {"TB012", 20}};
    TClientDataSet* body = Dm()->cdsBody1;
    int index = 0;
    for (const TColumnLayout& c : columns) {
        TField* f = body->FindField(c.Name);
        if (!f)
            continue;
        f->SetIndex(index++);
        f->SetDisplayWidth(std::max(c.Chars, f->DisplayLabel().Length()));
    }
}

// The browse list: dates in their shown layout, short codes under their
// whole titles, long texts (remarks, names) cut to a usual value.
void TfrmKWAT27::LayoutHeadGrid()
{
    TClientDataSet* head = Dm()->cdsMain;
    for (int i = 0; i < head->FieldCount(); ++i) {
        TField* f = head->Fields()[i];
        if (f->DataType() == ftString && f->DisplayWidth() > kLongTextChars)
            f->SetDisplayWidth(std::max(kLongTextChars, f->DisplayLabel().Length()));
    }
    for (const char* name : {"TA004", "TA005", "TA019", "TA029", "CC003C"})
        if (TField* f = HeadField(name))
            f->SetDisplayWidth(10);
    for (const char* name : {"MultiSelected", "TA001", "TA003", "TAC04", "TA026", "TA011", "TA012", "TA014"})
        if (TField* f = HeadField(name))
            f->SetDisplayWidth(std::max(f->DisplayWidth(), f->DisplayLabel().Length()));
}

// The attached labels measured again in the fonts and texts the form now
// has (the language and the form's font are applied at start-up), each
// right-aligned in a box a little wider than its text so that the glyphs of
// any font stop short of their control.
void TfrmKWAT27::PlaceLabels()
{
    auto place = [](auto* control) {
        TLabel* label = control->EditLabel();
        if (!label)
            return;
        label->SetAutoSize(true);
        const int w = label->Width();
        label->SetAutoSize(false);
        label->SetAlignment(taRightJustify);
        label->SetWidth(w + w / 6 + 2);
        control->SetCaption(control->Caption());
    };
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (auto* e = dynamic_cast<TQvDBEdit*>(c))
            place(e);
        else if (auto* b = dynamic_cast<TQvBtnDBEdit*>(c))
            place(b);
        else if (auto* cb = dynamic_cast<TQvDBComboBox*>(c))
            place(cb);
    }
}

Variant TfrmKWAT27::QualitySettings()
{
    Variant row;
    if (!Brokers->CheckValue("QMSMA", "01", VarArrayOf({""}), row) || !VarIsArray(row))
        return Variant();
    return row;
}

void TfrmKWAT27::SetupForm()
{
    BindControls();
    ApplyOptionVisibility();
    TfrmDouble::SetupForm();
    PlaceLabels();
    LayoutHeadGrid();
    LayoutBodyGrid();
    TdmKWAT27* dm = Dm();
    for (const char* name : {"TA004", "TA019", "TA005", "TA029"})
        if (TField* f = HeadField(name))
            dm->DateFieldEditMask(f);

    const Variant row = QualitySettings();
    if (!VarIsArray(row))
        return;
    const int low = VarArrayLowBound(row, 1);
    const AnsiString mode = low + 10 <= VarArrayHighBound(row, 1) ? VarToStr(row[low + 10]) : AnsiString();
    if (mode == "1") {
        FReinspectMode = "1";
    } else if (mode == "2") {
        FReinspectMode = "2";
        const AnsiString item = memLNG->Lines()->Strings(4) + "\t5";
        cboTA011->Items()->Add(item);
        cboTA011G->Items()->Add(item);
    }
    dm->ShowBodyPage(0);
    cboTB015G->Items()->Clear();
    cboTB015G->Items()->Add(memLNG->Lines()->Strings(0) + "\t1");
}

void TfrmKWAT27::PlaceConfirmImage()
{
    // The stamp stands at the top right of the inspection page, where the
    // judgement and the quantities it confirms are.
    ImgConfirm->SetParent(tbsHead1);
    ImgConfirm->SetTop(5);
    ImgConfirm->SetLeft(tbsHead1->Width() - ImgConfirm->Width() - 5);
    ImgConfirm->BringToFront();
}

void TfrmKWAT27::AfterShow()
{
    TfrmDouble::AfterShow();
    // The head pages stand above the body at the height of their rows.
    FHeadPageHeight = kHeadPagesHeight;
    pgBody->SetActivePage(tbsBody1);
    pgHeadChange(pgHead);
}

// ---------------------------------------------------------------------------
// Commands

void TfrmKWAT27::UpdateCommands()
{
    TfrmDouble::UpdateCommands();
    // This program has no void.
    btnInvalid->SetEnabled(false);
    miInvalid->SetEnabled(btnInvalid->Enabled());
    TdmKWAT27* dm = Dm();
    // A re-inspection copy makes a new document: it is offered while one is
    // being added, never over a stored one (whose keys it would change).
    btnCopy->SetEnabled(FReinspectMode == "2" && CommandAllowed('A') && dm && FFormState == 2);
    GenerateOnEnter = true;
    if (dm) {
        dm->SetConverting(false);
        // A cancel or a save returns to browsing without moving the body.
        dm->UpdateMeasureButton();
    }
    TField* retained = HeadField("TA032");
    TField* retainedPackages = HeadField("TA033");
    const bool required = (retained && CompareFloat(retained->AsFloat(), 0) != 0)
        || (retainedPackages && CompareFloat(retainedPackages->AsFloat(), 0) != 0);
    SetRetainedPlaceColor(required ? kRequiredPlaceColor : clWindow);
}

bool TfrmKWAT27::DoPrint()
{
    if (!CommandAllowed('P'))
        return false;
    return TfrmDouble::DoPrint();
}

void TfrmKWAT27::TabSet1Change(TObject*, int NewTab, bool&)
{
    if (Dm())
        Dm()->ShowBodyPage(NewTab);
}

void TfrmKWAT27::ResetBodyPage(bool Restore)
{
    TdmKWAT27* dm = Dm();
    if (Restore) {
        dm->ShowBodyPage(0);
        TabSet1->SetTabIndex(0);
        return;
    }
    TStrings* lines = memLNG->Lines();
    cboTB015G->Items()->Clear();
    cboTB015G->Items()->Add(lines->Strings(0) + "\t1");
    cboTB015G->Items()->Add(lines->Strings(1) + "\t2");
    cboTB016G->Items()->Clear();
    cboTB016G->Items()->Add(lines->Strings(2) + "\t3");
    cboTB016G->Items()->Add(lines->Strings(3) + "\t4");
    dm->cdsBody1->SetFilter("");
    dm->cdsBody1->SetFiltered(false);
}

bool TfrmKWAT27::DoAdd(bool ClearCarry)
{
    Dm()->cdsBody1->SetFiltered(false);
    const bool result = TfrmDouble::DoAdd(ClearCarry);
    Dm()->ShowBodyPage(0);
    TabSet1->SetTabIndex(0);
    return result;
}

bool TfrmKWAT27::DoEdit()
{
    Dm()->cdsBody1->SetFiltered(false);
    const bool result = TfrmDouble::DoEdit();
    Dm()->ShowBodyPage(0);
    TabSet1->SetTabIndex(0);
    return result;
}

bool TfrmKWAT27::DoDelete(bool Confirm)
{
    TClientDataSet* body = Dm()->cdsBody1;
    body->DisableControls();
    TScopeExit restore([this, body] {
        ResetBodyPage(true);
        body->EnableControls();
    });
    ResetBodyPage(false);
    return TfrmDouble::DoDelete(Confirm);
}

void TfrmKWAT27::gdBody1Enter(TObject* Sender)
{
    // A row still open when the grid is entered is one being posted (the
    // post's checks focus the grid): the page filter must stay as it is, or
    // changing it would post that row again from inside its own post.
    const TDataSetState bodyState = Dm()->cdsBody1->State();
    const bool rowOpen = bodyState == dsEdit || bodyState == dsInsert;
    TfrmDouble::gdBody1Enter(Sender);
    if (rowOpen || !GenerateOnEnter || FFormState == 0)
        return;
    TScopeExit show([this] { Dm()->ShowBodyPage(TabSet1->TabIndex()); });
    ResetBodyPage(false);
    TClientDataSet* body = Dm()->cdsBody1;
    if (body->Bof() && body->Eof())
        Dm()->GenerateInspectItems();
}

void TfrmKWAT27::gdBody1IButtonClick(TObject*)
{
    // The button lets go of the mouse before the defect window takes it.
    if (GetCaptureControl() == gdBody1IButton)
        SetCaptureControl(nullptr);
    TClientDataSet* body = Dm()->cdsBody1;
    if (Editing(body))
        body->Post();
    TField* item = BodyField("TB004");
    if (!item || item->AsString().IsEmpty() || !DefectForm)
        return;
    DefectForm->ShowModal();
    if (gdBody1->CanFocus())
        gdBody1->SetFocus();
}

void TfrmKWAT27::miOKClick(TObject* Sender)
{
    // A row the grid appended (a click below its rows) that nobody typed
    // into is taken back by the grid, as its Up key does; saving it would
    // ask for its item.
    TClientDataSet* body = Dm()->cdsBody1;
    if (body->State() == dsInsert && !body->Modified() && gdBody1->CanFocus()) {
        gdBody1->SetFocus();
        gdBody1->Perform(WM_KEYDOWN, VK_UP, 0);
    }
    // The row being typed in the body grid is committed before the save:
    // the cell's text into its field, then the row posted.
    TField* line = BodyField("TB001");
    if (line && !line->AsString().IsEmpty()) {
        if (gdBody1->CanFocus())
            gdBody1->SetFocus();
        gdBody1->UpdateData();
        if (Editing(Dm()->cdsBody1))
            Dm()->cdsBody1->Post();
    }
    TfrmSingle::miOKClick(Sender);
}

void TfrmKWAT27::FormCloseQuery(TObject* Sender, bool& CanClose)
{
    TfrmBase::FormCloseQuery(Sender, CanClose);
}

// ---------------------------------------------------------------------------
// Look-ups

bool TfrmKWAT27::InBodyGrid(TWinControl* Control) const
{
    if (!Control)
        return false;
    if (Control == gdBody1)
        return true;
    for (TWinControl* c : {static_cast<TWinControl*>(cboTB004G), static_cast<TWinControl*>(cboTB012G),
             static_cast<TWinControl*>(cboTB018G), static_cast<TWinControl*>(cboTB006G),
             static_cast<TWinControl*>(cboTB010G), static_cast<TWinControl*>(cboTB015G),
             static_cast<TWinControl*>(cboTB016G)})
        if (Control == c)
            return true;
    for (TWinControl* p = Control->Parent(); p; p = p->Parent())
        if (p == gdBody1)
            return true;
    return false;
}

TField* TfrmKWAT27::BodyLookupColumn(WORD& Key)
{
    TField* column = gdBody1->SelectedField();
    // A read-only column opens nothing, and leaves a stored row untouched:
    // putting it into edit would stamp it as changed.
    if (!column || column->ReadOnly()) {
        Key = 0;
        return nullptr;
    }
    TClientDataSet* body = Dm()->cdsBody1;
    if (!Editing(body))
        body->Edit();
    return column;
}

void TfrmKWAT27::F2KeyDown(WORD& Key, TWinControl* Control)
{
    TfrmDouble::F2KeyDown(Key, Control);
    if (Key == 0 || !Control)
        return;
    TdmKWAT27* dm = Dm();
    if (InBodyGrid(Control)) {
        TField* column = BodyLookupColumn(Key);
        if (!column)
            return;
        const AnsiString name = column->FieldName();
        if (name == "TB004") {
            OpenLookupWindow(column, "QMSME", "04",
                VarArrayOf({BodyField("TB015")->AsString(), BodyField("TB016")->AsString()}));
        } else if (name == "TB012") {
            PickPhrase(column);
        } else if (name == "TB018") {
            const AnsiString item = HeadField("CD004C")->AsString();
            OpenLookupWindowEx(column, ";TB018;TB010", "QMSMI", "01",
                VarArrayOf({item, "****", item, item, "****", item, BodyField("TB004")->AsString()}), false, false);
        }
        return;
    }
    auto* data = dynamic_cast<TDBEdit*>(Control);
    TField* field = data ? data->Field() : nullptr;
    if (!field || field->DataSet() != dm->cdsMain)
        return;
    const AnsiString name = field->FieldName();
    if (name == "TA001") {
        OpenLookupWindowEx(field, "TA001;TA002;TA003", "C", "32", VarArrayOf({Brokers->UserID, field->AsString()}),
            false, false);
        if (edTA019->CanFocus())
            edTA019->SetFocus();
    } else if (name == "TA019" || name == "TA005" || name == "TA029") {
        PickDate(field);
    } else if (name == "TA006" || name == "TA030") {
        OpenLookupWindow(field, "CMSMK", "01", VarArrayOf({"A", ""}));
    } else if (name == "TA010" || name == "TA015" || name == "TA027") {
        PickPhrase(field);
    } else if (name == "TA036") {
        OpenLookupWindow(field, "CMSMC", "60", VarArrayOf({""}));
    } else if (name == "TA037") {
        OpenLookupWindow(field, "CMSNI", "01", VarArrayOf({HeadField("TA036")->AsString()}));
    }
}

void TfrmKWAT27::F3KeyDown(WORD& Key, TWinControl* Control)
{
    TfrmDouble::F3KeyDown(Key, Control);
    if (Key == 0 || !InBodyGrid(Control))
        return;
    TField* column = BodyLookupColumn(Key);
    if (!column || column->FieldName() != "TB004")
        return;
    const AnsiString type = BodyField("TB015")->AsString();
    const AnsiString result = BodyField("TB016")->AsString();
    const AnsiString item = HeadField("CD004C")->AsString();
    OpenLookupWindowEx(column, "TB004;;TB006;TB013;TB023;TB016;TB020;TB021;TB022;;TB005;TB019", "QMSMG", "01",
        VarArrayOf({type, item, "****", result, type, item, result, type, item, "****", result, type, item, result}),
        false, false);
}

// ---------------------------------------------------------------------------
// What the data module reads of its form

AnsiString TfrmKWAT27::ProgramText(int Line)
{
    TStrings* lines = memLNG->Lines();
    return Line >= 0 && Line < lines->Count() ? lines->Strings(Line) : AnsiString();
}

AnsiString TfrmKWAT27::StoredProgramText(int Line)
{
    const AnsiString shown = ProgramText(Line);
    return shown.IsEmpty() ? shown : VarToStr(FromUI(shown));
}

TStrings* TfrmKWAT27::FormulaParams() { return FFormulaParams; }

int TfrmKWAT27::BodyTab() { return TabSet1->TabIndex(); }

void TfrmKWAT27::SetBodyTypeItems(const AnsiString& Item)
{
    cboTB015G->Items()->Clear();
    cboTB015G->Items()->Add(Item);
}

void TfrmKWAT27::SetResultTypeItems(const AnsiString& Item)
{
    cboTB016G->Items()->Clear();
    cboTB016G->Items()->Add(Item);
}

void TfrmKWAT27::ShowMessagePanel(bool Show)
{
    pnlMessage->SetVisible(Show);
    if (Show)
        pnlMessage->Repaint();
}

void TfrmKWAT27::EnableMeasureButton(bool Enabled) { btnKWAT25->SetEnabled(Enabled); }

void TfrmKWAT27::EnableRetainedSampleControls(bool Enabled)
{
    for (TControl* c : {static_cast<TControl*>(chkTA034), static_cast<TControl*>(edTA036),
             static_cast<TControl*>(edTA037), static_cast<TControl*>(edTA032), static_cast<TControl*>(edTA033),
             static_cast<TControl*>(txtCD007C5), static_cast<TControl*>(txtCD022C2),
             static_cast<TControl*>(txtCD033C4)})
        c->SetEnabled(Enabled);
}

void TfrmKWAT27::SetRetainedPlaceColor(TColor Color)
{
    edTA036->SetColor(Color);
    edTA037->SetColor(Color);
}

bool TfrmKWAT27::SyncDefectKeys()
{
    if (!DefectForm)
        return false;
    DefectForm->SyncDetailKeys();
    return true;
}
