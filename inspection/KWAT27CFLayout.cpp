// The layout of the inspection form, built in code. Positions are the
// form's own; names, captions, hints and combo items are the program's.

#include "inspection/KWAT27CF.h"

#include "framework/ToolBarImages.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/FDbChkBox.h"
#include "controls/QvzEdit.h"

#include "host/LibStrs.h"

#include "platform/rtl/CodePage.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/comctrls/Tabs.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/dbctrls/DBCtrls.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/gridkit/wwdbgrid.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

namespace {

// The lines of memLNG, read by index by the form and its data module.
const char* const kLngLines[] = {"1.计数", "2.计量", "3.数值型", "4.文字型", "5:进行复检", "允收", "取样日期",
    "单据日期", "此到货单已检验完毕", "到货单同一检验批次(验退+报", "废+破坏+抽样)数量及包装数量", "需相等", "拒收",
    "特采", "进行复检"};

// Each entry is the text to show, a tab and the code to store, so "S:传送中\tS" shows "S:传送中" and
// keeps S in the field. The lists below have the same form. The combos filled from them are map
// lists, which split an entry at the tab, so a new entry needs both halves.
const char* const kSignOffItems[] = {"0:待处理\t0", "S:传送中\tS", "1:签核中\t1", "2:退件\t2", "3:已核准\t3",
    "4:撤销审核中\t4", "5:作废中\t5", "6:取消作废中\t6", "N:不运行电子签核\tN"};
const char* const kMethodItems[] = {
    "0:免检\t0", "1:抽检(减量)\t1", "2:抽检(正常)\t2", "3:抽检(加严)\t3", "4:全检\t4"};
const char* const kJudgementItems[] = {"2:允收\t2", "3:拒收\t3", "4:特采\t4"};
const char* const kConfirmItems[] = {"Y:已审核\tY", "N:未审核\tN", "V:作废\tV"};
const char* const kGradeItems[] = {"CR:严重\tCR", "MA:主要\tMA", "MI:次要\tMI"};
const char* const kItemJudgementItems[] = {"Y:允收\tY", "N:拒收\tN"};
// The codes of this list and the next do not overlap: 1 and 2 go to TB015, 3 and 4 to TB016.
const char* const kTypeItems[] = {"1.计数\t1", "2.计量\t2"};
const char* const kResultTypeItems[] = {"3.数值型\t3", "4.文字型\t4"};

// The array is taken by reference, so its length comes from the type and the loop needs no count
// or end mark; a plain pointer would not compile here.
template<std::size_t N>
void FillItems(TStrings* items, const char* const (&texts)[N])
{
    // Cleared first, so that a second filling replaces the entries instead of doubling them.
    items->Clear();
    for (const char* t : texts)
        items->Add(GB(t));
}

// Rows and columns of the head pages.
constexpr int kRow = 24;
constexpr int kTop = 8;
// Rows count from 0: row 0 is at 8, row 3 at 80, row 5 at 128. An edit is 21 high, which leaves 3
// pixels before the next row.
int RowY(int row) { return kTop + row * kRow; }


// The builders of the layout. Each edit's attached label stands left of it.
template<typename E>
E* Placed(E* e, const char* name, TWinControl* parent, const char* caption, int x, int row, int w)
{
    // The name is more than a label: BindControls works out the data field from it, so renaming a
    // control binds it to another field or to none.
    e->SetName(name);
    e->SetParent(parent);
    e->SetBounds(x, RowY(row), w, 21);
    // A null caption leaves the label alone. It is passed for a second box that stands directly
    // right of a captioned one, such as edTA006C beside edTA006.
    if (caption)
        e->SetCaption(GB(caption));
    return e;
}

// The form is the owner of what the builders create. That frees the controls with the form and
// also puts them in the component list that BindControls walks.
TQvDBEdit* Edit(TfrmKWAT27* form, const char* name, TWinControl* parent, const char* caption, int x, int row, int w)
{
    return Placed(New<TQvDBEdit>(form), name, parent, caption, x, row, w);
}

TQvBtnDBEdit* BtnEdit(
    TfrmKWAT27* form, const char* name, TWinControl* parent, const char* caption, int x, int row, int w)
{
    return Placed(New<TQvBtnDBEdit>(form), name, parent, caption, x, row, w);
}

// For values the user sees but does not enter: grey like the form's face and passed over by Tab.
// It is bound to its field like the other edits.
TQvDBEdit* ReadOnlyEdit(
    TfrmKWAT27* form, const char* name, TWinControl* parent, const char* caption, int x, int row, int w)
{
    TQvDBEdit* e = Edit(form, name, parent, caption, x, row, w);
    e->SetReadOnly(true);
    e->SetTabStop(false);
    e->SetColor(clBtnFace);
    return e;
}

TQvDBComboBox* CodeCombo(
    TfrmKWAT27* form, const char* name, TWinControl* parent, const char* caption, int x, int row, int w)
{
    TQvDBComboBox* c = Placed(New<TQvDBComboBox>(form), name, parent, caption, x, row, w);
    // With the map list on, the combo looks up the field's code in the entries and writes back the
    // part after the tab, not the shown text.
    c->SetMapList(true);
    // The fixed owner-draw style is what makes the combo call the draw handler set below; with a
    // plain style the handler would not run. The item height has to be given because the combo
    // does not measure such items itself.
    c->SetStyle(csOwnerDrawFixed);
    c->SetItemHeight(15);
    c->OnDrawItem = MakeEvent(form, &TfrmKWAT27::CodeComboDrawItem);
    return c;
}

// The unit shown right of a quantity.
TDBText* UnitText(TfrmKWAT27* form, const char* name, TWinControl* parent, TControl* beside)
{
    // The place is worked out once from the neighbour's bounds, so the neighbour must already be
    // placed and must not move later. Beside edTAC01 (left 350, width 80, top 8) the text lands at
    // 434, 12.
    auto* t = New<TDBText>(form);
    t->SetName(name);
    t->SetParent(parent);
    t->SetBounds(beside->Left() + beside->Width() + 4, beside->Top() + 4, 32, 13);
    return t;
}

// A grid's cell combo (shown in the grid only).
template<std::size_t N>
TwwDBComboBox* CellCombo(TfrmKWAT27* form, const char* name, TWinControl* parent, const char* const (&items)[N])
{
    auto* c = New<TwwDBComboBox>(form);
    c->SetName(name);
    c->SetParent(parent);
    c->SetMapList(true);
    c->SetStyle(csDropDownList);
    // Hidden on its page: the grid shows it over a cell when that cell is edited. The grid finds
    // it by the name given in its ControlType list.
    c->SetVisible(false);
    FillItems(c->Items(), items);
    return c;
}

// A look-up cell of the body grid.
TwwDBComboDlg* CellDialog(TfrmKWAT27* form, const char* name, const char* hint)
{
    // The counterpart of CellCombo for cells whose value comes from a look-up window. It holds no
    // entries; BuildBody connects its button.
    auto* c = New<TwwDBComboDlg>(form);
    c->SetName(name);
    c->SetParent(form->tbsBody1);
    c->SetVisible(false);
    if (hint) {
        c->SetHint(GB(hint));
        c->SetShowHint(true);
    }
    return c;
}

} // namespace

