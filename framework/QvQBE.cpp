#include "framework/QvQBE.h"

#include "framework/DocuConditionCF.h"

#include "framework/BaseCD.h"
#include "framework/RadicalCD.h"
#include "framework/RadicalCF.h"

#include "controls/ChkList.h"
#include "controls/ExtPage.h"
#include "controls/FDbChkBox.h"
#include "controls/QvzEdit.h"
#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "platform/db/DBClient.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/HintWindow.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/Screen.h"
#include "platform/ui/grids/StringAlignGrid.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/gridkit/wwdbgrid.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/RadioGroup.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

const char* const kSeparatorCRLF = "\r\n";

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string TrimStd(const std::string& s) { return Trim(AnsiString(s)).str(); }

std::vector<std::string> Split(const std::string& text, char sep)
{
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

// The number a text reads as, written in invariant form ("" when the text
// is no plain decimal number), whatever the user's number format.
std::string InvariantNumber(const std::string& text)
{
    std::string t = TrimStd(text);
    if (t.empty())
        return {};
    double value = 0;
    const char* begin = t.c_str();
    const char* end = begin + t.size();
    if (*begin == '+')
        ++begin;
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

// 0 text, 1 numeric, -1 not queryable.
int FieldTypeKind(TFieldType t)
{
    if (t == ftString || t == ftFixedChar || t == ftWideString)
        return 0;
    return IsNumericKind(t) ? 1 : -1;
}

bool LastTwoArePositive(const std::string& name)
{
    if (name.size() < 2)
        return false;
    int n = 0;
    return TryStrToInt(AnsiString(name.substr(name.size() - 2)), n) && n >= 1;
}

// Select-list items, each trimmed; "name=expression" reads as
// "expression name".
std::vector<std::string> SelectItems(const std::string& list)
{
    std::vector<std::string> items;
    if (TrimStd(list).empty())
        return items;
    for (std::string item : Split(list, ',')) {
        item = TrimStd(item);
        std::size_t eq = item.find('=');
        if (eq != std::string::npos) {
            std::string name = TrimStd(item.substr(0, eq));
            if (!name.empty() && name.find(' ') == std::string::npos)
                item = TrimStd(item.substr(eq + 1)) + " " + name;
        }
        items.push_back(item);
    }
    return items;
}

const char* const kGridOperators = "等于\t=\r\n大于或等于\t>=\r\n小于或等于\t<=\r\n大于\t>\r\n小于\t<\r\n不等于\t<>\r\n"
                                   "起始于\tLLIKE\r\n终止于\tRLIKE\r\n包含\tILIKE\r\n存在于\tIN";
// The codes the grid may write; anything else is no operator.
const char* const kKnownCodes[] = {"=", ">=", "<=", ">", "<", "<>", "LLIKE", "RLIKE", "ILIKE", "IN"};
// The advanced page's operators, by position.
const char* const kAdvancedOperators[] = {"=", ">=", "<=", ">", "<", "<>"};
const char* const kAdvancedOperatorTexts[] = {"等于", "大于或等于", "小于或等于", "大于", "小于", "不等于", "起始于",
    "终止于", "包含"};

constexpr int kColField = 0, kColOperator = 1, kColValue = 2, kColLogic = 3;

// The dialog's message lines when the installation's language file has
// none (see the table of moMsgLNG's uses in the header).
const char* const kMessageLines = "请输入条件的值!\r\n保存查询方案失败!\r\n方案名\r\n建立日期\r\n开启查询方案失败!\r\n"
                                  "是否删除查询方案: \r\n日期格式错误!\r\n年月格式错误!\r\n方案名不可空白!\r\n"
                                  "方案名过长!\r\n方案名已存在!\r\n更改方案名失败!";

// The odd and the even data rows of the condition grid.
constexpr TColor kOddRowColor = static_cast<TColor>(0xECFFFB);
constexpr TColor kEvenRowColor = static_cast<TColor>(0xE7F9CE);

// The control type the data set carries for a field ("CheckBox", ...).
AnsiString DataSetControlType(TDataSet* ds, const AnsiString& field)
{
    TStrings* lines = wwDataSetControlType(ds);
    for (int i = 0; lines && i < lines->Count(); ++i)
        if (SameText(GetToken(lines->Strings(i), ";", 1), field))
            return GetToken(lines->Strings(i), ";", 2);
    return AnsiString();
}

// YYYYMM of a year-month typed in the company layout, as the year-month
// input handler stores it; "" when it cannot be read.
AnsiString YearMonthToSQL(const AnsiString& Text, int DateType, const AnsiString& Separator)
{
    AnsiString first = Trim(Text), second;
    if (!Separator.IsEmpty()) {
        const int at = first.Pos(Separator);
        if (at == 0)
            return AnsiString();
        second = Trim(first.SubString(at + Separator.Length(), first.Length()));
        first = Trim(first.SubString(1, at - 1));
    } else {
        second = first.SubString(5, 2);
        first = first.SubString(1, 4);
    }
    const bool monthFirst = DateType == 2 || DateType == 3;
    int year = 0, month = 0;
    if (!TryStrToInt(monthFirst ? second : first, year) || !TryStrToInt(monthFirst ? first : second, month))
        return AnsiString();
    if (year < 0 || year > 9999 || month < 0 || month > 99)
        return AnsiString();
    if (DateType == 4 || DateType == 5)
        year += 1911;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02d", year, month);
    return AnsiString(buffer);
}

// The stored form of a date (YYYYMMDD) or a year-month (YYYYMM) typed in
// the company layout; false, with the message line that says so, when the
// text is none.
bool ToStoredForm(bool IsDate, const AnsiString& Text, int DateType, const AnsiString& Separator, AnsiString& Stored,
    int& MessageLine)
{
    if (IsDate) {
        Stored = DateTextToYYYYMMDD(Text, DateType, Separator);
        MessageLine = 6;
        return Stored != "0" && IsValidYYYYMMDD(Stored);
    }
    Stored = YearMonthToSQL(Text, DateType, Separator);
    MessageLine = 7;
    const int month = StrToIntDef(Stored.SubString(5, 2), 0);
    return Stored.Length() > 5 && month >= 1 && month <= 12;
}

std::string LabelItem(const std::string& label, const std::string& column, int width)
{
    std::string padded = label;
    while (padded.size() < static_cast<std::size_t>(width))
        padded += ' ';
    return padded + "\t" + column;
}

std::string AfterTab(const std::string& item)
{
    std::size_t tab = item.find('\t');
    return tab == std::string::npos ? item : item.substr(tab + 1);
}

} // namespace

// ---------------------------------------------------------------------------
// Record infos

void TRecordInfo::Create()
{
    PickList = New<TStringList>();
}

void TRecordInfo::Destroy()
{
    PickList->Free();
    inherited::Destroy();
}

void TRecordInfoList::Destroy()
{
    ClearObjects();
    inherited::Destroy();
}

void TRecordInfoList::ClearObjects()
{
    for (int i = 0; i < Count(); ++i)
        if (TObject* o = Objects(i))
            o->Free();
    Clear();
}

TRecordInfo* TRecordInfoList::FindByLabel(const AnsiString& Label) const
{
    for (int i = 0; i < Count(); ++i)
        if (auto* info = static_cast<TRecordInfo*>(Objects(i)); info && SameText(info->Label, Label))
            return info;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Creation and layout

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
    cboField->SetItemHeight(canvas->TextHeight(GB("测试")) + 2);
    if (!UICodePage().IsChinese()) {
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
        if (tab == std::string::npos)
            continue;
        FOperators.emplace_back(AnsiString(TrimStd(l.substr(0, tab))), AnsiString(Upper(TrimStd(l.substr(tab + 1)))));
    }
    const char* cells[] = {"查询字段", "操作符", "条件"};
    for (int c = 0; c < 3; ++c) {
        GetLangMsg("TQBEForm", "Cells" + IntToStr(c) + "0", GB(cells[c]), true, text);
        sg1->SetCells(c, 0, text);
    }
    std::string operators;
    for (const auto& [display, code] : FOperators)
        operators += display.str() + "\t" + code.str() + "\r\n";
    sg1->SetControlCol(kColOperator, ccPickList, AnsiString(operators));
    sg1->SetControlCol(kColLogic, ccPickList, "AND\r\nOR");
    GetLangMsg("TQBEForm", "moMsgLngLines", moMsgLNG->Lines()->Text(), false, text);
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

void TQBEForm::BuildLayout()
{
    auto place = [](TControl* c, TWinControl* parent, int l, int t, int w, int h) {
        c->SetParent(parent);
        c->SetBounds(l, t, w, h);
    };
    // The one-row scratch data sets that hold the advanced and body pages'
    // values, always in edit.
    auto scratch = [this](TClientDataSet*& cds, TDataSource*& source, const char* name, const char* sourceName) {
        cds = New<TClientDataSet>(this);
        cds->SetName(name);
        cds->FieldDefs()->Add("QBE", ftString, 255);
        cds->CreateDataSet();
        cds->Append();
        source = New<TDataSource>(this);
        source->SetName(sourceName);
        source->SetDataSet(cds);
    };
    scratch(cdsTemp, dsTemp, "cdsTemp", "dsTemp");
    scratch(cdsTemp2, dsTemp2, "cdsTemp2", "dsTemp2");
    Panel2 = New<TPanel>(this);
    Panel2->SetName("Panel2");
    place(Panel2, this, 0, 0, 620, 33);
    Panel2->SetCaption("");
    cbTopRow = New<TQvComboBox>(this);
    cbTopRow->SetName("cbTopRow");
    place(cbTopRow, Panel2, 120, 6, 80, 21);
    cbTopRow->SetCaption(GB("总信息笔数限制"));
    cbTopRow->Items()->SetText("500\r\n0\r\n100\r\n200\r\n1000\r\n1500");
    cbTopRow->SetText("500");
    cbTopRow->OnKeyPress = MakeEvent(this, &TQBEForm::cbTopRowKeyPress);

    pnlCondition = New<TPanel>(this);
    pnlCondition->SetName("pnlCondition");
    place(pnlCondition, this, 0, 33, 160, 340);
    pnlCondition->SetCaption("");
    auto button = [&](TButton*& b, const char* name, const char* caption, TWinControl* parent, int l, int t,
                      void (TQBEForm::*click)(TObject*)) {
        b = New<TButton>(this);
        b->SetName(name);
        place(b, parent, l, t, 50, 24);
        b->SetCaption(GB(caption));
        b->OnClick = MakeEvent(this, click);
    };
    lblCondition = New<TLabel>(this);
    lblCondition->SetName("lblCondition");
    place(lblCondition, pnlCondition, 1, 1, 158, 14);
    lblCondition->SetAlign(alTop);
    lblCondition->SetCaption(GB(" 查询方案"));
    // No images are given to the bar: its buttons show their captions, each
    // as wide as the widest, in as many rows as the panel's width needs.
    ToolBar1 = New<TToolBar>(this);
    ToolBar1->SetName("ToolBar1");
    // Placed under the label before it joins the panel: the panel lines up
    // its top-aligned controls by their places.
    ToolBar1->SetBounds(1, 15, 158, 29);
    ToolBar1->SetParent(pnlCondition);
    ToolBar1->SetShowCaptions(true);
    ToolBar1->SetAutoSize(true);
    auto tool = [&](TToolButton*& b, const char* name, const char* caption, const char* hint,
                    void (TQBEForm::*click)(TObject*)) {
        b = New<TToolButton>(this);
        b->SetName(name);
        b->SetCaption(GB(caption));
        b->SetHint(GB(hint));
        b->OnClick = MakeEvent(this, click);
        b->SetParent(ToolBar1);
    };
    tool(btnInsert, "btnInsert", "保存(&N)", "保存", &TQBEForm::btnInsertClick);
    tool(btnOpen, "btnOpen", "开启(&O)", "开启", &TQBEForm::btnOpenClick);
    tool(btnDelete, "btnDelete", "删除(&D)", "删除", &TQBEForm::btnDeleteClick);
    mnList = New<TPopupMenu>(this);
    mnList->SetName("mnList");
    auto view = [&](TMenuItem*& item, const char* name, const char* caption, void (TQBEForm::*click)(TObject*)) {
        item = New<TMenuItem>(this);
        item->SetName(name);
        item->SetCaption(GB(caption));
        item->SetRadioItem(true);
        item->OnClick = MakeEvent(this, click);
        mnList->Items()->Add(item);
    };
    view(N7, "N7", "大型图标(&G)", &TQBEForm::ViewIconExecute);
    view(N8, "N8", "小型图标(&M)", &TQBEForm::ViewSmallIconExecute);
    view(N9, "N9", "清单(&L)", &TQBEForm::ViewListExecute);
    view(N10, "N10", "详细信息(&D)", &TQBEForm::ViewReportExecute);
    N7->SetChecked(true);
    tool(ToolButton1, "ToolButton1", "ViewIcon", "", &TQBEForm::ToolButton1Click);
    ToolButton1->SetStyle(tbsDropDown);
    ToolButton1->SetDropdownMenu(mnList);
    lstCondition = New<TListView>(this);
    lstCondition->SetName("lstCondition");
    place(lstCondition, pnlCondition, 1, 80, 158, 258);
    lstCondition->SetAlign(alClient);
    lstCondition->OnEdited = MakeEvent(this, &TQBEForm::lstConditionEdited);
    lstCondition->OnDblClick = MakeEvent(this, &TQBEForm::btnOpenClick);

    ExtPageControl1 = New<TExtPageControl>(this);
    ExtPageControl1->SetName("ExtPageControl1");
    place(ExtPageControl1, this, 160, 33, 460, 340);
    auto sheet = [&](TTabSheet*& s, const char* name, const char* caption) {
        s = New<TTabSheet>(this);
        s->SetName(name);
        s->SetPageControl(ExtPageControl1);
        s->SetCaption(GB(caption));
    };
    sheet(TabSheet1, "TabSheet1", "一般选项");
    sheet(TabSheet2, "TabSheet2", "高级设置");
    sheet(TabSheet3, "TabSheet3", "单身设置");
    TabSheet3->SetTabVisible(false);

    sg1 = New<TStringAlignGrid>(this);
    sg1->SetName("sg1");
    place(sg1, TabSheet1, 4, 4, 444, 300);
    sg1->SetColCount(4);
    sg1->SetRowCount(2);
    sg1->SetFixedRows(1);
    sg1->SetFixedCols(0);
    const int widths[] = {131, 88, 187, 32};
    for (int c = 0; c < 4; ++c)
        sg1->SetColWidths(c, widths[c]);
    sg1->SetOptions(sg1->Options() + TGridOptions{goEditing, goAlwaysShowEditor, goTabs});
    sg1->SetAutoMoveAfterEdit(true);
    sg1->OnKeyDown = MakeEvent(this, &TQBEForm::sg1KeyDown);
    sg1->OnKeyPress = MakeEvent(this, &TQBEForm::sg1KeyPress);
    sg1->OnCalcCellColors = MakeEvent(this, &TQBEForm::sg1CalcCellColors);
    sg1->OnMouseDown = MakeEvent(this, &TQBEForm::sg1MouseDown);
    sg1->OnMouseWheelDown = MakeEvent(this, &TQBEForm::sg1MouseWheelDown);
    sg1->OnMouseWheelUp = MakeEvent(this, &TQBEForm::sg1MouseWheelUp);
    sg1->OnPickListClick = MakeEvent(this, &TQBEForm::sg1PickListClick);
    sg1->OnSelectCell = MakeEvent(this, &TQBEForm::sg1SelectCell);
    sg1->OnValidateEdit = MakeEvent(this, &TQBEForm::sg1ValidateEdit);
    moMsgLNG = New<TMemo>(this);
    moMsgLNG->SetName("moMsgLNG");
    place(moMsgLNG, TabSheet1, 4, 306, 100, 20);
    moMsgLNG->SetVisible(false);
    moMsgLNG->Lines()->SetText(GB(kMessageLines));

    cboField = New<TComboBox>(this);
    cboField->SetName("cboField");
    place(cboField, TabSheet2, 4, 4, 160, 21);
    cboField->SetStyle(csOwnerDrawFixed);
    cboField->OnChange = MakeEvent(this, &TQBEForm::cboFieldChange);
    cboField->OnDrawItem = MakeEvent(this, &TQBEForm::cboFieldDrawItem);
    CbOperator = New<TComboBox>(this);
    CbOperator->SetName("CbOperator");
    place(CbOperator, TabSheet2, 168, 4, 90, 21);
    CbOperator->SetStyle(csDropDownList);
    for (const char* t : kAdvancedOperatorTexts)
        CbOperator->Items()->Add(GB(t));
    CbOperator->SetItemIndex(0);
    auto valueEditor = [&](TwwDBComboBox*& box, TFDbCheckBox*& check, TDataSource* source, TWinControl* page,
                           const char* boxName, const char* checkName) {
        box = New<TwwDBComboBox>(this);
        box->SetName(boxName);
        place(box, page, 262, 4, 120, 21);
        box->SetDataSource(source);
        box->SetDataField("QBE");
        check = New<TFDbCheckBox>(this);
        check->SetName(checkName);
        place(check, page, 262, 4, 120, 21);
        check->SetCaption("");
        check->SetDataSource(source);
        check->SetDataField("QBE");
        check->SetVisible(false);
    };
    valueEditor(cboValue, ckbValue, dsTemp, TabSheet2, "cboValue", "ckbValue");
    button(BbAssign, "BbAssign", "添加(&A)", TabSheet2, 386, 4, &TQBEForm::BbAssignClick);
    button(BBClear, "BBClear", "清除(&L)", TabSheet2, 386, 30, &TQBEForm::BBClearClick);
    rgLogic = New<TRadioGroup>(this);
    rgLogic->SetName("rgLogic");
    place(rgLogic, TabSheet2, 4, 30, 160, 36);
    rgLogic->SetCaption(GB("条件关系"));
    rgLogic->SetColumns(2);
    rgLogic->Items()->SetText("AND\r\nOR");
    rgLogic->SetItemIndex(0);
    // Terms come only through BbAssign, so the text holds nothing the user
    // typed outside a quoted value.
    Memo1 = New<TMemo>(this);
    Memo1->SetName("Memo1");
    place(Memo1, TabSheet2, 4, 70, 440, 100);
    Memo1->SetReadOnly(true);
    ListBox1 = New<TFCheckListBox>(this);
    ListBox1->SetName("ListBox1");
    ListBox1->SetCheckStyle(0);
    place(ListBox1, TabSheet2, 4, 190, 190, 110);
    ListBox1->OnDblClick = MakeEvent(this, &TQBEForm::ListBox1DblClick);
    ListBox1->OnMouseMove = MakeEvent(this, &TQBEForm::ListBox1MouseMove);
    SpeedButton1 = New<TButton>(this);
    SpeedButton1->SetName("SpeedButton1");
    place(SpeedButton1, TabSheet2, 200, 210, 40, 24);
    SpeedButton1->SetCaption(">");
    SpeedButton1->OnClick = MakeEvent(this, &TQBEForm::ListBox1DblClick);
    SpeedButton2 = New<TButton>(this);
    SpeedButton2->SetName("SpeedButton2");
    place(SpeedButton2, TabSheet2, 200, 240, 40, 24);
    SpeedButton2->SetCaption("<");
    SpeedButton2->OnClick = MakeEvent(this, &TQBEForm::ListBox2DblClick);
    ListBox2 = New<TFCheckListBox>(this);
    ListBox2->SetName("ListBox2");
    place(ListBox2, TabSheet2, 246, 190, 190, 110);
    ListBox2->OnDblClick = MakeEvent(this, &TQBEForm::ListBox2DblClick);
    ListBox2->SetDragMode(dmAutomatic);
    ListBox2->OnDragOver = MakeEvent(this, &TQBEForm::ListBox2DragOver);
    ListBox2->OnDragDrop = MakeEvent(this, &TQBEForm::ListBox2DragDrop);
    ListBox2->OnMouseMove = MakeEvent(this, &TQBEForm::ListBox1MouseMove);
    TabSheet2->OnMouseMove = MakeEvent(this, &TQBEForm::TabSheet2MouseMove);
    chkBody = New<TCheckBox>(this);
    chkBody->SetName("chkBody");
    place(chkBody, TabSheet2, 4, 172, 160, 17);
    chkBody->SetCaption(GB("含单身筛选条件"));
    chkBody->SetVisible(false);
    chkBody->OnClick = MakeEvent(this, &TQBEForm::chkBodyClick);
    cboField2 = New<TComboBox>(this);
    cboField2->SetName("cboField2");
    place(cboField2, TabSheet3, 4, 4, 160, 21);
    cboField2->SetStyle(csOwnerDrawFixed);
    cboField2->OnChange = MakeEvent(this, &TQBEForm::cboField2Change);
    cboField2->OnDrawItem = MakeEvent(this, &TQBEForm::cboFieldDrawItem);
    CbOperator2 = New<TComboBox>(this);
    CbOperator2->SetName("CbOperator2");
    place(CbOperator2, TabSheet3, 168, 4, 90, 21);
    CbOperator2->SetStyle(csDropDownList);
    for (const char* t : kAdvancedOperatorTexts)
        CbOperator2->Items()->Add(GB(t));
    CbOperator2->SetItemIndex(0);
    valueEditor(cboValue2, ckbValue2, dsTemp2, TabSheet3, "cboValue2", "ckbValue2");
    button(BbAssign2, "BbAssign2", "添加(&A)", TabSheet3, 386, 4, &TQBEForm::BbAssign2Click);
    button(BBClear2, "BBClear2", "清除(&L)", TabSheet3, 386, 30, &TQBEForm::BBClear2Click);
    rgLogic2 = New<TRadioGroup>(this);
    rgLogic2->SetName("rgLogic2");
    place(rgLogic2, TabSheet3, 4, 30, 160, 36);
    rgLogic2->SetCaption(GB("条件关系"));
    rgLogic2->SetColumns(2);
    rgLogic2->Items()->SetText("AND\r\nOR");
    rgLogic2->SetItemIndex(0);
    Memo2 = New<TMemo>(this);
    Memo2->SetName("Memo2");
    place(Memo2, TabSheet3, 4, 70, 440, 100);
    Memo2->SetReadOnly(true);

    BBOK = New<TBitBtn>(this);
    BBOK->SetName("BBOK");
    place(BBOK, this, 440, 385, 80, 26);
    BBOK->SetCaption(GB("确定(&O)"));
    BBOK->SetModalResult(mrOk);
    BBOK->OnClick = MakeEvent(this, &TQBEForm::BBOKClick);
    BBCancel = New<TBitBtn>(this);
    BBCancel->SetName("BBCancel");
    place(BBCancel, this, 530, 385, 80, 26);
    BBCancel->SetCaption(GB("取消(&C)"));
    BBCancel->SetCancel(true);
    BBCancel->SetModalResult(mrCancel);
    // Alt+O is the dialog's 确定(&O), though the scheme bar's 开启(&O) has
    // the letter too: the dialog's own buttons hear the accelerators first
    // (their tab order stays).
    BBCancel->SendToBack();
    BBOK->SendToBack();
    ExtPageControl1->SetActivePage(TabSheet1);
    ExtPageControl1->OnChange = MakeEvent(this, &TQBEForm::ExtPageControl1Change);
}

// ---------------------------------------------------------------------------
// Setup

void TQBEForm::Setup(TDataSet* DataSet, const AnsiString& Alias, const AnsiString& KeyFields,
    const AnsiString& FieldExpressions, bool HideTopRows)
{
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
        FTextsConverted = true;
    }
    FillGridFields();
}

void TQBEForm::BuildFieldLists()
{
    BuildLists(FDataSet, FFieldExpressions, FFieldNames, cboField, ListBox1, false);
    if (cboField->Items()->Count() > 0) {
        cboField->SetItemIndex(0);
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
        if (f->FieldKind() != fkData)
            continue;
        const std::string name = f->FieldName().str();
        const std::string label = Trim(f->DisplayLabel()).str();
        if (TdmRadical::IsAuditField(f->FieldName())) {
            audit.push_back(LabelItem(label, name, FLabelWidth));
            auditNames.push_back(name);
            continue;
        }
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
        if (select.empty())
            continue;
        std::string column = name;
        bool skip = false;
        for (const std::string& item : select)
            if (item.find(name) != std::string::npos) {
                if (Body && item.find("SELECT") != std::string::npos) {
                    skip = true;
                    break;
                }
                std::size_t at = item.find(" " + name);
                column = at == std::string::npos ? item : item.substr(0, at);
                break;
            }
        if (skip)
            continue;
        items.push_back(LabelItem(label, column, FLabelWidth));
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
    if (!Trim(Join).IsEmpty())
        FBodyJoin = Join;
    chkBody->SetVisible(Panel2->Visible());
    BuildBodyFieldLists();
}

void TQBEForm::FormShow(TObject* Sender)
{
    TQVForm::FormShow(Sender);
    WidenDropDowns();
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
    canvas->FillRect(Rect);
    if (Index < 0 || Index >= box->Items()->Count())
        return;
    // Tabs expanded at every FTabStops average characters from the text's
    // start, so the columns of all items line up.
    const int stop = std::max(1, FTabStops * canvas->TextWidth("x"));
    const std::vector<std::string> parts = Split(box->Items()->Strings(Index).str(), '\t');
    int x = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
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
    if (canvas->TextWidth(AnsiString(text)) < item.Width())
        return;
    std::replace(text.begin(), text.end(), '\t', ' ');
    if (!FHintWindow) {
        FHintWindow = New<THintWindow>(this);
        FHintWindow->SetColor(static_cast<TColor>(0xDDFFFF));
    }
    FHintWindow->Font()->Assign(list->Font());
    const TRect need = FHintWindow->CalcHintRect(Screen->Width(), AnsiString(text));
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
        if (ExtPageControl1->ActivePage() == TabSheet3)
            ExtPageControl1->SetActivePage(TabSheet2);
        TabSheet3->SetTabVisible(false);
        chkBody->SetChecked(false);
    }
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
    TabSheet3->SetTabVisible(chkBody->Checked());
    ExtPageControl1->SetActivePage(chkBody->Checked() ? TabSheet3 : TabSheet2);
}

void TQBEForm::DateLayout(int& Type, AnsiString& Separator) const
{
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

void TQBEForm::FillRecordInfos()
{
    FRecordInfos->ClearObjects();
    sg1->SetRowCount(2);
    ClearGridRow(1);
    sg1->SetControlCol(kColField, ccNone);
    if (!FDataSet)
        return;
    auto* dm = dynamic_cast<TdmRadical*>(FDataSet->Owner());
    // The form's head grid holds the combo boxes that map stored codes to
    // the texts the user sees, and the fields shown as check boxes.
    auto* grid = Owner() ? dynamic_cast<TwwDBGrid*>(Owner()->FindComponent("gdHead")) : nullptr;
    const std::string expressions = FFieldExpressions.str();
    std::string fieldList;
    for (int i = 0; i < FDataSet->FieldCount(); ++i) {
        TField* f = FDataSet->Fields().Fields(i);
        if (f->FieldKind() != fkData || !f->Visible() || FieldTypeKind(f->DataType()) < 0)
            continue;
        const std::string name = f->FieldName().str();
        std::string expression = FAlias.str() + "." + name;
        if (!LastTwoArePositive(name) && FAlias != "ATTACH") {
            std::size_t at = expressions.find(name);
            if (at == std::string::npos) {
                if (expressions.empty())
                    continue;
            } else {
                std::string before = expressions.substr(0, at);
                std::size_t comma = before.rfind(',');
                expression = comma == std::string::npos ? TrimStd(before) : before.substr(comma + 1);
                if (TrimStd(expression).empty())
                    expression = FAlias.str() + "." + name;
            }
        }
        auto* info = New<TRecordInfo>();
        info->Label = Trim(f->DisplayLabel());
        info->DataType = f->DataType();
        info->Expression = AnsiString(TrimStd(expression));
        const std::string upper = Upper(name);
        info->IsDate = upper == "CREATE_DATE" || upper == "MODI_DATE"
            || (dm && f->OnGetText == MakeEvent(dm, &TdmRadical::DateFieldGetText));
        info->IsYearMonth = dm && f->OnGetText == MakeEvent(dm, &TdmRadical::YMFieldGetText);
        if (dm && (info->IsDate || info->IsYearMonth)) {
            // The company mask, as the module gives it to such a field.
            const AnsiString own = f->EditMask();
            info->IsDate ? dm->DateFieldEditMask(f) : dm->YMFieldEditMask(f);
            info->EditMask = f->EditMask();
            f->SetEditMask(own);
        }
        AnsiString editor;
        const AnsiString type = grid ? grid->GetControlType(f->FieldName(), &editor)
                                     : DataSetControlType(FDataSet, f->FieldName());
        if (SameText(type, "CheckBox")) {
            info->IsCheckBox = true;
            info->EditMask = "";
        } else if (SameText(type, "CustomEdit") && grid) {
            if (auto* combo = dynamic_cast<TwwDBComboBox*>(Owner()->FindComponent(editor)))
                info->PickList->Assign(combo->Items());
        }
        FRecordInfos->AddObject(f->FieldName() + "=" + info->Label, info);
        fieldList += info->Label.str() + "\t" + name + "\r\n";
    }
    sg1->SetControlCol(kColField, ccPickList, AnsiString(fieldList));
}

void TQBEForm::FillGridFields()
{
    if (!FDataSet || !FDataSet->Active())
        return;
    int row = 0;
    for (const std::string& key : Split(FKeyFields.str(), ',')) {
        TField* f = FDataSet->FindField(AnsiString(TrimStd(key)));
        if (!f || !f->Visible() || !FRecordInfos->FindByLabel(Trim(f->DisplayLabel())))
            continue;
        ++row;
        if (row >= sg1->RowCount())
            sg1->SetRowCount(row + 1);
        SetRowField(row, Trim(f->DisplayLabel()));
    }
    if (row > 0) {
        sg1->SetRow(1);
        sg1->SetCol(kColValue);
    }
}

TRecordInfo* TQBEForm::RowInfo(int Row) const
{
    return FRecordInfos->FindByLabel(Trim(sg1->Cells(kColField, Row)));
}

void TQBEForm::SetRowField(int Row, const AnsiString& Label)
{
    sg1->SetCells(kColField, Row, Label);
    FLastGridField = Label;
    sg1->SetCells(kColValue, Row, "");
    sg1->ResetCellSettings(kColValue, Row);
    if (sg1->Cells(kColOperator, Row).IsEmpty() && !FOperators.empty())
        sg1->SetCells(kColOperator, Row, FOperators.front().first);
    if (sg1->Cells(kColLogic, Row).IsEmpty())
        sg1->SetCells(kColLogic, Row, "AND");
    TRecordInfo* info = FRecordInfos->FindByLabel(Trim(Label));
    if (!info)
        return;
    if (IsNumericKind(info->DataType) && info->PickList->Count() == 0) {
        sg1->SetAlignCell(kColValue, Row, taRightJustify);
    } else if (info->IsCheckBox) {
        sg1->SetControlCell(kColValue, Row, ccCheckBox, "Y\r\nN");
        sg1->SetCells(kColValue, Row, "N");
    } else {
        sg1->SetEditMaskCell(kColValue, Row, info->EditMask);
        if (info->PickList->Count() > 0)
            sg1->SetControlCell(kColValue, Row, ccPickList, info->PickList->Text());
    }
}

// ---------------------------------------------------------------------------
// Grid rows

void TQBEForm::ClearGridRow(int Row)
{
    for (int c = 0; c < 4; ++c) {
        sg1->SetCells(c, Row, "");
        sg1->ResetCellSettings(c, Row);
    }
}

void TQBEForm::DeleteGridRow(int Row)
{
    // The row takes its cells' settings with it.
    sg1->RemoveRow(Row);
}

int TQBEForm::RemoveEmptyRows()
{
    int removed = 0;
    for (int r = sg1->RowCount() - 1; r >= 1; --r) {
        if (!Trim(sg1->Cells(kColField, r)).IsEmpty())
            continue;
        if (sg1->RowCount() > 2)
            DeleteGridRow(r);
        else
            ClearGridRow(r);
        ++removed;
    }
    return removed;
}

int TQBEForm::NewRowIndex() const
{
    if (FRecordInfos->Count() == 0)
        return -1;
    for (int r = 1; r < sg1->RowCount(); ++r)
        if (Trim(sg1->Cells(kColField, r)).IsEmpty())
            return -1;
    if (sg1->RowCount() == 2
        && (Trim(sg1->Cells(kColOperator, 1)).IsEmpty() || Trim(sg1->Cells(kColLogic, 1)).IsEmpty()))
        return -1;
    return sg1->RowCount();
}

void TQBEForm::sg1KeyDown(TObject*, WORD& Key, TShiftState Shift)
{
    if (Key == VK_DELETE && Shift.Contains(ssCtrl)) {
        if (sg1->RowCount() > 2)
            DeleteGridRow(sg1->Row());
        else
            ClearGridRow(1);
        Key = 0;
        return;
    }
    if (Key != VK_UP && Key != VK_DOWN)
        return;
    if (RemoveEmptyRows() > 0) {
        Key = 0;
        return;
    }
    if (Key == VK_DOWN && sg1->Row() == sg1->RowCount() - 1) {
        const int row = NewRowIndex();
        if (row < 0)
            return;
        Key = 0;
        sg1->SetRowCount(row + 1);
        sg1->SetCells(kColOperator, row, FOperators.empty() ? AnsiString() : FOperators.front().first);
        sg1->SetCells(kColLogic, row, "AND");
        sg1->SetRow(row);
    }
}

void TQBEForm::sg1KeyPress(TObject*, char& Key)
{
    // The right-aligned value cell is the mark of a numeric value.
    if (sg1->Col() != kColValue || sg1->AlignCell(kColValue, sg1->Row()) != taRightJustify)
        return;
    if ((Key >= '0' && Key <= '9') || Key == '.' || Key == '\b')
        return;
    Key = 0;
}

void TQBEForm::sg1CalcCellColors(TObject*, int, int ARow, TGridDrawState State, TBrush* ABrush, TFont* AFont)
{
    if (ARow < 1 || State.Contains(gdFixed))
        return;
    ABrush->SetColor(ARow % 2 == 1 ? kOddRowColor : kEvenRowColor);
    AFont->SetColor(clBlack);
}

void TQBEForm::sg1MouseDown(TObject*, TMouseButton, TShiftState, int X, int Y)
{
    const TGridCoord cell = sg1->MouseCoord(X, Y);
    if (cell.Y >= 1 && cell.X >= 1 && cell.Y < sg1->RowCount() && !Trim(sg1->Cells(kColField, cell.Y)).IsEmpty())
        RemoveEmptyRows();
}

void TQBEForm::sg1MouseWheelDown(TObject*, TShiftState, TPoint, bool& Handled)
{
    if (RemoveEmptyRows() > 0)
        Handled = true;
}

void TQBEForm::sg1MouseWheelUp(TObject*, TShiftState, TPoint, bool& Handled)
{
    if (RemoveEmptyRows() > 0)
        Handled = true;
}

void TQBEForm::sg1PickListClick(TObject*, int ACol, int ARow)
{
    if (ACol != kColField || sg1->Cells(kColField, ARow) == FLastGridField)
        return;
    SetRowField(ARow, sg1->Cells(kColField, ARow));
}

void TQBEForm::sg1SelectCell(TObject*, int, int ARow, bool&)
{
    if (ARow < 1 || ARow >= sg1->RowCount())
        return;
    if (sg1->Cells(kColOperator, ARow).IsEmpty() && !FOperators.empty())
        sg1->SetCells(kColOperator, ARow, FOperators.front().first);
    if (sg1->Cells(kColLogic, ARow).IsEmpty())
        sg1->SetCells(kColLogic, ARow, "AND");
    FLastGridField = sg1->Cells(kColField, ARow);
}

void TQBEForm::sg1ValidateEdit(TObject*, int ACol, int ARow, AnsiString& Value, bool& Accept)
{
    if (ACol == kColField) {
        // A label typed rather than picked chooses its field all the same.
        if (Value != FLastGridField && FRecordInfos->FindByLabel(Trim(Value))) {
            SetRowField(ARow, Trim(Value));
            Value = Trim(Value);
        }
        return;
    }
    if (ACol != kColValue)
        return;
    if (sg1->AlignCell(kColValue, ARow) == taRightJustify) {
        if (!Trim(Value).IsEmpty() && InvariantNumber(Value.str()).empty())
            Value = "";
        return;
    }
    TRecordInfo* info = RowInfo(ARow);
    if (!info || info->EditMask.IsEmpty() || sg1->EditMaskCell(kColValue, ARow).IsEmpty())
        return;
    int type = 1;
    AnsiString sep;
    DateLayout(type, sep);
    // Something typed: more than the mask's blanks and separators.
    AnsiString typed = Value;
    if (!sep.IsEmpty())
        typed = StringReplace(typed, sep, "", {rfReplaceAll});
    if (Trim(typed).IsEmpty())
        return;
    AnsiString stored;
    int line = 0;
    if ((info->IsDate || info->IsYearMonth) && !ToStoredForm(info->IsDate, Value, type, sep, stored, line)) {
        ShowError(line);
        Accept = false;
    }
}

void TQBEForm::cbTopRowKeyPress(TObject*, char& Key)
{
    if ((Key < '0' || Key > '9') && Key != '\b')
        Key = 0;
}

bool TQBEForm::InGrid() const
{
    return ActiveControl() == sg1 || (sg1->InplaceEditor() && ActiveControl() == sg1->InplaceEditor());
}

void TQBEForm::FormKeyPress(TObject*, char& Key)
{
    if (Key == '\x1b') {
        // An open drop-down list closes first.
        if (sg1->AlignEditor() && sg1->AlignEditor()->ListVisible())
            return;
        Key = 0;
        SetModalResult(mrCancel);
        return;
    }
    if (Key == '\r' && InGrid() && sg1->Col() == sg1->ColCount() - 1)
        sg1->SetRowEndMove(NewRowIndex() >= 0 ? rmNewRow : rmFirstCell);
}

// ---------------------------------------------------------------------------
// The condition texts

AnsiString TQBEForm::OperatorCode(const AnsiString& Text) const
{
    const AnsiString t = Trim(Text);
    AnsiString code = t;
    for (const auto& [display, c] : FOperators)
        if (display == t) {
            code = c;
            break;
        }
    const std::string upper = Upper(code.str());
    for (const char* known : kKnownCodes)
        if (upper == known)
            return AnsiString(upper);
    return AnsiString();
}

AnsiString TQBEForm::DateTextToSQL(const AnsiString& Text, int DateType, const AnsiString& Separator)
{
    const std::string t = TrimStd(Text.str());
    if (t.empty() || Separator.IsEmpty())
        return AnsiString();
    std::vector<int> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = t.find(Separator.str(), start);
        int n = 0;
        if (!TryStrToInt(AnsiString(t.substr(start, at == std::string::npos ? std::string::npos : at - start)), n))
            return AnsiString();
        parts.push_back(n);
        if (at == std::string::npos)
            break;
        start = at + Separator.str().size();
    }
    if (parts.size() != 3)
        return AnsiString();
    int y = 0, m = 0, d = 0;
    switch (DateType) {
    case 1: y = parts[0]; m = parts[1]; d = parts[2]; break;
    case 2: m = parts[0]; d = parts[1]; y = parts[2]; break;
    case 3: d = parts[0]; m = parts[1]; y = parts[2]; break;
    case 4: case 5: y = parts[0] > 9999 ? -1 : parts[0] + 1911; m = parts[1]; d = parts[2]; break;
    default: return AnsiString();
    }
    // A year past any calendar's (a huge Republic-of-China year among them)
    // reads as no date rather than overflowing.
    if (parts[DateType == 2 || DateType == 3 ? 2 : 0] > 9999 || y < 0 || m < 0 || d < 0 || m > 99 || d > 99)
        return AnsiString();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d%02d%02d", y, m, d);
    return AnsiString(buffer);
}

AnsiString TQBEForm::GridRowToSQL(int Row) const
{
    const AnsiString field = Trim(sg1->Cells(kColField, Row));
    const AnsiString op = OperatorCode(sg1->Cells(kColOperator, Row));
    std::string value = sg1->Cells(kColValue, Row).str();
    // Only AND and OR join rows; anything else reads as AND.
    const std::string logic = Upper(TrimStd(sg1->Cells(kColLogic, Row).str())) == "OR" ? "OR" : "AND";
    TRecordInfo* info = FRecordInfos->FindByLabel(field);
    if (field.IsEmpty() || op.IsEmpty() || TrimStd(value).empty() || !info)
        return AnsiString();
    auto code = [&](const std::string& text) {
        for (int i = 0; i < info->PickList->Count(); ++i) {
            const std::string item = info->PickList->Strings(i).str();
            std::size_t tab = item.find('\t');
            if (tab != std::string::npos && item.substr(0, tab) == text)
                return item.substr(tab + 1);
        }
        return text;
    };
    const std::string o = op.str();
    if (o != "IN")
        value = code(value);
    int type = 1;
    AnsiString sep = "/";
    if (auto* f = dynamic_cast<TfrmRadical*>(Owner())) {
        type = f->DateType;
        sep = f->DateSeparator;
    }
    if (info->IsDate)
        value = DateTextToSQL(AnsiString(value), type, sep).str();
    else if (info->IsYearMonth && !TrimStd(value).empty())
        value = YearMonthToSQL(AnsiString(value), type, sep).str();
    if (TrimStd(value).empty())
        return AnsiString();
    const bool numeric = IsNumericKind(info->DataType);
    std::string shownOp = o;
    if (o != "IN") {
        if (numeric) {
            value = InvariantNumber(value);
            if (value.empty())
                return AnsiString();
        }
        if (o == "LLIKE")
            shownOp = "like", value = QuotedStr(AnsiString(value + "%")).str();
        else if (o == "RLIKE")
            shownOp = "like", value = QuotedStr(AnsiString("%" + value)).str();
        else if (o == "ILIKE")
            shownOp = "like", value = QuotedStr(AnsiString("%" + value + "%")).str();
        else if (!numeric)
            value = QuotedStr(AnsiString(value)).str();
    } else {
        std::string list;
        for (const std::string& raw : Split(value, ',')) {
            std::string item = TrimStd(raw);
            if (numeric) {
                item = InvariantNumber(item);
                if (item.empty())
                    continue;
            } else {
                if (item.empty())
                    continue;
                item = QuotedStr(AnsiString(code(item))).str();
            }
            list += (list.empty() ? "" : ",") + item;
        }
        if (list.empty())
            return AnsiString();
        value = "(" + list + ")";
    }
    return Trim(info->Expression + " " + AnsiString(shownOp) + " " + AnsiString(value)) + " " + AnsiString(logic);
}

AnsiString TQBEForm::GridToSQL() const
{
    // Each row ends in " AND" or " OR" (nothing else is ever written), so
    // its last three characters are the joining word with what precedes it.
    std::string out;
    for (int row = 1; row < sg1->RowCount(); ++row) {
        const std::string r = GridRowToSQL(row).str();
        if (r.size() < 3)
            continue;
        out += " (" + r.substr(0, r.size() - 3) + ") " + r.substr(r.size() - 3);
    }
    if (out.size() >= 3)
        out.erase(out.size() - 3);
    return AnsiString(out);
}

void TQBEForm::DoCondition()
{
    if (ExtPageControl1->ActivePage() == TabSheet1) {
        FWhere = GridToSQL();
        FOrderBy = "";
        FWhereWithBody = FWhere;
        return;
    }
    if (chkBody->Checked()) {
        FWhere = Trim(Memo1->Lines()->Text());
        FBodyWhere = Trim(Memo2->Lines()->Text());
        FWhereWithBody = FWhere;
        if (!FBodyWhere.IsEmpty())
            FWhereWithBody = AnsiString(BodyCondition());
    } else
        FWhere = Memo1->Lines()->Text();
    std::string order;
    for (int i = 0; i < ListBox2->Items()->Count(); ++i) {
        std::string column = TrimStd(AfterTab(ListBox2->Items()->Strings(i).str()));
        if (TdmBase::FindWholeWord(AnsiString(column), FFieldExpressions) == 0)
            column = FAlias.str() + (FAlias.IsEmpty() ? "" : ".") + column;
        order += column + (ListBox2->GetChecked(i) ? " desc," : " asc,");
    }
    if (!order.empty())
        order.pop_back();
    FOrderBy = AnsiString(order);
}

std::string TQBEForm::BodyCondition() const
{
    const std::vector<std::string> keys = Split(FKeyFields.str(), ',');
    const std::vector<std::string> bodyKeys = Split(FBodyKeyFields.str(), ',');
    const std::string headDot = FAlias.IsEmpty() ? "" : ".";
    const std::string bodyDot = FBodyTable.IsEmpty() ? "" : ".";
    std::string links;
    for (std::size_t i = 0; i < keys.size(); ++i)
        links += " (" + FAlias.str() + headDot + TrimStd(keys[i]) + "=" + FBodyTable.str() + bodyDot
            + (i < bodyKeys.size() ? TrimStd(bodyKeys[i]) : std::string()) + ")" + " and ";
    std::string prefix;
    if (auto* f = dynamic_cast<TfrmRadical*>(Owner()); f && !f->OmitDatabasePrefix) {
        // The database name goes into the text as a name: anything but a
        // plain identifier is left out.
        const std::string db = f->DatabaseID.str();
        bool plain = !db.empty();
        for (char c : db)
            plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (plain)
            prefix = db + "..";
    }
    const std::string sub = " select count(*) FROM " + prefix + FBodyTable.str() + " " + FBodyTable.str()
        + FBodyJoin.str() + " where " + links + " ( " + FBodyWhere.str() + " ) ";
    return (FWhere.IsEmpty() ? std::string() : "(" + FWhere.str() + ")" + " and ") + " (" + sub + ") > 0 ";
}

AnsiString TQBEForm::GetWhere() const
{
    // The general page never has the body part.
    if (ExtPageControl1->ActivePage() != TabSheet1 && chkBody->Checked())
        return FWhereWithBody;
    return FWhere;
}

bool TQBEForm::Execute(AnsiString& Where, AnsiString& OrderBy)
{
    if (ShowModal() != mrOk)
        return false;
    OrderBy = Trim(FOrderBy).IsEmpty() ? FKeyFields : FOrderBy;
    Where = QvConverter->FromUI(GetWhere()).AsString();
    return true;
}

void TQBEForm::GetCondition(AnsiString& Where, AnsiString& OrderBy)
{
    DoCondition();
    Where = QvConverter->FromUI(GetWhere()).AsString();
    OrderBy = FOrderBy;
}

int TQBEForm::GetTopRows() const { return StrToIntDef(Trim(cbTopRow->Text()), 500); }

void TQBEForm::SetTopRows(int N)
{
    const AnsiString text = IntToStr(N);
    int at = cbTopRow->Items()->IndexOf(text);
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
        if (BBOK->CanFocus())
            BBOK->SetFocus();
        if (InGrid()) {
            SetModalResult(mrNone);
            return;
        }
    }
    DoCondition();
}

