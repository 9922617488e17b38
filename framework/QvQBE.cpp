// TQBEForm: the dialog's creation, its setup from the data sets, its own
// events and the verbs the forms call. The layout, the pages, the schemes
// and the condition texts have files of their own.

#include "framework/QvQBE.h"
#include "framework/QvQBE_p.h"

#include "framework/BaseCD.h"
#include "framework/RadicalCD.h"
#include "framework/RadicalCF.h"

#include "controls/ChkList.h"
#include "controls/ExtPage.h"
#include "controls/QvzEdit.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/HintWindow.h"
#include "platform/ui/core/Screen.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/ExtCtrls.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

using namespace detail::qbe;

namespace {

// Select-list items, each trimmed; "name=expression" reads as
// "expression name".
std::vector<std::string> SelectItems(const std::string& list)
{
    // Turns a select list into one text per column. "QTY, Total=A.PRICE*2" gives "QTY" and
    // "A.PRICE*2 Total", so BuildLists finds an expression in front of its name in either way of
    // writing it.
    std::vector<std::string> items;
    // Split answers one empty part for an empty text. Without this test a blank list would give
    // one empty item, and BuildLists would no longer see the select list as empty.
    if (TrimStd(list).empty())
        return items;
    for (std::string item : Split(list, ',')) {
        item = TrimStd(item);
        std::size_t eq = item.find('=');
        if (eq != std::string::npos) {
            std::string name = TrimStd(item.substr(0, eq));
            // Only a single word left of the first '=' counts as a name. In "CASE WHEN A=1 THEN 2
            // END" the left side holds blanks, so the item stays as it is.
            if (!name.empty() && name.find(' ') == std::string::npos)
                item = TrimStd(item.substr(eq + 1)) + " " + name;
        }
        items.push_back(item);
    }
    return items;
}

// One operator a line: the shown text, a tab, then the code. Create takes the text apart by these
// separators, so a new entry must keep both.
const char* const kGridOperators = "等于\t=\r\n大于或等于\t>=\r\n小于或等于\t<=\r\n大于\t>\r\n小于\t<\r\n不等于\t<>\r\n"
                                   "起始于\tLLIKE\r\n终止于\tRLIKE\r\n包含\tILIKE\r\n存在于\tIN";

std::string LabelItem(const std::string& label, const std::string& column, int width)
{
    // Pads by bytes, up to width: "Type" at width 22 gets 18 blanks before the tab. A longer label
    // is kept whole, and AfterTab gets the column back out of the item.
    std::string padded = label;
    while (padded.size() < static_cast<std::size_t>(width))
        padded += ' ';
    return padded + "\t" + column;
}

} // namespace

namespace detail::qbe {

std::string Upper(std::string s)
{
    // Only the bytes a to z change, so the result does not depend on the locale.
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string TrimStd(const std::string& s) { return Trim(AnsiString(s)).str(); }

std::vector<std::string> Split(const std::string& text, char sep)
{
    // The answer has one part more than the text has separators, empty ones included: "a,,b" gives
    // "a", "" and "b", "a," gives "a" and "", and an empty text gives one empty part.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

std::string InvariantNumber(const std::string& text)
{
    // Reads a number with '.' as the decimal sign whatever the locale, and writes it back in its
    // shortest form: " +1.50 " gives "1.5". Blank or unreadable text gives an empty answer, which
    // the caller must tell from a number.
    std::string t = TrimStd(text);
    if (t.empty())
        return {};
    double value = 0;
    const char* begin = t.c_str();
    const char* end = begin + t.size();
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (*begin == '+')
        ++begin;
    // The fixed format stops at an exponent and parsing stops at a grouping comma. The test of ptr
    // against end then refuses "1e5" and "1,234" instead of taking the 1 in front.
    auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::fixed);
    if (ec != std::errc() || ptr != end)
        return {};
    char buffer[64];
    auto [out, ec2] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec2 != std::errc())
        return {};
    return std::string(buffer, out);
}

bool IsNumericKind(TFieldType t)
{
    switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftBytes:
    case ftVarBytes: case ftLargeint:
        return true;
    default:
        return false;
    }
}

bool LastTwoArePositive(const std::string& name)
{
    // Looks at the last two characters only: "TA001" ends in 01 and passes, "TA100" ends in 00 and
    // does not. BuildLists therefore tries three characters as well for body fields.
    if (name.size() < 2)
        return false;
    int n = 0;
    return TryStrToInt(AnsiString(name.substr(name.size() - 2)), n) && n >= 1;
}

