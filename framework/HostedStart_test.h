#pragma once
// What every framework test form needs before it starts: a pinned host
// whose client configuration names the application server the way the test
// reaches it (in-process at "127.0.0.1", or the world's daemon), and a work
// center logged in as one of the demo users.
//
//   WriteClientConfiguration(host, world, WayOf(GetParam()));
//   workCenter = LoggedInWorkCenter(world, "admin");
//   form->Brokers->HostObject = Variant(workCenter);

#include "host/HostTesting_test.h"

#include "outside/appserver/ServerTestSupport.h"
#include "outside/workcenter/WorkCenter.h"

#include <memory>
#include <string>

namespace framework_testing {

// The client configuration HalvernC.ini of the host installed at
// "C:\Varnel": the server's address and port for the way, and the interface
// code page.
inline void WriteClientConfiguration(host_testing::THostFixture& host, appserver::testing::ServerWorld& world,
    appserver::testing::Way way, const std::string& uiCodePage = "936")
{
    host.SetHostKey("C:\\Varnel", "C:\\VarnelS");
    std::string address = "127.0.0.1";
    int port = 211;
    if (way == appserver::testing::Way::Daemon) {
        address = "localhost";
        port = world.RunningDaemon().Port();
    }
    host.WriteFile("C:\\Varnel\\HalvernC.ini", "[Server Information]\r\nComputerName=" + address
            + "\r\nServerPort=" + std::to_string(port) + "\r\n[CodePage]\r\nUICodePage=" + uiCodePage + "\r\n");
}

// A work center of the demo company logged in as the demo user.
inline std::shared_ptr<workcenter::TWorkCenterManager> LoggedInWorkCenter(appserver::testing::ServerWorld& world,
    const char* user)
{
    workcenter::TWorkCenterSettings s;
    s.OpenDatabase = [&world] { return world.Open(); };
    s.Login.UserID = user;
    s.Login.Password = appserver::testing::DemoPassword(user);
    s.Login.CompanyID = "DEMO";
    s.Login.Database = "DEMO";
    return workcenter::CreateWorkCenter(s);
}

} // namespace framework_testing