void TQBEForm::cboFieldChange(TObject*) { SetupValueEditor(false); }
void TQBEForm::cboField2Change(TObject*) { SetupValueEditor(true); }

void TQBEForm::SetupValueEditor(bool Body)
{
    TComboBox* fields = Body ? cboField2 : cboField;
    TwwDBComboBox* values = Body ? cboValue2 : cboValue;
    TFDbCheckBox* check = Body ? ckbValue2 : ckbValue;
    TStringList* names = Body ? FBodyFieldNames : FFieldNames;
    TDataSet* dataSet = Body ? FBodyDataSet : FDataSet;
    TField* qbe = (Body ? cdsTemp2 : cdsTemp)->FieldByName("QBE");
    // The last field's handlers go first, so that emptying is not refused.
    qbe->OnGetText = {};
    qbe->OnSetText = {};
    qbe->OnValidate = {};
    qbe->SetEditMask("");
    qbe->Clear();
    values->OnKeyPress = {};
    values->OnExit = {};
    values->Items()->Clear();
    values->SetMapList(false);
    values->SetStyle(csDropDown);
    values->SetVisible(true);
    check->SetVisible(false);
    const int index = fields->ItemIndex();
    TField* field = dataSet && index >= 0 && index < names->Count() ? dataSet->FindField(names->Strings(index)) : nullptr;
    if (!field)
        return;
    const TFieldType t = field->DataType();
    if (t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftBytes)
        values->OnKeyPress = MakeEvent(this, &TQBEForm::ForFloatKeyPress);
    if (auto* dm = dynamic_cast<TdmRadical*>(dataSet->Owner())) {
        const std::string upper = Upper(field->FieldName().str());
        if (upper == "CREATE_DATE" || upper == "MODI_DATE" || field->OnGetText == MakeEvent(dm, &TdmRadical::DateFieldGetText)) {
            dm->DateFieldEditMask(qbe);
            qbe->OnGetText = MakeEvent(dm, &TdmRadical::DateFieldGetText);
            qbe->OnSetText = MakeEvent(dm, &TdmRadical::DateFieldSetText);
            qbe->OnValidate = MakeEvent(dm, &TdmRadical::DateFieldValidate);
            values->OnExit = MakeEvent(this, &TQBEForm::DateFieldDBComboDlgExit);
        } else if (field->OnGetText == MakeEvent(dm, &TdmRadical::YMFieldGetText)) {
            dm->YMFieldEditMask(qbe);
            qbe->OnGetText = MakeEvent(dm, &TdmRadical::YMFieldGetText);
            qbe->OnSetText = MakeEvent(dm, &TdmRadical::YMFieldSetText);
            qbe->OnValidate = MakeEvent(dm, &TdmRadical::YMFieldValidate);
        } else if (field->OnGetText == MakeEvent(dm, &TdmRadical::YearFieldGetText)) {
            dm->YearFieldEditMask(qbe);
            qbe->OnGetText = MakeEvent(dm, &TdmRadical::YearFieldGetText);
            qbe->OnSetText = MakeEvent(dm, &TdmRadical::YearFieldSetText);
        }
    }
    // The control type: the form's grid over the data set holds it (its
    // combo boxes on the form), else the data set's own line.
    AnsiString first, second;
    auto* grid = Owner() ? dynamic_cast<TwwDBGrid*>(Owner()->FindComponent(Body ? "gdBody1" : "gdHead")) : nullptr;
    AnsiString type = grid ? grid->GetControlType(field->FieldName(), &first, &second) : AnsiString();
    if (type.IsEmpty()) {
        TStrings* lines = wwDataSetControlType(dataSet);
        for (int i = 0; lines && i < lines->Count(); ++i)
            if (SameText(GetToken(lines->Strings(i), ";", 1), field->FieldName())) {
                type = GetToken(lines->Strings(i), ";", 2);
                first = GetToken(lines->Strings(i), ";", 3);
                second = GetToken(lines->Strings(i), ";", 4);
                break;
            }
    }
    if (SameText(type, "CustomEdit")) {
        if (auto* combo = Owner() ? dynamic_cast<TwwDBComboBox*>(Owner()->FindComponent(first)) : nullptr) {
            values->Items()->Assign(combo->Items());
            values->SetStyle(combo->Style());
            values->SetMapList(combo->MapList());
        }
    } else if (SameText(type, "CheckBox")) {
        check->SetValueChecked(first);
        check->SetValueUnchecked(second);
        values->SetVisible(false);
        check->SetVisible(true);
    }
}

