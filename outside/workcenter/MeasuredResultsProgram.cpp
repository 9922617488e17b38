/*
 * Registers KWAT25 as a launchable program and runs its window. A launch is unpacked into
 * condition, target and rights, and Open stores the session and these before the modal loop
 * starts, because both loading and saving go through them. Load fills the grid and the value box
 * from the server's answer; OK or Enter leads to Save, which parses the box and sends the number
 * back with the same condition and target. The count that Save keeps becomes the launch's result.
 */
#include "outside/workcenter/MeasuredResultsProgram.h"

#include "outside/workcenter/WorkCenter.h"
#include "outside/workcenter/WorkCenterText_p.h"

#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/core/Messages.h"

#include <cmath>

namespace workcenter {

namespace {

// The columns of the server's answer the window shows, and their titles.
constexpr int kItemColumn = 4;
// Indexes into a server row, in the order of kTitles. Both lists must keep the same length and
// order, since the position here is the grid column: server column 10 lands in grid column 5,
// under the last title.
constexpr int kShownColumns[] = {kItemColumn, 6, 7, 8, 9, 10};
constexpr int kValueColumn = 10;
const char* const kTitles[] = {"检验项目", "名称", "检验标准", "上限", "下限", "测量值"};

// Numbers read and written the same whatever the user's locale.
const TFormatSettings& Invariant()
{
    static const TFormatSettings fs{};
    return fs;
}

// Uses the same settings as the parsing in Save, so a number that Load puts in the box is read
// back under the same rules.
AnsiString Shown(const Variant& v)
{
    if (VarIsNumeric(v))
        return FloatToStr(v.AsDouble(), Invariant());
    return VarToStr(v);
}

} // namespace

void TfrmKWAT25::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmKWAT25");
    SetCaption(detail::ToInterfaceText(GB("检验测量数据"), InterfaceCodePage()));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(560);
    SetClientHeight(240);
    OnShow = MakeEvent(this, &TfrmKWAT25::FormShow);

    pnlValue = New<TPanel>(this);
    pnlValue->SetName("pnlValue");
    pnlValue->SetParent(this);
    pnlValue->SetHeight(36);
    pnlValue->SetAlign(alBottom);
    pnlValue->SetBevelOuter(bvNone);
    pnlValue->SetCaption("");
    lblValue = New<TLabel>(this);
    lblValue->SetName("lblValue");
    lblValue->SetParent(pnlValue);
    lblValue->SetBounds(8, 11, 48, 16);
    lblValue->SetCaption(GB("测量值"));
    edValue = New<TEdit>(this);
    edValue->SetName("edValue");
    edValue->SetParent(pnlValue);
    edValue->SetBounds(60, 7, 140, 22);
    edValue->OnKeyDown = MakeEvent(this, &TfrmKWAT25::edValueKeyDown);
    btnOK = New<TButton>(this);
    btnOK->SetName("btnOK");
    btnOK->SetParent(pnlValue);
    btnOK->SetBounds(384, 6, 80, 24);
    btnOK->SetCaption(GB("确定"));
    btnOK->OnClick = MakeEvent(this, &TfrmKWAT25::btnOKClick);
    btnCancel = New<TButton>(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(pnlValue);
    btnCancel->SetBounds(472, 6, 80, 24);
    btnCancel->SetCaption(GB("取消"));
    // Escape then acts as this button, whose modal result ends the window without passing through
    // Save.
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);

    grdRows = New<TLookupGrid>(this);
    grdRows->SetName("grdRows");
    grdRows->SetParent(this);
    grdRows->SetAlign(alClient);
    std::vector<AnsiString> titles;
    for (const char* t : kTitles)
        titles.push_back(GB(t));
    grdRows->SetColumns(std::move(titles));

    SetActiveControl(edValue);
}

void TfrmKWAT25::Open(std::shared_ptr<TWorkCenterSession> session, const AnsiString& condition, const Variant& target,
    bool readOnly)
{
    m_session = std::move(session);
    m_condition = condition;
    m_target = target;
    // Load reads the three members set above, so they must come first. If the server refuses, the
    // exception leaves from here and the window is not shown.
    Load();
    m_readOnly = readOnly;
    edValue->SetEnabled(!readOnly);
    btnOK->SetEnabled(!readOnly);
}

