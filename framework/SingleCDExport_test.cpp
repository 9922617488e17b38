// The single-table module's spreadsheet exports over the demo database:
// typed cells through the spreadsheet application, texts through it and the
// BIFF file without it, read back with an independent spreadsheet reader;
// the export file's name and folder; every failure reported.

#include "framework/KnlBase.h"
#include "framework/OleExcel.h"
#include "framework/SingleCF.h"

#include "framework/HostedFormTesting_test.h"
#include "host/Brokers.h"
#include "host/HostTesting_test.h"

#include "controls/ExtPage.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sheet/ExcelServer.h"
#include "platform/sheet/SheetTesting_test.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/gridkit/wwdbgrid.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

using testing_sheet::FilesIn;
using testing_sheet::Joined;
using testing_sheet::ReadBack;

// The decimal groups the module answers: AMT two decimals, PLAIN none (-1),
// every other field the default.
class TdmExportTest : public TdmSingle {
    KW_CLASS(TdmExportTest, TdmSingle)
public:
    // The three answers lead a formatted float through each path of TExcelCells::Write: a fixed 2
    // decimals, no number format for -1, and the default that the caller passed in.
    int GetGroupDigits(const AnsiString& FieldName, int Default) override
    {
        if (FieldName == "AMT")
            return 2;
        if (FieldName == "PLAIN")
            return -1;
        return Default;
    }
};

class TfrmExportTest : public framework_testing::TFormUnderTest<"TfrmExportTest", TfrmSingle, TdmExportTest, TfrmExportTest> {
public:
    using inherited = TFormUnderTest;
    // The inherited Create runs first because the combo box needs tbsHead1 as its parent. The form
    // has to own the box under exactly this name, since GetExportText finds it by FindComponent on
    // the module's owner. Each item holds the shown text, a tab and the stored code.
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        cboKind = New<TwwDBComboBox>(this);
        cboKind->SetName("cboKind");
        cboKind->SetParent(tbsHead1);
        cboKind->Items()->Add(GB("主要") + "\tMA");
        cboKind->Items()->Add(GB("次要") + "\tMI");
        cboKind->SetMapList(true);
    }
    TwwDBComboBox* cboKind = nullptr;
};

// An automation object that passes every call to the real one and fails
// the calls Fails picks, as the application does when a call goes wrong.
class TFailingDispatch : public IDispatch {
public:
    using TPick = std::function<bool(const AnsiString& name, DispatchKind kind, std::span<Variant> args)>;
    TFailingDispatch(Variant inner, std::shared_ptr<TPick> fails) : m_inner(std::move(inner)), m_fails(std::move(fails)) {}
    // The pick is asked before the call is passed on, so a failed call never reaches the real
    // object. An object that comes back is wrapped with the same pick, which is how calls on
    // objects reached through the application can be made to fail as well.
    Variant Invoke(const AnsiString& name, DispatchKind kind, std::span<Variant> args) override
    {
        if ((*m_fails)(name, kind, args))
            throw EOleException("The call failed.", XL_E_FAILED, "Microsoft Excel");
        Variant result = m_inner.AsDispatch()->Invoke(name, kind, args);
        if (result.VarType() == varDispatch)
            return Variant(std::shared_ptr<IDispatch>(std::make_shared<TFailingDispatch>(result, m_fails)));
        return result;
    }

private:
    Variant m_inner;
    std::shared_ptr<TPick> m_fails;
};