// Builds the form's own controls onto panels, pages and grids that the framework must already have
// created. The order matters in places: unit texts need their edits, and the grids' control lists
// name combos made just before. Nothing is tied to data here; BindControls does that later from
// the control names.
void TfrmKWAT27::BuildLayout()
{
    SetClientWidth(820);
    SetClientHeight(600);
    BuildToolBar();
    BuildHeadPanel();
    BuildHeadPages();

    // The browse grid's cell combos (shown in the grid only).
    cboTA021G = CellCombo(this, "cboTA021G", tbsBrowse, kSignOffItems);
    cboTA012G = CellCombo(this, "cboTA012G", tbsBrowse, kMethodItems);
    cboTA011G = CellCombo(this, "cboTA011G", tbsBrowse, kJudgementItems);
    cboTA014G = CellCombo(this, "cboTA014G", tbsBrowse, kConfirmItems);
    // Each line reads field, kind of cell, then the kind's arguments. CustomEdit names the combo
    // to show and must match its component name exactly; CheckBox gives the values for checked and
    // unchecked, here Y and N.
    for (const char* line : {"TA021;CustomEdit;cboTA021G;F", "TA012;CustomEdit;cboTA012G;F",
             "TA011;CustomEdit;cboTA011G;F", "TA014;CustomEdit;cboTA014G;F", "TA034;CheckBox;Y;N",
             "TD025C;CheckBox;Y;N"})
        gdHead->ControlType()->Add(line);

    BuildBody();

    // Foot: the body's totals.
    pnlFoot->SetVisible(true);
    edTA022 = ReadOnlyEdit(this, "edTA022", pnlFoot, "抽样数量合计", 92, 0, 90);
    // The foot has no rows like the head's, so the top of 8 that ReadOnlyEdit gives for row 0 is
    // replaced by 2, here and for the next edit.
    edTA022->SetTop(2);
    edTA023 = ReadOnlyEdit(this, "edTA023", pnlFoot, "不良数量合计", 292, 0, 90);
    edTA023->SetTop(2);
}