void TQBEForm::ForFloatKeyPress(TObject* Sender, char& Key)
{
    auto* box = dynamic_cast<TCustomComboBox*>(Sender);
    if (Key == '.' && box && box->Text().Pos(".") > 0)
        Key = 0;
    else if (!(Key >= '0' && Key <= '9') && Key != '-' && Key != '.' && Key != '\b')
        Key = 0;
}

void TQBEForm::DateFieldDBComboDlgExit(TObject* Sender)
{
    auto* box = dynamic_cast<TwwDBComboBox*>(Sender);
    if (!box || !FDataSet)
        return;
    AnsiString separator = "/";
    int type = 1;
    DateLayout(type, separator);
    std::string rest = box->Text().str();
    for (char c : separator.str())
        rest.erase(std::remove(rest.begin(), rest.end(), c), rest.end());
    if (!box->Text().IsEmpty() && TrimStd(rest).empty()) {
        box->SetText("");
        if (TField* qbe = box->DataSource() && box->DataSource()->DataSet() ? box->DataSource()->DataSet()->FindField("QBE") : nullptr)
            qbe->Clear();
    }
}

void TQBEForm::BbAssignClick(TObject*) { AddTerm(false); }
void TQBEForm::BbAssign2Click(TObject*) { AddTerm(true); }