class SingleExportTest : public framework_testing::HostedFormTest {
protected:
    void SetUp() override
    {
        HostedFormTest::SetUp();
        // The inherited SetUp may skip the test, and this return then leaves form and dm null.
        // TearDown tests form for that reason.
        if (IsSkipped())
            return;
        RegisterSpreadsheetServer();
        center = framework_testing::LoggedInWorkCenter(world, "admin");
        form = framework_testing::NewHostedForm<TfrmExportTest>(center);
        ASSERT_TRUE(form->Initialize(framework_testing::DemoStartParam("admin")));
        dm = form->SingleModule();
        // A clock that stands still makes the file name predictable: 09:05:03.007 on 17 December
        // 2026 gives the stamp 20261217090503, the milliseconds being dropped. It also makes a
        // second export in one test meet the first one's name.
        SetClock([] { return EncodeDateTime(2026, 12, 17, 9, 5, 3, 7); });
    }
    void TearDown() override
    {
        HostedFormTest::TearDown();
        // Tests may put their own class behind "Excel.Application", so the usual server is
        // registered again afterwards.
        RegisterSpreadsheetServer();
        if (form)
            form->Free();
    }
    // A local data set of every kind of field the exports tell apart, owned
    // by the form: two rows, the second with its numbers missing.
    TClientDataSet* Sample()
    {
        auto* cds = New<TClientDataSet>(form);
        cds->FieldDefs()->Add("CODE", ftString, 10);
        cds->FieldDefs()->Add("KIND", ftString, 4);
        cds->FieldDefs()->Add("QTY", ftInteger);
        cds->FieldDefs()->Add("AMT", ftFloat);
        cds->FieldDefs()->Add("RATE", ftFloat);
        cds->FieldDefs()->Add("PLAIN", ftFloat);
        cds->FieldDefs()->Add("PCT", ftFloat);
        cds->FieldDefs()->Add("OK", ftBoolean);
        cds->FieldDefs()->Add("HIDDEN", ftString, 4);
        cds->CreateDataSet();
        cds->FieldByName("CODE")->SetDisplayLabel(GB("品号"));
        // HIDDEN must show up in no export, which leaves eight of the nine fields as columns 0 to
        // 7.
        cds->FieldByName("HIDDEN")->SetVisible(false);
        cds->FieldByName("PCT")->SetEditMask("###.##%;1; ");
        // The mask alone only marks the field as a percent field; this handler makes the display
        // text, turning 0.125 into "12.50%".
        cds->FieldByName("PCT")->OnGetText = MakeEvent(static_cast<TdmRadical*>(dm), &TdmRadical::PercentFieldGetText);
        // The combo box is tied to KIND through the data set's own control list, the fallback
        // GetExportText uses when no grid over the data set names an editor.
        wwDataSetControlType(cds)->Add("KIND;CustomEdit;cboKind");
        cds->AppendRecord({"00123", "MA", 42, 1234.5, 0.125, 7.25, 0.125, true, "x"});
        cds->AppendRecord({GB("螺丝"), "MI", Variant(), Variant(), Variant(), Variant(), Variant(), false, "y"});
        // A third record holds zeros and empty texts. It keeps a zero, which must be written,
        // apart from the missing numbers of the second record, whose typed cells must stay empty,
        // and it sends an empty code past the combo box lookup.
        cds->AppendRecord({"", "", 0, 0, 0, 0, 0, false, ""});
        cds->First();
        return cds;
    }
    std::filesystem::path ExportFolder() const { return LocalPath(form->ProfilePath + "c_data\\admin"); }
    std::string ProgramFile() const { return dm->Brokers->ProgramID.str() + "_20261217090503.xls"; }

    std::shared_ptr<workcenter::TWorkCenterManager> center;
    TfrmExportTest* form = nullptr;
    TdmSingle* dm = nullptr;
};