void TfrmKWAT27::BuildToolBar()
{
    // Tool bar: the re-inspection copy and the measured-results program
    // after the framework's buttons.
    auto tool = [this](const char* name, const char* hint, TToolBarImage image, void (TfrmKWAT27::*click)(TObject*)) {
        auto* b = New<TToolButton>(this);
        b->SetName(name);
        b->SetParent(ToolBar1);
        b->SetHint(GB(hint));
        b->SetImageIndex(AddToolBarImage(ImageList1, image));
        // The handler comes in as a member pointer, so one lambda serves both buttons and each is
        // tied to this form's own method.
        b->OnClick = MakeEvent(this, click);
        return b;
    };
    btnCopy = tool("btnCopy", "复制单据", tiCopyDocument, &TfrmKWAT27::btnCopyClick);
    btnKWAT25 = tool("btnKWAT25", "数值型检验项目检测信息", tiMeasure, &TfrmKWAT27::btnKWAT25Click);
    // Starts disabled, because the program it opens works on a numeric measured item and none is
    // chosen yet.
    btnKWAT25->SetEnabled(false);
    ArrangeToolButtons(ToolBar1);
    // The button and the menu item get the same handler, so saving by either runs the same checks.
    // Change both together.
    btnOK->OnClick = MakeEvent(this, &TfrmKWAT27::miOKClick);
    miOK->OnClick = MakeEvent(this, &TfrmKWAT27::miOKClick);
}

