/*
 * Tests the open and save dialogs by running Execute against real files in a temporary folder.
 * Execute is modal, so each test queues a script for the form first; the script then fills in the
 * name and presses the buttons while Execute is running. Checks are made on both sides: inside the
 * script while the form is open, and on the dialog object once Execute has returned. The base
 * fixture fails a test that leaves a scripted answer unused.
 */
#include "platform/ui/core/StdDlgs.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/ui/core/UiTesting_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// A folder of its own with a.txt, b.txt and c.log.
class TFileDialogsTest : public testdoubles::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The process id keeps test processes running at the same time out of each other's folder.
        m_dir = std::filesystem::temp_directory_path() / ("kw_stddlgs_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        for (const char* name : {"a.txt", "b.txt", "c.log"})
            std::ofstream(m_dir / name) << "x";
        folder = WindowsPath(m_dir);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(m_dir);
        UiTest::TearDown();
    }
    // The next file dialog: the files it lists are recorded, the name is
    // typed and OK pressed (or Cancel when name is empty).
    void Answer(const char* name, std::string* listed = nullptr)
    {
        // The lambda runs later, inside Execute, so the string behind listed must still exist
        // then.
        ScriptedUser().ActOnForm<TFileDialogForm>([name, listed](TFileDialogForm* f) {
            if (listed)
                *listed = f->lstFiles->Items()->CommaText().str();
            if (*name == 0) {
                ScriptedUser().Click(f->btnCancel);
                return;
            }
            f->edFileName->SetText(name);
            ScriptedUser().Click(f->btnOK);
        });
    }

    std::filesystem::path m_dir;
    AnsiString folder;
};

TEST_F(TFileDialogsTest, OpenListsTheFilesOfTheFilterAndAnswersTheChosenOne)
{
    auto* dlg = New<TOpenDialog>(nullptr);
    dlg->SetInitialDir(folder);
    dlg->SetFilter(GB("文本文件(*.txt)|*.txt|所有文件(*.*)|*.*"));
    std::string listed;
    Answer("b.txt", &listed);
    ASSERT_TRUE(dlg->Execute());
    EXPECT_EQ(listed, "a.txt,b.txt");
    EXPECT_EQ(LocalPath(dlg->FileName()), m_dir / "b.txt");
    EXPECT_EQ(dlg->Files()->Count(), 1);

    // The index is 1-based: 2 selects the *.* pair, so c.log joins the list.
    dlg->SetFilterIndex(2);
    Answer("", &listed);
    EXPECT_FALSE(dlg->Execute()) << "cancelled";
    EXPECT_EQ(listed, "a.txt,b.txt,c.log");
    // The trace covers both Execute calls, as only the fixture resets it.
    EXPECT_EQ(ScriptedUser().Trace(), "Form TFileDialogForm \"打开\" -> mrOk\nForm TFileDialogForm \"打开\" -> mrCancel\n");
    dlg->Free();
}

TEST_F(TFileDialogsTest, AMissingFileIsRefusedWhenItMustExist)
{
    auto* dlg = New<TOpenDialog>(nullptr);
    dlg->SetInitialDir(folder);
    dlg->SetOptions(dlg->Options() + TOpenOptions{ofFileMustExist});
    ScriptedUser().ActOnForm<TFileDialogForm>([](TFileDialogForm* f) {
        f->edFileName->SetText("nothere.txt");
        // Queued before the click, because the message box opens while the click is being handled.
        ScriptedUser().AnswerMessage(mbOK, GB("找不到文件"));
        ScriptedUser().Click(f->btnOK);
        EXPECT_EQ(f->ModalResult(), mrNone) << "the dialog stays open";
        f->edFileName->SetText("c.log");
        ScriptedUser().Click(f->btnOK);
    });
    ASSERT_TRUE(dlg->Execute());
    EXPECT_EQ(ExtractFileName(dlg->FileName()).str(), "c.log");
    dlg->Free();
}

TEST_F(TFileDialogsTest, SaveAddsTheDefaultExtensionAndAsksBeforeReplacing)
{
    auto* dlg = New<TSaveDialog>(nullptr);
    dlg->SetInitialDir(folder);
    dlg->SetDefaultExt("txt");
    dlg->SetFilter(GB("文本文件(*.txt)|*.txt"));
    dlg->SetOptions(dlg->Options() + TOpenOptions{ofOverwritePrompt});
    Answer("new");
    ASSERT_TRUE(dlg->Execute());
    EXPECT_EQ(LocalPath(dlg->FileName()), m_dir / "new.txt");

    ScriptedUser().ActOnForm<TFileDialogForm>([](TFileDialogForm* f) {
        // With the default extension "a" becomes a.txt, which SetUp created, so the prompt
        // appears; "new" gave new.txt, which did not exist.
        f->edFileName->SetText("a");
        ScriptedUser().AnswerMessage(mbNo, GB("已存在"));
        ScriptedUser().Click(f->btnOK);
        EXPECT_EQ(f->ModalResult(), mrNone) << "not replaced: the dialog stays open";
        // After the refusal the form is still modal, so the script must close it for Execute to
        // return.
        ScriptedUser().Click(f->btnCancel);
    });
    EXPECT_FALSE(dlg->Execute());
    dlg->Free();
}

} // namespace
