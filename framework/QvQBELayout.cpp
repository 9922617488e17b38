// TQBEForm: the dialog's layout. The top row limit over the whole dialog,
// the scheme panel on the left, the pages (general, advanced, body) on the
// right and the dialog's buttons below.

#include "framework/QvQBE.h"
#include "framework/QvQBE_p.h"

#include "controls/ChkList.h"
#include "controls/ExtPage.h"
#include "controls/FDbChkBox.h"
#include "controls/QvzEdit.h"
#include "platform/db/DBClient.h"
#include "platform/rtl/CodePage.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/RadioGroup.h"

using namespace detail::qbe;

namespace {

// Both operator boxes are filled in this order, and BuildTermEditors selects item 0, 等于, at the
// start.
const char* const kAdvancedOperatorTexts[] = {"等于", "大于或等于", "小于或等于", "大于", "小于", "不等于", "起始于",
    "终止于", "包含"};

// The dialog's message lines when the installation's language file has
// none (see the table of moMsgLNG's uses in the header).
const char* const kMessageLines = "请输入条件的值!\r\n保存查询方案失败!\r\n方案名\r\n建立日期\r\n开启查询方案失败!\r\n"
                                  "是否删除查询方案: \r\n日期格式错误!\r\n年月格式错误!\r\n方案名不可空白!\r\n"
                                  "方案名过长!\r\n方案名已存在!\r\n更改方案名失败!";

void Place(TControl* c, TWinControl* parent, int l, int t, int w, int h)
{
    // The parent comes first because the bounds are measured within it. ToolBar1 is the one
    // control here that needs the opposite order and so does not go through this function.
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
}

} // namespace

void TQBEForm::BuildLayout()
{
    // The one-row scratch data sets that hold the advanced and body pages'
    // values, always in edit.
    auto scratch = [this](TClientDataSet*& cds, TDataSource*& source, const char* name, const char* sourceName) {
        // Builds one scratch set with a single text column of up to 255 characters. The column
        // name QBE must match the data field that BuildTermEditors gives to the value editors.
        cds = New<TClientDataSet>(this);
        cds->SetName(name);
        cds->FieldDefs()->Add("QBE", ftString, 255);
        cds->CreateDataSet();
        // Append leaves the set on a new row in insert state, so the bound editors can write to it
        // at once. Nothing in this function posts the row.
        cds->Append();
        source = New<TDataSource>(this);
        source->SetName(sourceName);
        source->SetDataSet(cds);
    };
    // Each page has its own set, so a value typed on the advanced page does not show up on the
    // body page. Both sets must exist before BuildPages, which binds the editors to their sources.
    scratch(cdsTemp, dsTemp, "cdsTemp", "dsTemp");
    scratch(cdsTemp2, dsTemp2, "cdsTemp2", "dsTemp2");
    Panel2 = New<TPanel>(this);
    Panel2->SetName("Panel2");
    Place(Panel2, this, 0, 0, 620, 33);
    Panel2->SetCaption("");
    cbTopRow = New<TQvComboBox>(this);
    cbTopRow->SetName("cbTopRow");
    Place(cbTopRow, Panel2, 120, 6, 80, 21);
    cbTopRow->SetCaption(GB("总信息笔数限制"));
    // The first item is also the starting text set below. The user may type another number;
    // cbTopRowKeyPress sees each key.
    cbTopRow->Items()->SetText("500\r\n0\r\n100\r\n200\r\n1000\r\n1500");
    cbTopRow->SetText("500");
    cbTopRow->OnKeyPress = MakeEvent(this, &TQBEForm::cbTopRowKeyPress);

    // The left panel and the pages are built before the code below, which selects TabSheet1 and so
    // needs the page control and its sheets to exist.
    BuildSchemePanel();
    BuildPages();

    BBOK = New<TBitBtn>(this);
    BBOK->SetName("BBOK");
    Place(BBOK, this, 440, 385, 80, 26);
    BBOK->SetCaption(GB("确定(&O)"));
    BBOK->SetModalResult(mrOk);
    BBOK->OnClick = MakeEvent(this, &TQBEForm::BBOKClick);
    BBCancel = New<TBitBtn>(this);
    BBCancel->SetName("BBCancel");
    Place(BBCancel, this, 530, 385, 80, 26);
    BBCancel->SetCaption(GB("取消(&C)"));
    // As the cancel button it also answers the Escape key, in line with FormKeyPress, which closes
    // with mrCancel too.
    BBCancel->SetCancel(true);
    BBCancel->SetModalResult(mrCancel);
    // Alt+O is the dialog's 确定(&O), though the scheme bar's 开启(&O) has
    // the letter too: the dialog's own buttons hear the accelerators first
    // (their tab order stays).
    BBCancel->SendToBack();
    // The OK button goes back last and so ends up rearmost, behind the cancel button.
    BBOK->SendToBack();
    ExtPageControl1->SetActivePage(TabSheet1);
    // Attached after the first page is selected, so that selecting it here cannot call the handler
    // while the dialog is still being built.
    ExtPageControl1->OnChange = MakeEvent(this, &TQBEForm::ExtPageControl1Change);
}