void TfrmKWAT27::BuildHeadPanel()
{
    // Head panel: the arrival line, the item and the document's state.
    pnlHead->SetVisible(true);
    // Room for rows 0 to 3: RowY(4) is 104, plus 4 makes 108, while the last row ends at 101. A
    // fifth row needs a larger height here.
    pnlHead->SetHeight(RowY(4) + 4);
    pnlHead->SetBevelOuter(bvNone);
    edTA001 = BtnEdit(this, "edTA001", pnlHead, "到货单别", 88, 0, 50);
    edTA001->SetHint(GB("[F2]到货信息查询"));
    edTA001->SetShowHint(true);
    edTA001C = ReadOnlyEdit(this, "edTA001C", pnlHead, nullptr, 170, 0, 90);
    edTA002 = Edit(this, "edTA002", pnlHead, "到货单号", 350, 0, 96);
    edTA003 = Edit(this, "edTA003", pnlHead, "到货序号", 600, 0, 44);
    edTA024 = ReadOnlyEdit(this, "edTA024", pnlHead, "传送次数", 712, 0, 40);
    edTAC04 = ReadOnlyEdit(this, "edTAC04", pnlHead, "到货检验批次", 88, 1, 44);
    edTA026 = ReadOnlyEdit(this, "edTA026", pnlHead, "次数", 172, 1, 40);
    edTA019 = BtnEdit(this, "edTA019", pnlHead, "单据日期", 350, 1, 80);
    edTA004 = ReadOnlyEdit(this, "edTA004", pnlHead, "检验日期", 600, 1, 80);
    edCD004C = ReadOnlyEdit(this, "edCD004C", pnlHead, "品号", 88, 2, 150);
    edCD005C = ReadOnlyEdit(this, "edCD005C", pnlHead, "品名", 350, 2, 150);
    edCD006C = ReadOnlyEdit(this, "edCD006C", pnlHead, "规格", 600, 2, 150);
    edCC005C = ReadOnlyEdit(this, "edCC005C", pnlHead, "供应商", 88, 3, 60);
    edCC005C1 = ReadOnlyEdit(this, "edCC005C1", pnlHead, nullptr, 152, 3, 108);
    edTA020 = ReadOnlyEdit(this, "edTA020", pnlHead, "审核者", 350, 3, 80);
    cboTA021 = CodeCombo(this, "cboTA021", pnlHead, "签核状态", 600, 3, 130);
    FillItems(cboTA021->Items(), kSignOffItems);
    cboTA021->SetReadOnly(true);
    memLNG = New<TMemo>(this);
    memLNG->SetName("memLNG");
    memLNG->SetParent(pnlHead);
    memLNG->SetVisible(false);
    // The list must start empty, since a line already there would shift every index.
    memLNG->Lines()->Clear();
    for (const char* line : kLngLines)
        memLNG->Lines()->Add(GB(line));
}

void TfrmKWAT27::BuildHeadPages()
{
    // Head pages: inspection, sampling, arrival, then the framework's
    // user-defined page and the browse page.
    pgHead->SetHeight(kHeadPagesHeight);
    tbsHead1->SetCaption(GB("检验信息"));
    tbsHead2 = New<TTabSheet>(this);
    tbsHead2->SetName("tbsHead2");
    tbsHead2->SetCaption(GB("取样信息"));
    tbsHead2->SetPageControl(pgHead);
    // A sheet joins the page control behind the existing ones, so it is moved to index 1 only
    // after joining. With tbsHead3 at 2, both stand directly after the first page and before the
    // framework's others.
    tbsHead2->SetPageIndex(1);
    tbsHead3 = New<TTabSheet>(this);
    tbsHead3->SetName("tbsHead3");
    tbsHead3->SetCaption(GB("到货信息"));
    tbsHead3->SetPageControl(pgHead);
    tbsHead3->SetPageIndex(2);

    BuildInspectionPage();
    BuildSamplingPage();
    BuildArrivalPage();
}

