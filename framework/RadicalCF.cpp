/*
 * Brings a program form from creation to a working state and handles its window events. FormCreate
 * makes the gateway and, outside a host, starts the form at once; under a host the form waits for
 * Initialize. Initialize runs its steps in a fixed order, since later ones use what earlier ones
 * put into the gateway, the settings and the data module. A stand-alone start that fails only sets
 * StartFailed, which the first paint turns into a close. The remaining methods run other programs,
 * convert values and rebind data sources.
 */
#include "framework/RadicalCF.h"

#include "host/Brokers.h"
#include "host/HalvernINI.h"

#include "platform/ole/ComObj.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Messages.h"

void TfrmRadical::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetCaption("frmRadical");
    OnCreate = MakeEvent(this, &TfrmRadical::FormCreate);
    OnDestroy = MakeEvent(this, &TfrmRadical::FormDestroy);
    OnClose = MakeEvent(this, &TfrmRadical::FormClose);
    OnShow = MakeEvent(this, &TfrmRadical::FormShow);
    OnResize = MakeEvent(this, &TfrmRadical::FormResize);
    OnPaint = MakeEvent(this, &TfrmRadical::FormPaint);
    // Lets the form see each key before the active control does.
    SetKeyPreview(true);
    OnKeyDown = MakeEvent(this, &TfrmRadical::FormKeyDown);
    OnKeyPress = MakeEvent(this, &TfrmRadical::FormKeyPress);
}

// ---------------------------------------------------------------------------
// Event handlers

void TfrmRadical::FormCreate(TObject* Sender)
{
    TQVForm::FormCreate(Sender);
    // Made before any start, because StartStandAlone and Initialize both work through it. The form
    // owns it and frees it.
    Brokers = New<TBrokers>(this);
    // Initialize translates the form; showing it does not again.
    TranslateOnShow = false;
    Rights = DefaultFormRights;
    HostRights = 511;
    StartParam = "";
    RunMode = 0;
    // The host sets the module path only after creating the form, so at this point the answer
    // normally rests on the executable's name.
    if (!IsHosted())
        StartStandAlone();
    Application->SetHintPause(100);
    Application->SetHintHidePause(500000);
    for (int i = 0; i < ComponentCount(); ++i)
        if (IsPublishedProp(Components(i), "ImeName"))
            SetStrProp(Components(i), "ImeName", "");
    LookupComboMode = 0;
}

void TfrmRadical::StartStandAlone()
{
    Brokers->HostObject = CreateOleObject("VarnelWorkCenter.Manager");
    try {
        Brokers->HostObject.OleProcedure("Connect");
        // The identity is the one the work center logged in with, from its
        // settings.
        const Variant param = VarArrayOf({Brokers->HostObject.OlePropertyGet("UserID"),
            Brokers->HostObject.OlePropertyGet("CompanyID"), Brokers->HostObject.OlePropertyGet("Database"), 0,
            AnsiString()});
        // The array has the same shape as a host's: a host window of 0, as there is none, and
        // empty extra data.
        StartFailed = !Initialize(param);
    } catch (const EAbort&) {
        // EAbort is the silent exception, so no box is shown for it. Any other error is shown, and
        // neither leaves the form's creation.
        StartFailed = true;
    } catch (const std::exception& e) {
        Application->MessageBox(e.what(), "Error!!", MB_ICONERROR);
        StartFailed = true;
    }
}

void TfrmRadical::FormDestroy(TObject*) {}

void TfrmRadical::FormClose(TObject*, TCloseAction&)
{
    if (!DataModule)
        return;
    // Each connection is closed only if it is open, and the two are independent of each other.
    if (DataModule->MIDAS->Connected())
        DataModule->MIDAS->Close();
    if (DataModule->scLookUpData->Connected())
        DataModule->scLookUpData->Close();
}

void TfrmRadical::FormShow(TObject* Sender)
{
    TQVForm::FormShow(Sender);
    if (WindowState() == wsMinimized)
        SetWindowState(wsNormal);
    AfterShow();
    BringToFront();
}

void TfrmRadical::FormResize(TObject*)
{
    RepaintHostWindow();
}