void TQBEForm::BuildSchemePanel()
{
    pnlCondition = New<TPanel>(this);
    pnlCondition->SetName("pnlCondition");
    // The panel starts where Panel2 ends, at 33, and its width of 160 is the left edge of the page
    // control. A change to one of these numbers must be carried over to the others.
    Place(pnlCondition, this, 0, 33, 160, 340);
    pnlCondition->SetCaption("");
    lblCondition = New<TLabel>(this);
    lblCondition->SetName("lblCondition");
    Place(lblCondition, pnlCondition, 1, 1, 158, 14);
    lblCondition->SetAlign(alTop);
    lblCondition->SetCaption(GB(" 查询方案"));
    // No images are given to the bar: its buttons show their captions, each
    // as wide as the widest, in as many rows as the panel's width needs.
    ToolBar1 = New<TToolBar>(this);
    ToolBar1->SetName("ToolBar1");
    // Placed under the label before it joins the panel: the panel lines up
    // its top-aligned controls by their places.
    ToolBar1->SetBounds(1, 15, 158, 29);
    // Joining comes after the bounds: with its top at 15 the bar lines up below the label, which
    // takes the first 14 pixels.
    ToolBar1->SetParent(pnlCondition);
    ToolBar1->SetShowCaptions(true);
    // The height of 29 is only a start; the bar grows with the rows its buttons need, and the list
    // below takes what remains.
    ToolBar1->SetAutoSize(true);
    auto tool = [&](TToolButton*& b, const char* name, const char* caption, const char* hint,
                    void (TQBEForm::*click)(TObject*)) {
        // Makes one button and wires its click. The buttons stand in the order of the calls, as
        // each joins the bar when it is made.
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
        // Radio items of one menu group exclude each other, so checking one view clears the mark
        // on the former one. The large icon view is marked at the start.
        item->SetRadioItem(true);
        item->OnClick = MakeEvent(this, click);
        mnList->Items()->Add(item);
    };
    view(N7, "N7", "大型图标(&G)", &TQBEForm::ViewIconExecute);
    view(N8, "N8", "小型图标(&M)", &TQBEForm::ViewSmallIconExecute);
    view(N9, "N9", "清单(&L)", &TQBEForm::ViewListExecute);
    view(N10, "N10", "详细信息(&D)", &TQBEForm::ViewReportExecute);
    N7->SetChecked(true);
    // Made after the menu is complete, because the button takes mnList as its drop-down. A click
    // on the button itself goes to ToolButton1Click, the arrow opens the four views.
    tool(ToolButton1, "ToolButton1", "ViewIcon", "", &TQBEForm::ToolButton1Click);
    ToolButton1->SetStyle(tbsDropDown);
    ToolButton1->SetDropdownMenu(mnList);
    lstCondition = New<TListView>(this);
    lstCondition->SetName("lstCondition");
    Place(lstCondition, pnlCondition, 1, 80, 158, 258);
    // The list fills whatever the label and the bar leave free, so the bounds given above are only
    // a starting size.
    lstCondition->SetAlign(alClient);
    // Editing an item's text in place ends in lstConditionEdited; a double click does the same as
    // the open button, through the same handler.
    lstCondition->OnEdited = MakeEvent(this, &TQBEForm::lstConditionEdited);
    lstCondition->OnDblClick = MakeEvent(this, &TQBEForm::btnOpenClick);
}

