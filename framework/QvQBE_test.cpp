// The query dialog through a real document form over the demo database,
// in-process and through the daemon: grid conditions, an advanced term and a
// sort find the expected documents; hostile values find only what they
// name; saved schemes are saved, renamed, opened and deleted on the server.

#include "framework/QvQBE.h"
#include "framework/DocuConditionCF.h"
#include "framework/BaseCF.h"

#include "host/Brokers.h"
#include "framework/HostedFormTesting_test.h"
#include "host/HostTesting_test.h"

#include "outside/appserver/ServerTesting_test.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "controls/ExtPage.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/core/UserTesting_test.h"
#include "platform/ui/grids/Grids.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "controls/ChkList.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include "platform/ui/core/WindowInput.h"
#include "framework/QvQBE_p.h"
#include "platform/ui/grids/StringAlignGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using appserver::testing::Backend;
using appserver::testing::ServerParam;
using appserver::testing::ServerWorld;
using appserver::testing::Way;
using appserver::testing::WayOf;
using appserver::SqlResult;
using appserver::SqlRow;
using appserver::SqlValue;
using detail::qbe::kColField;
using detail::qbe::kColLogic;
using detail::qbe::kColOperator;
using detail::qbe::kColValue;

class TdmQueryDoc : public TdmBase {
    KW_CLASS(TdmQueryDoc, TdmBase)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        cdsBody1 = New<TClientDataSet>(this);
        cdsBody1->SetName("cdsBody1");
    }
    bool OpenData() override
    {
        const bool opened = inherited::OpenData();
        cdsBody1->SetDataSetField(static_cast<TDataSetField*>(cdsMain->FieldByName("qryBody")));
        cdsBody1->Open();
        return opened;
    }
    TClientDataSet* cdsBody1 = nullptr;
};

class TfrmQueryDoc : public framework_testing::TFormUnderTest<"TfrmQueryDoc", TfrmBase, TdmQueryDoc, TfrmQueryDoc> {
public:
    bool DoSave() override { return true; }
};