// The type picks the pattern, the decimals the zeros after the point, and the sign whether
// thousands are grouped. Type 4 with 2 decimals and a comma gives the format that AMT shows in the
// typed export below. The last checks hold CompareFloat to its tolerance: a difference of 1e-9
// counts as equal, one of 0.001 does not.
TEST(TOLEExcel, NumberFormatFollowsTypeDecimalsAndThousandSign)
{
    struct Case {
        TNumberType Type;
        int Decimals;
        const char* Sign;
        const char* Format;
    } cases[] = {
        {tp_Number1, 2, ",", "#,##0.00_);(#,##0.00)"},
        {tp_Number2, 0, ",", "#,##0_);(#,##0)"},
        {tp_Number3, 2, "", "0.00;0.00"},
        {tp_Number4, 2, ",", "#,##0.00_ "},
        {tp_Number4, 0, "", "0_ "},
        {tp_Number5, 2, ",", "#,##0.00_ ;-#,##0.00 "},
    };
    TOwned<TOLEExcel> excel = MakeOwned<TOLEExcel>(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Format);
        excel->SetNumberType(c.Type);
        excel->SetDecimals(static_cast<std::uint16_t>(c.Decimals));
        excel->SetThousandSign(c.Sign);
        EXPECT_EQ(excel->GetNumberFormat(), c.Format);
    }
    EXPECT_EQ(TOLEExcel::CompareFloat(1.0, 1.0 + 1e-9), 0);
    EXPECT_EQ(TOLEExcel::CompareFloat(-0.001, 0), -1);
}

TEST_P(SingleExportTest, TheTypedExportWritesCellsWithTheirKindsAndFormats)
{
    KW_NEED_SPREADSHEET_READER();
    TClientDataSet* cds = Sample();
    // Starting from the second record lets the test see that the export returns there, rather than
    // to the first record or the end.
    cds->Next();
    ScriptedUser().AnswerMessage(mbNo, ProgramFile().c_str());
    // The null Owner does no harm to KIND, because the module has a form link and GetExportText
    // then searches its own owner.
    EXPECT_TRUE(dm->ExportToExcel(cds, nullptr, true));
    // Back where it was, with its controls.
    EXPECT_EQ(cds->RecNo(), 2);
    EXPECT_FALSE(cds->ControlsDisabled());
    ASSERT_EQ(FilesIn(ExportFolder()), std::vector<std::string>{ProgramFile()});
    const std::string font = " | 宋体 12 colour=32767";
    // The reader counts rows and columns from 0, so the labels that the export puts in row 1
    // appear as row 0. Cells 2,2 to 2,5 are absent because their numbers are null, while the
    // percent cell 2,6 exists as an empty text. In the third record the zeros are there as
    // numbers.
    EXPECT_EQ(Joined(ReadBack(ExportFolder() / ProgramFile())),
        "sheet " + dm->Brokers->ProgramID.str() + "\n"
        "0,0 text 品号 | @" + font + "\n0,1 text KIND | @" + font + "\n0,2 text QTY | @" + font + "\n"
        "0,3 text AMT | @" + font + "\n0,4 text RATE | @" + font + "\n0,5 text PLAIN | @" + font + "\n"
        "0,6 text PCT | @" + font + "\n0,7 text OK | @" + font + "\n"
        "1,0 text 00123 | @" + font + "\n1,1 text 主要 | @" + font + "\n1,2 number 42.0 | 0_ " + font + "\n"
        "1,3 number 1234.5 | #,##0.00_ " + font + "\n1,4 number 0.125 | #,##0.0000000_ " + font + "\n"
        "1,5 number 7.25 | General" + font + "\n1,6 text 12.50% | @" + font + "\n1,7 text Y | @" + font + "\n"
        "2,0 text 螺丝 | @" + font + "\n2,1 text 次要 | @" + font + "\n2,6 text  | @" + font + "\n"
        "2,7 text N | @" + font + "\n"
        "3,0 text  | @" + font + "\n3,1 text  | @" + font + "\n3,2 number 0.0 | 0_ " + font + "\n"
        "3,3 number 0.0 | #,##0.00_ " + font + "\n3,4 number 0.0 | #,##0.0000000_ " + font + "\n"
        "3,5 number 0.0 | General" + font + "\n3,6 text 0.00% | @" + font + "\n3,7 text N | @" + font + "\n");
}