void TfrmKWAT27::BuildInspectionPage()
{
    // "检验信息"
    TWinControl* p1 = tbsHead1;
    edTA005 = BtnEdit(this, "edTA005", p1, "检验期限", 88, 0, 80);
    edTA006 = BtnEdit(this, "edTA006", p1, "检验人员", 88, 1, 60);
    edTA006C = ReadOnlyEdit(this, "edTA006C", p1, nullptr, 174, 1, 70);
    cboTA012 = CodeCombo(this, "cboTA012", p1, "检验方式", 88, 2, 110);
    FillItems(cboTA012->Items(), kMethodItems);
    // The method is shown but not chosen here, so the combo is read-only and Tab skips it; the
    // judgement combo below stays open to entry.
    cboTA012->SetReadOnly(true);
    cboTA012->SetTabStop(false);
    cboTA011 = CodeCombo(this, "cboTA011", p1, "判定", 88, 3, 110);
    FillItems(cboTA011->Items(), kJudgementItems);
    edTA027 = BtnEdit(this, "edTA027", p1, "判定说明", 88, 4, 130);
    edTA015 = BtnEdit(this, "edTA015", p1, "备注", 88, 5, 470);
    edTAC01 = Edit(this, "edTAC01", p1, "验收数量", 350, 0, 80);
    // The digit at the end only keeps component names unique. BindControls cuts it off, so
    // txtCD007C1 to txtCD007C5 all show the field CD007C.
    txtCD007C1 = UnitText(this, "txtCD007C1", p1, edTAC01);
    edTA025 = Edit(this, "edTA025", p1, "报废数量", 350, 1, 80);
    txtCD007C2 = UnitText(this, "txtCD007C2", p1, edTA025);
    edTA008 = Edit(this, "edTA008", p1, "验退数量", 350, 2, 80);
    txtCD007C3 = UnitText(this, "txtCD007C3", p1, edTA008);
    edTA009 = Edit(this, "edTA009", p1, "扣款金额", 350, 3, 80);
    edTA010 = BtnEdit(this, "edTA010", p1, "扣款说明", 350, 4, 110);
    edTAC03 = Edit(this, "edTAC03", p1, "验收包装数量", 590, 0, 70);
    txtCD033C1 = UnitText(this, "txtCD033C1", p1, edTAC03);
    edTA042 = Edit(this, "edTA042", p1, "报废包装数量", 590, 1, 70);
    txtCD033C2 = UnitText(this, "txtCD033C2", p1, edTA042);
    edTA041 = Edit(this, "edTA041", p1, "验退包装数量", 590, 2, 70);
    txtCD033C3 = UnitText(this, "txtCD033C3", p1, edTA041);
    edTA013 = ReadOnlyEdit(this, "edTA013", p1, "打印次数", 590, 3, 70);
    edTA035 = ReadOnlyEdit(this, "edTA035", p1, "抽样单位", 590, 4, 70);
    edTA028 = Edit(this, "edTA028", p1, "折算率", 590, 5, 70);
    // Hidden, yet still created and named, so BindControls binds it to TA028 like the visible
    // edits.
    edTA028->SetVisible(false);
}

void TfrmKWAT27::BuildSamplingPage()
{
    // "取样信息"
    TWinControl* p2 = tbsHead2;
    edTA029 = BtnEdit(this, "edTA029", p2, "取样日期", 88, 0, 80);
    edTA030 = BtnEdit(this, "edTA030", p2, "取样人", 88, 1, 60);
    edTA030C = ReadOnlyEdit(this, "edTA030C", p2, nullptr, 174, 1, 70);
    edTA007 = Edit(this, "edTA007", p2, "破坏数量", 88, 2, 80);
    txtCD007C4 = UnitText(this, "txtCD007C4", p2, edTA007);
    edTA031 = Edit(this, "edTA031", p2, "破坏包装数量", 88, 3, 80);
    txtCD033C5 = UnitText(this, "txtCD033C5", p2, edTA031);
    chkTA034 = New<TFDbCheckBox>(this);
    chkTA034->SetName("chkTA034");
    chkTA034->SetParent(p2);
    chkTA034->SetBounds(350, RowY(0) + 2, 97, 17);
    chkTA034->SetAutoCaption(false);
    chkTA034->SetCaption(GB("留样观察"));
    // The stored values, matching the Y and N of the TA034 check box column in the browse grid.
    chkTA034->SetValueChecked("Y");
    chkTA034->SetValueUnchecked("N");
    edTA036 = BtnEdit(this, "edTA036", p2, "留样仓库", 430, 1, 70);
    edTA036C = ReadOnlyEdit(this, "edTA036C", p2, nullptr, 526, 1, 100);
    edTA037 = BtnEdit(this, "edTA037", p2, "留样库位", 430, 2, 70);
    edTA032 = Edit(this, "edTA032", p2, "留样数量", 430, 3, 80);
    txtCD007C5 = UnitText(this, "txtCD007C5", p2, edTA032);
    // A unit text can itself be the neighbour: txtCD007C5 starts at 514 and is 32 wide, so this
    // one starts at 550.
    txtCD022C2 = UnitText(this, "txtCD022C2", p2, txtCD007C5);
    edTA033 = Edit(this, "edTA033", p2, "留样包装数量", 430, 4, 80);
    txtCD033C4 = UnitText(this, "txtCD033C4", p2, edTA033);
    pnlMessage = New<TPanel>(this);
    pnlMessage->SetName("pnlMessage");
    pnlMessage->SetParent(p2);
    pnlMessage->SetBounds(250, RowY(5), 240, 24);
    pnlMessage->SetCaption(GB("检验单单身信息展开中"));
    pnlMessage->SetVisible(false);
}

