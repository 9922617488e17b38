#pragma once
// What every framework test form needs before it starts: a pinned host
// whose client configuration names the application server the way the test
// reaches it (in-process at "127.0.0.1", or the world's daemon), and a work
// center logged in as one of the demo users.
//
//   class FormTest : public framework_testing::HostedFormTest { ... };
//   center = LoggedInWorkCenter(world, "admin");
//   form = NewHostedForm<TfrmX>(center);
//   ASSERT_TRUE(form->Initialize(DemoStartParam("admin")));
//
// The form under test is made by one template over the document form it
// descends from and the data module it opens:
//
//   using TfrmQueryDoc = TFormUnderTest<"TfrmQueryDoc", TfrmBase, TdmQueryDoc>;
//   class TfrmTestSingle : public TFormUnderTest<"TfrmTestSingle", TfrmSingle, void, TfrmTestSingle> {
//       using inherited = TFormUnderTest;   // adds its edits in its own Create
//   };

#include "framework/RadicalCF.h"
#include "host/HalvernINI.h"
#include "host/HostTesting_test.h"

#include "outside/appserver/ServerTesting_test.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/core/UserTesting_test.h"
#include "platform/ui/grids/DBGrids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>

namespace framework_testing {

// A class name given as a template argument ("TfrmX").
template<std::size_t N>
struct TFormClassName {
    constexpr TFormClassName(const char (&text)[N]) { std::copy_n(text, N, Text); }
    char Text[N] = {};
};

// The form a case opens: a descendant of the document form Form named Name
// ("TfrmX", the form itself "frmX"), which makes its data module in its
// Create as the program's forms do, so that Initialize finds it. Module is
// the data module's class, or void for the one Form opens itself; Width and
// Height, when given, are its client size. A case that needs more (edits,
// overrides, the form's side of an interface) derives from it and names
// itself as Self, so that the class is registered, and made through its
// class reference, as that descendant.
template<TFormClassName Name, class Form, class Module = void, class Self = void, int Width = 0, int Height = 0>
class TFormUnderTest : public Form {
    using Made = std::conditional_t<std::is_void_v<Self>, TFormUnderTest, Self>;

public:
    using inherited = Form;
    static TClass StaticClass()
    {
        static const TMetaClass meta(Name.Text, Form::StaticClass(), &::detail::Construct<Made>, nullptr);
        return &meta;
    }
    TClass ClassType() const override { return StaticClass(); }