TEST_P(SingleExportTest, TheBiffExportWritesNumbersTheSameInEveryLocaleAndTwoExportsGetTwoFiles)
{
    KW_NEED_SPREADSHEET_READER();
    // A user whose decimal point is a comma.
    FormatSettings.DecimalSeparator = ',';
    FormatSettings.ThousandSeparator = '.';
    TClientDataSet* cds = Sample();
    std::string opened;
    // The handler records what would be opened instead of starting a program. It captures a local
    // variable, so the scope guard has to remove it before the test returns.
    SetShellOpenHandler([&](const AnsiString& f) { opened += f.str() + ";"; });
    TScopeExit noShell([] { SetShellOpenHandler({}); });
    ScriptedUser().AnswerMessage(mbYes, ProgramFile().c_str());
    EXPECT_TRUE(dm->ExportToXlsFile(cds, nullptr, true));
    // The clock has not moved, so the second export finds the first file in place and takes the
    // suffix "_2".
    const std::string second = dm->Brokers->ProgramID.str() + "_20261217090503_2.xls";
    ScriptedUser().AnswerMessage(mbNo, second.c_str());
    EXPECT_TRUE(dm->ExportToXlsFile(cds, nullptr, true));
    // Only the export that was answered with Yes opens its file.
    EXPECT_EQ(opened, (form->ProfilePath + "c_data\\admin\\" + ProgramFile().c_str() + ";").str());
    EXPECT_EQ(FilesIn(ExportFolder()), (std::vector<std::string>{ProgramFile(), second}));
    const std::string font = " | General | 宋体 12 colour=32767";
    std::string expected = "sheet Sheet1\n";
    // The numbers keep their point although the user's separator is a comma. PCT is the plain
    // number 0.125 here, not the text "12.50%" of the typed export, and the second record has no
    // cells 2,2 to 2,6 because the missing percentage is an empty cell too.
    for (const char* line : {"0,0 text 品号", "0,1 text KIND", "0,2 text QTY", "0,3 text AMT", "0,4 text RATE",
             "0,5 text PLAIN", "0,6 text PCT", "0,7 text OK", "1,0 text 00123", "1,1 text 主要", "1,2 number 42.0",
             "1,3 number 1234.5", "1,4 number 0.125", "1,5 number 7.25", "1,6 number 0.125", "1,7 text Y",
             "2,0 text 螺丝", "2,1 text 次要", "2,7 text N", "3,0 text ", "3,1 text ", "3,2 number 0.0",
             "3,3 number 0.0", "3,4 number 0.0", "3,5 number 0.0", "3,6 number 0.0", "3,7 text N"})
        expected += std::string(line) + font + "\n";
    for (const std::string& file : {ProgramFile(), second})
        EXPECT_EQ(Joined(ReadBack(ExportFolder() / file)), expected) << file;
}

TEST_P(SingleExportTest, TheTextExportWritesEveryCellAsItsText)
{
    KW_NEED_SPREADSHEET_READER();
    TClientDataSet* cds = Sample();
    // The filter leaves one record, which also shows that the export walks only what the filter
    // lets through.
    cds->SetFilter("CODE = '00123'");
    cds->SetFiltered(true);
    ScriptedUser().AnswerMessage(mbNo);
    EXPECT_TRUE(dm->ExportToExcelText(cds, nullptr, true));
    const std::vector<std::string> lines = ReadBack(ExportFolder() / ProgramFile());
    // The 17 lines are the sheet name, eight labels and eight cells, so the cell in column c of
    // the record stands at index 9 + c: QTY at 11, AMT at 12 and PCT at 15.
    ASSERT_EQ(lines.size(), 17u) << Joined(lines);
    const std::string font = " | @ | 宋体 12 colour=32767";
    EXPECT_EQ(lines[11], "1,2 text 42" + font);
    EXPECT_EQ(lines[12], "1,3 text 1234.5" + font);
    EXPECT_EQ(lines[15], "1,6 text 12.50%" + font);
}