void TfrmKWAT27::BuildArrivalPage()
{
    // "到货信息": the arrival line's figures, read only.
    TWinControl* p3 = tbsHead3;
    // One row of the table below. Edit is the address of the form's member pointer, so the loop
    // can store the new control in the right member. Column and Row are grid places, not pixels.
    struct TArrivalEdit {
        TQvDBEdit** Edit;
        const char* Name;
        const char* Caption;
        int Column, Row;
    };
    const TArrivalEdit arrival[] = {{&edCC003C, "edCC003C", "到货日期", 0, 0}, {&edCD008C, "edCD008C", "到货数量", 0, 1},
        {&edTA003C6C, "edTA003C6C", "到货未验量", 0, 2}, {&edCD0123, "edCD0123", "采购单号", 0, 3},
        {&edTD017C, "edTD017C", "制造商", 0, 4}, {&edCD007C, "edCD007C", "到货单位", 0, 5},
        {&edTD029C, "edTD029C", "认可型号", 1, 0}, {&edCD018C, "edCD018C", "已验收数量", 1, 1},
        {&edCD019C, "edCD019C", "已验退数量", 1, 2}, {&edCD023C, "edCD023C", "到货包装量", 1, 3},
        {&edCD023C1, "edCD023C1", "到货未验包装量", 1, 4}, {&edCD016C, "edCD016C", "到货仓库", 1, 5},
        {&edCD022C, "edCD022C", "小单位", 2, 1}, {&edCD024C, "edCD024C", "已验收包装数量", 2, 2},
        {&edCD025C, "edCD025C", "已验退包装数量", 2, 3}, {&edCD026C, "edCD026C", "已报废数量", 2, 4},
        {&edCD027C, "edCD027C", "已报废包装数量", 2, 5}, {&edCD028C, "edCD028C", "已破坏数量", 3, 0},
        {&edCD029C, "edCD029C", "已破坏包装数量", 3, 1}, {&edTAC04C1, "edTAC04C1", "待复检量", 3, 2},
        {&edTAC04C2, "edTAC04C2", "待复检包装量", 3, 3}, {&edCD033C, "edCD033C", "包装单位", 3, 4}};
    // Each column leaves room for the longest label of the next; the
    // purchase-order number (type, number and line) is the longest text.
    const int columnX[] = {80, 324, 522, 716};
    // For edCD0123, column 0 and row 3 give left 80, top 80 and width 104. The first column is
    // wider than the other three.
    for (const TArrivalEdit& a : arrival)
        *a.Edit = ReadOnlyEdit(this, a.Name, p3, a.Caption, columnX[a.Column], a.Row, a.Column == 0 ? 104 : 90);
    // Widened after the loop for its long text; it now ends at 216, and the label of the next
    // column has to fit between there and 324.
    edCD0123->SetWidth(136);
    chkTD025C = New<TFDbCheckBox>(this);
    chkTD025C->SetName("chkTD025C");
    chkTD025C->SetParent(p3);
    // Takes the place at row 0 of the third column, which the table leaves free: its entries for
    // that column begin at row 1. The box starts at 522 - 84 = 438.
    chkTD025C->SetBounds(columnX[2] - 84, RowY(0) + 2, 97, 17);
    chkTD025C->SetAutoCaption(false);
    chkTD025C->SetCaption(GB("急料"));
    chkTD025C->SetReadOnly(true);
    chkTD025C->SetTabStop(false);
    // Must come after the loop, because edCD008C does not exist before it.
    txtCD022C1 = UnitText(this, "txtCD022C1", p3, edCD008C);
}