    void Create(TComponent* owner) override
    {
        Form::Create(owner);
        this->SetName(Name.Text + 1);
        if constexpr (Width > 0) {
            this->SetClientWidth(Width);
            this->SetClientHeight(Height);
        }
        this->DataModule = this->DataModuleClass().Create(this);
    }
    TDataModuleClass DataModuleClass() const override
    {
        if constexpr (std::is_void_v<Module>)
            return Form::DataModuleClass();
        else
            return TDataModuleClass(Module::StaticClass());
    }
    template<class M = Module>
        requires(!std::is_void_v<M>)
    M* Dm() const
    {
        return static_cast<M*>(this->DataModule);
    }
    // A control of class T with that name on parent at those bounds, as a
    // descendant's designer lays one out.
    template<class T>
    T* AddControl(const char* name, TWinControl* parent, int left, int top, int width, int height)
    {
        auto* c = New<T>(this);
        c->SetName(name);
        c->SetParent(parent);
        c->SetBounds(left, top, width, height);
        return c;
    }
};

// The client configuration HalvernC.ini of the host installed at
// "C:\Varnel": the server's address and port, and the interface code page.
inline void WriteClientConfiguration(host_testing::THostFixture& host, const std::string& address, int port,
    const std::string& uiCodePage = "936")
{
    host.SetHostKey("C:\\Varnel", "C:\\VarnelS");
    host.WriteFile("C:\\Varnel\\HalvernC.ini", "[Server Information]\r\nComputerName=" + address
            + "\r\nServerPort=" + std::to_string(port) + "\r\n[CodePage]\r\nUICodePage=" + uiCodePage + "\r\n");
}

// The client configuration naming the world's server for the way:
// in-process at "127.0.0.1", or the world's daemon.
inline void WriteClientConfiguration(host_testing::THostFixture& host, appserver::testing::ServerWorld& world,
    appserver::testing::Way way, const std::string& uiCodePage = "936")
{
    if (way == appserver::testing::Way::Daemon)
        WriteClientConfiguration(host, "localhost", world.RunningDaemon().Port(), uiCodePage);
    else
        WriteClientConfiguration(host, "127.0.0.1", 211, uiCodePage);
}

// The settings of a work center of the demo company that logs in as the
// demo user.
inline workcenter::TWorkCenterSettings DemoLogin(appserver::testing::ServerWorld& world, const char* user)
{
    workcenter::TWorkCenterSettings s;
    s.OpenDatabase = [&world] { return world.Open(); };
    // The host shows its windows in the interface of its client
    // configuration, the process's interface code page from then on.
    s.InterfaceCodePage = MakeOwned<THalvernIniC>()->UICodePage;
    SetInterfaceCodePage(s.InterfaceCodePage);
    s.Login.UserID = user;
    s.Login.Password = appserver::testing::DemoPassword(user);
    s.Login.CompanyID = "DEMO";
    s.Login.Database = "DEMO";
    return s;
}

// A work center of the demo company logged in as the demo user.
inline std::shared_ptr<workcenter::TWorkCenterManager> LoggedInWorkCenter(appserver::testing::ServerWorld& world,
    const char* user)
{
    return workcenter::CreateWorkCenter(DemoLogin(world, user));
}

// A form of class Form made as the host makes one of the module's forms:
// loaded from the module's library, with Center as its host object. It still
// waits for its Initialize.
template<class Form>
Form* NewHostedForm(const std::shared_ptr<workcenter::TWorkCenterManager>& Center)
{
    auto* form = New<Form>(nullptr);
    form->SetModulePath("/opt/varnel/libKWAT27C.so");
    form->Brokers->HostObject = Variant(Center);
    return form;
}

// What the host hands a form's Initialize for the user of the demo company.
inline OleVariant DemoStartParam(const char* user = "admin")
{
    return VarArrayOf({user, "DEMO", "DEMO", 0, ""});
}

// A test on the server world of its parameter (the way and the back end): a
// pinned host whose client configuration names that server, and a scripted
// user that must have had every answer it was given when the test ends. A
// back end that cannot run here skips the test. A fixture that adds to
// SetUp returns when IsSkipped(); one that adds to TearDown calls this one
// first, so the scripted user is checked before its forms are freed.
class HostedFormTest : public ::testing::TestWithParam<appserver::testing::ServerParam> {
protected:
    void SetUp() override
    {
        if (world.Skipped())
            GTEST_SKIP() << world.SkipReason();
        WriteClientConfiguration(host, world, appserver::testing::WayOf(GetParam()));
        ScriptedUser().Reset();
    }
    void TearDown() override
    {
        EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
        ScriptedUser().Reset();
    }

    host_testing::THostFixture host;
    appserver::testing::ServerWorld world{appserver::testing::Backend(GetParam())};
};

// The one server world of a fixture whose cases need no other: in-process
// over SQLite.
//
//   INSTANTIATE_TEST_SUITE_P(Local, T, framework_testing::InProcessOnSqlite(),
//       appserver::testing::ServerParamName);
inline auto InProcessOnSqlite()
{
    return ::testing::Values(appserver::testing::ServerParam{appserver::testing::Way::Local, "sqlite"});
}

// Both ways of reaching the server, over SQLite.
inline auto BothWaysOnSqlite()
{
    using appserver::testing::ServerParam;
    using appserver::testing::Way;
    return ::testing::Values(ServerParam{Way::Local, "sqlite"}, ServerParam{Way::Daemon, "sqlite"});
}

// Escape on the form in front drops its edit or its new document once the
// user agrees to lose the changes: an edit always asks, its audit stamps
// being changes.
inline void DropWithEscape(ui_testing::TUser& user)
{
    user.Answer(mbOK, "是否放弃");
    user.Press(VK_ESCAPE);
}

// The background of a grid's cell (its top right corner, clear of the
// text) in a picture of the grid alone.
inline TColor GridCellPixel(TBitmap* picture, TCustomDBGrid* grid, int col, int row)
{
    const TRect r = grid->CellRect(col, row);
    return picture->Pixel(r.Right - 2, r.Top + 1);
}

// The grid column (the indicator counted) that shows a field.
inline int GridColumnOf(TCustomDBGrid* grid, const char* field)
{
    for (int i = 0; i < grid->Columns()->Count(); ++i)
        if (grid->Columns()->Items(i)->Field() && grid->Columns()->Items(i)->Field()->FieldName() == field)
            return i + grid->IndicatorOffset();
    ADD_FAILURE() << "no column " << field;
    return 0;
}

} // namespace framework_testing