void TQBEForm::AddTerm(bool Body)
{
    TComboBox* fields = Body ? cboField2 : cboField;
    TWinControl* values = (Body ? ckbValue2 : ckbValue)->Visible() ? static_cast<TWinControl*>(Body ? ckbValue2 : ckbValue)
                                                                  : static_cast<TWinControl*>(Body ? cboValue2 : cboValue);
    TComboBox* ops = Body ? CbOperator2 : CbOperator;
    TStringList* names = Body ? FBodyFieldNames : FFieldNames;
    TDataSet* dataSet = Body ? FBodyDataSet : FDataSet;
    const AnsiString alias = Body ? FBodyTable : FAlias;
    const AnsiString expressions = Body ? FBodyFieldExpressions : FFieldExpressions;
    TMemo* memo = Body ? Memo2 : Memo1;
    TRadioGroup* logic = Body ? rgLogic2 : rgLogic;
    // Leaving the value box writes the scratch field; a value its
    // validation refused keeps the focus there, and adds nothing.
    try {
        SetActiveControl(nullptr);
    } catch (const EAbort&) {
        return;
    }
    if (ActiveControl())
        return;
    TField* qbe = (Body ? cdsTemp2 : cdsTemp)->FieldByName("QBE");
    std::string value = qbe->IsNull() ? std::string() : qbe->AsString().str();
    if (value.empty()) {
        ShowError(0);
        if (values->CanFocus())
            values->SetFocus();
        return;
    }
    const int index = fields->ItemIndex();
    if (index < 0 || index >= names->Count() || !dataSet)
        return;
    const std::string name = names->Strings(index).str();
    const std::string column = AfterTab(fields->Items()->Strings(index).str());
    TField* field = dataSet->FindField(AnsiString(name));
    const bool numeric = field && (field->DataType() == ftSmallint || field->DataType() == ftInteger
                                      || field->DataType() == ftWord || field->DataType() == ftFloat
                                      || field->DataType() == ftBytes);
    const int op = ops->ItemIndex() < 0 ? 0 : ops->ItemIndex();
    std::string opText, v;
    if (op < 6) {
        opText = kAdvancedOperators[op];
        v = numeric ? InvariantNumber(value) : QuotedStr(AnsiString(value)).str();
        if (v.empty())
            return;
    } else {
        opText = "like";
        v = QuotedStr(AnsiString(op == 6 ? value + "%" : op == 7 ? "%" + value : "%" + value + "%")).str();
    }
    const bool qualified = TdmBase::FindWholeWord(AnsiString(column), expressions) == 0;
    const std::string dot = alias.IsEmpty() ? "" : ".";
    std::string term;
    if (!qualified)
        term = "(" + column + " " + opText + " " + v + ")";
    else if (!numeric && (Upper(name) == "CREATE_DATE" || Upper(name) == "MODI_DATE")) {
        auto* f = dynamic_cast<TfrmRadical*>(Owner());
        if (f && f->SQLType != 0)
            return;
        term = "(SUBSTRING(" + alias.str() + dot + name + " ,1,8 ) " + opText + " " + v + ")";
    } else
        term = "(" + alias.str() + dot + name + " " + opText + " " + v + ")";
    if (memo->Lines()->Count() > 0)
        memo->Lines()->Add(AnsiString("  " + std::string(logic->ItemIndex() == 1 ? "OR" : "AND") + " " + term));
    else
        memo->Lines()->Add(AnsiString(term));
}