void TfrmKWAT27::BuildBody()
{
    // Body: the item grid with its cell editors, its row button and the
    // tabs of the three body pages under it.
    TabSet1 = New<TTabSet>(this);
    TabSet1->SetName("TabSet1");
    TabSet1->SetParent(tbsBody1);
    TabSet1->SetAlign(alBottom);
    TabSet1->SetHeight(21);
    TabSet1->Tabs()->Add(GB("计数"));
    TabSet1->Tabs()->Add(GB("计量-数值"));
    TabSet1->Tabs()->Add(GB("计量-文字"));
    TabSet1->SetTabIndex(0);
    // Connected only after the tab is set, so that choosing the first tab during the build cannot
    // run the handler before the data is there.
    TabSet1->OnChange = MakeEvent(this, &TfrmKWAT27::TabSet1Change);

    cboTB004G = CellDialog(this, "cboTB004G", "[F2]检验项目信息查询->[F3]品号检验项目查询");
    cboTB012G = CellDialog(this, "cboTB012G", nullptr);
    cboTB018G = CellDialog(this, "cboTB018G", "[F2]文字/数值型品号检验项目信息档查询");
    cboTB006G = CellCombo(this, "cboTB006G", tbsBody1, kGradeItems);
    cboTB010G = CellCombo(this, "cboTB010G", tbsBody1, kItemJudgementItems);
    cboTB015G = CellCombo(this, "cboTB015G", tbsBody1, kTypeItems);
    cboTB016G = CellCombo(this, "cboTB016G", tbsBody1, kResultTypeItems);
    // A look-up cell's button asks for its F2 look-up, as the key does.
    for (TwwDBComboDlg* c : {cboTB004G, cboTB012G, cboTB018G})
        c->OnCustomDlg = MakeEvent<void(TObject*)>([](TObject* sender) {
            // The sender is the cell editor whose button was pressed. The cast needs no check
            // because the handler is given only to these three look-up cells, which are window
            // controls.
            SendLookupRequest(static_cast<TWinControl*>(sender));
        });
    // Same line format as in the browse grid. A combo or look-up cell made above stays unused by
    // the grid until its field has a line here.
    for (const char* line : {"TB004;CustomEdit;cboTB004G;F", "TB012;CustomEdit;cboTB012G;F",
             "TB018;CustomEdit;cboTB018G;F", "TB006;CustomEdit;cboTB006G;F", "TB010;CustomEdit;cboTB010G;F",
             "TB015;CustomEdit;cboTB015G;F", "TB016;CustomEdit;cboTB016G;F", "TB019;CheckBox;Y;N",
             "TB023;CheckBox;Y;N"})
        gdBody1->ControlType()->Add(line);
    // Entering the grid is also what makes a new document's items, so moving the focus here from
    // code has that effect. The copy command turns GenerateOnEnter off around its posts for this
    // reason.
    gdBody1->OnEnter = MakeEvent(this, &TfrmKWAT27::gdBody1Enter);
    gdBody1->OnExit = MakeEvent(this, &TfrmKWAT27::gdBody1Exit);

    // The row button in the grid's corner cell opens the defect reasons of
    // the current item.
    gdBody1IButton = New<TSpeedButton>(this);
    gdBody1IButton->SetName("gdBody1IButton");
    // The grid itself is the parent, so the button lies on top of the corner cell and moves with
    // the grid.
    gdBody1IButton->SetParent(gdBody1);
    gdBody1IButton->SetBounds(0, 0, 12, 18);
    // Marked, so that the inspector sees there is something to press.
    gdBody1IButton->SetCaption("+");
    gdBody1IButton->SetHint(GB("单身明细"));
    gdBody1IButton->SetShowHint(true);
    gdBody1IButton->OnClick = MakeEvent(this, &TfrmKWAT27::gdBody1IButtonClick);
}

