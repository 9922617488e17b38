// Loads the built module library the way a host does (dlopen, GetController
// by name) and drives controllers through it.
//
// The test reaches what happens inside the library only through the
// controller: the notifications, the fields and the operations. The test build of the library adds one export,
// KWAT27C_UseTestForm, which makes a recording test form the program form;
// that form writes each event it sees into its Title, which GetTitle answers.
// Libraries stay loaded to the end of the process, as under a host, since
// their platform globals live as long as they do.

#include "host/DLLBaseCtrller.h"
#include "host/DLLFunc.h"
#include "host/ProgramFormTesting_test.h"

#include "inspection/InspectionProgramTesting_test.h"

#include "platform/display/Display.h"
#include "platform/display/PictureTesting_test.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using host_testing::TTestWorkCenter;

void* Load(const char* file)
{
    void* lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib, nullptr) << dlerror();
    return lib;
}

// True when the library itself defines the symbol (dlsym also finds what the
// shared platform libraries it depends on define).
bool DefinedIn(void* lib, const char* symbol)
{
    void* p = dlsym(lib, symbol);
    void* own = dlsym(lib, "GetController");
    Dl_info at{}, home{};
    if (!p || !own || !dladdr(p, &at) || !dladdr(own, &home))
        return false;
    return at.dli_fbase == home.dli_fbase;
}

TGetControllerFunc Export(void* lib)
{
    auto get = reinterpret_cast<TGetControllerFunc>(dlsym(lib, "GetController"));
    EXPECT_NE(get, nullptr);
    return get;
}

std::string TitleOf(TDLLBaseController* ctl)
{
    WideString title;
    ctl->GetTitle(title);
    return WideToAnsi(title).str();
}

Variant HostParams()
{
    return VarArrayOf({"zhang", "C01", "DB1", 0, ""});
}

TEST(KWAT27C, ExportsOnlyGetControllerAndTheWalkAndOpensTheDocumentForm)
{
    void* lib = Load(KW_MODULE_LIBRARY);
    ASSERT_NE(lib, nullptr);
    TGetControllerFunc get = Export(lib);
    ASSERT_NE(get, nullptr);
    EXPECT_FALSE(DefinedIn(lib, "KWAT27C_UseTestForm"));
    EXPECT_TRUE(DefinedIn(lib, "KWAT27C_PlayInspectorWalk"));
    EXPECT_FALSE(DefinedIn(lib, "_Z22InitializeDLLMTCtrllerv"));
    EXPECT_FALSE(DefinedIn(lib, "_ZN13TDLLMTCtrller4OpenERK7Variant"));

    // Loading set the controller class: each call makes a new controller.
    TDLLBaseController* a = get();
    TDLLBaseController* b = get();
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->IsClosed());
    // Under a host with no configured server, the document form is made
    // and its Initialize fails to reach the server.
    SetExeName("C:\\Varnel\\Varnel.exe");
    a->HostObject = Variant(CreateAutoObject<TTestWorkCenter>());
    std::string opened;
    a->OnNotify = MakeEvent<void(std::int32_t, TDLLBaseController*)>(
        [&](std::int32_t code, TDLLBaseController*) { opened += std::to_string(code) + ";"; });
    EXPECT_THROW(a->Open(HostParams()), Exception);
    EXPECT_EQ(opened, "256;");
    EXPECT_FALSE(a->IsClosed());
    a->CloseForm(false);
    EXPECT_TRUE(a->IsClosed());
    EXPECT_EQ(opened, "256;320;304;");
    a->Free();
    b->Free();
}

TEST(KWAT27C, DrivesAControllerThroughAWholeLife)
{
    void* lib = Load(KW_MODULE_TEST_LIBRARY);
    ASSERT_NE(lib, nullptr);
    auto useTestForm = reinterpret_cast<void (*)()>(dlsym(lib, "KWAT27C_UseTestForm"));
    ASSERT_NE(useTestForm, nullptr);
    useTestForm();
    TGetControllerFunc get = Export(lib);
    ASSERT_NE(get, nullptr);

    auto host = CreateAutoObject<TTestWorkCenter>();
    TDLLBaseController* ctl = get();
    std::string notes;
    ctl->HostObject = Variant(host);
    ctl->OnNotify = MakeEvent<void(std::int32_t, TDLLBaseController*)>([&](std::int32_t code, TDLLBaseController*) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "$%X;", static_cast<unsigned>(code));
        notes += buf;
    });

    ASSERT_EQ(ctl->Open(HostParams()), 0);
    EXPECT_EQ(notes, "$100;");
    EXPECT_EQ(ctl->SetParameter(VarArrayOf({0, "abc"})), 0);
    EXPECT_EQ(ctl->SetRunMode(10, 255 & ~2, "data"), 0);
    ctl->SetVisible(true);
    EXPECT_TRUE(ctl->GetVisible());
    EXPECT_NE(ctl->GetHandle(), 0u);
    ctl->SetVisible(false);
    // The host's bit 2 takes delete (8) away.
    EXPECT_EQ(TitleOf(ctl), "Initialize(zhang);UpdateCommands(503);OnShow;OnHide;");

    OleVariant info;
    ASSERT_EQ(ctl->GetProgramInfo(info), 0);
    EXPECT_EQ(VarToStr(info[0]) + "/" + VarToStr(info[1]) + "/" + VarToStr(info[2]) + "/" + VarToStr(info[3]),
        "zhang/C01/KWAT27/Inspection");

    ctl->CloseForm(false);
    EXPECT_EQ(notes, "$100;$110;$120;$140;$130;");
    EXPECT_TRUE(ctl->IsClosed());
    EXPECT_EQ(ctl->ResultCode, 2);
    EXPECT_EQ(VarToStr(ctl->ResultValue), "done");

    // A second life, ended by freeing the controller with the form open.
    notes.clear();
    ASSERT_EQ(ctl->Open(HostParams()), 0);
    ctl->Free();
    EXPECT_EQ(notes, "$100;$140;$130;");
}