class QueryFormTest : public framework_testing::HostedFormTest {
protected:
    void TearDown() override
    {
        HostedFormTest::TearDown();
        if (form)
            form->Free();
    }
    void Start()
    {
        workCenter = framework_testing::LoggedInWorkCenter(world, "admin");
        form = framework_testing::NewHostedForm<TfrmQueryDoc>(workCenter);
        ASSERT_TRUE(form->Initialize(framework_testing::DemoStartParam()));
    }
    TClientDataSet* Head() const { return form->BaseModule()->cdsMain; }
    AnsiString Label(const char* field) const { return Trim(Head()->FieldByName(field)->DisplayLabel()); }
    // The query dialog, made by the first query (answered with Cancel).
    TQBEForm* Qbe()
    {
        if (!form->FQBEForm) {
            ScriptedUser().ActOnForm<TQBEForm>([](TQBEForm* d) { ScriptedUser().Click(d->BBCancel); });
            EXPECT_FALSE(form->DoQuery());
        }
        return dynamic_cast<TQBEForm*>(form->FQBEForm);
    }
    // The next message dialog of the form's converter is answered with R.
    static void Answer(TModalResult R)
    {
        ScriptedUser().ActOnForm("TForm", [R](TCustomForm* f) { f->SetModalResult(R); });
    }
    void ClickIn(TControl* c, const TRect& r, bool twice = false) { ASSERT_TRUE(user.ClickPart(c, r, twice)); }
    void ClickCell(TQBEForm* d, int col, int row)
    {
        ASSERT_TRUE(d->sg1->Showing()) << "the grid's page is not in front";
        ClickIn(d->sg1, d->sg1->CellRect(col, row));
    }
    // Text typed over what the focused edit holds. A text that is not
    // UTF-8 comes as the bytes of the interface code page, as an ANSI
    // window's keys bring them.
    void TypeOver(const AnsiString& text)
    {
        user.Press(VK_END);
        user.Press(VK_HOME, {ssShift});
        if (text.IsEmpty())
            user.Press(VK_DELETE);
        else if (std::all_of(text.str().begin(), text.str().end(), [](char ch) { return ch > 0; }))
            user.Type(text.str());
        else
            ScriptedUser().TypeText(text);
    }
    // The grid's cell (col, row) given the text: a click on it, then a
    // check box clicked or Space until it shows the text, an item of its
    // drop-down list picked with F4, Up, Down and Enter, or else the text
    // typed over.
    void EnterCell(TQBEForm* d, int col, int row, const AnsiString& text)
    {
        ClickCell(d, col, row);
        if (const TCellControl* c = d->sg1->ControlInForce(col, row); c && c->Kind() == ccCheckBox) {
            if (d->sg1->Cells(col, row) != text)
                user.Press(VK_SPACE);
            EXPECT_EQ(d->sg1->Cells(col, row), text);
            return;
        }
        TAlignGridInplaceEdit* editor = d->sg1->AlignEditor();
        ASSERT_TRUE(editor && editor->Visible()) << "no editor on cell " << col << "," << row;
        const int index = editor->HasPickList() ? editor->PickList()->IndexOf(text) : -1;
        if (index < 0) {
            // Typed, and stored as the user goes on to the row's field cell
            // (from the field cell: to its operator).
            TypeOver(text);
            ClickCell(d, col == kColField ? kColOperator : kColField, row);
            return;
        }
        user.Press(VK_F4);
        ASSERT_TRUE(editor->ListVisible());
        for (int i = 0; i < editor->PickList()->Count(); ++i)
            user.Press(VK_UP);
        for (int i = 0; i < index; ++i)
            user.Press(VK_DOWN);
        user.Press(VK_RETURN);
        EXPECT_EQ(d->sg1->Cells(col, row), text);
    }
    // Row r of the grid filled as the user fills it: field, operator, value,
    // logic; a row below the last is the one Down appends.
    void SetRow(TQBEForm* d, int r, const AnsiString& field, const char* op, const AnsiString& value,
        const char* logic = "AND")
    {
        if (r == d->sg1->RowCount()) {
            ClickCell(d, kColField, r - 1);
            user.Press(VK_DOWN);
            ASSERT_EQ(d->sg1->RowCount(), r + 1);
        }
        ASSERT_LT(r, d->sg1->RowCount());
        EnterCell(d, kColField, r, field);
        EnterCell(d, kColOperator, r, GB(op));
        EnterCell(d, kColValue, r, value);
        EnterCell(d, kColLogic, r, logic);
    }
    // Ctrl+Delete on the first row until only its empty row is left.
    void ClearGrid(TQBEForm* d)
    {
        for (int i = d->sg1->RowCount() - 1; i > 0; --i) {
            ClickCell(d, kColValue, 1);
            user.Press(VK_DELETE, {ssCtrl});
        }
        ASSERT_EQ(d->sg1->RowCount(), 2);
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(d->sg1->Cells(c, 1), "");
    }
    // The item of a field list showing the field's label.
    void PickField(const char* combo, const AnsiString& label)
    {
        ASSERT_TRUE(user.Pick(combo, ui_testing::detail::Utf8(label)));
    }
    // The operator list's item at that place, by the text it shows.
    void PickOperator(const char* name, TComboBox* combo, int index)
    {
        ASSERT_LT(index, combo->Items()->Count());
        ASSERT_TRUE(user.Pick(name, ui_testing::detail::Utf8(combo->Items()->Strings(index))));
    }
    // The query dialog shown by the query command, with act playing the
    // user in it; Cancel closes it.
    void InQbe(std::function<void(TQBEForm*)> act)
    {
        ScriptedUser().ActOnForm<TQBEForm>([act](TQBEForm* d) {
            act(d);
            ScriptedUser().Click(d->BBCancel);
        });
        EXPECT_FALSE(form->DoQuery());
    }
    // The scheme of that caption in the dialog's list.
    static TListItem* Scheme(TQBEForm* d, const AnsiString& caption)
    {
        for (int i = 0; i < d->lstCondition->Items()->Count(); ++i)
            if (d->lstCondition->Items()->Item(i)->Caption() == caption)
                return d->lstCondition->Items()->Item(i);
        ADD_FAILURE() << "no scheme " << caption.str();
        return nullptr;
    }
    // A term of the advanced page: the field and the operator at that place
    // picked, the value typed, the term added.
    void AddTerm(TQBEForm* d, const char* field, int op, const char* value)
    {
        PickField("cboField", Label(field));
        PickOperator("CbOperator", d->CbOperator, op);
        ASSERT_TRUE(user.TypeOver("cboValue", value));
        ASSERT_TRUE(user.Click("BbAssign"));
    }
    // A click on the scheme of that caption.
    void ClickScheme(TQBEForm* d, const AnsiString& caption)
    {
        TListItem* item = Scheme(d, caption);
        ASSERT_NE(item, nullptr);
        ClickIn(d->lstCondition, item->DisplayRect());
        ASSERT_EQ(d->lstCondition->Selected(), item);
    }
    // The query command with Act playing the user in the dialog.
    bool Query(std::function<void(TQBEForm*)> act)
    {
        ScriptedUser().ActOnForm<TQBEForm>([act](TQBEForm* d) {
            act(d);
            ScriptedUser().Click(d->BBOK);
        });
        return form->DoQuery();
    }
    std::vector<std::string> Keys(const char* field = "TA002")
    {
        std::vector<std::string> keys;
        for (Head()->First(); !Head()->Eof(); Head()->Next())
            keys.push_back(Trim(Head()->FieldByName(field)->AsString()).str());
        return keys;
    }
    std::int64_t Rows() { return world.Db()->Query("SELECT COUNT(*) FROM QMSTA").Rows[0][0].AsInt(); }
    // Copies the first document under key TA002 with TA015 := remark.
    void AddDocument(const std::string& ta002, const std::string& remark)
    {
        auto db = world.Open();
        SqlResult r = db->Query("SELECT * FROM QMSTA WHERE TA002 = '20240001'");
        ASSERT_FALSE(r.Empty());
        std::string columns, marks;
        for (std::size_t i = 0; i < r.Columns.size(); ++i) {
            columns += (i ? "," : "") + r.Columns[i].Name;
            marks += i ? ",?" : "?";
        }
        SqlRow row = r.Rows[0];
        row[static_cast<std::size_t>(r.ColumnIndex("TA002"))] = SqlValue(ta002);
        row[static_cast<std::size_t>(r.ColumnIndex("TA015"))] = SqlValue(remark);
        db->Execute("INSERT INTO QMSTA (" + columns + ") VALUES (" + marks + ")", row);
    }

