#pragma once
// Test support: the daemon as a process of its own (the testing build of
// brennixd, whose hook can stop it in the middle of an apply), on a world's
// database and a loopback port of its own choosing, as a site runs several
// daemons on several machines: nothing of one is shared with another but
// the database.
//
//   ChildDaemon daemon(world);
//   auto c = ServerWorld::ReachPort(daemon.Port(), token);

#include "outside/appserver/ServerTesting_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace appserver::testing {

class ChildDaemon {
public:
    // moreEnvironment: NAME=VALUE settings of the testing hook.
    ChildDaemon(const ServerWorld& world, const std::string& pauseSetting = "",
        const std::vector<std::string>& moreEnvironment = {})
    {
        m_log = (world.Folder() / ("brennixd-" + std::to_string(++s_count) + ".log")).string();
        std::vector<std::string> args = {KW_BRENNIXD, "--port", "0"};
        if (!world.PostgresDsn().empty())
            args.insert(args.end(), {"--postgres", world.PostgresDsn()});
        else
            args.insert(args.end(), {"--database", world.SqlitePath()});
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("KW_BRENNIXD_PAUSE_APPLY=", 0) != 0)
                env.emplace_back(*e);
        if (!pauseSetting.empty())
            env.push_back("KW_BRENNIXD_PAUSE_APPLY=" + pauseSetting);
        env.insert(env.end(), moreEnvironment.begin(), moreEnvironment.end());
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int rc = posix_spawn(&m_pid, argv[0], &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        if (rc != 0)
            throw std::runtime_error("cannot start " + args[0]);
        const auto until = std::chrono::steady_clock::now() + kLimit;
        while (m_port == 0 && std::chrono::steady_clock::now() < until) {
            std::string log = Log();
            if (std::size_t at = log.find("listening on "); at != std::string::npos && log.find('\n', at) != std::string::npos)
                m_port = std::stoi(log.substr(log.rfind(':', log.find('\n', at)) + 1));
            else if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                throw std::runtime_error("brennixd ended at its start: " + log);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (m_port == 0) {
            // The destructor does not run for a constructor that throws.
            ::kill(m_pid, SIGKILL);
            End(m_pid);
            throw std::runtime_error("brennixd did not start listening: " + Log());
        }
    }
    // Stops the daemon as an administrator would; it must end cleanly (in
    // a sanitizer build, without a report), and in time.
    ~ChildDaemon()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            std::optional<int> status = End(m_pid);
            EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
                << (status ? "" : "brennixd did not stop on SIGTERM: killed\n") << Log();
        }
    }

    int Port() const { return m_port; }
    // Asks the daemon to stop, as an administrator's SIGTERM does, and goes
    // on; the destructor waits for it to end.
    void Terminate() { ASSERT_EQ(::kill(m_pid, SIGTERM), 0); }
    // Kills the daemon this test started, without giving it a chance to
    // finish anything.
    void Kill()
    {
        ASSERT_GT(m_pid, 0);
        ASSERT_EQ(::kill(m_pid, SIGKILL), 0);
        std::optional<int> status = End(m_pid);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
        m_pid = -1;
    }
    std::string Log() const
    {
        std::ifstream in(m_log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    // How long a daemon may take to start or to stop on a loaded machine.
    static constexpr std::chrono::seconds kLimit{120};

    // The child's exit status once it has ended, within kLimit; empty (and
    // the child killed, and reaped) when it had not.
    static std::optional<int> End(pid_t pid)
    {
        const auto until = std::chrono::steady_clock::now() + kLimit;
        int status = 0;
        for (;;) {
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == pid)
                return status;
            if (ended < 0)
                return std::nullopt;
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    static inline int s_count = 0;
    std::string m_log;
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace appserver::testing
