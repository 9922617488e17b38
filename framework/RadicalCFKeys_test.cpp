// The document form's keys, look-ups, pickers, help and rights, on a real
// document form over the demo database, in-process and through the daemon.

#include "framework/DocumentFormTesting_test.h"

#include "framework/RadicalCD.h"
#include "framework/knlRadical.h"

#include "platform/db/UserRights.h"

#include "outside/workcenter/LookupWindow.h"
#include "outside/workcenter/Pickers.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/UserTesting_test.h"
#include "platform/rtl/TempFolderTesting_test.h"

#include <fstream>

namespace framework_testing {
namespace {

using workcenter::TfrmInputDay;
using workcenter::TfrmLookup;
using workcenter::TfrmPhrase;

class TfrmRadicalKeys : public DocumentTest {};

TEST_P(TfrmRadicalKeys, F2InADataEditAndTheLookupRequestFillTheFieldsFromTheChosenRow)
{
    Start();
    form->Show();
    Dm()->cdsMain->Edit();
    form->edTA036->SetFocus();
    // F2 on the edit: the form previews it and opens the warehouses; the
    // first row is chosen.
    ScriptedUser().ActOnForm<TfrmLookup>([](TfrmLookup*) { ScriptedUser().PressKey(VK_RETURN); });
    ScriptedUser().PressKey(VK_F2);
    EXPECT_EQ(Dm()->cdsMain->FieldByName("TA036")->AsString(), "W01");
    EXPECT_EQ(Dm()->cdsMain->FieldByName("TA036C")->AsString(), GB("原料仓"));
    EXPECT_EQ(form->edTA036->Text(), "W01");

    // The look-up request of a look-up control, with the control in LParam;
    // the window starts on the text typed into the edit.
    ui_testing::TUser user;
    ASSERT_TRUE(user.TypeOver("edTA036", "W0"));
    ScriptedUser().ActOnForm<TfrmLookup>([](TfrmLookup* dlg) {
        EXPECT_EQ(dlg->edFilter->Text(), "W0");
        ScriptedUser().PressKey(VK_DOWN);
        ScriptedUser().PressKey(VK_RETURN);
    });
    SendMessage(form->Handle(), WM_F2LOOKUP, 0, reinterpret_cast<LPARAM>(form->edTA036));
    EXPECT_EQ(Dm()->cdsMain->FieldByName("TA036")->AsString(), "W02");
    EXPECT_EQ(Dm()->cdsMain->FieldByName("TA036C")->AsString(), GB("成品仓"));

    // Nothing chosen: nothing changes. F3 and a request without a live
    // control reach their handlers too.
    ScriptedUser().ActOnForm<TfrmLookup>([](TfrmLookup*) { ScriptedUser().PressKey(VK_ESCAPE); });
    SendMessage(form->Handle(), WM_F2LOOKUP, 0, reinterpret_cast<LPARAM>(form->edTA036));
    EXPECT_EQ(Dm()->cdsMain->FieldByName("TA036")->AsString(), "W02");
    SendMessage(form->Handle(), WM_F3LOOKUP, 0, 12345);
    EXPECT_EQ(form->Trace, "F2(edTA036);F2(edTA036);F2(edTA036);F3(nil);");
    Dm()->cdsMain->Cancel();
}

TEST_P(TfrmRadicalKeys, ALookUpComboGetsTheRecordedLookUpAndTheChosenRowFillsTheFields)
{
    Start();
    form->Show();
    Dm()->cdsMain->Edit();
    // Asked for its look-up, the form runs its F2 logic recording the call:
    // no window opens and nothing is filled.
    TOwned<TInteraParam> param = MakeOwned<TInteraParam>();
    form->GetBaseClassParam(form->edTA036, param.get());
    ASSERT_TRUE(VarIsArray(param->F2Params));
    EXPECT_EQ(VarToStr(param->F2Params[0]), "CMSMC");
    EXPECT_EQ(VarToStr(param->F2Params[1]), "60");
    EXPECT_EQ(param->DateType, form->DateType);
    EXPECT_EQ(param->UICodePage, form->UICodePage());
    EXPECT_EQ(form->LookupComboMode, 0);
    EXPECT_EQ(ScriptedUser().Shown().size(), 0u);

    // The chosen row comes back: the same F2 logic fills the fields from it.
    TOwned<TInteraReturn> answer = MakeOwned<TInteraReturn>();
    answer->Rows = VarArrayOf({VarArrayOf({"W02", GB("成品仓")})});
    form->SetReturn(form->edTA036, answer.get());
    EXPECT_EQ(Dm()->cdsMain->FieldByName("TA036")->AsString(), "W02");
    EXPECT_EQ(Dm()->cdsMain->FieldByName("TA036C")->AsString(), GB("成品仓"));
    EXPECT_EQ(form->LookupComboMode, 0);
    Dm()->cdsMain->Cancel();
}

TEST_P(TfrmRadicalKeys, SeveralChosenRowsFillOneRecordEachAndLeaveANewEmptyOne)
{
    Start();
    form->Show();
    Dm()->cdsFoot->Append();
    form->gdBody1->SetFocus();
    ScriptedUser().ActOnForm<TfrmLookup>([](TfrmLookup* dlg) {
        dlg->grdRows->SetFocus();
        ScriptedUser().PressKey(VK_SPACE);
        ScriptedUser().PressKey(VK_DOWN);
        ScriptedUser().PressKey(VK_SPACE);
        ScriptedUser().PressKey(VK_END);
        ScriptedUser().PressKey(VK_SPACE);
        ScriptedUser().PressKey(VK_RETURN);
    });
    ScriptedUser().PressKey(VK_F2);
    // The focus stays in the grid.
    EXPECT_TRUE(form->ActiveControl() == form->gdBody1 || form->ActiveControl()->Parent() == form->gdBody1);
    TClientDataSet* foot = Dm()->cdsFoot;
    // The stored one and three chosen, and a new one being inserted.
    EXPECT_EQ(foot->RecordCount(), 4);
    EXPECT_EQ(foot->State(), dsInsert);
    EXPECT_EQ(foot->FieldByName("TC005")->AsString(), "");
    std::string codes;
    foot->First();
    for (int i = 0; i < 4; ++i, foot->Next())
        codes += foot->FieldByName("TC005")->AsString().str() + ";";
    EXPECT_EQ(codes, "D01;D01;D02;D05;");
    Dm()->cdsMain->CancelUpdates();
}

TEST_P(TfrmRadicalKeys, TheDatePickerStartsOnTheFieldsDateAndAnswersInTheCompanysLayout)
{
    Start();
    Dm()->DateType = 3;
    form->DateType = 3;
    TField* ta019 = Dm()->cdsMain->FieldByName("TA019");
    ta019->OnGetText = MakeEvent(Dm(), &TdmRadical::DateFieldGetText);
    ta019->OnSetText = MakeEvent(Dm(), &TdmRadical::DateFieldSetText);
    Dm()->cdsMain->Edit();
    ScriptedUser().ActOnForm<TfrmInputDay>([](TfrmInputDay* dlg) {
        EXPECT_EQ(FormatDateTime("yyyymmdd", dlg->Date()), "20240106");
        ScriptedUser().PressKey(VK_RIGHT);
        ScriptedUser().PressKey(VK_RETURN);
    });
    form->PickDate(ta019);
    EXPECT_EQ(ta019->AsString(), "20240107");
    EXPECT_EQ(ta019->Text(), "07/01/2024");
    // Cancelled: the date stays.
    ScriptedUser().ActOnForm<TfrmInputDay>([](TfrmInputDay*) { ScriptedUser().PressKey(VK_ESCAPE); });
    form->PickDate(ta019);
    EXPECT_EQ(ta019->AsString(), "20240107");
    Dm()->cdsMain->Cancel();
}

TEST_P(TfrmRadicalKeys, ThePhrasePickerWritesTheTextTheUserLeft)
{
    Start();
    TField* ta015 = Dm()->cdsMain->FieldByName("TA015");
    Dm()->cdsMain->Edit();
    ta015->SetAsString(GB("外观"));
    ui_testing::TUser user;
    user.OnDialog("TfrmPhrase", [&] {
        EXPECT_EQ(user.TextOf("edText"), "外观");
        ASSERT_TRUE(user.TypeOver("edText", "外观良好"));
        ASSERT_TRUE(user.Click("btnOK"));
    });
    form->PickPhrase(ta015);
    EXPECT_EQ(ta015->AsString(), GB("外观良好"));
    Dm()->cdsMain->Cancel();
}

TEST_P(TfrmRadicalKeys, EnterMovesToTheNextControlAndCtrlAltVAsksForTheModulesProperties)
{
    Start();
    form->Show();
    form->edTA036->SetFocus();
    ScriptedUser().PressKey(VK_RETURN);
    EXPECT_EQ(form->ActiveControl(), form->edTA001);
    // In a grid, Enter is the grid's.
    form->gdBody1->SetFocus();
    ScriptedUser().PressKey(VK_RETURN);
    EXPECT_TRUE(form->ActiveControl() == form->gdBody1 || form->ActiveControl()->Parent() == form->gdBody1);

    AnsiString asked;
    SetFilePropertiesHandler([&](const AnsiString& file) { asked = file; });
    ScriptedUser().PressKey('V', {ssCtrl});
    EXPECT_EQ(asked, "");
    ScriptedUser().PressKey('V', {ssCtrl, ssAlt});
    SetFilePropertiesHandler({});
    EXPECT_EQ(asked, "/opt/varnel/libKWAT27C.so");
}

// Without a desktop shell the program shows the module file's properties
// itself, and says so when the file is not there.
TEST_P(TfrmRadicalKeys, CtrlAltVShowsTheModuleFilesProperties)
{
    Start();
    form->Show();
    form->edTA001->SetFocus();
    testing_rtl::TTempFolder folder;
    const std::filesystem::path module = folder.Path() / "libKWAT27C.so";
    std::ofstream(module, std::ios::binary) << std::string(1234, 'x');
    // The program names its module with the platform's file names.
    const AnsiString path = WindowsPath(module);
    form->SetModulePath(path);
    ScriptedUser().AnswerMessage(mbOK, GB("大小：1,234 字节"));
    ScriptedUser().PressKey('V', {ssCtrl, ssAlt});
    ASSERT_FALSE(ScriptedUser().Shown().empty());
    const TShownDialog& shown = ScriptedUser().Shown().back();
    EXPECT_EQ(shown.Kind, "MessageBox");
    EXPECT_EQ(shown.Type, mtInformation);
    EXPECT_EQ(shown.Caption, GB("libKWAT27C.so 属性"));
    EXPECT_NE(shown.Text.Pos(GB("名称：libKWAT27C.so")), 0);
    EXPECT_NE(shown.Text.Pos(GB("位置：") + ExcludeTrailingPathDelimiter(ExtractFilePath(path)) + "\r\n"), 0);
    EXPECT_NE(shown.Text.Pos(GB("修改时间：")), 0);

    form->SetModulePath(WindowsPath(folder.Path() / "gone.so"));
    ScriptedUser().AnswerMessage(mbOK, GB("找不到文件"));
    ScriptedUser().PressKey('V', {ssCtrl, ssAlt});
    EXPECT_EQ(ScriptedUser().Shown().back().Type, mtError);
    EXPECT_TRUE(ScriptedUser().Done());
}

TEST_P(TfrmRadicalKeys, F1AsksForHelpAtTheKeywordOfTheActiveControl)
{
    Start();
    form->Show();
    form->edTA001->SetFocus();
    form->ProgramIdOverride = "ABCM05";
    ScriptedUser().PressKey(VK_F1);
    form->gdBody1->SetFocus();
    form->gdBody1->SetSelectedField(Dm()->cdsBody1->FieldByName("TB012"));
    form->ProgramIdOverride = "QCXI01";
    EXPECT_EQ(form->ActiveControl(), form->gdBody1);
    form->ShowHelp();
    form->edTA036->SetFocus();
    form->ProgramIdOverride = "KWAT27"; // "T": no help at all
    ScriptedUser().PressKey(VK_F1);
    EXPECT_EQ(form->Trace, "help(8405,84051001);help(1101,11012012);");
}

TEST_P(TfrmRadicalKeys, RightsComeFromTheUsersPowerData)
{
    Start("viewer");
    // Query and print; price and amount fields read-only; no add, edit or
    // delete.
    EXPECT_EQ(form->Rights, PowerDataRights("x,N,N,YNNNNYRRNNNN,NNNNNNN,NNNNNNN"));
    for (int right : {rightQuery, rightPrint, rightPriceReadOnly, rightAmountReadOnly})
        EXPECT_TRUE(HasRight(form->Rights, right)) << right;
    for (int right : {rightAdd, rightEdit, rightDelete, rightConfirm,
             rightPriceFields})
        EXPECT_FALSE(HasRight(form->Rights, right)) << right;

    // Without POWER_DATA: E 000004, and no command right.
    ScriptedUser().AnswerMessage(mbOK);
    form->ApplyUserRights("", "'G02'", "");
    ASSERT_EQ(ScriptedUser().Shown().size(), 1u);
    EXPECT_NE(ScriptedUser().Shown()[0].Text.Pos(GB("您没有此作业的使用权限")), 0);
    EXPECT_EQ(form->Rights, PowerDataRights(""));
    EXPECT_EQ(form->GroupList, "'G02'");
}

INSTANTIATE_TEST_SUITE_P(Ways, TfrmRadicalKeys, framework_testing::BothWaysOnSqlite(),
    appserver::testing::ServerParamName);

} // namespace
} // namespace framework_testing
