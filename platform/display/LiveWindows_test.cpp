#include "platform/display/Display.h"
#include "platform/display/LiveWindows_p.h"
#include "platform/display/DisplayTesting_test.h"

#include "platform/ui/core/Clipbrd.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/InterfaceCodePage.h"
#include "platform/rtl/ScopeGuards.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace displaytest;

// Pumps the events until done() holds; false when it never did.
bool ProcessUntil(const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Application->ProcessMessages();
        usleep(2000);
    }
    return true;
}

// What the screen shows of the window.
QImage Grab(QWindow* w)
{
    return w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb Rgb(TColor c)
{
    c = ColorToRGB(c);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// True once the window shows colour at p.
bool Shows(QWindow* w, QPoint p, TColor colour)
{
    return ProcessUntil([&] {
        if (!w->isExposed())
            return false;
        QImage image = Grab(w);
        return image.valid(p) && image.pixel(p) == Rgb(colour);
    });
}

void Send(QWindow* w, QEvent* e)
{
    QGuiApplication::sendEvent(w, e);
    Application->ProcessMessages();
}

void Click(QWindow* w, QPoint p, ulong time)
{
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    press.setTimestamp(time);
    Send(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    release.setTimestamp(time + 1);
    Send(w, &release);
}

std::string& Trace()
{
    static std::string trace;
    return trace;
}

class LiveWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitDisplay();
        Trace().clear();
        ScriptedUser().Reset();
        m_forms = Screen->FormCount();
        EnableLiveWindows();
        form = New<TForm>(Application);
        form->SetBounds(40, 30, 240, 150);
        form->SetCaption(GB("来料检验"));
        form->SetColor(clBtnFace);
        form->Font()->SetName(GB("宋体"));
        form->Font()->SetHeight(-12);
        form->Font()->SetCharset(GB2312_CHARSET);
    }
    void TearDown() override
    {
        if (IsLiveComponent(form))
            form->Free();
        DisableLiveWindows();
        EXPECT_EQ(Screen->FormCount(), m_forms) << "a form was left over";
        EXPECT_TRUE(ScriptedUser().Done());
        ScriptedUser().Reset();
    }

    QWindow* ShowLive()
    {
        form->Show();
        QWindow* w = detail::LiveWindowOf(form);
        EXPECT_NE(w, nullptr);
        return w;
    }

    TForm* form = nullptr;

private:
    int m_forms = 0;
};

TEST_F(LiveWindows, MirrorFormsAndPaintThemThroughTheRasterCanvas)
{
    auto* box = AddControl<TColorBox>(form, "", Rect(10, 10, 60, 40));
    box->SetColor(clRed);
    QWindow* w = ShowLive();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->title(), QString::fromUtf8("来料检验"));
    // The window is the client area; the window manager draws the frame.
    EXPECT_EQ(w->geometry(), QRect(44, 53, 232, 123));
    EXPECT_TRUE(Shows(w, {30, 20}, clRed));
    EXPECT_TRUE(Shows(w, {150, 80}, clBtnFace));
    // KW_KEEP_PNG=1 keeps what the screen showed in the working folder, for a look.
    if (std::getenv("KW_KEEP_PNG"))
        Grab(w).save(QStringLiteral("kw_live_window.png"));

    box->SetColor(clBlue); // invalidates
    EXPECT_TRUE(Shows(w, {30, 20}, clBlue));

    form->SetCaption(GB("检验单"));
    form->SetBounds(60, 50, 300, 200);
    EXPECT_EQ(w->title(), QString::fromUtf8("检验单"));
    EXPECT_EQ(w->geometry(), QRect(64, 73, 292, 173));

    form->Hide();
    EXPECT_FALSE(w->isVisible());
    form->Show();
    EXPECT_EQ(detail::LiveWindowOf(form), w);
    EXPECT_TRUE(w->isVisible());
    form->Free();
    EXPECT_EQ(detail::LiveWindowOf(form), nullptr);
}