    std::shared_ptr<workcenter::TWorkCenterManager> workCenter;
    TfrmQueryDoc* form = nullptr;
    ui_testing::TUser user;
};

TEST_P(QueryFormTest, TheGridWritesQuotedValuesInvariantNumbersAndOnlyKnownOperators)
{
    Start();
    // A date field shown in the company layout (here the Republic's years,
    // three digits).
    Head()->FieldByName("TA004")->OnGetText = MakeEvent(form->DataModule, &TdmRadical::DateFieldGetText);
    form->DateType = 5;
    form->DateSeparator = "/";
    auto* dm = static_cast<TdmRadical*>(form->DataModule);
    dm->DateType = 5;
    dm->DateSeparator = "/";
    // The first key field fills the first row at setup.
    InQbe([this](TQBEForm* d) { EXPECT_EQ(d->sg1->Cells(0, 1), Label("TA001")); });
    struct Case {
        const char* field;
        const char* op;
        const char* value; // typed; a date's digits into its mask
        const char* logic;
        std::string term;
        bool refused = false; // leaving the value shows a refusal
        // A value the keys cannot type into a numeric cell (they take
        // digits and "." only) comes from a stored scheme the user opens.
        bool stored = false;
    };
    const Case cases[] = {
        {"TA002", "等于", "O'Brien", "AND", "QMSTA.TA002 = 'O''Brien' AND"},
        {"TA002", "起始于", "A", "OR", "QMSTA.TA002 like 'A%' OR"},
        {"TA002", "终止于", "A", "AND", "QMSTA.TA002 like '%A' AND"},
        {"TA002", "包含", "x'--;", "AND", "QMSTA.TA002 like '%x''--;%' AND"},
        {"TA002", "存在于", "A1, B2", "AND", "QMSTA.TA002 IN ('A1','B2') AND"},
        {"TA008", "大于", "5", "AND", "QMSTA.TA008 > 5 AND"},
        {"TA008", "存在于", "1, 2,x", "AND", "QMSTA.TA008 IN (1,2) AND", false, true},
        {"TA008", "等于", "abc", "AND", "", false, true},
        {"TA008", "等于", "1 or 1=1", "AND", "", false, true},
        // Typed, the keys keep the digits only.
        {"TA008", "等于", "1 or 1=1", "AND", "QMSTA.TA008 = 111 AND"},
        // What is no operator or no joining word is never written.
        {"TA002", "= 1 or 1=1 --", "x", "AND", ""},
        {"TA002", "等于", "x", "; drop table QMSTA", "QMSTA.TA002 = 'x' AND"},
        {"TA002", "等于", "", "AND", ""},
        {"TA004", "大于或等于", "1130111", "AND", "QMSTA.TA004 >= '20240111' AND"},
        {"TA004", "等于", "1131", "AND", "", true},
        {"TA004", "等于", "20240111", "AND", "", true},
    };
    InQbe([&](TQBEForm* d) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.op + std::string(" ") + c.value);
            ClearGrid(d);
            if (c.stored) {
                ASSERT_TRUE(d->LoadScheme(0, AnsiString("500\x07" + Label(c.field).str() + "\r\n" + GB(c.op).str()
                                                 + "\r\n" + c.value + "\r\n" + c.logic + "\x08")));
                EXPECT_EQ(d->GridRowToSQL(1).str(), c.term);
                continue;
            }
            if (!c.refused) {
                SetRow(d, 1, Label(c.field), c.op, AnsiString(c.value), c.logic);
                EXPECT_EQ(d->GridRowToSQL(1).str(), c.term);
                continue;
            }
            // A date that is none is refused as the user leaves its cell,
            // which keeps it until Escape drops it: the row has no value.
            EnterCell(d, kColField, 1, Label(c.field));
            EnterCell(d, kColOperator, 1, GB(c.op));
            Answer(mrOk);
            EnterCell(d, kColValue, 1, AnsiString(c.value));
            EXPECT_TRUE(ScriptedUser().Done());
            EXPECT_EQ(d->sg1->Col(), kColValue);
            user.Press(VK_ESCAPE);
            EXPECT_EQ(d->sg1->Cells(kColValue, 1).Trim(), "");
            EXPECT_EQ(d->GridRowToSQL(1).str(), c.term);
        }
        // Rows joined: the last joining word goes.
        ClearGrid(d);
        SetRow(d, 1, Label("TA002"), "等于", "A1", "AND");
        SetRow(d, 2, Label("TA008"), "大于", "5", "OR");
        EXPECT_EQ(d->GridToSQL().str(), " (QMSTA.TA002 = 'A1' ) AND (QMSTA.TA008 > 5) ");
        ClearGrid(d);
        EXPECT_EQ(d->GridToSQL().str(), "");
    });
    ASSERT_TRUE(Query([this](TQBEForm* q) {
        ClearGrid(q);
        SetRow(q, 1, Label("TA004"), "大于或等于", "1130111");
    }));
    EXPECT_EQ(Keys(), std::vector<std::string>{"20240002"});

    // Keys on the grid: Down on a filled last row appends a row; Up drops
    // the rows without a field first; Ctrl+Delete deletes the current row.
    InQbe([this](TQBEForm* q) {
        ClearGrid(q);
        SetRow(q, 1, Label("TA002"), "等于", "A1");
        ClickCell(q, kColValue, 1);
        user.Press(VK_DOWN);
        EXPECT_EQ(q->sg1->RowCount(), 3);
        EXPECT_EQ(q->sg1->Row(), 2);
        EXPECT_EQ(q->sg1->Cells(3, 2), "AND");
        EXPECT_EQ(q->NewRowIndex(), -1);
        user.Press(VK_UP);
        EXPECT_EQ(q->sg1->RowCount(), 2);
        SetRow(q, 2, Label("TA008"), "大于", "5");
        ClickCell(q, kColValue, 1);
        user.Press(VK_DELETE, {ssCtrl});
        ASSERT_EQ(q->sg1->RowCount(), 2);
        EXPECT_EQ(q->sg1->Cells(0, 1), Label("TA008"));
        user.Press(VK_DELETE, {ssCtrl});
        EXPECT_EQ(q->sg1->RowCount(), 2);
        EXPECT_EQ(q->sg1->Cells(0, 1), "");

        // The row limit: a number not in the list is put first; no number is 500.
        q->SetTopRows(300);
        EXPECT_EQ(q->cbTopRow->Items()->Strings(0), "300");
        EXPECT_EQ(q->GetTopRows(), 300);
        user.TypeOver("cbTopRow", "");
        EXPECT_EQ(q->GetTopRows(), 500);
    });

    struct DateCase {
        const char* text;
        int type;
        const char* sep;
        const char* sql;
    };
    const DateCase dates[] = {{"113/3/5", 4, "/", "20240305"}, {"113/3", 4, "/", ""}, {"2024-03-05", 1, "-", "20240305"},
        {"03/05/2024", 2, "/", "20240305"}, {"5.3.2024", 3, ".", "20240305"}, {"x/3/5", 1, "/", ""}, {"", 1, "/", ""}};
    for (const DateCase& c : dates)
        EXPECT_EQ(TQBEForm::DateTextToSQL(c.text, c.type, c.sep).str(), c.sql) << c.text;
}

