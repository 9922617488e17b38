// The single-table form's colour rules: the rules of the program read at
// showing, the head controls coloured from the colour row of the current
// document, the rows and cells of the head grid painted from theirs, and the
// colour filter, which shows the head rows of one colour condition.

#include "framework/SingleCF.h"

#include "framework/QvColorQBE.h"
#include "framework/QvQBE.h"
#include "framework/libColormanage.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Menus.h"

// Turns the colour rules stored for the program into painted colours and into a filter on the head
// rows. The rules arrive as one XML text, which is read twice: once to build the colour components
// that paint, once to build the list of filter conditions. FColorManage switches both uses, and
// painting also needs the components and an open colour data set. The condition list is the shared
// state of the filter: the menu and the dialog only set its Checked flags, and ApplyColorFilter
// then turns the checked entries into a where clause joined to FWhere.
void TfrmSingle::CreateColorComponents(const AnsiString& Setting)
{
    if (FColorComponents)
        FColorComponents->Free();
    // Cleared before the new object is built, so that an exception from CreateFromXml leaves a
    // null pointer, which the other methods test for, and not one to the freed object.
    FColorComponents = nullptr;
    FColorComponents = TColorComponents::CreateFromXml(this, "head", Setting);
    if (TdmSingle* dm = SingleModule())
        FColorComponents->KeyFields = dm->FKeyFields;
    FColorComponents->RequiredFields = FRequiredFields;
}

// The colour rows are worked out by the server from each document's values
// as they are when read, so they come with every query while the colour
// rules are on. While they are off nothing shows them (switched on, they
// take effect at the next start): the query reads none, and the rows of an
// earlier one go.
bool TfrmSingle::OpenColorData(const AnsiString& Where, const AnsiString& Order)
{
    if (FColorManage)
        return TfrmBase::OpenColorData(Where, Order);
    if (TdmSingle* dm = SingleModule())
        dm->cdsMainColor->Close();
    return false;
}

void TfrmSingle::ReopenColorData()
{
    // In state 2 the colour rows are read by key; in the other states they are read again with the
    // form's present query and order.
    if (FFormState == 2)
        OpenColorDataByKey();
    else
        OpenColorData(FWhere, FOrderBy);
}

void TfrmSingle::SetupColorRules()
{
    // The components are built once: while they exist, a further call does nothing and does not
    // read the setting again.
    if (!FColorManage || FColorComponents)
        return;
    try {
        AnsiString rules;
        GetColorSetting(rules);
        if (rules.IsEmpty())
            return;
        CreateColorComponents(rules);
    } catch (const EAbort&) {
        // Caught ahead of the general handler, so that an abort reaches the caller and is not
        // logged as a fault in the rules.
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
    // Cells take rule colours only in form state 0 and while the colour rows are open; otherwise
    // they keep the colours the grid gave them.
    if (!dm || !FColorComponents || !FColorManage || !dm->cdsMainColor->Active() || FFormState != 0)
        return;
    try {
        Variant values;
        GetKeyValues(values);
        // A key of one field comes as an array with equal bounds, such as 0 to 0, and is unwrapped
        // to its plain value. A key of several fields stays an array, in step with FKeyFields.
        if (VarArrayDimCount(values) == 1 && VarArrayHighBound(values, 1) == VarArrayLowBound(values, 1))
            values = values[VarArrayLowBound(values, 1)];
        FColorComponents->CalcGridCellColors(gdHead, Field, ABrush, AFont, dm->cdsMainColor, values, dm->FKeyFields);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        // Painting never fails: the cell keeps its plain colours.
    }
}

namespace {

// The text with "$$" outside quoted literals replaced: a literal that holds
// "$$" is data and stays as it is.
AnsiString ReplaceDatabasePrefix(const AnsiString& text, const AnsiString& prefix)
{
    const std::string& s = text.str();
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A doubled quote inside a literal flips the flag twice and so leaves it as it was. With
        // the prefix "DB..", the text $$T = '$$' becomes DB..T = '$$'.
        if (s[i] == '\'')
            quoted = !quoted;
        if (!quoted && s[i] == '$' && i + 1 < s.size() && s[i + 1] == '$') {
            out += prefix.str();
            ++i;
            continue;
        }
        out += s[i];
    }
    return AnsiString(out);
}

TColor ColorOf(const AnsiString& text, TColor fallback)
{
    int value = 0;
    // Blank or non-numeric text gives the fallback, so a condition without a usable colour can
    // still be drawn.
    return TryStrToInt(Trim(text), value) ? TColor(value) : fallback;
}

} // namespace

// ---------------------------------------------------------------------------
// Colour filter