void TQBEForm::BBClearClick(TObject*) { Memo1->Lines()->Clear(); }
void TQBEForm::BBClear2Click(TObject*) { Memo2->Lines()->Clear(); }

void TQBEForm::ListBox1DblClick(TObject*)
{
    const int i = ListBox1->ItemIndex();
    if (i < 0)
        return;
    const AnsiString item = ListBox1->Items()->Strings(i);
    if (ListBox2->Items()->IndexOf(item) < 0)
        ListBox2->Items()->Add(item);
}

void TQBEForm::ListBox2DblClick(TObject*)
{
    const int i = ListBox2->ItemIndex();
    if (i >= 0)
        ListBox2->Items()->Delete(i);
}

void TQBEForm::ListBox2DragOver(TObject*, TObject* Source, int, int, TDragState, bool& Accept)
{
    Accept = Source == ListBox2;
}

void TQBEForm::ListBox2DragDrop(TObject*, TObject* Source, int X, int Y)
{
    // The dragged item goes to the place of the item it is dropped on, or
    // to the end below the last; its check mark goes with it.
    const int from = ListBox2->ItemIndex();
    const int count = ListBox2->Items()->Count();
    if (Source != ListBox2 || from < 0 || from >= count)
        return;
    int to = ListBox2->ItemAtPos({X, Y}, true);
    if (to < 0)
        to = count - 1;
    if (to == from)
        return;
    const AnsiString item = ListBox2->Items()->Strings(from);
    const bool descending = ListBox2->GetChecked(from);
    ListBox2->Items()->Delete(from);
    ListBox2->Items()->Insert(to, item);
    ListBox2->SetChecked(to, descending);
    ListBox2->SetItemIndex(to);
}