void TfrmRadical::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_MOVE:
        // The move is handled first, so the host repaints with this window already in its new
        // place.
        inherited::WndProc(Message);
        RepaintHostWindow();
        return;
    case WM_F2LOOKUP:
        LookupComboMode = 0;
        inherited::WndProc(Message);
        return;
    default:
        inherited::WndProc(Message);
    }
}

void TfrmRadical::RepaintHostWindow()
{
    // The host's window lies under this one and would keep the trail of the
    // move or resize until its own next paint.
    if (HostWindow)
        UpdateWindow(static_cast<HWND>(HostWindow));
}

void TfrmRadical::ArrangeToolButtons(TToolBar* ToolBar)
{
    if (!ToolBar)
        return;
    int left = 0;
    for (int i = 0; i < ToolBar->ButtonCount(); ++i) {
        TToolButton* button = ToolBar->Buttons(i);
        if (!button->Visible())
            continue;
        // Hidden buttons take no room: with widths 23, 30 (hidden) and 8 the visible ones start at
        // 0 and 23. The position is read back from the button for the next one.
        button->SetLeft(left);
        left = button->Left() + button->Width();
    }
}

void TfrmRadical::FormPaint(TObject*)
{
    // Closing waits for the first paint because the failure happens while the form is still being
    // created.
    if (StartFailed)
        Close();
}

// ---------------------------------------------------------------------------
// Identity of the program

AnsiString TfrmRadical::ProgramIDOfFile(const AnsiString& FileName)
{
    AnsiString name = ExtractFileName(FileName);
    // Shared libraries here are named lib<name>.so.
    if (name.SubString(1, 3) == "lib" && SameText(ExtractFileExt(name), ".so"))
        name = name.SubString(4, name.Length());
    const int dot = name.Pos(".");
    if (dot == 0)
        return {};
    // Positions count from 1. For "KWAT27C.so" the dot is at 8, the search starts at 7 on "C" and
    // stops at 6 on "7", giving "KWAT27". A name with no digit before the dot ends at 0 and gives
    // an empty id.
    int last = dot - 1;
    while (last >= 1 && !(name[last] >= '0' && name[last] <= '9'))
        --last;
    return name.SubString(1, last).UpperCase();
}

AnsiString TfrmRadical::ModuleProgramID() const
{
    return ModulePath.IsEmpty() ? AnsiString() : ProgramIDOfFile(ModulePath);
}

void TfrmRadical::GetProgramID(AnsiString& ID)
{
    ID = ModuleProgramID();
}

bool TfrmRadical::IsHosted()
{
    if (!ModulePath.IsEmpty())
        return !SameText(ExtractFileExt(ModulePath), ".Exe");
    if (ExeName().UpperCase().Pos("VARNEL") > 0)
        return true;
    // Keeps the executable's name as the module path, so ModuleProgramID has a name to work from
    // and later calls decide by its extension.
    ModulePath = ExtractFileName(ExeName());
    return false;
}

// ---------------------------------------------------------------------------
// Initialize

bool TfrmRadical::Initialize(const OleVariant& Param)
{
    Hide();
    if (!IsHosted()) {
        ExtraData = VarArrayCreate({0, 3}, varVariant);
    } else if (VarIsArray(Param) && VarArrayHighBound(Param, 1) > 3) {
        // The extra data is the fifth element, so the upper bound must be at least 4.
        ExtraData = Param[4];
    } else {
        Brokers->ShowCodedMessage("E", "000038", {AnsiString()});
        PostMessage(Handle(), WM_CLOSE, 0, 0);
    }
    try {
        // A gateway that cannot tell the product does not stop the start; 3 is taken instead.
        ProductID = Brokers->ProductID();
    } catch (const std::exception&) {
        ProductID = 3;
    }
    InitSettings();
    Brokers->UserID = VarToStr(Param[0]);
    Brokers->CompanyID = VarToStr(Param[1]);
    Brokers->Database = VarToStr(Param[2]);
    AnsiString id;
    GetProgramID(id);
    Brokers->ProgramID = id.UpperCase();
    Brokers->CreateServiceObjects();
    // Must come before ConnectData, which reads the date layout from the system values.
    Brokers->LoadSysInfo();
    ConnectData();
    ApplyLanguage();
    PrepareDataModule();
    SetCaption(Brokers->GetProgramName() + "[" + Brokers->GetSysValue("QVZ002") + "]");
    // The caption is the window's title: BIG5 where titles show in BIG5.
    QvConverter->ConvertFormCaption(this);
    SetupForm();
    // Until this line HostWindow is still 0, so moves and resizes during the set-up do not repaint
    // the host.
    HostWindow = static_cast<std::uintptr_t>(Param[3].AsInt64());
    // A blank answer leaves ReportID alone, so a value given by a descendant in SetupForm
    // survives.
    if (!Trim(Brokers->GetReportProgram()).IsEmpty())
        ReportID = Trim(Brokers->GetReportProgram());
    DatabaseID = Brokers->Database;
    return true;
}