void TQBEForm::BuildPages()
{
    ExtPageControl1 = New<TExtPageControl>(this);
    ExtPageControl1->SetName("ExtPageControl1");
    Place(ExtPageControl1, this, 160, 33, 460, 340);
    auto sheet = [&](TTabSheet*& s, const char* name, const char* caption) {
        s = New<TTabSheet>(this);
        s->SetName(name);
        // This puts the sheet into the page control, so the order of the calls below is the order
        // of the tabs.
        s->SetPageControl(ExtPageControl1);
        s->SetCaption(GB(caption));
    };
    sheet(TabSheet1, "TabSheet1", "一般选项");
    sheet(TabSheet2, "TabSheet2", "高级设置");
    sheet(TabSheet3, "TabSheet3", "单身设置");
    // The body page is built like the others but has no tab at the start. chkBody, the box that
    // brings the body conditions in, is hidden at first as well.
    TabSheet3->SetTabVisible(false);

    sg1 = New<TStringAlignGrid>(this);
    sg1->SetName("sg1");
    Place(sg1, TabSheet1, 4, 4, 444, 300);
    sg1->SetColCount(4);
    // The heading and one data row. The row count is set before the fixed rows, since a grid must
    // have more rows than fixed ones. The other methods rely on row 1 being there and never go
    // below two rows.
    sg1->SetRowCount(2);
    sg1->SetFixedRows(1);
    sg1->SetFixedCols(0);
    // The widths add up to 438, which fits the grid's 444 with a little left for its frame. Their
    // number must stay equal to the column count, and ClearGridRow also counts on four.
    const int widths[] = {131, 88, 187, 32};
    for (int c = 0; c < 4; ++c)
        sg1->SetColWidths(c, widths[c]);
    // Added to the options the grid already has. The editor stays open in the current cell, and
    // Tab moves from cell to cell instead of leaving the grid.
    sg1->SetOptions(sg1->Options() + TGridOptions{goEditing, goAlwaysShowEditor, goTabs});
    // After an edit the grid moves on by itself; where it goes from the last column is decided in
    // FormKeyPress through SetRowEndMove.
    sg1->SetAutoMoveAfterEdit(true);
    sg1->OnKeyDown = MakeEvent(this, &TQBEForm::sg1KeyDown);
    sg1->OnKeyPress = MakeEvent(this, &TQBEForm::sg1KeyPress);
    sg1->OnCalcCellColors = MakeEvent(this, &TQBEForm::sg1CalcCellColors);
    sg1->OnMouseDown = MakeEvent(this, &TQBEForm::sg1MouseDown);
    sg1->OnMouseWheelDown = MakeEvent(this, &TQBEForm::sg1MouseWheelDown);
    sg1->OnMouseWheelUp = MakeEvent(this, &TQBEForm::sg1MouseWheelUp);
    // A field can be chosen from the list or typed. This event and OnValidateEdit cover the two
    // ways, and both end in SetRowField.
    sg1->OnPickListClick = MakeEvent(this, &TQBEForm::sg1PickListClick);
    sg1->OnSelectCell = MakeEvent(this, &TQBEForm::sg1SelectCell);
    sg1->OnValidateEdit = MakeEvent(this, &TQBEForm::sg1ValidateEdit);
    moMsgLNG = New<TMemo>(this);
    moMsgLNG->SetName("moMsgLNG");
    Place(moMsgLNG, TabSheet1, 4, 306, 100, 20);
    moMsgLNG->SetVisible(false);
    // The memo is never shown and serves as a table of texts addressed by line number. A line put
    // in between would shift the ones after it, such as 6 and 7 used by ToStoredForm, so new texts
    // belong at the end.
    moMsgLNG->Lines()->SetText(GB(kMessageLines));

    BuildTermEditors(TabSheet2, false);
    ListBox1 = New<TFCheckListBox>(this);
    ListBox1->SetName("ListBox1");
    ListBox1->SetCheckStyle(0);
    Place(ListBox1, TabSheet2, 4, 190, 190, 110);
    ListBox1->OnDblClick = MakeEvent(this, &TQBEForm::ListBox1DblClick);
    ListBox1->OnMouseMove = MakeEvent(this, &TQBEForm::ListBox1MouseMove);
    SpeedButton1 = New<TButton>(this);
    SpeedButton1->SetName("SpeedButton1");
    Place(SpeedButton1, TabSheet2, 200, 210, 40, 24);
    SpeedButton1->SetCaption(">");
    // The buttons between the lists share the double click handlers: ">" acts as a double click in
    // the left list, "<" as one in the right list.
    SpeedButton1->OnClick = MakeEvent(this, &TQBEForm::ListBox1DblClick);
    SpeedButton2 = New<TButton>(this);
    SpeedButton2->SetName("SpeedButton2");
    Place(SpeedButton2, TabSheet2, 200, 240, 40, 24);
    SpeedButton2->SetCaption("<");
    SpeedButton2->OnClick = MakeEvent(this, &TQBEForm::ListBox2DblClick);
    // DoCondition builds the ORDER BY from this list: the order of the items is the order of the
    // columns, and a checked item sorts descending.
    ListBox2 = New<TFCheckListBox>(this);
    ListBox2->SetName("ListBox2");
    Place(ListBox2, TabSheet2, 246, 190, 190, 110);
    ListBox2->OnDblClick = MakeEvent(this, &TQBEForm::ListBox2DblClick);
    // Dragging starts by itself on a mouse press, and the list is its own drop target through the
    // two handlers below.
    ListBox2->SetDragMode(dmAutomatic);
    ListBox2->OnDragOver = MakeEvent(this, &TQBEForm::ListBox2DragOver);
    ListBox2->OnDragDrop = MakeEvent(this, &TQBEForm::ListBox2DragDrop);
    ListBox2->OnMouseMove = MakeEvent(this, &TQBEForm::ListBox1MouseMove);
    TabSheet2->OnMouseMove = MakeEvent(this, &TQBEForm::TabSheet2MouseMove);
    chkBody = New<TCheckBox>(this);
    chkBody->SetName("chkBody");
    Place(chkBody, TabSheet2, 4, 172, 160, 17);
    chkBody->SetCaption(GB("含单身筛选条件"));
    chkBody->SetVisible(false);
    chkBody->OnClick = MakeEvent(this, &TQBEForm::chkBodyClick);
    BuildTermEditors(TabSheet3, true);
}