AnsiString YearMonthToSQL(const AnsiString& Text, int DateType, const AnsiString& Separator)
{
    // Gives the year and month as YYYYMM, or an empty text when they cannot be read. With "/" as
    // the separator, "2024/03" of type 1 and "03/2024" of type 2 both give "202403".
    AnsiString first = Trim(Text), second;
    if (!Separator.IsEmpty()) {
        const int at = first.Pos(Separator);
        if (at == 0)
            return AnsiString();
        // The second part is cut out before first is shortened, because both come from the same
        // text. The length passed is more than what remains, which simply takes everything up to
        // the end.
        second = Trim(first.SubString(at + Separator.Length(), first.Length()));
        first = Trim(first.SubString(1, at - 1));
    } else {
        // Without a separator the positions are fixed: four characters, then two, so "202403"
        // splits into "2024" and "03".
        second = first.SubString(5, 2);
        first = first.SubString(1, 4);
    }
    const bool monthFirst = DateType == 2 || DateType == 3;
    int year = 0, month = 0;
    if (!TryStrToInt(monthFirst ? second : first, year) || !TryStrToInt(monthFirst ? first : second, month))
        return AnsiString();
    // The month is only held to two digits, so 00 and 99 pass; a caller cannot take the result for
    // a real calendar month.
    if (year < 0 || year > 9999 || month < 0 || month > 99)
        return AnsiString();
    // Types 4 and 5 count years from 1911: "93/05" becomes 2004 and gives "200405". The range test
    // above sees the year as typed, before this addition.
    if (DateType == 4 || DateType == 5)
        year += 1911;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02d", year, month);
    return AnsiString(buffer);
}

std::string AfterTab(const std::string& item)
{
    // Cuts at the first tab only. An item without a tab is its own answer, so plain names can be
    // passed too.
    std::size_t tab = item.find('\t');
    return tab == std::string::npos ? item : item.substr(tab + 1);
}

} // namespace detail::qbe

// ---------------------------------------------------------------------------
// Record infos

void TRecordInfo::Create()
{
    // Each info owns its pick list, which lives until Destroy.
    PickList = New<TStringList>();
}

void TRecordInfo::Destroy()
{
    PickList->Free();
    inherited::Destroy();
}

void TRecordInfoList::Destroy()
{
    // The list owns the infos attached to its entries. They must go first, since the inherited
    // destructor drops the entries and with them the only way to reach the infos.
    ClearObjects();
    inherited::Destroy();
}

void TRecordInfoList::ClearObjects()
{
    // Entries without an info are passed over. Clear follows at once so that no entry is left
    // pointing at a freed info.
    for (int i = 0; i < Count(); ++i)
        if (TObject* o = Objects(i))
            o->Free();
    Clear();
}