// The application as the export made it, to look at after the export.
struct TMadeExcel {
    // The factory runs each time an application is created, so made is always the latest one; a
    // test that needs an earlier one has to keep its own pointer. The lambda holds this, so the
    // object must stay where it was built. With made declared before reg, the registration is also
    // the first to go.
    TMadeExcel()
        : reg("Excel.Application", [this] {
              made = CreateAutoObject<TExcelApplication>();
              made->SetProgID("Excel.Application");
              return std::shared_ptr<IDispatch>(made);
          })
    {
    }
    std::shared_ptr<TExcelApplication> made;
    TOleClassRegistration reg;
};

TEST_P(SingleExportTest, TheFormsExportCommandsExportTheBrowseList)
{
    KW_NEED_SPREADSHEET_READER();
    form->Show();
    TClientDataSet* head = dm->cdsMain;
    ASSERT_FALSE(head->IsEmpty());
    ASSERT_TRUE(form->miTable2Excel->Enabled());
    ScriptedUser().AnswerMessage(mbNo);
    form->miTable2Excel->Click();
    ScriptedUser().AnswerMessage(mbNo);
    form->miTable2Excel2->Click();
    // Column by column the head's visible fields, row by row its records;
    // the document numbers read back as they are.
    int column = -1, visible = 0;
    // The exported column is the place among the visible fields, so hidden fields before TA026
    // must not be counted.
    for (int i = 0; i < head->FieldCount(); ++i) {
        TField* f = head->Fields().Fields(i);
        if (!f->Visible())
            continue;
        if (f->FieldName() == "TA026")
            column = visible;
        ++visible;
    }
    ASSERT_GE(column, 0);
    std::vector<std::string> numbers;
    // The expected lines are built as the reader prints them, with records from row 1 because row
    // 0 holds the labels.
    for (head->First(); !head->Eof(); head->Next())
        numbers.push_back(std::to_string(numbers.size() + 1) + "," + std::to_string(column) + " text "
            + head->FieldByName("TA026")->DisplayText().str());
    // Both commands ran in the same second of the stopped clock, so the second file carries "_2".
    for (const char* suffix : {"", "_2"}) {
        SCOPED_TRACE(suffix);
        const std::string file = dm->Brokers->ProgramID.str() + "_20261217090503" + suffix + ".xls";
        std::vector<std::string> read;
        // Only the lines of the TA026 column are kept, without the label row, and each is cut at
        // the first " | " so that format and font do not take part in the comparison.
        for (const std::string& line : ReadBack(ExportFolder() / file))
            if (line.find("," + std::to_string(column) + " text ") != std::string::npos && line.rfind("0,", 0) != 0)
                read.push_back(line.substr(0, line.find(" | ")));
        EXPECT_EQ(Joined(read), Joined(numbers));
    }
}

TEST_P(SingleExportTest, YesLeavesTheWorkbookOpenAndVisibleNoQuits)
{
    TMadeExcel excel;
    TClientDataSet* cds = Sample();
    ScriptedUser().AnswerMessage(mbYes);
    EXPECT_TRUE(dm->ExportToExcel(cds, nullptr, true));
    ASSERT_TRUE(excel.made);
    EXPECT_TRUE(excel.made->Visible());
    EXPECT_FALSE(excel.made->HasQuit());
    EXPECT_TRUE(dm->OLEExcel1->Connected());
    // The second export makes a new application and overwrites excel.made, so the first is kept
    // here to show that the later No does not close it.
    std::shared_ptr<TExcelApplication> first = excel.made;
    ScriptedUser().AnswerMessage(mbNo);
    EXPECT_TRUE(dm->ExportToExcel(cds, nullptr, true));
    // The first one stays with the user; the second quits.
    EXPECT_FALSE(first->HasQuit());
    EXPECT_TRUE(excel.made->HasQuit());
    EXPECT_FALSE(dm->OLEExcel1->Connected());
}