TEST_F(LiveWindows, KeysAndInputMethodTextReachTheForm)
{
    form->SetKeyPreview(true);
    form->OnKeyDown = MakeEvent<void(TObject*, WORD&, TShiftState)>([](TObject*, WORD& key, TShiftState shift) {
        Trace() += "down " + std::to_string(key) + (shift.Contains(ssCtrl) ? "+ctrl" : "") + ";";
    });
    form->OnKeyUp = MakeEvent<void(TObject*, WORD&, TShiftState)>(
        [](TObject*, WORD& key, TShiftState) { Trace() += "up " + std::to_string(key) + ";"; });
    form->OnKeyPress = MakeEvent<void(TObject*, char&)>([](TObject*, char& key) {
        Trace() += "press " + std::to_string(static_cast<unsigned char>(key)) + ";";
    });
    QWindow* w = ShowLive();
    ASSERT_TRUE(w);

    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::ControlModifier);
    Send(w, &f2);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    Send(w, &a);
    QKeyEvent aUp(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    Send(w, &aUp);
    EXPECT_EQ(Trace(), "down 113+ctrl;down 65;press 97;up 65;");

    // A Chinese character from the input method comes as its two GBK bytes.
    Trace().clear();
    QInputMethodEvent im;
    im.setCommitString(QString::fromUtf8("检"));
    Send(w, &im);
    AnsiString gb = GB("检");
    ASSERT_EQ(gb.Length(), 2);
    EXPECT_EQ(Trace(), "press " + std::to_string(gb.ByteAt(1)) + ";press " + std::to_string(gb.ByteAt(2)) + ";");

    QInputMethodQueryEvent query(Qt::ImEnabled);
    QGuiApplication::sendEvent(w, &query);
    EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
}

// On a Traditional interface over a Simplified system the display's Unicode
// and the program's texts meet in BIG5, both ways: what is typed, pasted and
// copied, and the window's title.
TEST_F(LiveWindows, OnATraditionalInterfaceTextCrossesTheDisplayInBig5)
{
    SetInterfaceCodePage(TCodePage::BIG5);
    TScopeExit reset([] { SetInterfaceCodePage(std::nullopt); });
    const auto big5 = [](const char* utf8) { return Utf8ToAnsi(utf8, CodePages::BIG5); };
    form->SetCaption(big5("來料檢驗"));
    auto* edit = AddControl<TEdit>(form, "", Rect(20, 20, 200, 41));
    QWindow* w = ShowLive();
    ASSERT_TRUE(w);
    edit->SetFocus();
    EXPECT_EQ(w->title(), QString::fromUtf8("來料檢驗"));

    QInputMethodEvent im;
    im.setCommitString(QString::fromUtf8("外觀"));
    Send(w, &im);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("良"));
    Send(w, &key);
    QGuiApplication::clipboard()->setText(QString::fromUtf8("好"));
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    Send(w, &paste);
    EXPECT_EQ(edit->Text(), big5("外觀良好"));

    Clipboard()->SetAsText(big5("劃傷"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("劃傷"));
}

TEST_F(LiveWindows, MouseClicksAndDoubleClicksReachTheControlUnderThePointer)
{
    auto* button = AddControl<TPushButton>(form, "确定", Rect(20, 20, 100, 45));
    button->OnClick = MakeEvent<void(TObject*)>([](TObject*) { Trace() += "click;"; });
    button->OnDblClick = MakeEvent<void(TObject*)>([](TObject*) { Trace() += "dblclick;"; });
    form->OnClick = MakeEvent<void(TObject*)>([](TObject*) { Trace() += "form click;"; });
    QWindow* w = ShowLive();
    ASSERT_TRUE(w);

    Click(w, {50, 30}, 1000);
    EXPECT_EQ(Trace(), "click;");
    EXPECT_TRUE(button->Focused());
    Click(w, {150, 100}, 5000); // on the form, long after
    EXPECT_EQ(Trace(), "click;form click;");

    Trace().clear();
    Click(w, {50, 30}, 9000);
    Click(w, {51, 31}, 9100); // the second press is the double click
    EXPECT_EQ(Trace(), "click;dblclick;");
}