void TfrmSingle::GetColorSetting(AnsiString& Setting)
{
    Setting = "";
    const auto rows = SqlRows(SimpleSql(
        "SELECT NH003 FROM $$ADMNH WHERE NH001 = " + QuotedStr(UpperCase(Brokers->ProgramID)), "NH003"));
    // No row leaves the setting empty, which the callers take as having no rules.
    if (!rows.empty() && !rows[0].empty())
        Setting = rows[0][0];
}

void TfrmSingle::ReadColorFilterConditions(const AnsiString& Setting)
{
    // Emptied first, so that an empty or unreadable setting leaves no conditions from an earlier
    // read.
    FColorFilterConditions.clear();
    IXMLDOMDocument doc = CoDOMDocument();
    if (Setting.IsEmpty() || !doc.loadXML(LibStrs::AnsiToWide(Setting, 936)))
        return;
    IXMLDOMNodeList components = doc.selectNodes(u"//colormanager/head/component[@enable=\"Y\"]");
    for (int i = 0; i < components.length(); ++i) {
        IXMLDOMNode component = components.item(i);
        if (LibStrs::WideToAnsi(VarToWideStr(component.getAttribute(u"name")), 936) != "gdHead")
            continue;
        IXMLDOMNodeList conditions = component.selectNodes(u"condition");
        for (int j = 0; j < conditions.length(); ++j) {
            IXMLDOMNode c = conditions.item(j);
            // A missing attribute reads as empty text, so the condition still enters the list.
            auto attribute = [&](const char16_t* name) {
                const Variant v = c.getAttribute(name);
                return VarIsNull(v) || VarIsEmpty(v) ? AnsiString() : LibStrs::WideToAnsi(VarToWideStr(v), 936);
            };
            TColorFilterCondition condition;
            condition.Value = attribute(u"value");
            condition.ColorX = attribute(u"colorx");
            condition.BkColor = attribute(u"bkcolor");
            condition.Msg = attribute(u"msg");
            FColorFilterConditions.push_back(condition);
        }
        // Only the first enabled component named gdHead supplies conditions.
        break;
    }
}

void TfrmSingle::SetupColorFilter()
{
    if (!FColorManage)
        return;
    try {
        AnsiString setting;
        GetColorSetting(setting);
        ReadColorFilterConditions(setting);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        WriteAlertLog(Brokers->ProgramID, AnsiString("SingleCF SetupColorFilter: ") + e.what(), "D");
        FColorFilterConditions.clear();
    }
    BuildColorMenu();
    // The dialog is created once, and only when there are conditions; btnColorQueryClick hands it
    // a fresh copy of them each time it is shown.
    if (!FColorQBEForm && !FColorFilterConditions.empty()) {
        TOwned<TColorConditions> conditions = MakeOwned<TColorConditions>();
        HeadColorConditions(conditions.get());
        FColorQBEForm = CreateColorQBEForm(this, conditions.get());
    }
    FColorButton->SetVisible(FColorQBEForm && !FColorFilterConditions.empty() && btnQuery->Visible());
}

void TfrmSingle::HeadColorConditions(TColorConditions* Conditions) const
{
    Conditions->Clear();
    // Items are added in list order, because btnColorQueryClick copies the ticks back by position.
    for (const TColorFilterCondition& c : FColorFilterConditions) {
        TColorCondition* item = Conditions->Add();
        item->Value = c.Value;
        item->ColorX = c.ColorX;
        item->BkColor = c.BkColor;
        item->Msg = c.Msg;
        item->Checked = c.Checked;
    }
}

void TfrmSingle::btnColorQueryClick(TObject*)
{
    if (!FColorQBEForm)
        return;
    TOwned<TColorConditions> conditions = MakeOwned<TColorConditions>();
    HeadColorConditions(conditions.get());
    // When Execute returns false, the ticks and the rows shown stay as they were.
    if (!FColorQBEForm->Execute(FColorManage, conditions.get()))
        return;
    for (int i = 0; i < conditions->Count() && i < static_cast<int>(FColorFilterConditions.size()); ++i)
        FColorFilterConditions[static_cast<std::size_t>(i)].Checked = conditions->Items(i)->Checked;
    // The user switched the colours off in the dialog. With FColorManage false, painting stops and
    // OpenColorData closes the colour rows, yet the ticked conditions are still applied below.
    if (FColorComponents && !FColorQBEForm->IsColorManage()) {
        FColorComponents->RestoreColors();
        FColorButton->SetVisible(false);
        FColorManage = false;
        ArrangeToolButtons(ToolBar1);
    }
    ApplyColorFilter();
}