TEST_P(SingleExportTest, AnEmptyOrClosedDataSetExportsNothingAndShowsNothing)
{
    TClientDataSet* cds = Sample();
    // The data set is first emptied but open, then closed; both must leave the exports before an
    // application, a message or a folder comes into being.
    cds->EmptyDataSet();
    EXPECT_TRUE(dm->ExportToExcel(cds, nullptr, true));
    EXPECT_TRUE(dm->ExportToXlsFile(cds, nullptr, true));
    cds->Close();
    EXPECT_TRUE(dm->ExportToExcelText(cds, nullptr, true));
    EXPECT_TRUE(ScriptedUser().Shown().empty());
    EXPECT_FALSE(std::filesystem::exists(ExportFolder()));
}

TEST_P(SingleExportTest, AFailingCellIsMarkedAndTheExportIsReportedAsFailed)
{
    KW_NEED_SPREADSHEET_READER();
    // Row 2, column 3 is QTY of the first record, counted from 1. Values that are strings are let
    // through, so writing 42 fails but the mark "Error!" that follows in the same cell succeeds.
    auto fails = std::make_shared<TFailingDispatch::TPick>(
        [](const AnsiString& name, DispatchKind kind, std::span<Variant> args) {
            return kind == DispatchKind::PropertyPut && SameText(name, "Cells") && args.size() == 3
                && args[0].AsInteger() == 2 && args[1].AsInteger() == 3 && args[2].VarType() != varOleStr
                && args[2].VarType() != varString;
        });
    TOleClassRegistration reg("Excel.Application", [fails] {
        auto real = CreateAutoObject<TExcelApplication>();
        real->SetProgID("Excel.Application");
        return std::shared_ptr<IDispatch>(
            std::make_shared<TFailingDispatch>(Variant(std::shared_ptr<IDispatch>(real)), fails));
    });
    TClientDataSet* cds = Sample();
    // The warning about failed cells comes before the question whether to open the file, because
    // the workbook is still saved and offered.
    ScriptedUser().AnswerMessage(mbOK, "Error!");
    ScriptedUser().AnswerMessage(mbNo, ProgramFile().c_str());
    EXPECT_FALSE(dm->ExportToExcel(cds, nullptr, true));
    const std::vector<std::string> lines = ReadBack(ExportFolder() / ProgramFile());
    // The sum is the sheet name, eight labels, eight cells of the first record, four of the
    // second, whose numbers are missing, and eight of the third.
    ASSERT_EQ(lines.size(), 29u) << Joined(lines);
    // The integer format "0_ " was already on the cell when its value failed and stays there under
    // the mark. The colour index 3 set by the export reads back as 10.
    EXPECT_EQ(lines[11], "1,2 text Error! | 0_  | 宋体 12 colour=10");
    EXPECT_EQ(lines[12], "1,3 number 1234.5 | #,##0.00_  | 宋体 12 colour=32767");
}