TEST_F(LiveWindows, F10AndALoneAltSelectTheMenuBarUnlessF10IsAShortcut)
{
    auto* menu = New<TMainMenu>(form);
    std::string clicks;
    for (const char* caption : {"资料(&D)", "功能(&F)"}) {
        auto* item = New<TMenuItem>(menu);
        item->SetCaption(GB(caption));
        menu->Items()->Add(item);
    }
    QWindow* w = ShowLive();
    ASSERT_TRUE(w);
    const QPoint first(4, 9);
    ASSERT_TRUE(Shows(w, first, clMenu));
    auto key = [&](QEvent::Type type, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent e(type, k, m);
        Send(w, &e);
    };
    key(QEvent::KeyPress, Qt::Key_F10);
    EXPECT_TRUE(Shows(w, first, clHighlight)) << "F10 lights the first item";
    key(QEvent::KeyPress, Qt::Key_Right);
    EXPECT_TRUE(Shows(w, first, clMenu)) << "Right moves to the next item";
    key(QEvent::KeyPress, Qt::Key_Right);
    EXPECT_TRUE(Shows(w, first, clHighlight)) << "and round to the first";
    key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_TRUE(Shows(w, first, clMenu)) << "Escape leaves the bar";
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    key(QEvent::KeyRelease, Qt::Key_Alt);
    EXPECT_TRUE(Shows(w, first, clHighlight)) << "Alt pressed and let go alone";
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    key(QEvent::KeyRelease, Qt::Key_Alt);
    EXPECT_TRUE(Shows(w, first, clMenu)) << "Alt again leaves it";

    // A menu item with F10 as its shortcut takes the key.
    auto* view = New<TMenuItem>(menu);
    view->SetShortCut(ShortCut(VK_F10, {}));
    view->OnClick = MakeEvent<void(TObject*)>([&](TObject*) { clicks += "view;"; });
    menu->Items()->Items(0)->Add(view);
    key(QEvent::KeyPress, Qt::Key_F10);
    EXPECT_EQ(clicks, "view;");
    EXPECT_TRUE(Shows(w, first, clMenu));
}

TEST_F(LiveWindows, TheMouseLeavingTheWindowLeavesItsControls)
{
    auto* button = AddControl<TPushButton>(form, "确定", Rect(20, 20, 100, 45));
    QWindow* w = ShowLive();
    ASSERT_TRUE(w);
    QPoint at(50, 30);
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    Send(w, &move);
    EXPECT_TRUE(button->MouseInClient());
    QEvent leave(QEvent::Leave);
    Send(w, &leave);
    EXPECT_FALSE(button->MouseInClient());
    EXPECT_FALSE(form->MouseInClient());
}

TEST_F(LiveWindows, TheWheelReachesTheFocusedControl)
{
    auto* button = AddControl<TPushButton>(form, "确定", Rect(20, 20, 100, 45));
    button->SetName("btn");
    button->OnMouseWheel = MakeEvent<void(TObject*, TShiftState, int, TPoint, bool&)>(
        [](TObject*, TShiftState shift, int delta, TPoint, bool& handled) {
            Trace() += "wheel " + std::to_string(delta) + (shift.Contains(ssCtrl) ? " ctrl;" : ";");
            handled = true;
        });
    QWindow* w = ShowLive();
    ASSERT_TRUE(w);
    button->SetFocus();
    QPoint at(150, 100);
    QWheelEvent down(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
        Qt::NoScrollPhase, false);
    Send(w, &down);
    QWheelEvent sideways(at, w->mapToGlobal(at), QPoint(), QPoint(120, 0), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    Send(w, &sideways);
    EXPECT_EQ(Trace(), "wheel -120 ctrl;");
}

TEST_F(LiveWindows, CopyAndPasteGoThroughTheDesktopsClipboard)
{
    auto* edit = AddControl<TEdit>(form, "", Rect(20, 20, 200, 41));
    QWindow* w = ShowLive();
    ASSERT_TRUE(w);
    edit->SetFocus();
    auto ctrl = [&](Qt::Key key, const char* text) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::ControlModifier, QString::fromLatin1(text));
        Send(w, &e);
    };
    // What another program copied is pasted, in the system code page.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("检验单"));
    ctrl(Qt::Key_V, "\x16");
    EXPECT_EQ(edit->Text(), GB("检验单"));
    // What is copied here reaches the other programs; lines end in LF there.
    edit->SetText(GB("来料"));
    ctrl(Qt::Key_A, "\x01");
    ctrl(Qt::Key_C, "\x03");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("来料"));
    Clipboard()->SetAsText(GB("一\r\n二"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("一\n二"));
    EXPECT_EQ(Clipboard()->AsText(), GB("一\r\n二"));
}

TEST_F(LiveWindows, TheCloseBoxRunsTheFormsClose)
{
    bool allow = false;
    form->OnCloseQuery = MakeEvent<void(TObject*, bool&)>([&](TObject*, bool& canClose) {
        Trace() += "query;";
        canClose = allow;
    });
    QWindow* w = ShowLive();
    ASSERT_TRUE(w);
    QCloseEvent refused;
    Send(w, &refused);
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(w->isVisible());
    allow = true;
    QCloseEvent close;
    Send(w, &close);
    EXPECT_EQ(Trace(), "query;query;");
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(w->isVisible());
}