TRecordInfo* TRecordInfoList::FindByLabel(const AnsiString& Label) const
{
    // Case is ignored and the first match wins when two infos share a label. The answer is null
    // when none matches, and the list keeps ownership of what it returns.
    for (int i = 0; i < Count(); ++i)
        if (auto* info = static_cast<TRecordInfo*>(Objects(i)); info && SameText(info->Label, Label))
            return info;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Creation

void TQBEForm::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("QBEForm");
    SetCaption(GB("设置查询条件"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetKeyPreview(true);
    SetClientWidth(620);
    SetClientHeight(420);
    // The lists made here have no owner, so each one needs its Free in Destroy.
    FFieldNames = New<TStringList>();
    FBodyFieldNames = New<TStringList>();
    OnShow = MakeEvent(this, &TQBEForm::FormShow);
    OnClose = MakeEvent(this, &TQBEForm::FormClose);
    OnActivate = MakeEvent(this, &TQBEForm::FormActivate);
    OnKeyPress = MakeEvent(this, &TQBEForm::FormKeyPress);
    FRecordInfos = New<TRecordInfoList>();
    FMessages = New<TStringList>();
    BuildLayout();
    // Labels are padded to one width so that the columns line up; a
    // single-byte interface's labels are longer.
    TCanvas* canvas = cboField->Canvas();
    canvas->SetFont(cboField->Font());
    // The item height is measured on Chinese characters, and measured again on Latin text for a
    // single-byte interface, so it must follow the setting of the font.
    cboField->SetItemHeight(canvas->TextHeight(GB("测试")) + 2);
    if (!UICodePage().IsChinese()) {
        // Both values have to stand before Setup runs: BuildLists pads the labels to FLabelWidth,
        // and cboFieldDrawItem places the columns by FTabStops.
        FLabelWidth = 22;
        FTabStops = 8;
        cboField->SetItemHeight(canvas->TextHeight("Test") + 5);
    }
    cboField2->SetItemHeight(cboField->ItemHeight());

    AnsiString text;
    GetLangMsg("TQBEForm", "C_Operators", GB(kGridOperators), true, text);
    for (const std::string& line : Split(text.str(), '\n')) {
        std::string l = line;
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        std::size_t tab = l.find('\t');
        // A line without a tab has no code and is dropped, which also skips an empty last line.
        if (tab == std::string::npos)
            continue;
        // Texts are trimmed and codes put in upper case, so a translated table with stray blanks
        // or small letters still gives the same codes.
        FOperators.emplace_back(AnsiString(TrimStd(l.substr(0, tab))), AnsiString(Upper(TrimStd(l.substr(tab + 1)))));
    }
    const char* cells[] = {"查询字段", "操作符", "条件"};
    for (int c = 0; c < 3; ++c) {
        // The keys are "Cells00", "Cells10" and "Cells20": the column first, then the heading row
        // 0.
        GetLangMsg("TQBEForm", "Cells" + IntToStr(c) + "0", GB(cells[c]), true, text);
        sg1->SetCells(c, 0, text);
    }
    // The drop-down is put together from FOperators, not from the raw text, so that a picked text
    // equals the display text stored there exactly.
    std::string operators;
    for (const auto& [display, code] : FOperators)
        operators += display.str() + "\t" + code.str() + "\r\n";
    sg1->SetControlCol(kColOperator, ccPickList, AnsiString(operators));
    sg1->SetControlCol(kColLogic, ccPickList, "AND\r\nOR");
    GetLangMsg("TQBEForm", "moMsgLngLines", moMsgLNG->Lines()->Text(), false, text);
    // One message a line. MessageLine finds them by position, so the order of the lines in a
    // translation matters.
    FMessages->SetText(text);
}

void TQBEForm::Destroy()
{
    FFieldNames->Free();
    FBodyFieldNames->Free();
    FRecordInfos->Free();
    FMessages->Free();
    inherited::Destroy();
}

// ---------------------------------------------------------------------------
// Setup

void TQBEForm::Setup(TDataSet* DataSet, const AnsiString& Alias, const AnsiString& KeyFields,
    const AnsiString& FieldExpressions, bool HideTopRows)
{
    // The fields are stored first because BuildFieldLists takes its data set, alias and
    // expressions from them. Call Setup before SetupBody, which reads the visibility of Panel2 set
    // here.
    FDataSet = DataSet;
    FAlias = Alias;
    FKeyFields = KeyFields;
    FFieldExpressions = Trim(FieldExpressions);
    BuildFieldLists();
    Panel2->SetVisible(!HideTopRows);
    ExtPageControl1->SetActivePage(TabSheet1);
    SetupSchemeColumns();
    try {
        LoadSchemeList();
    } catch (const Exception&) {
        // The list stays empty; the query itself does not need it.
    }
    FillRecordInfos();
    if (!FTextsConverted) {
        // The grid's header cells and operator table are language texts,
        // already in the interface code page: the grid takes the font and
        // keeps its cells and drop-downs (a second conversion would garble
        // them, and a picked operator would no longer be found).
        QvConverter->ConvertFormByList(this, VarArrayOf({VarArrayOf({"sg1", "Cells"})}), true);
        // Setup may run again on the same dialog. The flag keeps texts that are already converted
        // from going through the conversion a second time.
        FTextsConverted = true;
    }
    FillGridFields();
}

void TQBEForm::BuildFieldLists()
{
    BuildLists(FDataSet, FFieldExpressions, FFieldNames, cboField, ListBox1, false);
    if (cboField->Items()->Count() > 0) {
        cboField->SetItemIndex(0);
        // Setting the index in code raises no change event, so the handler is called directly to
        // bring the rest of the page in line with the first field.
        cboFieldChange(cboField);
    }
}

void TQBEForm::BuildBodyFieldLists()
{
    BuildLists(FBodyDataSet, FBodyFieldExpressions, FBodyFieldNames, cboField2, nullptr, true);
    if (cboField2->Items()->Count() > 0) {
        cboField2->SetItemIndex(0);
        cboField2Change(cboField2);
    }
}

void TQBEForm::BuildLists(TDataSet* DataSet, const AnsiString& Expressions, TStringList* Names, TComboBox* Fields,
    TCustomListBox* SortList, bool Body)
{
    // The lists are emptied before the data set is tested, so a missing or closed data set leaves
    // empty lists and not those of an earlier one.
    Names->Clear();
    Fields->Items()->Clear();
    if (SortList)
        SortList->Items()->Clear();
    if (!DataSet || !DataSet->Active())
        return;
    const std::vector<std::string> select = SelectItems(Expressions.str());
    const bool attach = (Body ? FBodyTable : FAlias) == "ATTACH";
    std::vector<std::string> items, audit, auditNames;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* f = DataSet->Fields().Fields(i);
        // Calculated and look-up fields have no column of their own to put in a condition.
        if (f->FieldKind() != fkData)
            continue;
        const std::string name = f->FieldName().str();
        const std::string label = Trim(f->DisplayLabel()).str();
        // Audit fields are taken before the visibility test, so hidden ones are offered too. They
        // are kept aside to stand after all the others.
        if (TdmRadical::IsAuditField(f->FieldName())) {
            audit.push_back(LabelItem(label, name, FLabelWidth));
            auditNames.push_back(name);
            continue;
        }
        // A body field numbered in hundreds, such as "TB100", fails the two-digit test with 00 and
        // passes the three-digit one with 100.
        bool numbered = LastTwoArePositive(name);
        if (Body && !numbered && name.size() >= 3) {
            int n = 0;
            numbered = TryStrToInt(AnsiString(name.substr(name.size() - 3)), n) && n >= 1;
        }
        // On an attachment body every data field counts, shown or not.
        if (!f->Visible() && !(Body && attach))
            continue;
        if (numbered || (Body && attach)) {
            items.push_back(LabelItem(label, name, FLabelWidth));
            Names->Add(AnsiString(name));
            continue;
        }
        // A field without a number is offered only when there is a select list to tell its
        // expression. If no item of that list mentions it, its own name serves as the column.
        if (select.empty())
            continue;
        std::string column = name;
        bool skip = false;
        for (const std::string& item : select)
            if (item.find(name) != std::string::npos) {
                // A body field computed by a subquery is left out. The test is for "SELECT" in
                // capitals.
                if (Body && item.find("SELECT") != std::string::npos) {
                    skip = true;
                    break;
                }
                // The expression is what stands before the blank and the name: for Total,
                // "A.PRICE*2 Total" gives "A.PRICE*2". An item without that ending, such as
                // "A.Total", is used whole.
                std::size_t at = item.find(" " + name);
                column = at == std::string::npos ? item : item.substr(0, at);
                break;
            }
        if (skip)
            continue;
        items.push_back(LabelItem(label, column, FLabelWidth));
        // Names gets the field name while the item shows the column. Both grow in step, so entry i
        // of Names belongs to item i in the order of adding; keep every push paired.
        Names->Add(AnsiString(name));
    }
    for (const std::string& n : auditNames)
        Names->Add(AnsiString(n));
    items.insert(items.end(), audit.begin(), audit.end());
    for (const std::string& item : items) {
        Fields->Items()->Add(AnsiString(item));
        if (SortList)
            SortList->Items()->Add(AnsiString(item));
    }
}

void TQBEForm::SetupBody(TDataSet* BodyDataSet, const AnsiString& BodyTable, const AnsiString& BodyKeyFields,
    const AnsiString& BodyFieldExpressions, const AnsiString& Join)
{
    FBodyDataSet = BodyDataSet;
    FBodyTable = BodyTable;
    FBodyKeyFields = BodyKeyFields;
    FHasBody = true;
    FBodyFieldExpressions = Trim(BodyFieldExpressions);
    // A blank Join keeps the join that FBodyJoin already holds.
    if (!Trim(Join).IsEmpty())
        FBodyJoin = Join;
    // The body filter is offered only where the top panel is shown, so this depends on Setup
    // having run.
    chkBody->SetVisible(Panel2->Visible());
    BuildBodyFieldLists();
}

void TQBEForm::FormShow(TObject* Sender)
{
    TQVForm::FormShow(Sender);
    WidenDropDowns();
    // This style lets the user type a row count; cbTopRowKeyPress keeps the typing to digits.
    if (UICodePage() == TCodePage::BIG5)
        cbTopRow->SetStyle(csDropDown);
}

void TQBEForm::WidenDropDowns()
{
    // A field's item is its padded label and its column; the room beyond the
    // widest text keeps the column clear of the list's scroll bar.
    auto widen = [](TComboBox* box, int extra) {
        TCanvas* canvas = box->Canvas();
        canvas->SetFont(box->Font());
        int widest = 0;
        for (int i = 0; i < box->Items()->Count(); ++i)
            widest = std::max(widest, canvas->TextWidth(box->Items()->Strings(i)));
        // The list is never made narrower than the box itself.
        box->Perform(CB_SETDROPPEDWIDTH, static_cast<WPARAM>(std::max(widest + extra, box->Width())));
    };
    widen(cboField, 60);
    widen(cboField2, 60);
    widen(CbOperator, 5);
    widen(CbOperator2, 5);
}

void TQBEForm::cboFieldDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState)
{
    auto* box = static_cast<TComboBox*>(Control);
    TCanvas* canvas = box->Canvas();
    // The background is painted before the index is tested, so a call without an item still leaves
    // a clean rectangle.
    canvas->FillRect(Rect);
    if (Index < 0 || Index >= box->Items()->Count())
        return;
    // Tabs expanded at every FTabStops average characters from the text's
    // start, so the columns of all items line up.
    const int stop = std::max(1, FTabStops * canvas->TextWidth("x"));
    const std::vector<std::string> parts = Split(box->Items()->Strings(Index).str(), '\t');
    int x = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Moves to the next stop beyond the text. With stops every 40 pixels, a label 95 wide puts
        // the column at 120, and one of exactly 80 also goes to 120, so the two never touch.
        if (i > 0)
            x = (x / stop + 1) * stop;
        canvas->TextOut(Rect.Left + 3 + x, Rect.Top + 1, AnsiString(parts[i]));
        x += canvas->TextWidth(AnsiString(parts[i]));
    }
}