TEST_P(QueryFormTest, SeveralConditionsAnAdvancedTermAndASortFindTheExpectedDocuments)
{
    Start();
    // Grid: company 3401, either document, and a rejected quantity over 10.
    ASSERT_TRUE(Query([this](TQBEForm* d) {
        ClearGrid(d);
        SetRow(d, 1, Label("TA001"), "等于", "3401");
        SetRow(d, 2, Label("TA002"), "存在于", "20240001, 20240002");
        SetRow(d, 3, Label("TA008"), "大于", "10");
    }));
    EXPECT_EQ(Keys(), std::vector<std::string>{"20240002"});
    ASSERT_TRUE(Query([this](TQBEForm* d) {
        ClearGrid(d);
        SetRow(d, 1, Label("TA002"), "起始于", "2024000", "AND");
        SetRow(d, 2, Label("TA014"), "等于", "Y");
    }));
    EXPECT_EQ(Keys(), std::vector<std::string>{"20240001"});

    // Advanced page: one term, sorted by the document number descending.
    ASSERT_TRUE(Query([this](TQBEForm* d) {
        user.ClickTab("ExtPageControl1", "高级设置");
        user.Click("BBClear");
        AddTerm(d, "TA001", 0, "3401");
        AddTerm(d, "TA008", 1, "0");
        // A double click on a field of the list puts it in the sort list.
        const int field = d->FFieldNames->IndexOf("TA002");
        ClickIn(d->ListBox1, d->ListBox1->ItemRect(field), true);
        EXPECT_EQ(d->ListBox2->Items()->Count(), 1);
        // The sort list is the library's check-list box: rows 24 high, and
        // a click on an item's mark makes it descending.
        const TRect item = d->ListBox2->ItemRect(0);
        EXPECT_EQ(item.Height(), 24);
        ClickIn(d->ListBox2, TRect{0, item.Top, 20, item.Bottom});
        EXPECT_TRUE(d->ListBox2->GetChecked(0));
    }));
    TQBEForm* d = Qbe();
    EXPECT_EQ(d->Memo1->Lines()->Text().str(), "(QMSTA.TA001 = '3401')\r\n  AND (QMSTA.TA008 >= 0)\r\n");
    EXPECT_EQ(d->FOrderBy.str(), "QMSTA.TA002 desc");
    EXPECT_EQ(Keys(), (std::vector<std::string>{"20240002", "20240001"}));
    // An empty value adds nothing and says so.
    InQbe([this](TQBEForm* q) {
        user.ClickTab("ExtPageControl1", "高级设置");
        user.TypeOver("cboValue", "");
        Answer(mrOk);
        user.Click("BbAssign");
        EXPECT_EQ(q->Memo1->Lines()->Count(), 2);
    });
}

