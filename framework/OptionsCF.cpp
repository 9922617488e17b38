/*
 * Moves per-user options between the application server and a dialog of check boxes. Single
 * options travel as one Boolean under a section and key, the four number formats together as one
 * small XML text. When the dialog is shown it loads the boxes, then records their states in a
 * snapshot; OK compares the boxes with that snapshot and sends only what differs. Reading falls
 * back to defaults on failure, while writing answers an error text, which keeps the dialog open.
 */
#include "framework/OptionsCF.h"

#include "controls/BtChkBox.h"
#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "host/Brokers.h"
#include "host/LibXml.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

namespace {

// This spelling goes to the server and into the snapshot. GetUserDefineBool accepts only exactly
// "True", so a change here would make stored options read back as False.
const char* BoolText(bool value) { return value ? "True" : "False"; }

// The child element Name of the document element, or a nil node.
IXMLDOMNode ChildElement(const IXMLDOMDocument& doc, const AnsiString& Name)
{
    IXMLDOMElement root = doc.documentElement();
    // A document without a root element gives the nil node too, so callers treat it like a missing
    // child.
    if (!root)
        return {};
    const WideString name = AnsiToWide(Name);
    IXMLDOMNodeList children = root.childNodes();
    for (int i = 0; i < children.length(); ++i) {
        IXMLDOMNode child = children.item(i);
        // Only direct children count, the name must match in case, and the first of several equal
        // names wins.
        if (child.nodeType() == NODE_ELEMENT && child.nodeName() == name)
            return child;
    }
    return {};
}

// The number formats of Text over Setting: each child present sets its
// value, a missing one is True. False (and Setting untouched) when the text
// is no XML element.
bool ParseNumberFieldsSetting(const AnsiString& Text, TNumberFieldsSetting& Setting)
{
    try {
        IXMLDOMDocument doc = LoadXmlText(Text);
        if (!doc.documentElement())
            return false;
        // A missing child gives True, so a text stored without one of the formats still reads.
        // "true" and "TRUE" count as True; any other text, such as "1" or an empty one, is False.
        auto read = [&](const char* name) {
            IXMLDOMNode child = ChildElement(doc, name);
            return !child || SameText(WideToAnsi(child.text()), "True");
        };
        // Filled apart from Setting and copied only once all four are read, so an exception
        // halfway leaves the caller's values whole.
        TNumberFieldsSetting read4;
        read4.QuantityAutoZero = read("QuantityFieldAutoZero");
        read4.QuantityThousand = read("QuantityFieldThousand");
        read4.MoneyAutoZero = read("MoneyFieldAutoZero");
        read4.MoneyThousand = read("MoneyFieldThousand");
        Setting = read4;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// "#,##0.00" and its relatives: the thousands separator or none, and the
// decimals as zeros (padded) or "#" (shown only when present).
AnsiString NumberPattern(bool Thousand, bool AutoZero, int Decimals)
{
    // A negative count is held at 0, since the cast would turn it into a huge length. With
    // thousands, zeros and 2 decimals the result is "#,##0.00"; with neither and 3 decimals it is
    // "###0.###".
    const AnsiString decimals(std::string(static_cast<std::size_t>(Decimals > 0 ? Decimals : 0), AutoZero ? '0' : '#'));
    return Format("#%s##0.%s", {AnsiString(Thousand ? "," : ""), decimals});
}

// Makes a check box owned by Owner and shown inside Parent. Callers attach OnClick only after this
// returns, so setting the first state here runs no handler of the dialog.
TBitCheckBox* NewBox(TComponent* Owner, TWinControl* Parent, const char* Name, const char* Caption, bool Checked,
    int Left, int Top)
{
    auto* box = New<TBitCheckBox>(Owner);
    box->SetName(Name);
    box->SetParent(Parent);
    box->SetBounds(Left, Top, 240, 17);
    box->SetCaption(GB(Caption));
    box->SetChecked(Checked);
    return box;
}

// Makes a label owned by Owner and shown inside Parent; only its position is set, not its size.
TLabel* NewLabel(TComponent* Owner, TWinControl* Parent, const char* Name, const char* Caption, int Left, int Top)
{
    auto* label = New<TLabel>(Owner);
    label->SetName(Name);
    label->SetParent(Parent);
    label->SetLeft(Left);
    label->SetTop(Top);
    label->SetCaption(GB(Caption));
    return label;
}

} // namespace

// ---------------------------------------------------------------------------
// The per-user options on the server

AnsiString GetUserDefine(TBrokers* Brokers, const AnsiString& Section)
{
    // No broker, no stored text and a failed call all look the same to the caller: an empty text,
    // which the readers take as "use the default".
    if (!Brokers)
        return "";
    try {
        Variant answer;
        Brokers->CallCounter("GetUserDefine",
            VarArrayOf({Brokers->CompanyID, Brokers->UserID, Brokers->ProgramID, Section}), answer);
        return VarIsEmpty(answer) || VarIsNull(answer) ? AnsiString() : VarToStr(answer);
    } catch (const EAbort&) {
        // An abort is passed on rather than read as a missing setting; keep this handler ahead of
        // the general one.
        throw;
    } catch (const std::exception&) {
        return "";
    }
}

bool GetUserDefineBool(TBrokers* Brokers, const AnsiString& Section, const AnsiString& Key, bool Default)
{
    const AnsiString text = GetUserDefine(Brokers, Section);
    if (text.IsEmpty())
        return Default;
    try {
        IXMLDOMDocument doc = LoadXmlText(text);
        IXMLDOMNode child = ChildElement(doc, Key);
        if (!child)
            return Default;
        // The comparison is exact, unlike that of the number formats: a stored "true" gives False
        // here, even when Default is True. Default applies only when the child is absent or the
        // text cannot be read.
        return WideToAnsi(child.text()) == "True";
    } catch (const std::exception&) {
        return Default;
    }
}

bool ReadUserOption(TBrokers* Brokers, const TUserOption& Option)
{
    // ForAllPrograms plays no part in reading, because GetUserDefine sends the current program's
    // id for every option. It matters only in WriteUserOption.
    return GetUserDefineBool(Brokers, Option.Section, Option.Key, Option.Default);
}

AnsiString SetUserDefine(TBrokers* Brokers, const AnsiString& Scope, const AnsiString& Path, const AnsiString& Value)
{
    // The broker is tested first, as the second test reads its Counter. The failure is answered as
    // text, because an empty answer would mean the value was stored.
    if (!Brokers || !TBrokers::IsPresent(Brokers->Counter))
        return "SetUserDefine: no server";
    try {
        Variant answer;
        Brokers->CallCounter("SetUserDefine",
            VarArrayOf({Brokers->CompanyID, Brokers->UserID, Scope, Path, Value}), answer);
        // Nothing, or an empty text, means stored; any other text is the
        // server's reason.
        return VarIsEmpty(answer) || VarIsNull(answer) ? AnsiString() : VarToStr(answer);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // A failed call becomes the answer, so callers have one way to learn of a failure: a text
        // that is not empty.
        return e.what();
    }
}

AnsiString WriteUserOption(TBrokers* Brokers, const TUserOption& Option, bool Value)
{
    // Tested here as well as in SetUserDefine, because ProgramID is read from the broker before
    // that call is made.
    if (!Brokers)
        return "SetUserDefine: no server";
    // The path is section, slash, key: uoKeepOnAdd goes to "InputSettings002/IsKeepOnAdd" under
    // the scope for all programs, while uoColorManage goes under the current program's id.
    return SetUserDefine(Brokers, Option.ForAllPrograms ? AnsiString(UserOptionsAllPrograms) : Brokers->ProgramID,
        AnsiString(Option.Section) + "/" + Option.Key, BoolText(Value));
}

TNumberFieldsSetting ReadNumberFieldsSetting(TBrokers* Brokers)
{
    // Starts with all four formats True. The parser's result can be ignored, because a text it
    // cannot read leaves these values untouched.
    TNumberFieldsSetting setting;
    const AnsiString text = GetUserDefine(Brokers, "NumberFieldsSetting");
    if (!text.IsEmpty())
        ParseNumberFieldsSetting(text, setting);
    return setting;
}

AnsiString NumberFieldsSettingText(const TNumberFieldsSetting& Setting)
{
    // The element names must match those ParseNumberFieldsSetting looks up; a misspelt one would
    // be read as missing and so as True. The values follow the order of the placeholders.
    return Format("<NumberFieldsSetting Enabled=\"True\">"
                  "  <QuantityFieldAutoZero>%s</QuantityFieldAutoZero>"
                  "  <QuantityFieldThousand>%s</QuantityFieldThousand>"
                  "  <MoneyFieldAutoZero>%s</MoneyFieldAutoZero>"
                  "  <MoneyFieldThousand>%s</MoneyFieldThousand>"
                  "</NumberFieldsSetting>",
        {AnsiString(BoolText(Setting.QuantityAutoZero)), AnsiString(BoolText(Setting.QuantityThousand)),
            AnsiString(BoolText(Setting.MoneyAutoZero)), AnsiString(BoolText(Setting.MoneyThousand))});
}

// ---------------------------------------------------------------------------
// The dialog

void TfrmOptions::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmOptions");
    SetCaption(GB("选项"));
    SetClientWidth(474);
    SetClientHeight(272);
    SetPosition(poDesktopCenter);
    SetBorderIcons({biSystemMenu});

    pgMain = New<TExtPageControl>(this);
    pgMain->SetName("pgMain");
    pgMain->SetParent(this);
    pgMain->SetBounds(8, 8, 458, 220);
    tsGeneral = New<TTabSheet>(this);
    tsGeneral->SetName("tsGeneral");
    tsGeneral->SetPageControl(pgMain);
    tsGeneral->SetCaption(GB("常规"));
    tsDisplay = New<TTabSheet>(this);
    tsDisplay->SetName("tsDisplay");
    tsDisplay->SetPageControl(pgMain);
    tsDisplay->SetCaption(GB("显示"));

    // The first states of these four boxes equal the defaults of their options. They stay as they
    // are when the owner is no TUserOptionsOwner, since LoadSettings then skips them.
    chkKeepOnAdd = NewBox(this, tsGeneral, "chkKeepOnAdd", "保存后继续录入下一笔(&N)", true, 16, 16);
    chkFocusPageOne = NewBox(this, tsGeneral, "chkFocusPageOne", "修改时转至第一页(&F)", true, 16, 44);
    chkColorManage = NewBox(this, tsGeneral, "chkColorManage", "启用颜色管理", false, 16, 72);
    lblStart = NewLabel(this, tsGeneral, "lblStart", "(下次开启生效)", 260, 72);
    lblStart->Font()->SetColor(clRed);
    chkFastInput = NewBox(this, tsGeneral, "chkFastInput", "启用模糊输入", true, 16, 100);
    lbl02 = NewLabel(this, tsGeneral, "lbl02", "(下次开启生效)", 260, 100);
    lbl02->Font()->SetColor(clRed);

    lblType = NewLabel(this, tsDisplay, "lblType", "分类(&C)", 8, 8);
    lstType = New<TListBox>(this);
    lstType->SetName("lstType");
    lstType->SetParent(tsDisplay);
    lstType->SetBounds(8, 26, 100, 120);
    lstType->Items()->Add(GB("数值"));
    lstType->Items()->Add(GB("金额"));
    lstType->OnClick = MakeEvent(this, &TfrmOptions::lstTypeClick);
    lblType->SetFocusControl(lstType);

    // Builds one format panel with its example group and label, storing them in the members passed
    // by reference. Both panels get the same bounds and lie on top of each other, so lstTypeClick
    // must show just one at a time.
    auto makePanel = [this](const char* name, TPanel*& panel, const char* groupName, TGroupBox*& group,
                         const char* exampleName, TLabel*& example) {
        panel = New<TPanel>(this);
        panel->SetName(name);
        panel->SetParent(tsDisplay);
        panel->SetBounds(116, 8, 330, 140);
        panel->SetCaption("");
        group = New<TGroupBox>(this);
        group->SetName(groupName);
        group->SetParent(panel);
        group->SetBounds(8, 4, 314, 48);
        group->SetCaption(GB("示例"));
        example = NewLabel(this, group, exampleName, "", 12, 20);
    };
    makePanel("pnlNumber", pnlNumber, "grpNumberExample", grpNumberExample, "lblNumberExample", lblNumberExample);
    chkNumberThousand = NewBox(this, pnlNumber, "chkNumberThousand", "使用(,)千位分隔符(&U)", true, 8, 64);
    chkNumberThousand->OnClick = MakeEvent(this, &TfrmOptions::chkNumberThousandClick);
    chkNumberAutoZero = NewBox(this, pnlNumber, "chkNumberAutoZero", "小数位自动补零(&Z)", true, 8, 92);
    chkNumberAutoZero->OnClick = MakeEvent(this, &TfrmOptions::chkNumberAutoZeroClick);
    makePanel("pnlMoney", pnlMoney, "grpMoneyExample", grpMoneyExample, "lblMoneyExample", lblMoneyExample);
    chkMoneyThousand = NewBox(this, pnlMoney, "chkMoneyThousand", "使用千位分隔符(,)(&U)", true, 8, 64);
    chkMoneyThousand->OnClick = MakeEvent(this, &TfrmOptions::chkMoneyThousandClick);
    chkMoneyAutoZero = NewBox(this, pnlMoney, "chkMoneyAutoZero", "小数位自动补零(&Z)", true, 8, 92);
    chkMoneyAutoZero->OnClick = MakeEvent(this, &TfrmOptions::chkMoneyAutoZeroClick);

    lblNumberHint = New<TDBLabel>(this);
    lblNumberHint->SetName("lblNumberHint");
    lblNumberHint->SetParent(tsDisplay);
    lblNumberHint->SetLeft(8);
    lblNumberHint->SetTop(156);
    lblNumberHint->SetCaption(GB("数值格式用于一般数字的表示。") + "\r\n" + GB("金额格式则提供了单价、金额的专用格式") + "\r\n");

    btnOK = New<TBitBtn>(this);
    btnOK->SetName("btnOK");
    btnOK->SetParent(this);
    btnOK->SetBounds(300, 238, 75, 25);
    btnOK->SetCaption(GB("确定"));
    btnOK->SetDefault(true);
    btnOK->SetModalResult(mrOk);
    btnOK->OnClick = MakeEvent(this, &TfrmOptions::btnOKClick);
    btnCancel = New<TBitBtn>(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(this);
    btnCancel->SetBounds(388, 238, 75, 25);
    btnCancel->SetCaption(GB("取消"));
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);

    // Never shown: its first line is the source text from which FormCreate makes the caption.
    mmoMsg = New<TMemo>(this);
    mmoMsg->SetName("mmoMsg");
    mmoMsg->SetParent(this);
    mmoMsg->SetVisible(false);
    mmoMsg->Lines()->Add(GB("选项"));

    // The form's events are attached last, when every control their handlers touch exists.
    OnCreate = MakeEvent(this, &TfrmOptions::FormCreate);
    OnShow = MakeEvent(this, &TfrmOptions::FormShow);
}

void TfrmOptions::Destroy()
{
    // The snapshot list is made without an owner, so it has to be freed here. It is still null
    // when the dialog was never shown.
    if (FSnapshot) {
        FSnapshot->Free();
        FSnapshot = nullptr;
    }
    inherited::Destroy();
}

// ---------------------------------------------------------------------------
// Event handlers

void TfrmOptions::FormCreate(TObject* Sender)
{
    TfrmQVDialog::FormCreate(Sender);
    // Replaces the caption set in Create with the converted text of the hidden memo, so that memo
    // must keep at least one line.
    SetCaption(QvConverter->TitleOf(QvConverter->FromUI(Variant(mmoMsg->Lines()->Strings(0))).AsString()));
    pgMain->SetActivePageIndex(0);
    pnlNumber->SetVisible(false);
    pnlMoney->SetVisible(false);
    // Selects the first type. Both panels stay hidden until InitDisplay calls lstTypeClick at
    // show.
    lstType->SetItemIndex(0);
    AfterCreate();
}

void TfrmOptions::FormShow(TObject* Sender)
{
    TfrmQVDialog::FormShow(Sender);
    // Loading must come before InitDisplay, which takes the snapshot: the other way round, values
    // just loaded from the server would count as changes by the user.
    LoadSettings();
    InitDisplay();
}

void TfrmOptions::lstTypeClick(TObject*)
{
    // Item 0 shows the number panel and item 1 the money panel; with nothing selected (-1) both
    // are hidden. The order of the items added in Create must stay in step.
    pnlNumber->SetVisible(lstType->ItemIndex() == 0);
    pnlMoney->SetVisible(lstType->ItemIndex() == 1);
}

void TfrmOptions::chkNumberThousandClick(TObject*) { RefreshExamples(); }
void TfrmOptions::chkNumberAutoZeroClick(TObject*) { RefreshExamples(); }
void TfrmOptions::chkMoneyThousandClick(TObject*) { RefreshExamples(); }
void TfrmOptions::chkMoneyAutoZeroClick(TObject*) { RefreshExamples(); }

void TfrmOptions::btnOKClick(TObject*)
{
    // Saving runs before the result is final. On failure the result goes back to mrNone, which
    // keeps the dialog open with the user's boxes as they are, ready for another try.
    SetModalResult(mrOk);
    const AnsiString failure = SaveSettings();
    if (failure.IsEmpty())
        return;
    SetModalResult(mrNone);
    MessageDlg(failure, mtError, {mbOK});
}

// ---------------------------------------------------------------------------
// Getters

bool TfrmOptions::GetFocusPageOne() const { return chkFocusPageOne->Checked(); }
bool TfrmOptions::GetKeepOnAdd() const { return chkKeepOnAdd->Checked(); }
bool TfrmOptions::GetMoneyAutoZero() const { return chkMoneyAutoZero->Checked(); }
bool TfrmOptions::GetMoneyThousand() const { return chkMoneyThousand->Checked(); }
bool TfrmOptions::GetNumberAutoZero() const { return chkNumberAutoZero->Checked(); }
bool TfrmOptions::GetNumberThousand() const { return chkNumberThousand->Checked(); }
bool TfrmOptions::GetColorManage() const { return chkColorManage->Checked(); }
bool TfrmOptions::GetFastInput() const { return chkFastInput->Checked(); }

// ---------------------------------------------------------------------------
// Loading and saving

TUserOptionsOwner* TfrmOptions::OptionsOwner() const { return dynamic_cast<TUserOptionsOwner*>(Owner()); }

void TfrmOptions::LoadSettings()
{
    const AnsiString text = GetUserDefine(Brokers(), "NumberFieldsSetting");
    // Starts from the boxes' present states; they are only written back when a text was stored and
    // could be read. The number formats are loaded for any owner.
    TNumberFieldsSetting setting{chkNumberAutoZero->Checked(), chkNumberThousand->Checked(),
        chkMoneyAutoZero->Checked(), chkMoneyThousand->Checked()};
    if (!text.IsEmpty() && ParseNumberFieldsSetting(text, setting)) {
        chkNumberAutoZero->SetChecked(setting.QuantityAutoZero);
        chkNumberThousand->SetChecked(setting.QuantityThousand);
        chkMoneyAutoZero->SetChecked(setting.MoneyAutoZero);
        chkMoneyThousand->SetChecked(setting.MoneyThousand);
    }
    // The four single options are loaded only for an owner that keeps them itself, each with its
    // own call to the server.
    if (!OptionsOwner())
        return;
    chkFocusPageOne->SetChecked(ReadUserOption(Brokers(), uoFocusPageOne));
    chkKeepOnAdd->SetChecked(ReadUserOption(Brokers(), uoKeepOnAdd));
    chkColorManage->SetChecked(ReadUserOption(Brokers(), uoColorManage));
    chkFastInput->SetChecked(ReadUserOption(Brokers(), uoFastInput));
}

void TfrmOptions::InitDisplay()
{
    // Called directly so that the panel fits the selected item without a click by the user.
    lstTypeClick(lstType);
    RefreshExamples();
    if (!FSnapshot)
        FSnapshot = New<TStringList>();
    // The list is reused, so showing the dialog again replaces the old states. Each line is the
    // box's name and state, the form in which Changed looks them up.
    FSnapshot->Clear();
    for (TBitCheckBox* box : Boxes())
        FSnapshot->Add(box->Name() + "=" + BoolText(box->Checked()));
}

void TfrmOptions::RefreshExamples()
{
    // Two decimals stand in when the owner cannot tell the currency's; the quantity example has a
    // fixed 3.
    int moneyDigits = 2;
    if (TUserOptionsOwner* owner = OptionsOwner())
        moneyDigits = owner->OptionsMoneyDigits();
    // The sample has enough digits to show grouping and a single decimal to show padding. With 2
    // money decimals it appears as "9,999,999.90" with both boxes on and as "9999999.9" with both
    // off.
    const double sample = 9999999.9;
    lblMoneyExample->SetCaption(
        FormatFloat(NumberPattern(chkMoneyThousand->Checked(), chkMoneyAutoZero->Checked(), moneyDigits), sample));
    lblNumberExample->SetCaption(
        FormatFloat(NumberPattern(chkNumberThousand->Checked(), chkNumberAutoZero->Checked(), 3), sample));
}

std::vector<TBitCheckBox*> TfrmOptions::Boxes() const
{
    // A box left out of this list gets no line in the snapshot, so Changed would report it as
    // changed every time.
    return {chkKeepOnAdd, chkFocusPageOne, chkColorManage, chkFastInput, chkNumberThousand, chkNumberAutoZero,
        chkMoneyThousand, chkMoneyAutoZero};
}

bool TfrmOptions::Changed(TBitCheckBox* Box) const
{
    // Without a snapshot every box counts as changed, so SaveSettings called before the dialog was
    // shown would send all options.
    return !FSnapshot || FSnapshot->Values(Box->Name()) != BoolText(Box->Checked());
}

AnsiString TfrmOptions::SaveSettings()
{
    // Ties each box to the option it stores. The number format boxes are missing here because they
    // are sent together further down.
    const std::pair<TBitCheckBox*, const TUserOption*> options[] = {
        {chkKeepOnAdd, &uoKeepOnAdd},
        {chkFocusPageOne, &uoFocusPageOne},
        {chkColorManage, &uoColorManage},
        {chkFastInput, &uoFastInput},
    };
    AnsiString failure;
    // Keeps only the first error. Later options are still sent after a failure, so some may be
    // stored although the answer is an error.
    auto note = [&failure](const AnsiString& error) {
        if (failure.IsEmpty())
            failure = error;
    };
    for (const auto& [box, option] : options)
        if (Changed(box))
            note(WriteUserOption(Brokers(), *option, box->Checked()));
    // One changed format sends all four, since the stored text holds them together. The
    // initialiser follows the field order of TNumberFieldsSetting, auto zero before thousand, for
    // quantity and then for money; swapped values would still compile.
    if (Changed(chkNumberThousand) || Changed(chkNumberAutoZero) || Changed(chkMoneyThousand)
        || Changed(chkMoneyAutoZero))
        note(SetUserDefine(Brokers(), UserOptionsAllPrograms, ".",
            NumberFieldsSettingText({GetNumberAutoZero(), GetNumberThousand(), GetMoneyAutoZero(), GetMoneyThousand()})));
    // The snapshot is not renewed here, so another OK after a failure sends every changed option
    // again, including those already stored.
    return failure;
}