// ---------------------------------------------------------------------------
// Messages and server helpers

AnsiString TQBEForm::MessageLine(int Index) const
{
    return Index < FMessages->Count() ? FMessages->Strings(Index) : AnsiString();
}

void TQBEForm::ShowError(int Line) { MessageDlg(MessageLine(Line), mtError, {mbOK}); }

AnsiString TQBEForm::UserID() const
{
    auto* f = dynamic_cast<TfrmRadical*>(Owner());
    return f && f->Brokers ? f->Brokers->UserID : AnsiString();
}

AnsiString TQBEForm::ProgramID() const
{
    auto* f = dynamic_cast<TfrmRadical*>(Owner());
    return f && f->Brokers ? f->Brokers->ProgramID : AnsiString();
}

AnsiString TQBEForm::ToDB(const AnsiString& Text) { return QvConverter->UIToDB(Text).AsString(); }
AnsiString TQBEForm::FromDB(const AnsiString& Text) { return QvConverter->DBToUI(Text).AsString(); }

TClientDataSet* TQBEForm::SchemeData() const
{
    auto* f = dynamic_cast<TfrmRadical*>(Owner());
    return f && f->DataModule ? f->DataModule->cdsSaveCondition : nullptr;
}

void TQBEForm::ReloadOwnerConditions()
{
    // The owner's condition menu follows the list.
    if (OnSchemesChanged)
        OnSchemesChanged(this);
}