void TQBEForm::BuildTermEditors(TTabSheet* Page, bool Body)
{
    // The advanced page's controls and the body page's, named alike (the
    // body's with a 2).
    auto name = [Body](const char* base) { return AnsiString(base) + (Body ? "2" : ""); };
    // A reference to the member pointer itself, so the assignment below fills cboField or
    // cboField2. The other controls are chosen the same way, which lets one function build both
    // pages.
    TComboBox*& fields = Body ? cboField2 : cboField;
    fields = New<TComboBox>(this);
    fields->SetName(name("cboField"));
    Place(fields, Page, 4, 4, 160, 21);
    // The items are painted by cboFieldDrawItem, which both pages share; only the change handlers
    // differ.
    fields->SetStyle(csOwnerDrawFixed);
    fields->OnChange = MakeEvent(this, Body ? &TQBEForm::cboField2Change : &TQBEForm::cboFieldChange);
    fields->OnDrawItem = MakeEvent(this, &TQBEForm::cboFieldDrawItem);
    TComboBox*& ops = Body ? CbOperator2 : CbOperator;
    ops = New<TComboBox>(this);
    ops->SetName(name("CbOperator"));
    Place(ops, Page, 168, 4, 90, 21);
    ops->SetStyle(csDropDownList);
    for (const char* t : kAdvancedOperatorTexts)
        ops->Items()->Add(GB(t));
    ops->SetItemIndex(0);
    TwwDBComboBox*& box = Body ? cboValue2 : cboValue;
    box = New<TwwDBComboBox>(this);
    box->SetName(name("cboValue"));
    Place(box, Page, 262, 4, 120, 21);
    box->SetDataSource(Body ? dsTemp2 : dsTemp);
    box->SetDataField("QBE");
    TFDbCheckBox*& check = Body ? ckbValue2 : ckbValue;
    check = New<TFDbCheckBox>(this);
    check->SetName(name("ckbValue"));
    // The check box lies exactly over the value box and is bound to the same column. Only one of
    // the two should be visible at a time; the value box is at the start.
    Place(check, Page, 262, 4, 120, 21);
    check->SetCaption("");
    check->SetDataSource(Body ? dsTemp2 : dsTemp);
    check->SetDataField("QBE");
    check->SetVisible(false);
    auto button = [&](TButton*& b, const char* base, const char* caption, int t, void (TQBEForm::*click)(TObject*)) {
        b = New<TButton>(this);
        b->SetName(name(base));
        Place(b, Page, 386, t, 50, 24);
        b->SetCaption(GB(caption));
        b->OnClick = MakeEvent(this, click);
    };
    button(Body ? BbAssign2 : BbAssign, "BbAssign", "添加(&A)", 4, Body ? &TQBEForm::BbAssign2Click : &TQBEForm::BbAssignClick);
    button(Body ? BBClear2 : BBClear, "BBClear", "清除(&L)", 30, Body ? &TQBEForm::BBClear2Click : &TQBEForm::BBClearClick);
    TRadioGroup*& logic = Body ? rgLogic2 : rgLogic;
    logic = New<TRadioGroup>(this);
    logic->SetName(name("rgLogic"));
    Place(logic, Page, 4, 30, 160, 36);
    logic->SetCaption(GB("条件关系"));
    logic->SetColumns(2);
    // Item 0 is AND and item 1 is OR, so the selection below makes AND the default.
    logic->Items()->SetText("AND\r\nOR");
    logic->SetItemIndex(0);
    // Terms come only through the add button, so the text holds nothing the
    // user typed outside a quoted value.
    TMemo*& memo = Body ? Memo2 : Memo1;
    memo = New<TMemo>(this);
    memo->SetName(Body ? "Memo2" : "Memo1");
    Place(memo, Page, 4, 70, 440, 100);
    memo->SetReadOnly(true);
}