void TfrmRadical::InitSettings()
{
    // The settings object lives only for this method, so the values needed later are copied into
    // the form.
    TOwned<THalvernIniC> ini = MakeOwned<THalvernIniC>();
    ProfilePath = ini->ProfilePath;
    ClientIniFile = ini->IniFileName;
    CreateGifBeforeSendML = ini->CreateGifBeforeSendML;
    OmitDatabasePrefix = false;
}

void TfrmRadical::ConnectData()
{
    // A missing or non-numeric value falls back to layout 1. Both date settings are read before
    // the data module is looked at, so a form without one has them too.
    DateType = StrToIntDef(Brokers->GetSysValue("SYS001"), 1);
    DateSeparator = Brokers->GetSysValue("SYS002");
    if (!DataModule)
        return;
    DataModule->Brokers = Brokers;
    // Without a connection the rights given in FormCreate stay and SQLType is not asked for.
    if (!DataModule->ConnectAppServer())
        return;
    Brokers->UserGroup = Brokers->ServerData->Values("USER_GROUP");
    ApplyUserRights(Brokers->ServerData->Values("POWER_DATA"), Brokers->ServerData->Values("GROUP_LIST"),
        Brokers->ServerData->Values("EX_POWER"));
    DataModule->DateType = DateType;
    DataModule->DateSeparator = DateSeparator;
    SQLType = DataModule->AppServer.OleFunction("WhatIs", "SQLTYPE").AsInteger();
}

void TfrmRadical::ApplyLanguage()
{
    ConvertCodePage();
    Translate(true);
    // These fonts belong to the shared Screen object, so the change reaches beyond this form.
    QvConverter->SetFontCharset(UIConvertMode(), Screen->IconFont());
    QvConverter->SetFontCharset(UIConvertMode(), Screen->HintFont());
    QvConverter->SetFontCharset(UIConvertMode(), Screen->MenuFont());
    // The hint window is made anew with the new font.
    Application->SetShowHint(false);
    Application->SetShowHint(true);
}

void TfrmRadical::PrepareDataModule()
{
    if (!DataModule)
        return;
    DataModule->InstallCodeConversion();
    TranslateComponent(DataModule, true);
}

// ---------------------------------------------------------------------------
// Other programs and code pages

int TfrmRadical::RunProgram(const AnsiString& ProgramID, const AnsiString& Param)
{
    Variant result;
    // The program's result value is dropped; callers get only the returned code.
    return Brokers->RunProgram(ProgramID, Param, VarArrayOf({0, 0, Variant()}), result, true);
}

void TfrmRadical::GetProgramName(const AnsiString& ProgramID, AnsiString& Name)
{
    Name = Brokers->GetProgramNameOf(ProgramID);
}

Variant TfrmRadical::ConvertValue(int Kind, const Variant& Value) { return QvConverter->ConvertValue(Kind, Value); }
Variant TfrmRadical::DBToUI(const Variant& Value) { return QvConverter->DBToUI(Value); }
Variant TfrmRadical::ToUI(const Variant& Value) { return QvConverter->ToUI(Value); }
Variant TfrmRadical::FromUI(const Variant& Value) { return QvConverter->FromUI(Value); }

void TfrmRadical::RebindDataSources(TComponent* DataSource)
{
    if (!DataSource)
        return;
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (!IsPublishedProp(c, "DataSource"))
            continue;
        auto* current = dynamic_cast<TComponent*>(GetObjectProp(c, "DataSource"));
        // Matches by name, not by object: a control bound to a like-named source elsewhere is
        // moved to this one, while unbound controls and those already on it are left alone.
        if (current && current != DataSource && SameText(current->Name(), DataSource->Name()))
            SetObjectProp(c, "DataSource", DataSource);
    }
}