// A coded combo shows the text of its items, not the stored code after the
// tab.
void TfrmKWAT27::CodeComboDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState)
{
    // The handler's type allows any window control; one that is not a combo is left unpainted.
    auto* combo = dynamic_cast<TCustomComboBox*>(Control);
    if (!combo)
        return;
    TCanvas* c = combo->Canvas();
    // Fills before the index is checked, so a combo with no current item (index -1) is painted
    // blank instead of keeping the old text.
    c->FillRect(Rect);
    if (Index < 0 || Index >= combo->Items()->Count())
        return;
    const AnsiString item = combo->Items()->Strings(Index);
    // Positions count from 1 and 0 means no tab. An entry with a tab is cut just before it, so
    // "MA:主要\tMA" would be drawn as "MA:主要"; an entry without one is drawn whole.
    const int tab = item.Pos("\t");
    TRect text = Rect;
    text.Left += 2;
    // A clear brush lets the text be drawn over the filled background without a box of its own,
    // which keeps the colour of a selected item.
    c->Brush()->SetStyle(bsClear);
    // Vertical centring works only together with the single-line flag. The no-prefix flag shows an
    // "&" in a text as it is instead of underlining the next letter.
    c->DrawText(tab > 0 ? item.SubString(1, tab - 1) : item, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// Binds every data control to its field once the data module's sets exist.
void TfrmKWAT27::BindControls()
{
    // The data sources are read from the data module here, so it must exist before this runs.
    TdmKWAT27* dm = Dm();
    // Goes through the components the form owns, including those from the framework, and picks
    // them by the start of their names. A new control needs no line here if its name is a known
    // prefix plus the field name.
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        const AnsiString name = c->Name();
        AnsiString field;
        if (name.Length() > 2 && (name.SubString(1, 2) == "ed"))
            field = name.SubString(3, name.Length() - 2);
        else if (name.Length() > 3 && (name.SubString(1, 3) == "cbo" || name.SubString(1, 3) == "chk" ||
                                          name.SubString(1, 3) == "txt"))
            field = name.SubString(4, name.Length() - 3);
        // Buttons, grids, pages and the like have none of the prefixes and drop out here.
        if (field.IsEmpty())
            continue;
        // Cell editors end in "G"; unit labels carry a number after the
        // field's name.
        const bool cell = name.SubString(1, 3) == "cbo" && field.Length() > 1 && field[field.Length()] == 'G';
        // cboTB004G becomes TB004G and then TB004. Only cbo names lose the G.
        if (cell)
            field = field.SubString(1, field.Length() - 1);
        // Unit texts keep the first six characters: CD007C1 becomes CD007C. Edits are not cut, so
        // edCC005C1 binds to a field of its own, CC005C1.
        if (name.SubString(1, 3) == "txt")
            field = field.SubString(1, 6);
        // Fields starting with TB belong to the body's rows; the rest come from the head. The
        // totals in the foot are TA fields, so they too are read from the head.
        TDataSource* source = field.SubString(1, 2) == "TB" ? dm->dsBody1 : dm->dsMain;
        // The cast picks the branch, as these classes are set up separately. A control with a
        // fitting name but none of the four types stays unbound without a message.
        if (auto* e = dynamic_cast<TDBEdit*>(c)) {
            e->SetDataSource(source);
            e->SetDataField(field);
        } else if (auto* cb = dynamic_cast<TDBComboBox*>(c)) {
            cb->SetDataSource(source);
            cb->SetDataField(field);
        } else if (auto* ck = dynamic_cast<TFDbCheckBox*>(c)) {
            ck->SetDataSource(source);
            ck->SetDataField(field);
        } else if (auto* t = dynamic_cast<TDBText*>(c)) {
            t->SetDataSource(source);
            t->SetDataField(field);
        }
    }
}