void TQBEForm::ListBox1MouseMove(TObject* Sender, TShiftState, int X, int Y)
{
    auto* list = dynamic_cast<TCustomListBox*>(Sender);
    if (!list)
        return;
    const int index = list->ItemAtPos(Point(X, Y), true);
    // While the hint for this item is up, further moves inside the item change nothing, which
    // avoids flicker.
    if (index == FHintIndex && FHintWindow && FHintWindow->Active())
        return;
    RemoveHint();
    if (index < 0)
        return;
    FHintIndex = index;
    const TRect item = list->ItemRect(index);
    TCanvas* canvas = list->Canvas();
    canvas->SetFont(list->Font());
    std::string text = list->Items()->Strings(index).str();
    // Text that fits its row needs no hint.
    if (canvas->TextWidth(AnsiString(text)) < item.Width())
        return;
    std::replace(text.begin(), text.end(), '\t', ' ');
    if (!FHintWindow) {
        // Made on first need and owned by the form. RemoveHint releases only the window handle, so
        // the object serves the next hint again.
        FHintWindow = New<THintWindow>(this);
        FHintWindow->SetColor(static_cast<TColor>(0xDDFFFF));
    }
    FHintWindow->Font()->Assign(list->Font());
    const TRect need = FHintWindow->CalcHintRect(Screen->Width(), AnsiString(text));
    // The hint lies over the item from its top left corner, so it is at least as wide as the item
    // to cover the cut text.
    const int width = std::max(need.Width(), item.Width());
    const int height = need.Height() + (UICodePage() == TCodePage::English ? 4 : 0);
    TPoint at = list->ClientToScreen(Point(item.Left, item.Top));
    // Moved left as far as it takes to stay on the desktop.
    if (at.X + width > Screen->Width())
        at.X = std::max(0, Screen->Width() - width);
    FHintWindow->ActivateHint(Rect(at.X, at.Y, at.X + width, at.Y + height), AnsiString(text));
}