TEST_F(LiveWindows, TheUsersResizeAndMoveReachTheForm)
{
    int resized = 0;
    form->OnResize = MakeEvent<void(TObject*)>([&](TObject*) { ++resized; });
    QWindow* w = ShowLive();
    ASSERT_TRUE(w);
    // What the window system reports of the form's own geometry changes nothing.
    ASSERT_TRUE(ProcessUntil([&] { return w->isExposed(); }));
    Application->ProcessMessages();
    EXPECT_EQ(form->BoundsRect(), Bounds(40, 30, 240, 150));
    EXPECT_EQ(resized, 0);

    QResizeEvent resize(QSize(300, 200), w->size());
    Send(w, &resize);
    EXPECT_EQ(form->ClientWidth(), 300);
    EXPECT_EQ(form->ClientHeight(), 200);
    EXPECT_EQ(resized, 1) << "one resize of the window is one OnResize";
    QMoveEvent move(QPoint(104, 123), w->position());
    Send(w, &move);
    EXPECT_EQ(form->Left(), 100);
    EXPECT_EQ(form->Top(), 100);
}

TEST_F(LiveWindows, AFormFreedWhileHiddenTakesItsWindowWithIt)
{
    auto* dlg = New<TForm>(nullptr);
    dlg->SetBounds(10, 10, 120, 80);
    dlg->Show();
    QPointer<QWindow> w = detail::LiveWindowOf(dlg);
    ASSERT_TRUE(w);
    // A dialog is hidden when its modal loop ends and freed after.
    dlg->Hide();
    dlg->Free();
    EXPECT_EQ(detail::LiveWindowOf(dlg), nullptr);
    Application->ProcessMessages();
    // A paint or a key that still reached the window must not touch the
    // form that is gone.
    if (w) {
        QExposeEvent expose(QRegion(0, 0, 120, 80));
        QGuiApplication::sendEvent(w, &expose);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QGuiApplication::sendEvent(w, &key);
        Application->ProcessMessages();
    }
    EXPECT_TRUE(w.isNull()) << "the window outlived its form";
}

TEST_F(LiveWindows, AnUnscriptedMessageBoxIsARealModalWindow)
{
    QWindow* w = ShowLive();
    ASSERT_TRUE(w);
    // The "user" answers the dialog once it is on the screen.
    QWindow* dialog = nullptr;
    QString title;
    std::function<void()> answer = [&] {
        TCustomForm* active = Screen->ActiveForm();
        dialog = active && active != form ? detail::LiveWindowOf(active) : nullptr;
        if (!dialog || !dialog->isVisible()) {
            QMetaObject::invokeMethod(qApp, answer, Qt::QueuedConnection);
            return;
        }
        title = dialog->title();
        EXPECT_EQ(dialog->modality(), Qt::ApplicationModal);
        EXPECT_EQ(dialog->transientParent(), w);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QGuiApplication::sendEvent(dialog, &enter);
    };
    QMetaObject::invokeMethod(qApp, answer, Qt::QueuedConnection);
    EXPECT_EQ(MessageDlg(GB("保存修改吗?"), mtConfirmation, {mbYes, mbNo}, 0), mrYes);
    EXPECT_EQ(title, QString::fromUtf8(AnsiToUtf8(MsgDlgCaption(mtConfirmation)).c_str()));
    ASSERT_EQ(ScriptedUser().Shown().size(), 1u);
    Application->ProcessMessages();
    EXPECT_TRUE(form->Active());
}

// The child's exit status once it has ended within limit; else it is
// killed (and reaped) and the answer is empty.
std::optional<int> EndOf(pid_t child, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return std::nullopt;
        }
        usleep(20000);
    }
    return status;
}

// An X server of the test's own, on a display number it chooses itself.
class TXvfb {
public:
    ~TXvfb()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            EndOf(m_pid, std::chrono::seconds(60));
        }
    }

    // False when there is no Xvfb or it did not come up.
    bool Start()
    {
        std::string program = Find("Xvfb");
        int fds[2];
        if (program.empty() || pipe(fds) != 0)
            return false;
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {program.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
            "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int failed = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (failed) {
            m_pid = 0;
            close(fds[0]);
            return false;
        }
        // Xvfb writes its display number once it takes connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 120000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return false;
        m_display = ":" + number;
        return true;
    }

    const std::string& Display() const { return m_display; }