bool TQBEForm::LocateScheme(const AnsiString& Name)
{
    TClientDataSet* cds = SchemeData();
    if (!cds || !cds->Active())
        return false;
    const AnsiString db = ToDB(Name);
    for (cds->First(); !cds->Eof(); cds->Next())
        if (cds->FieldByName("NCONDITION")->AsString() == db)
            return true;
    return false;
}

bool TQBEForm::NameTaken(const AnsiString& Name, const TListItem* Except) const
{
    for (int i = 0; i < lstCondition->Items()->Count(); ++i) {
        TListItem* item = lstCondition->Items()->Item(i);
        if (item != Except && item->Caption() == Name)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Schemes

void TQBEForm::SetupSchemeColumns()
{
    lstCondition->Columns()->Clear();
    TListColumn* c = lstCondition->Columns()->Add();
    c->SetCaption(MessageLine(2));
    c->SetAlignment(taRightJustify);
    c = lstCondition->Columns()->Add();
    c->SetCaption(MessageLine(3));
    c->SetAlignment(taLeftJustify);
}

bool TQBEForm::LoadSchemeList()
{
    TClientDataSet* cds = SchemeData();
    auto* f = dynamic_cast<TfrmRadical*>(Owner());
    if (!cds || !f || !f->DataModule || VarIsEmpty(f->DataModule->AppServer))
        return false;
    const TViewStyle style = lstCondition->ViewStyle();
    lstCondition->Items()->BeginUpdate();
    lstCondition->SetViewStyle(vsList);
    lstCondition->Items()->Clear();
    try {
        f->DataModule->AppServer.OleFunction("LoadTable", VarAnsiToWide(VarArrayOf({UserID(), ProgramID()}), 936));
        cds->Close();
        cds->Open();
        for (cds->First(); !cds->Eof(); cds->Next()) {
            TListItem* item = lstCondition->Items()->Add();
            item->SetImageIndex(0);
            item->SetCaption(FromDB(cds->FieldByName("NCONDITION")->AsString()));
            const AnsiString date = cds->FieldByName("CREATE_DATE")->AsString();
            item->SubItems()->Add(IsValidYYYYMMDD(date) ? DateToStr(YYYYMMDDToDate(date)) : date);
        }
    } catch (const Exception& e) {
        lstCondition->SetViewStyle(style);
        lstCondition->Items()->EndUpdate();
        throw Exception(e.Message());
    }
    lstCondition->SetViewStyle(style);
    lstCondition->Items()->EndUpdate();
    return true;
}

AnsiString TQBEForm::SchemeContent() const
{
    std::string out = cbTopRow->Text().str() + "\x07";
    if (ExtPageControl1->ActivePage() == TabSheet1) {
        for (int row = 1; row < sg1->RowCount(); ++row) {
            if (sg1->Cells(kColField, row).IsEmpty() && sg1->Cells(kColValue, row).IsEmpty())
                continue;
            out += sg1->Cells(kColField, row).str() + kSeparatorCRLF + sg1->Cells(kColOperator, row).str()
                + kSeparatorCRLF + sg1->Cells(kColValue, row).str() + kSeparatorCRLF
                + sg1->Cells(kColLogic, row).str() + "\x08";
        }
        return AnsiString(out);
    }
    out += Memo1->Lines()->Text().str() + "\x03";
    for (int i = 0; i < ListBox2->Items()->Count(); ++i)
        out += ListBox2->Items()->Strings(i).str() + "\x08" + (ListBox2->GetChecked(i) ? "1" : "0") + "\x09";
    out += std::string("\x03") + (chkBody->Checked() ? "1" : "0") + "\x03" + Memo2->Lines()->Text().str();
    return AnsiString(out);
}

bool TQBEForm::SaveScheme(const AnsiString& Name, bool Replace)
{
    auto* f = dynamic_cast<TfrmRadical*>(Owner());
    if (!f || !f->DataModule)
        return false;
    try {
        const AnsiString today = FormatDateTime("yyyymmdd", Date());
        const Variant answer = f->DataModule->AppServer.OleFunction("InsertConTable",
            VarAnsiToWide(VarArrayOf({ToDB(Name), UserID(), today, ProgramID(), ToDB(SchemeContent()),
                              ExtPageControl1->ActivePageIndex(), Replace}),
                936));
        return VarToStr(answer).IsEmpty();
    } catch (const Exception&) {
        return false;
    }
}

bool TQBEForm::LoadScheme(int Page, const AnsiString& Content)
{
    try {
        ExtPageControl1->SetActivePageIndex(Page);
        const std::string content = Content.str();
        const std::size_t bell = content.find('\x07');
        const std::string top = content.substr(0, bell);
        std::string rest = bell == std::string::npos ? std::string() : content.substr(bell + 1);
        cbTopRow->SetText(AnsiString(top));
        if (Page == 0) {
            sg1->SetRowCount(2);
            ClearGridRow(1);
            int row = 0;
            std::vector<std::string> parts = Split(rest, '\x08');
            if (!parts.empty() && parts.back().empty())
                parts.pop_back();
            for (const std::string& part : parts) {
                // Lines are taken as they stand: an empty cell stays empty
                // and a missing line counts as empty.
                std::vector<std::string> lines;
                std::size_t start = 0;
                while (lines.size() < 3) {
                    std::size_t at = part.find(kSeparatorCRLF, start);
                    if (at == std::string::npos)
                        break;
                    lines.push_back(part.substr(start, at - start));
                    start = at + 2;
                }
                lines.push_back(start <= part.size() ? part.substr(start) : std::string());
                lines.resize(4);
                ++row;
                if (row >= sg1->RowCount())
                    sg1->SetRowCount(row + 1);
                SetRowField(row, FromDB(AnsiString(lines[0])));
                for (int c = 0; c < 4; ++c)
                    sg1->SetCells(c, row, FromDB(AnsiString(lines[static_cast<std::size_t>(c)])));
                if (Trim(sg1->Cells(kColValue, row)).IsEmpty())
                    sg1->SetCells(kColValue, row, "");
            }
            return true;
        }
        ListBox2->Items()->Clear();
        std::vector<std::string> parts = Split(rest, '\x03');
        parts.resize(4);
        Memo1->Lines()->SetText(FromDB(AnsiString(parts[0])));
        // Items hold a tab themselves: each is read up to its #8, then its
        // mark up to the next #9.
        const std::string& sort = parts[1];
        std::size_t at = 0;
        while (!TrimStd(sort.substr(at)).empty()) {
            const std::size_t bs = sort.find('\x08', at);
            const std::string text = sort.substr(at, bs == std::string::npos ? std::string::npos : bs - at);
            std::string mark;
            if (bs == std::string::npos)
                at = sort.size();
            else {
                const std::size_t tab = sort.find('\x09', bs + 1);
                mark = sort.substr(bs + 1, tab == std::string::npos ? std::string::npos : tab - bs - 1);
                at = tab == std::string::npos ? sort.size() : tab + 1;
            }
            const int index = ListBox2->Items()->Add(FromDB(AnsiString(text)));
            ListBox2->SetChecked(index, TrimStd(mark) == "1");
        }
        chkBody->SetChecked(parts[2] == "1");
        TabSheet3->SetTabVisible(chkBody->Checked());
        Memo2->Lines()->SetText(FromDB(AnsiString(parts[3])));
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void TQBEForm::SetViewStyle(TViewStyle Style, TMenuItem* Item)
{
    lstCondition->Items()->BeginUpdate();
    lstCondition->SetViewStyle(Style);
    lstCondition->Items()->EndUpdate();
    Item->SetChecked(true);
}

void TQBEForm::ViewIconExecute(TObject*) { SetViewStyle(vsIcon, N7); }
void TQBEForm::ViewSmallIconExecute(TObject*) { SetViewStyle(vsSmallIcon, N8); }
void TQBEForm::ViewListExecute(TObject*) { SetViewStyle(vsList, N9); }
void TQBEForm::ViewReportExecute(TObject*) { SetViewStyle(vsReport, N10); }

void TQBEForm::ToolButton1Click(TObject*)
{
    // Each click shows the next style: large icons, small icons, list,
    // report, and round again.
    ToolButton1->SetTag((ToolButton1->Tag() + 1) % 4);
    switch (ToolButton1->Tag()) {
    case 0: ViewIconExecute(this); break;
    case 1: ViewSmallIconExecute(this); break;
    case 2: ViewListExecute(this); break;
    default: ViewReportExecute(this); break;
    }
}

void TQBEForm::btnInsertClick(TObject*)
{
    // A tool button takes no focus: moving it to the panel ends an edit in
    // the grid, which keeps the focus when it refuses the value.
    if (pnlCondition->CanFocus())
        pnlCondition->SetFocus();
    if (InGrid())
        return;
    const Variant answer = ShowDocuConditionDialog(this);
    const AnsiString name = VarToStr(answer[0]);
    if (name.IsEmpty())
        return;
    const bool replace = VarArrayHighBound(answer, 1) >= 1 && answer[1].AsBoolean();
    if (!SaveScheme(name, replace)) {
        ShowError(1);
        return;
    }
    LoadSchemeList();
    ReloadOwnerConditions();
}

void TQBEForm::btnOpenClick(TObject*)
{
    TListItem* item = lstCondition->Selected();
    if (!item || !LocateScheme(item->Caption()))
        return;
    TClientDataSet* cds = SchemeData();
    if (!LoadScheme(cds->FieldByName("ActivePage")->AsInteger(), cds->FieldByName("VCONDITION")->AsString()))
        ShowError(4);
}

void TQBEForm::btnDeleteClick(TObject*)
{
    TListItem* item = lstCondition->Selected();
    auto* f = dynamic_cast<TfrmRadical*>(Owner());
    if (!item || !f || !f->DataModule)
        return;
    if (MessageDlg(MessageLine(5) + item->Caption(), mtConfirmation, {mbYes, mbNo}) != mrYes)
        return;
    const AnsiString answer = VarToStr(f->DataModule->AppServer.OleFunction(
        "DeleteConTable", VarAnsiToWide(VarArrayOf({ToDB(item->Caption()), UserID(), ProgramID()}), 936)));
    if (!answer.IsEmpty())
        throw Exception(answer);
    LoadSchemeList();
    ReloadOwnerConditions();
}

void TQBEForm::lstConditionEdited(TObject*, TListItem* Item, AnsiString& S)
{
    const AnsiString old = Item->Caption();
    auto refuse = [&](int line) {
        ShowError(line);
        S = old;
    };
    if (Trim(S).IsEmpty())
        return refuse(8);
    if (S.Length() > 20)
        return refuse(9);
    if (NameTaken(S, Item))
        return refuse(10);
    if (S == old)
        return;
    auto* f = dynamic_cast<TfrmRadical*>(Owner());
    if (!f || !f->DataModule)
        return refuse(11);
    const AnsiString answer = VarToStr(f->DataModule->AppServer.OleFunction("ChangeConName",
        VarArrayOf({ToDB(old), UserID(), ProgramID()}), VarArrayOf({ToDB(S), UserID(), ProgramID()})));
    if (!answer.IsEmpty()) {
        refuse(11);
        throw Exception(answer);
    }
    if (LocateScheme(old)) {
        TClientDataSet* cds = SchemeData();
        cds->Edit();
        cds->FieldByName("NCONDITION")->SetAsString(ToDB(S));
        cds->Post();
    }
    // The owner's menu of schemes follows without being rebuilt.
    if (auto* menu = Owner() ? dynamic_cast<TMenu*>(Owner()->FindComponent("mnCondition")) : nullptr)
        for (int i = 0; i < menu->Items()->Count(); ++i)
            if (TMenuItem* mi = menu->Items()->Items(i); mi->Caption() == old) {
                mi->SetCaption(S);
                break;
            }
}

bool TQBEForm::SchemeExists(const AnsiString& Name)
{
    auto* f = dynamic_cast<TfrmRadical*>(Owner());
    if (f && f->Brokers) {
        Variant row;
        try {
            return f->Brokers->CheckValue("DOCUS", "01", VarArrayOf({ToDB(Trim(Name)), UserID(), ProgramID()}), row);
        } catch (const Exception&) {
            // The validator cannot tell: the list the server delivered can.
        }
    }
    return NameTaken(Trim(Name), nullptr);
}