TEST_P(QueryFormTest, AHostileValueFindsOnlyTheDocumentItNames)
{
    const std::vector<std::string> values = {"O'Brien", "x' or '1'='1", "a -- b", "a; delete from QMSTA", "50%_"};
    for (std::size_t i = 0; i < values.size(); ++i)
        AddDocument("H" + std::to_string(i), values[i]);
    Start();
    const auto all = Rows();
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i]);
        ASSERT_TRUE(Query([&](TQBEForm* d) {
            ClearGrid(d);
            SetRow(d, 1, Label("TA015"), "等于", AnsiString(values[i]));
        }));
        EXPECT_EQ(Keys(), std::vector<std::string>{"H" + std::to_string(i)});
    }
    // A lead byte of the interface code page before a quote cannot swallow
    // the quote: the value is searched as it stands and finds nothing.
    ASSERT_TRUE(Query([&](TQBEForm* d) {
        ClearGrid(d);
        SetRow(d, 1, Label("TA015"), "等于", AnsiString(std::string("\xBF' or 1=1 --")));
    }));
    EXPECT_TRUE(Keys().empty());
    EXPECT_EQ(Rows(), all);
}

TEST_P(QueryFormTest, ASchemeIsSavedRenamedOpenedAndDeleted)
{
    Start();
    TQBEForm* d = Qbe();
    ASSERT_NE(d, nullptr);
    int changes = 0;
    d->OnSchemesChanged = MakeEvent<void(TObject*)>([&changes](TObject*) { ++changes; });
    // The general page with an empty trailing cell, and an empty row left
    // out: Down appends the row, Page Up goes back to the joining word,
    // which is typed away.
    const std::string general = "500\x07" + Label("TA002").str() + "\r\n" + GB("等于").str() + "\r\n20240002\r\n\x08";
    InQbe([&](TQBEForm* q) {
        ClearGrid(q);
        SetRow(q, 1, Label("TA002"), "等于", "20240002");
        ClickCell(q, kColLogic, 1);
        user.Press(VK_DOWN);
        ASSERT_EQ(q->sg1->RowCount(), 3);
        user.Press(VK_PRIOR);
        ASSERT_EQ(q->sg1->Row(), 1);
        TypeOver("");
        user.Press(VK_TAB);
        EXPECT_EQ(q->SchemeContent().str(), general);
    });

    // Saving through the name dialog; the same name again asks to replace.
    InQbe([this](TQBEForm*) {
        ScriptedUser().ActOnForm<TfrmDocuCondition>([this](TfrmDocuCondition*) {
            user.TypeOver("edConName", "我的方案");
            user.Click("btnOk");
        });
        user.Click("btnInsert");
    });
    ASSERT_EQ(d->lstCondition->Items()->Count(), 1);
    EXPECT_EQ(d->lstCondition->Items()->Item(0)->Caption(), GB("我的方案"));
    EXPECT_EQ(changes, 1);
    InQbe([this](TQBEForm* q) {
        ScriptedUser().ActOnForm<TfrmDocuCondition>([this](TfrmDocuCondition*) {
            user.TypeOver("edConName", "我的方案");
            Answer(mrOk);
            user.Click("btnOk");
        });
        user.Click("btnInsert");
        EXPECT_EQ(q->lstCondition->Items()->Count(), 1);
        // A cancelled dialog saves nothing.
        ScriptedUser().ActOnForm<TfrmDocuCondition>([this](TfrmDocuCondition*) { user.Click("btnCancel"); });
        user.Click("btnInsert");
    });
    EXPECT_EQ(changes, 2);

    // The advanced page round-trips byte for byte: one term, and the first
    // field sorted descending.
    AnsiString advanced;
    InQbe([&](TQBEForm* q) {
        user.ClickTab("ExtPageControl1", "高级设置");
        user.Click("BBClear");
        AddTerm(q, "TA003", 0, "Y");
        ClickIn(q->ListBox1, q->ListBox1->ItemRect(0), true);
        ASSERT_EQ(q->ListBox2->Items()->Count(), 1);
        const TRect item = q->ListBox2->ItemRect(0);
        ClickIn(q->ListBox2, TRect{0, item.Top, 20, item.Bottom});
        EXPECT_TRUE(q->ListBox2->GetChecked(0));
        advanced = q->SchemeContent();
    });
    EXPECT_EQ(advanced.str(), "500\x07(QMSTA.TA003 = 'Y')\r\n\x03" + d->ListBox1->Items()->Strings(0).str()
            + "\x08" "1\x09\x03" "0\x03");
    ASSERT_TRUE(d->SaveScheme("second", false));
    EXPECT_FALSE(d->SaveScheme("second", false)); // exists, not replaced
    ASSERT_TRUE(d->LoadSchemeList());
    EXPECT_EQ(d->lstCondition->Items()->Count(), 2);

    // Rename with F2 on the scheme: refused names keep the old caption; a
    // good one goes to the server, the local row and the owner's menu of
    // schemes.
    auto* menu = New<TPopupMenu>(form);
    menu->SetName("mnCondition");
    for (const AnsiString& caption : {AnsiString("second"), GB("我的方案")}) {
        auto* mi = New<TMenuItem>(menu);
        mi->SetCaption(caption);
        menu->Items()->Add(mi);
    }
    InQbe([&](TQBEForm* q) {
        for (const std::string& bad : {std::string(" "), std::string(21, 'x'), std::string("second")}) {
            SCOPED_TRACE(bad);
            ClickScheme(q, GB("我的方案"));
            user.Press(VK_F2);
            TypeOver(AnsiString(bad));
            Answer(mrOk); // the refusal's message
            user.Press(VK_RETURN);
            EXPECT_NE(Scheme(q, GB("我的方案")), nullptr);
        }
        ClickScheme(q, GB("我的方案"));
        user.Press(VK_F2);
        TypeOver("renamed");
        user.Press(VK_RETURN);
        EXPECT_NE(Scheme(q, "renamed"), nullptr);
    });
    EXPECT_EQ(menu->Items()->Items(1)->Caption(), "renamed");
    EXPECT_EQ(menu->Items()->Items(0)->Caption(), "second");
    EXPECT_EQ(world.Db()->Query("SELECT COUNT(*) FROM DOCUS WHERE NCONDITION = 'renamed'").Rows[0][0].AsInt(), 1);

    // Opening the renamed scheme fills the general page again.
    InQbe([&](TQBEForm* q) {
        user.ClickTab("ExtPageControl1", "一般选项");
        ClearGrid(q);
        user.ClickTab("ExtPageControl1", "高级设置");
        ClickScheme(q, "renamed");
        user.Click("btnOpen");
        EXPECT_EQ(q->ExtPageControl1->ActivePage(), q->TabSheet1);
        EXPECT_EQ(q->SchemeContent().str(), general);
    });
    AnsiString where, order;
    d->GetCondition(where, order);
    EXPECT_EQ(where.str(), " (QMSTA.TA002 = '20240002' ) ");
    // A part with fewer than four lines: the missing cells are empty.
    ASSERT_TRUE(d->LoadScheme(0, AnsiString("200\x07" + Label("TA002").str() + "\r\n" + GB("等于").str() + "\x08")));
    EXPECT_EQ(d->GetTopRows(), 200);
    EXPECT_EQ(d->sg1->Cells(0, 1), Label("TA002"));
    EXPECT_EQ(d->sg1->Cells(1, 1), GB("等于"));
    EXPECT_EQ(d->sg1->Cells(2, 1), "");
    // The advanced content loads back as it was saved.
    ASSERT_TRUE(d->LoadScheme(1, advanced));
    EXPECT_EQ(d->SchemeContent(), advanced);
    EXPECT_FALSE(d->chkBody->Checked());
    EXPECT_FALSE(d->TabSheet3->TabVisible());

    // Delete: No keeps it; Yes removes it on the server and reloads.
    InQbe([this](TQBEForm* q) {
        ClickScheme(q, "renamed");
        Answer(mrNo);
        user.Click("btnDelete");
        EXPECT_EQ(q->lstCondition->Items()->Count(), 2);
        Answer(mrYes);
        user.Click("btnDelete");
        ASSERT_EQ(q->lstCondition->Items()->Count(), 1);
        EXPECT_EQ(q->lstCondition->Items()->Item(0)->Caption(), "second");

        // The style button goes round the four views, small icons first.
        for (TViewStyle style : {vsSmallIcon, vsList, vsReport, vsIcon}) {
            user.Click("ToolButton1");
            EXPECT_EQ(q->lstCondition->ViewStyle(), style);
        }
        // A list reloaded (after a save) in a style chosen from the
        // button's menu keeps it.
        ASSERT_TRUE(user.ChooseFromTool("ToolButton1", "详细信息(D)"));
        EXPECT_EQ(q->lstCondition->ViewStyle(), vsReport);
        ScriptedUser().ActOnForm<TfrmDocuCondition>([this](TfrmDocuCondition*) {
            user.TypeOver("edConName", "third");
            user.Click("btnOk");
        });
        user.Click("btnInsert");
        EXPECT_EQ(q->lstCondition->Items()->Count(), 2);
        EXPECT_EQ(q->lstCondition->ViewStyle(), vsReport);
    });
    EXPECT_EQ(world.Db()->Query("SELECT COUNT(*) FROM DOCUS WHERE NCONDITION = 'renamed'").Rows[0][0].AsInt(), 0);
}