private:
    static std::string Find(const std::string& name)
    {
        const char* path = std::getenv("PATH");
        std::stringstream dirs(path ? path : "/usr/bin");
        for (std::string dir; std::getline(dirs, dir, ':');)
            if (access((dir + "/" + name).c_str(), X_OK) == 0)
                return dir + "/" + name;
        return {};
    }

    pid_t m_pid = 0;
    std::string m_display;
};

// Runs the pictures and live windows again, in a process of their own, on
// a real X server, and checks that they all pass there.
TEST(LiveWindowsOnX, PassOnAnXServerOfTheirOwn)
{
    InitDisplay();
    if (std::getenv("KW_LIVE_CHILD"))
        GTEST_SKIP() << "this is the run on the X server";
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "the live windows ran on this X display already";
    TXvfb server;
    if (!server.Start())
        GTEST_SKIP() << "no Xvfb could be started";

    // The child runs every case of the filter: none of this run's
    // GoogleTest settings (its shard above all) go with it.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string var = *e;
        if (var.rfind("DISPLAY=", 0) != 0 && var.rfind("QT_QPA_PLATFORM=", 0) != 0 && var.rfind("GTEST_", 0) != 0)
            env.push_back(var);
    }
    env.push_back("DISPLAY=" + server.Display());
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("KW_LIVE_CHILD=1");
    std::vector<char*> envp;
    for (std::string& var : env)
        envp.push_back(var.data());
    envp.push_back(nullptr);

    std::string log = "/tmp/kw_live_x_" + std::to_string(getpid()) + ".log";
    const char* argv[] = {"/proc/self/exe", "--gtest_filter=LiveWindows.*:FormPicture.*", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    int failed = posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char**>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(failed, 0);
    // A dialog nobody answers must not hang the run.
    const std::optional<int> status = EndOf(child, std::chrono::seconds(600));
    std::ifstream in(log);
    std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(log.c_str());
    ASSERT_TRUE(status) << "the run on the X server did not end\n" << output;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << output;
    // Every case of the filter ran there and passed.
    int cases = 0;
    const ::testing::UnitTest& all = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < all.total_test_suite_count(); ++i) {
        const std::string suite = all.GetTestSuite(i)->name();
        if (suite == "LiveWindows" || suite == "FormPicture")
            cases += all.GetTestSuite(i)->total_test_count();
    }
    EXPECT_GT(cases, 0);
    EXPECT_NE(output.find("[  PASSED  ] " + std::to_string(cases) + " test"), std::string::npos) << cases << output;
    EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
}

TEST(LiveWindowKeys, QtKeysBecomeVirtualKeys)
{
    struct Case {
        int qt;
        Qt::KeyboardModifiers modifiers;
        WORD vk;
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, 'A'},
        {Qt::Key_Z, Qt::ShiftModifier, 'Z'},
        {Qt::Key_5, Qt::NoModifier, '5'},
        {Qt::Key_5, Qt::KeypadModifier, 0x65},
        {Qt::Key_Percent, Qt::ShiftModifier, '5'},
        {Qt::Key_F12, Qt::NoModifier, VK_F12},
        {Qt::Key_Backtab, Qt::ShiftModifier, VK_TAB},
        {Qt::Key_Enter, Qt::KeypadModifier, VK_RETURN},
        {Qt::Key_Escape, Qt::NoModifier, VK_ESCAPE},
        {Qt::Key_PageDown, Qt::NoModifier, VK_NEXT},
        {Qt::Key_Delete, Qt::NoModifier, VK_DELETE},
        {Qt::Key_Control, Qt::ControlModifier, VK_CONTROL},
        {Qt::Key_Alt, Qt::AltModifier, VK_MENU},
        {Qt::Key_Minus, Qt::NoModifier, 0xBD},
        {Qt::Key_Minus, Qt::KeypadModifier, 0x6D},
        {Qt::Key_Colon, Qt::ShiftModifier, 0xBA},
        {Qt::Key_unknown, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qt);
        EXPECT_EQ(detail::VirtualKeyOf(c.qt, c.modifiers), c.vk);
    }
    EXPECT_EQ(detail::ShiftStateOf(Qt::ShiftModifier | Qt::AltModifier, Qt::LeftButton),
        (TShiftState{ssShift, ssAlt, ssLeft}));
}

} // namespace
