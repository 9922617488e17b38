#include "outside/workcenter/LookupServer.h"
#include "outside/workcenter/LookupWindow.h"
#include "outside/workcenter/Pickers.h"

#include "outside/workcenter/WorkCenterTesting_test.h"

#include "platform/display/Display.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/core/Messages.h"

#include <filesystem>
#include <string>

#include <unistd.h>

// fontconfig keeps a cache for the life of the process (the picture test
// loads fonts) that the leak checker would report; it is the library's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace workcenter::testing {
namespace {

// The look-up request as the gateway packs it.
Variant F2Request(const char* table, const char* query, const Variant& keys, const AnsiString& typed)
{
    return VarArrayOf({table, query, keys, false, typed, "DEMO", "DEMO", 0, 1, false, 3, "", "", "", "", true, true,
        Variant(), "admin"});
}

std::string Codes(const Variant& rows)
{
    std::string out;
    if (!rows.IsArray())
        return "none";
    for (int i = 0; i <= VarArrayHighBound(rows, 1); ++i)
        out += Utf8(rows[i][0]) + ";";
    return out;
}

TEST_P(WorkCenterTest, LookupWindowFiltersAndPicksByKeys)
{
    ScriptedUser().ActOnForm<TfrmLookup>([](TfrmLookup* dlg) {
        EXPECT_EQ(dlg->grdRows->RowCount(), 2); // the employees of status "A"
        EXPECT_EQ(dlg->ActiveControl(), dlg->edFilter);
        ScriptedUser().TypeText(GB("李"));
        EXPECT_EQ(dlg->grdRows->RowCount(), 1);
        ScriptedUser().PressKey(VK_BACK);
        ScriptedUser().PressKey(VK_DOWN);
        ScriptedUser().PressKey(VK_RETURN);
    });
    Variant rows = LookupServer.OleFunction("F2GetData", F2Request("CMSMK", "01", VarArrayOf({"A", ""}), ""));
    EXPECT_EQ(Codes(rows), "E002;");
    EXPECT_EQ(Utf8(rows[0][1]), "李四");
}

TEST_P(WorkCenterTest, LookupWindowStartsOnTheTypedTextAndPicksByMouse)
{
    ScriptedUser().ActOnForm<TfrmLookup>([](TfrmLookup* dlg) {
        EXPECT_EQ(dlg->edFilter->Text().str(), "W0");
        ASSERT_EQ(dlg->grdRows->RowCount(), 3);
        // The user makes the window small enough that its middle is on the
        // second row, and double-clicks there.
        dlg->SetClientHeight(dlg->pnlFilter->Height() + dlg->pnlButtons->Height() + 4 * TLookupGrid::kRowHeight);
        EXPECT_EQ(dlg->grdRows->RowAt(dlg->grdRows->ClientHeight() / 2), 1);
        ScriptedUser().DblClick(dlg->grdRows);
    });
    Variant rows = LookupServer.OleFunction("F2GetData", F2Request("CMSMC", "60", VarArrayOf({""}), "W0"));
    EXPECT_EQ(Codes(rows), "W02;");
}

TEST_P(WorkCenterTest, LookupWindowMarksSeveralRowsAndEscapeChoosesNothing)
{
    ScriptedUser().ActOnForm<TfrmLookup>([](TfrmLookup* dlg) {
        dlg->grdRows->SetFocus();
        ScriptedUser().PressKey(VK_SPACE);
        ScriptedUser().PressKey(VK_END);
        ScriptedUser().PressKey(VK_SPACE);
        ScriptedUser().PressKey(VK_RETURN);
    });
    EXPECT_EQ(Codes(LookupServer.OleFunction("F2GetData", F2Request("QMSMH", "01", VarArrayOf({""}), ""))),
        "D01;D05;");
    ScriptedUser().ActOnForm<TfrmLookup>([](TfrmLookup*) { ScriptedUser().PressKey(VK_ESCAPE); });
    EXPECT_EQ(Codes(LookupServer.OleFunction("F2GetData", F2Request("QMSMH", "01", VarArrayOf({""}), ""))), "none");
}

TEST_P(WorkCenterTest, LookupWindowRendersToAPicture)
{
    // Each case (and each run beside it) draws into a file of its own.
    const std::filesystem::path file = std::filesystem::temp_directory_path()
        / ("kw-lookup-window-" + std::to_string(::getpid()) + ".png");
    ScriptedUser().ActOnForm<TfrmLookup>([&](TfrmLookup* dlg) {
        RenderToPng(dlg, file.string().c_str());
        auto* picture = New<TBitmap>();
        RenderToBitmap(dlg, picture);
        // The selected first row is painted in the highlight colour.
        const TPoint p = dlg->grdRows->ClientToScreen(Point(60, TLookupGrid::kRowHeight + 9));
        EXPECT_EQ(ColorToRGB(picture->Canvas()->Pixels(p.X - dlg->Left(), p.Y - dlg->Top())),
            ColorToRGB(clHighlight));
        picture->Free();
        ScriptedUser().PressKey(VK_ESCAPE);
    });
    LookupServer.OleFunction("F2GetData", F2Request("CMSMK", "01", VarArrayOf({"A", ""}), ""));
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
    std::filesystem::remove(file);
}

TEST_P(WorkCenterTest, BadLookupRequestsRaise)
{
    EXPECT_THROW(LookupServer.OleFunction("F2GetData", VarArrayOf({"CMSMK", "01"})), EOleException);
    EXPECT_THROW(LookupServer.OleFunction("F2GetData", F2Request("CMSMK", "77", VarArrayOf({"A"}), "")), EOleException);
    EXPECT_THROW(LookupServer.OleFunction("F2GetData", F2Request("CMSNI", "01", Variant(), "")), EOleException);
}

TEST_P(WorkCenterTest, DatePickerMovesByDaysAndMonthsAndAnswersYYYYMMDD)
{
    ScriptedUser().ActOnForm<TfrmInputDay>([](TfrmInputDay* dlg) {
        EXPECT_EQ(Utf8(dlg->MonthTitle()), "2024年02月");
        ScriptedUser().PressKey(VK_RIGHT);
        ScriptedUser().PressKey(VK_DOWN);
        ScriptedUser().PressKey(VK_NEXT);
        ScriptedUser().PressKey(VK_RETURN);
    });
    EXPECT_EQ(VarToStr(LookupServer.OleFunction("ShowInputDay", VarArrayOf({false, "20240228", "DEMO"}))).str(),
        "20240407");
    ScriptedUser().ActOnForm<TfrmInputDay>([](TfrmInputDay* dlg) {
        EXPECT_EQ(Utf8(dlg->MonthTitle()), "民国113年03月"); // an invalid date starts on today
        ScriptedUser().PressKey(VK_ESCAPE);
    });
    EXPECT_EQ(VarToStr(LookupServer.OleFunction("ShowInputDay", VarArrayOf({true, "2024XX01", "DEMO"}))).str(), "");
}

TEST_P(WorkCenterTest, PhrasePickerKeepsTheUsersPhrasesOnTheServer)
{
    auto pick = [&](Variant& text) {
        Variant user = "admin", company = "DEMO", handle = 0;
        return LookupServer.OleFunctionRef("GetPhrase2", {&user, &company, &handle, &text}).AsInteger();
    };
    ScriptedUser().ActOnForm<TfrmPhrase>([](TfrmPhrase* dlg) {
        EXPECT_EQ(dlg->lstPhrases->Items()->Count(), 0);
        dlg->edText->SetText(GB("外观良好"));
        ScriptedUser().Click(dlg->btnAdd);
        dlg->edText->SetText(GB("抽检:"));
        dlg->lstPhrases->SetItemIndex(0);
        ScriptedUser().DblClick(dlg->lstPhrases);
        ScriptedUser().Click(dlg->btnOK);
    });
    Variant text = "";
    EXPECT_EQ(pick(text), 0);
    EXPECT_EQ(Utf8(text), "抽检:外观良好");

    ScriptedUser().ActOnForm<TfrmPhrase>([](TfrmPhrase* dlg) {
        EXPECT_EQ(Utf8(dlg->lstPhrases->Items()->Strings(0)), "外观良好");
        ScriptedUser().PressKey(VK_ESCAPE);
    });
    text = "kept";
    EXPECT_EQ(pick(text), -1);
    EXPECT_EQ(VarToStr(text).str(), "kept");

    Variant other = "viewer", company = "DEMO", handle = 0;
    EXPECT_THROW(LookupServer.OleFunctionRef("GetPhrase2", {&other, &company, &handle, &text}), EOleException);
}

TEST_P(WorkCenterTest, CalculatorAnswersTheValueOfTheExpression)
{
    ScriptedUser().ActOnForm<TfrmCalculator>([](TfrmCalculator* dlg) {
        EXPECT_EQ(dlg->lblResult->Caption().str(), "= 7");
        ScriptedUser().PressKey(VK_RETURN);
    });
    EXPECT_EQ(VarToStr(LookupServer.OleFunction("GetCalcValue", "1+2*3", 0)).str(), "7");
    ScriptedUser().ActOnForm<TfrmCalculator>([](TfrmCalculator*) { ScriptedUser().PressKey(VK_ESCAPE); });
    EXPECT_EQ(VarToStr(LookupServer.OleFunction("GetCalcValue", "5*", 0)).str(), "");
    EXPECT_TRUE(LookupServer.OleFunction("ShowCharaters", "admin", "DEMO", 1, false, "0").IsEmpty());
}

TEST(EvaluateExpression, ComputesArithmeticAndRefusesTheRest)
{
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1+2*3", 7.0}, {"(1+2)*3", 9.0}, {"-4/2", -2.0}, {" 2.5 * 4 ", 10.0}, {"10-2-3", 5.0},
        {"1/0", std::nullopt}, {"2*", std::nullopt}, {"1..2", std::nullopt}, {"(1", std::nullopt}, {"abc", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(EvaluateExpression(text), value);
    }
}

} // namespace
} // namespace workcenter::testing