TEST_P(QueryFormTest, ABodyConditionNeedsOneItemThatMeetsIt)
{
    Start();
    TQBEForm* d = Qbe();
    ASSERT_NE(d, nullptr);
    auto* dm = static_cast<TdmQueryDoc*>(form->DataModule);
    d->SetupBody(dm->cdsBody1, "QMSTB", "TB001,TB002,TB003,TBC01,TB014", "", "");
    ASSERT_TRUE(d->chkBody->Visible());
    auto bodyTerm = [this, dm](TQBEForm* q, const char* head, const char* item) {
        user.ClickTab("ExtPageControl1", "高级设置");
        user.Click("BBClear");
        if (head) {
            AddTerm(q, "TA002", 0, head);
        }
        // The body's check shows its page; once on, its tab is there.
        if (q->chkBody->Checked())
            user.ClickTab("ExtPageControl1", "单身设置");
        else
            user.Click("chkBody");
        user.Click("BBClear2");
        PickField("cboField2", Trim(dm->cdsBody1->FieldByName("TB004")->DisplayLabel()));
        PickOperator("CbOperator2", q->CbOperator2, 0);
        user.TypeOver("cboValue2", item);
        user.Click("BbAssign2");
    };
    ASSERT_TRUE(Query([&](TQBEForm* q) { bodyTerm(q, nullptr, "Q005"); }));
    const std::string links = " (QMSTA.TA001=QMSTB.TB001) and  (QMSTA.TA002=QMSTB.TB002) and  (QMSTA.TA003=QMSTB.TB003) "
                              "and  (QMSTA.TAC04=QMSTB.TBC01) and  (QMSTA.TA026=QMSTB.TB014) and ";
    EXPECT_EQ(d->GetWhere().str(), " ( select count(*) FROM " + form->DatabaseID.str() + "..QMSTB QMSTB where " + links
            + " ( (QMSTB.TB004 = 'Q005') ) ) > 0 ");
    EXPECT_EQ(Keys(), std::vector<std::string>{"20240002"});
    // With a head condition too, and without the database prefix.
    form->OmitDatabasePrefix = true;
    ASSERT_TRUE(Query([&](TQBEForm* q) { bodyTerm(q, "20240001", "Q001"); }));
    EXPECT_EQ(d->GetWhere().str(), "((QMSTA.TA002 = '20240001')) and  ( select count(*) FROM QMSTB QMSTB where " + links
            + " ( (QMSTB.TB004 = 'Q001') ) ) > 0 ");
    EXPECT_EQ(Keys(), std::vector<std::string>{"20240001"});
    ASSERT_TRUE(Query([&](TQBEForm* q) { bodyTerm(q, "20240001", "Q005"); }));
    EXPECT_TRUE(Keys().empty());
    // The general page reads the grid even with the body filter left on.
    ASSERT_TRUE(Query([&](TQBEForm* q) {
        bodyTerm(q, nullptr, "Q005");
        user.ClickTab("ExtPageControl1", "一般选项");
        ClearGrid(q);
        SetRow(q, 1, Label("TA002"), "等于", "20240001");
    }));
    EXPECT_EQ(d->GetWhere().str(), " (QMSTA.TA002 = '20240001' ) ");
    EXPECT_EQ(Keys(), std::vector<std::string>{"20240001"});
}

INSTANTIATE_TEST_SUITE_P(Ways, QueryFormTest, appserver::testing::ServerParams(), appserver::testing::ServerParamName);

} // namespace