void TfrmSingle::BuildColorMenu()
{
    if (FColorFilterConditions.empty())
        return;
    pmColorCondition->Items()->Clear();
    pmColorCondition->SetOwnerDraw(true);
    for (std::size_t i = 0; i < FColorFilterConditions.size(); ++i) {
        auto* item = New<TMenuItem>(this);
        item->SetName("mnuColor" + IntToStr(static_cast<int>(i)));
        item->SetCaption(VarToStr(ToUI(FColorFilterConditions[i].Msg)));
        // The tag is the condition's index in the list; drawing and clicking both find their
        // condition through it.
        item->SetTag(static_cast<int>(i));
        item->OnClick = MakeEvent(this, &TfrmSingle::ColorConditionClick);
        item->OnDrawItem = MakeEvent(this, &TfrmSingle::ColorMenuDrawItem);
        pmColorCondition->Items()->Add(item);
    }
}

void TfrmSingle::ColorMenuDrawItem(TObject* Sender, TCanvas* ACanvas, TRect ARect, bool Selected)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item || item->Tag() < 0 || item->Tag() >= static_cast<int>(FColorFilterConditions.size()))
        return;
    const TColorFilterCondition& c = FColorFilterConditions[static_cast<std::size_t>(item->Tag())];
    ACanvas->Font()->SetColor(ColorOf(c.ColorX, clBlack));
    // A selected item swaps only its background for the highlight; its text keeps the condition's
    // colour.
    if (Selected)
        ACanvas->Brush()->SetColor(clHighlight);
    else
        ACanvas->Brush()->SetColor(Trim(c.BkColor).IsEmpty() ? clMenu : ColorOf(c.BkColor, clMenu));
    ACanvas->FillRect(ARect);
    const AnsiString text = item->Caption();
    // Centres the caption: in a rectangle 100 wide, a text 40 wide starts 30 from the left.
    const int x = ARect.Left + (ARect.Right - ARect.Left - ACanvas->TextWidth(text)) / 2;
    const int y = ARect.Top + (ARect.Bottom - ARect.Top - ACanvas->TextHeight(text)) / 2;
    ACanvas->TextOut(x, y, text);
}

void TfrmSingle::ColorConditionClick(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item)
        return;
    // A menu click picks one condition alone and unticks whatever the dialog had combined.
    for (std::size_t i = 0; i < FColorFilterConditions.size(); ++i)
        FColorFilterConditions[i].Checked = static_cast<int>(i) == item->Tag();
    ApplyColorFilter();
}

void TfrmSingle::ApplyColorFilter()
{
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    AnsiString T;
    for (const TColorFilterCondition& c : FColorFilterConditions)
        if (c.Checked)
            T += " ( " + c.Value + " ) or ";
    // Drops the last "or " of three characters. With A and B checked and X in FWhere, the clause
    // becomes (X) and ( ( A ) or  ( B ) ); the outer brackets keep the "or" from escaping the
    // user's query.
    if (!T.IsEmpty())
        T = T.SubString(1, T.Length() - 3);
    // The filter narrows the user's own query and never replaces it.
    if (!T.IsEmpty() && !Trim(FWhere).IsEmpty())
        T = "(" + FWhere + ") and (" + T + ")";
    // With nothing checked, the user's own query runs again, which removes the filter.
    if (T.IsEmpty())
        T = FWhere;
    // Done after the joining, so that "$$" is replaced in the user's part as well as in the
    // conditions; FWhere itself is not changed.
    T = ReplaceDatabasePrefix(T, Brokers->Database + "..");
    // Runs on every way out from here, an abort included, so the browse page is shown whether or
    // not the filter worked.
    TScopeExit browse([&] {
        pgHead->SetActivePage(tbsBrowse);
        if (gdHead->CanFocus())
            gdHead->SetFocus();
    });
    try {
        const TCursor cursor = Screen->Cursor();
        Screen->SetCursor(crHourGlass);
        // Leaving the try block restores the cursor before a handler below shows its message.
        TScopeExit back([&] { Screen->SetCursor(cursor); });
        if (SQLType == 0)
            if (auto* qbe = dynamic_cast<TQBEForm*>(FQBEForm))
                dm->AppServer.OleProcedure("SetTopRow", qbe->GetTopRows());
        // Copied before the call, so that FWhere can be put back whatever SetCondition does to it;
        // otherwise a second filter could be narrowed by the first.
        const AnsiString W = FWhere;
        const AnsiString O = FOrderBy;
        const bool ok = SetCondition(dm->cdsMain, T, O);
        // The filter is not the form's query: the next filter starts from it.
        FWhere = W;
        if (!ok) {
            Brokers->ShowCodedMessage("E", "000032", {GB("颜色筛选出错！！")});
            // A refused filter falls back to the user's query, so the grid does not depend on the
            // failed one.
            SetCondition(dm->cdsMain, FWhere, FOrderBy);
        }
        // State 0 is also what ApplyHeadColorRules requires before it colours the cells.
        SetFormState(0);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        ::MessageDlg(VarToStr(ToUI(AnsiString(e.what()))), mtError, {mbOK}, 0);
        Brokers->ShowCodedMessage("W", "000001", {""}, 936, false);
    }
}