void TQBEForm::TabSheet2MouseMove(TObject*, TShiftState, int, int) { RemoveHint(); }

void TQBEForm::FormClose(TObject*, TCloseAction&) { RemoveHint(); }

void TQBEForm::RemoveHint()
{
    if (FHintWindow)
        FHintWindow->ReleaseHandle();
    // Forgetting the index lets the same item show its hint again on the next move.
    FHintIndex = -1;
}

void TQBEForm::FormActivate(TObject*)
{
    if (FFirstActivate) {
        ExtPageControl1->SetActivePage(TabSheet1);
        // The room of the missing body filter goes to the condition text.
        if (!Panel2->Visible() || !FHasBody)
            Memo1->SetHeight(Memo1->Height() + 10);
    }
    // The body filter starts switched off at every showing.
    if (chkBody->Visible()) {
        // The page is left before its tab is hidden.
        if (ExtPageControl1->ActivePage() == TabSheet3)
            ExtPageControl1->SetActivePage(TabSheet2);
        TabSheet3->SetTabVisible(false);
        chkBody->SetChecked(false);
    }
    // Called directly, because the default button must fit the page even when no page change took
    // place.
    ExtPageControl1Change(ExtPageControl1);
    FFirstActivate = false;
}

void TQBEForm::ExtPageControl1Change(TObject*)
{
    // Enter belongs to the grid on the general page; elsewhere it confirms.
    BBOK->SetDefault(ExtPageControl1->ActivePage() != TabSheet1);
}