// Create made the value box the active control, but Open has disabled it in this mode, so the
// focus has to go elsewhere before the user types.
void TfrmKWAT25::FormShow(TObject*)
{
    // Looking only, the window starts on its list.
    if (m_readOnly)
        SetActiveControl(grdRows);
}

// Turns the second element of the answer into grid rows. A row shorter than expected gets empty
// texts for its missing columns, so each grid row still has one text per title.
void TfrmKWAT25::Load()
{
    Variant answer = m_session->MeasuredRows(m_condition, m_target);
    std::vector<std::vector<AnsiString>> rows;
    AnsiString value;
    for (const Variant& row : detail::ItemsOf(answer[1])) {
        std::vector<Variant> cells = detail::ItemsOf(row);
        std::vector<AnsiString> texts;
        for (int c : kShownColumns)
            texts.push_back(c < static_cast<int>(cells.size()) ? Shown(cells[c]) : AnsiString());
        // The list is still empty only for the first row, so the box starts with that row's value;
        // without rows it stays empty.
        if (rows.empty() && kValueColumn < static_cast<int>(cells.size()))
            value = Shown(cells[kValueColumn]);
        rows.push_back(std::move(texts));
    }
    grdRows->SetRows(std::move(rows));
    edValue->SetText(value);
    // With the old value selected, typing replaces it instead of adding to it.
    edValue->SelectAll();
}

void TfrmKWAT25::Save()
{
    double value = 0;
    // Blanks around the number are allowed. The finite check is separate because a parse that
    // succeeds may still yield an infinity or NaN.
    if (!TryStrToFloat(Trim(edValue->Text()), value, Invariant()) || !std::isfinite(value)) {
        MessageDlg(GB("测量值必须是数字"), mtError, {mbOK}, 0);
        SetActiveControl(edValue);
        return;
    }
    try {
        // Assigned only when the call returns, so a refused write leaves the count at 0. Both
        // failure paths return without a modal result, which keeps the window open for another
        // try.
        m_written = m_session->WriteMeasured(m_condition, m_target, value);
    } catch (const EOleException& e) {
        // The server's words say why (rights, a confirmed document).
        MessageDlg(e.Message(), mtError, {mbOK}, 0);
        return;
    }
    SetModalResult(mrOk);
}

void TfrmKWAT25::btnOKClick(TObject*) { Save(); }

void TfrmKWAT25::edValueKeyDown(TObject*, WORD& Key, TShiftState)
{
    if (Key == VK_RETURN) {
        // Clearing the key marks it as handled, so Enter isn't processed again after Save.
        Key = 0;
        Save();
    }
}

namespace {

int RunMeasuredResults(const TWorkLaunch& launch, Variant& Result)
{
    std::vector<Variant> param = detail::ItemsOf(launch.Param);
    if (param.size() < 2 || !launch.Session)
        throw EOleException("KWAT25: the parameter must be [condition, [table, field, key fields]]", DISP_E_BADPARAMCOUNT,
            "KWAT25");
    std::vector<Variant> mode = detail::ItemsOf(launch.Mode);
    // A missing or non-numeric rights entry counts as 0, which opens the window read-only.
    const int rights = mode.size() > 1 && VarIsNumeric(mode[1]) ? mode[1].AsInteger() : 0;
    auto* form = New<TfrmKWAT25>(nullptr);
    // Frees the form on every way out, including an exception from Open, and only after Written
    // has been read below.
    TScopeExit release([form] { form->Free(); });
    // Rights 8 masked with 0xFF give 8, so the value can be edited; 256 gives 0, so it is look
    // only.
    form->Open(launch.Session, VarToStr(param[0]), param[1], (rights & kHostCommandRights) == 0);
    form->ShowModal();
    Result = form->Written();
    return 0;
}

} // namespace

void RegisterMeasuredResultsProgram() { RegisterWorkProgram("KWAT25", &RunMeasuredResults); }

} // namespace workcenter