// The launcher opens the module's inspection form over the demo database the
// way the desktop host does, in-process and through the daemon, shows it
// headless with a picture and closes it.
struct TLauncherRun {
    int Status = -1;
    std::string Output;
};

TLauncherRun RunLauncher(const std::string& arguments, const char* password)
{
    // A launcher still running after ten minutes has hung: it is stopped
    // (exit 124), its children with it.
    const std::string command = "KW_PASSWORD=" + std::string(password) + " QT_QPA_PLATFORM=offscreen DISPLAY= "
        + "timeout -k 10 600 " + std::string(KW_LAUNCHER) + " --open " + arguments + " 2>&1";
    TLauncherRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.Output += buffer;
    const int status = pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A data folder of its own for one case, removed with it.
struct TLauncherData {
    TLauncherData()
    {
        char pattern[] = "/tmp/kw-launcher-XXXXXX";
        Folder = ::mkdtemp(pattern);
    }
    ~TLauncherData() { std::filesystem::remove_all(Folder); }
    std::filesystem::path Folder;
};

// Each way in a case of its own, so that the launcher's runs go side by
// side. The launcher's picture is judged where the inspection form's
// controls lie: the real form, started here the same way over the demo
// database, names the regions.
class LauncherWay : public inspection_testing::InspectionProgramTest {};

TEST_P(LauncherWay, TheLauncherOpensShowsAndClosesTheInspectionForm)
{
    TLauncherData d;
    const bool socket = appserver::testing::WayOf(GetParam()) == appserver::testing::Way::Daemon;
    const std::filesystem::path png = d.Folder / (socket ? "socket.png" : "local.png");
    TLauncherRun run = RunLauncher(
        "--data " + d.Folder.string() + (socket ? " --socket" : "") + " --png " + png.string(), "demo-admin");
    EXPECT_EQ(run.Status, 0) << run.Output;
    EXPECT_NE(run.Output.find("notify $100 (opened)\nnotify $110 (shown)\n"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("notify $120 (hidden)\nnotify $140 (closed)\nnotify $130 (destroyed)\n"),
        std::string::npos) << run.Output;
    // The picture is the inspection form's: its size, and its key fields in
    // their colour on the head panel.
    StartShown();
    auto picture = ui_testing::TPicture::OfWindowFile(form, png.string().c_str());
    EXPECT_GE(picture.Width(), 820);
    EXPECT_GE(picture.Height(), 600);
    ASSERT_EQ(picture.Width(), form->Width());
    ASSERT_EQ(picture.Height(), form->Height());
    for (TControl* key : std::initializer_list<TControl*>{
             form->edTA001, form->edTA002, form->edTA003, form->edTAC04, form->edTA026}) {
        SCOPED_TRACE(key->Name().str());
        EXPECT_EQ(picture.Of(key).Background(), TColor(0x00C8C800));
    }
    EXPECT_NE(picture.Of(form->edTA004).Background(), TColor(0x00C8C800)) << "the inspection date is no key";
}

INSTANTIATE_TEST_SUITE_P(BothWays, LauncherWay,
    ::testing::Values(appserver::testing::ServerParam{appserver::testing::Way::Local, "sqlite"},
        appserver::testing::ServerParam{appserver::testing::Way::Daemon, "sqlite"}),
    [](const ::testing::TestParamInfo<appserver::testing::ServerParam>& info) {
        return appserver::testing::WayOf(info.param) == appserver::testing::Way::Local ? "InProcess" : "Socket";
    });

// With --walk the shown form plays the inspector's walk, a picture after
// each step; on the same database twice, as the run command does.
TEST(KWAT27C, TheLauncherPlaysTheWalkTwiceOnOneDatabase)
{
    TLauncherData d;
    for (int run = 0; run < 2; ++run) {
        TLauncherRun walk = RunLauncher("--data " + d.Folder.string() + " --walk", "demo-admin");
        EXPECT_EQ(walk.Status, 0) << walk.Output;
        for (const char* step : {"step 1 new document from an arrival\n", "step 5 saved\n", "step 6 confirmed\n",
                 "step 7 queried back\n", "walk done in 7 steps\n"})
            EXPECT_NE(walk.Output.find(step), std::string::npos) << step << walk.Output;
        EXPECT_EQ(walk.Output.find("failed"), std::string::npos) << walk.Output;
        EXPECT_NE(walk.Output.find("picture " + (d.Folder / "kwat27-walk-07.png").string() + "\n"), std::string::npos)
            << walk.Output;
        EXPECT_TRUE(std::filesystem::exists(d.Folder / "kwat27-walk-07.png"));
    }
}

TEST(KWAT27C, TheLauncherRefusesAWrongLogin)
{
    TLauncherData d;
    TLauncherRun refused = RunLauncher("--data " + d.Folder.string(), "wrong");
    EXPECT_EQ(refused.Status, 3) << refused.Output;
    EXPECT_EQ(refused.Output.find("opened"), std::string::npos) << refused.Output;
}

} // namespace