void TQBEForm::chkBodyClick(TObject*)
{
    // The tab must be visible before its page can become the active one.
    TabSheet3->SetTabVisible(chkBody->Checked());
    ExtPageControl1->SetActivePage(chkBody->Checked() ? TabSheet3 : TabSheet2);
}

void TQBEForm::DateLayout(int& Type, AnsiString& Separator) const
{
    // The data module that owns the data set decides, then the form that owns the dialog. Type 1
    // with "/" stays when neither is of the expected class.
    Type = 1;
    Separator = "/";
    if (auto* dm = FDataSet ? dynamic_cast<TdmRadical*>(FDataSet->Owner()) : nullptr) {
        Type = dm->DateType;
        Separator = dm->DateSeparator;
    } else if (auto* f = dynamic_cast<TfrmRadical*>(Owner())) {
        Type = f->DateType;
        Separator = f->DateSeparator;
    }
}

void TQBEForm::cbTopRowKeyPress(TObject*, char& Key)
{
    // A key set to 0 is swallowed. Backspace arrives as a character as well and has to be let
    // through.
    if ((Key < '0' || Key > '9') && Key != '\b')
        Key = 0;
}

// ---------------------------------------------------------------------------
// The forms' verbs

bool TQBEForm::Execute(AnsiString& Where, AnsiString& OrderBy)
{
    // On cancel both texts keep what the caller had in them. On OK, BBOKClick has already built
    // the condition that GetWhere returns.
    if (ShowModal() != mrOk)
        return false;
    // Without a chosen order the rows are sorted by the key fields given to Setup.
    OrderBy = Trim(FOrderBy).IsEmpty() ? FKeyFields : FOrderBy;
    Where = QvConverter->FromUI(GetWhere()).AsString();
    return true;
}

void TQBEForm::GetCondition(AnsiString& Where, AnsiString& OrderBy)
{
    // Builds the condition without showing the dialog. Unlike Execute it hands back FOrderBy as it
    // is, so the order may be empty.
    DoCondition();
    Where = QvConverter->FromUI(GetWhere()).AsString();
    OrderBy = FOrderBy;
}

// Blank or unreadable text counts as 500 rows.
int TQBEForm::GetTopRows() const { return StrToIntDef(Trim(cbTopRow->Text()), 500); }

void TQBEForm::SetTopRows(int N)
{
    const AnsiString text = IntToStr(N);
    int at = cbTopRow->Items()->IndexOf(text);
    // A number the list lacks is put at its top, so that it can be selected like the others.
    if (at < 0) {
        cbTopRow->Items()->Insert(0, text);
        at = 0;
    }
    cbTopRow->SetItemIndex(at);
    cbTopRow->SetText(text);
}

// ---------------------------------------------------------------------------
// Handlers

void TQBEForm::BBOKClick(TObject*)
{
    // A value the grid refused keeps the focus there, and the dialog open.
    if (ExtPageControl1->ActivePage() == TabSheet1 && InGrid()) {
        // Pressing Enter or a shortcut does not move the focus by itself. Moving it to the button
        // makes the grid finish its edit; if the focus is still in the grid afterwards, the value
        // was refused.
        if (BBOK->CanFocus())
            BBOK->SetFocus();
        if (InGrid()) {
            // Clearing the result keeps the modal loop running, so the user can correct the value.
            SetModalResult(mrNone);
            return;
        }
    }
    // Has to run before the dialog closes, since Execute reads the condition right after
    // ShowModal.
    DoCondition();
}

// ---------------------------------------------------------------------------
// Messages

AnsiString TQBEForm::MessageLine(int Index) const
{
    // A message text with fewer lines gives an empty message instead of an index error. Index must
    // not be negative.
    return Index < FMessages->Count() ? FMessages->Strings(Index) : AnsiString();
}

void TQBEForm::ShowError(int Line) { MessageDlg(MessageLine(Line), mtError, {mbOK}); }