TEST_P(SingleExportTest, EveryOtherFailureIsShownAnswersFalseAndKeepsNoFile)
{
    TClientDataSet* cds = Sample();
    struct Case {
        const char* Name;
        std::function<bool(const AnsiString&, DispatchKind, std::span<Variant>)> Fails;
        std::function<void()> Prepare;
        const char* Message;
    } cases[] = {
        {"the folder cannot be made", [](const AnsiString&, DispatchKind, std::span<Variant>) { return false; },
            [this] {
                std::filesystem::create_directories(LocalPath(form->ProfilePath));
                // A plain file called c_data stands where the folder should be, so the user's
                // folder beneath it cannot be created.
                std::ofstream(LocalPath(form->ProfilePath + "c_data")) << "a file";
            },
            "c_data\\admin"},
        {"the application does not start", [](const AnsiString& n, DispatchKind, std::span<Variant>) { return SameText(n, "WorkBooks"); },
            {}, "创建新的 EXCEL 文件"},
        {"a header cell fails", [](const AnsiString& n, DispatchKind k, std::span<Variant> a) {
             return k == DispatchKind::PropertyPut && SameText(n, "Cells") && a[0].AsInteger() == 1 && a[1].AsInteger() == 2; },
            {}, "The call failed."},
        {"the save fails", [](const AnsiString& n, DispatchKind, std::span<Variant>) { return SameText(n, "SaveAs"); },
            {}, "保存为----> "},
        {"the user id climbs out of the folder", [](const AnsiString&, DispatchKind, std::span<Variant>) { return false; },
            [this] { dm->Brokers->UserID = "..\\..\\Windows"; }, "Windows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto fails = std::make_shared<TFailingDispatch::TPick>(c.Fails);
        std::shared_ptr<TExcelApplication> real;
        // The real application is kept beside the failing wrapper, so that the test can ask it
        // afterwards whether it was told to quit.
        TOleClassRegistration reg("Excel.Application", [&] {
            real = CreateAutoObject<TExcelApplication>();
            real->SetProgID("Excel.Application");
            return std::shared_ptr<IDispatch>(
                std::make_shared<TFailingDispatch>(Variant(std::shared_ptr<IDispatch>(real)), fails));
        });
        // The obstacle of the first case is removed here; otherwise the later cases would fail at
        // the folder as well.
        if (const auto made = LocalPath(form->ProfilePath + "c_data"); std::filesystem::is_regular_file(made))
            std::filesystem::remove(made);
        if (c.Prepare)
            c.Prepare();
        // Leftover answers and messages of the case before are dropped, so that Done speaks for
        // this case alone.
        ScriptedUser().Reset();
        ScriptedUser().AnswerMessage(mbOK, GB(c.Message));
        EXPECT_FALSE(dm->ExportToExcel(cds, nullptr, true));
        EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
        // Nothing of the workbook is kept and the application is let go.
        EXPECT_FALSE(dm->OLEExcel1->Connected());
        if (real) {
            EXPECT_TRUE(real->HasQuit());
        }
        EXPECT_TRUE(FilesIn(ExportFolder()).empty());
        // The record and the controls must be back even when the export broke off while the cells
        // were being written, as in the header case.
        EXPECT_EQ(cds->RecNo(), 1);
        EXPECT_FALSE(cds->ControlsDisabled());
    }
    // The BIFF export refuses the same folder.
    ScriptedUser().AnswerMessage(mbOK, "Windows");
    EXPECT_FALSE(dm->ExportToXlsFile(cds, nullptr, true));
}

// Parent steps, separators and a drive prefix are refused in either id, and so is an empty user.
// The single good row proves that the refusals come from the ids and not from the setup. A refusal
// must also leave the file name empty, though the folder is filled in.
TEST_P(SingleExportTest, AnIdThatIsNoPlainNameGivesNoExportFile)
{
    struct Case {
        const char* User;
        const char* Program;
        bool Named;
    } cases[] = {
        {"admin", "KWAT27", true},
        {"..", "KWAT27", false},
        {"a\\b", "KWAT27", false},
        {"admin", "..\\x", false},
        {"admin", "C:x", false},
        {"", "KWAT27", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.User) + " " + c.Program);
        dm->Brokers->UserID = c.User;
        dm->Brokers->ProgramID = c.Program;
        AnsiString folder, file;
        EXPECT_EQ(dm->ExportFileName(folder, file), c.Named);
        EXPECT_EQ(file, c.Named ? form->ProfilePath + "c_data\\admin\\KWAT27_20261217090503.xls" : AnsiString());
    }
}

INSTANTIATE_TEST_SUITE_P(Local, SingleExportTest, framework_testing::InProcessOnSqlite(), appserver::testing::ServerParamName);

} // namespace
