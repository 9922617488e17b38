// TLS between the daemon and the socket connection. A connection that
// leaves the loopback interface runs over TLS; the tests reach that path
// two ways: on loopback with TLS asked for on both ends (any machine), and
// through an address off the loopback interface, in a network of the test's
// own, with the settings as a site has them (skipped where a network
// namespace cannot be made: it needs root).

#include "outside/appserver/ServerTesting_test.h"
#include "outside/appserver/TlsTesting_test.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace appserver;
using namespace appserver::testing;

using Connection = std::unique_ptr<TSocketConnection, void (*)(TSocketConnection*)>;

Variant ConnectItems() { return VarArrayOf({"KWAT27", "admin", kDemoCompany, "DEMO", "True", "False"}); }

class DaemonTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = MakeTestCertificate(
            world.Folder(), "server", std::string("IP:127.0.0.1,DNS:localhost,IP:") + TOwnNetwork::Address);
        stranger = MakeTestCertificate(world.Folder(), "stranger", "IP:127.0.0.1,DNS:localhost");
        elsewhere = MakeTestCertificate(world.Folder(), "elsewhere", "DNS:elsewhere.example");
    }

    Daemon& StartDaemon(const TestCertificate& cert, const std::string& address = "127.0.0.1", bool onLoopback = true)
    {
        DaemonOptions options;
        options.Address = address;
        options.TlsCertificateFile = cert.CertificateFile;
        options.TlsKeyFile = cert.KeyFile;
        options.TlsOnLoopback = onLoopback;
        options.HandshakeTimeoutMs = 3000;
        return world.RunningDaemon(options);
    }

    Connection Client(const std::string& address, const std::string& trustFile, bool onLoopback = true)
    {
        Connection c(New<TSocketConnection>(nullptr), [](TSocketConnection* s) { s->Free(); });
        c->SetAddress(AnsiString(address));
        c->SetPort(world.RunningDaemon().Port());
        c->SetSessionToken(world.TokenFor("admin"));
        c->SetTlsCAFile(trustFile);
        c->SetTlsOnLoopback(onLoopback);
        return c;
    }

    // The message Open raises, or "" when it connects.
    static std::string OpenFailure(TSocketConnection& c)
    {
        try {
            c.Open();
        } catch (const Exception& e) {
            return e.Message().str();
        }
        return {};
    }

    static void ExpectServed(TSocketConnection& c)
    {
        ASSERT_TRUE(c.Connected());
        EXPECT_TRUE(c.Secure());
        Variant s = c.AppServer();
        EXPECT_EQ(s.OleFunction("Connect", ConnectItems()).AsInteger(), 0);
        EXPECT_EQ(AnsiToUtf8(s.OleFunction("WhatIs", "TODAY").AsString(), 936), "20240315");
        // A message far larger than one TLS record goes through whole.
        EXPECT_FALSE(s.OleFunction("LoginToken", AnsiString(std::string(3u << 20, 'x'))).AsBoolean());
    }

    ServerWorld world;
    TestCertificate server, stranger, elsewhere;
};

TEST_F(DaemonTls, AClientThatTrustsTheCertificateIsServedOverTls)
{
    StartDaemon(server);
    Connection c = Client("127.0.0.1", server.CertificateFile);
    ASSERT_EQ(OpenFailure(*c), "");
    ExpectServed(*c);
}

TEST_F(DaemonTls, AServerWhoseCertificateDoesNotVerifyIsRefused)
{
    StartDaemon(server);
    struct Case {
        const char* what;
        std::string address;
        std::string trustFile;
        const char* error;
    } cases[] = {
        {"another certificate is trusted", "127.0.0.1", stranger.CertificateFile, "does not verify"},
        {"the trusted certificate is issued to another name", "localhost", elsewhere.CertificateFile, "does not verify"},
        {"no trusted certificate file", "127.0.0.1", "", "no trusted certificate file"},
        {"a trust file that is none", "127.0.0.1", server.KeyFile, "trusted certificates"},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        Connection c = Client(k.address, k.trustFile);
        std::string failure = OpenFailure(*c);
        EXPECT_NE(failure.find(k.error), std::string::npos) << failure;
        EXPECT_FALSE(c->Connected());
    }
    // The name the client asked for is what the certificate must name.
    Connection byName = Client("localhost", server.CertificateFile);
    EXPECT_EQ(OpenFailure(*byName), "");
}

TEST_F(DaemonTls, APlainClientAndATlsServerDoNotTalk)
{
    StartDaemon(server);
    Connection plain = Client("127.0.0.1", "", false);
    EXPECT_NE(OpenFailure(*plain), "");
    EXPECT_FALSE(plain->Connected());
    // The daemon goes on serving the clients that speak TLS.
    Connection c = Client("127.0.0.1", server.CertificateFile);
    ASSERT_EQ(OpenFailure(*c), "");
    ExpectServed(*c);
}

TEST_F(DaemonTls, ATlsClientAndAPlainServerDoNotTalk)
{
    world.RunningDaemon();
    Connection c = Client("127.0.0.1", server.CertificateFile);
    std::string failure = OpenFailure(*c);
    EXPECT_NE(failure.find("does it serve TLS here?"), std::string::npos) << failure;
}

TEST_F(DaemonTls, TheDaemonNeedsAUsableCertificateToServeOffTheLoopbackInterface)
{
    struct Case {
        const char* what;
        std::string address;
        std::string certificate, key;
        bool onLoopback;
        const char* error;
    } cases[] = {
        {"any address without a certificate", "0.0.0.0", "", "", false, "TLS certificate and key"},
        {"TLS on loopback without a certificate", "127.0.0.1", "", "", true, "TLS certificate and key"},
        {"a certificate without its key", "127.0.0.1", server.CertificateFile, "", true, "TLS certificate and key"},
        {"a missing certificate file", "127.0.0.1", (world.Folder() / "none.crt").string(), server.KeyFile, true,
            "certificate file"},
        {"a key of another certificate", "127.0.0.1", server.CertificateFile, stranger.KeyFile, true, "TLS key file"},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        DaemonOptions options;
        options.Address = k.address;
        options.Port = 0;
        options.TlsCertificateFile = k.certificate;
        options.TlsKeyFile = k.key;
        options.TlsOnLoopback = k.onLoopback;
        Daemon daemon(options, [this] { return world.Open(); });
        try {
            daemon.Start();
            ADD_FAILURE() << "the daemon started";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().str().find(k.error), std::string::npos) << e.Message().str();
        }
    }
}

TEST_F(DaemonTls, ANetworkClientIsServedOverTlsAndALoopbackOnePlain)
{
    TOwnNetwork network;
    if (!network.Failure().empty())
        GTEST_SKIP() << network.Failure();
    const std::string address = TOwnNetwork::Address;
    // As a site runs it: every interface, TLS only where the connection
    // leaves the loopback one.
    Daemon& daemon = StartDaemon(server, "0.0.0.0", false);
    Connection remote = Client(address, server.CertificateFile, false);
    ASSERT_EQ(OpenFailure(*remote), "");
    ExpectServed(*remote);

    Connection local = Client("127.0.0.1", "", false);
    ASSERT_EQ(OpenFailure(*local), "");
    EXPECT_FALSE(local->Secure());
    EXPECT_EQ(local->AppServer().OleFunction("Connect", ConnectItems()).AsInteger(), 0);

    // Without a trust file the client will not send its token there.
    Connection untrusting = Client(address, "", false);
    EXPECT_NE(OpenFailure(*untrusting).find("no trusted certificate file"), std::string::npos);

    // A raw client that sends a plain hello from the network gets nothing
    // readable back: the daemon waits for a TLS handshake and then closes.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(daemon.Port()));
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::vector<std::uint8_t> hello;
    socketwire::AppendFrame(socketwire::MakeHello("BRENNIX.Class1", world.TokenFor("admin")), hello);
    ASSERT_EQ(::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
    std::uint8_t buffer[4096];
    ssize_t n = 0, got = 0;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        got += n;
    ::close(fd);
    // At most a TLS alert, never a frame of the protocol.
    EXPECT_TRUE(got == 0 || buffer[0] == 0x15) << got << " bytes, the first " << int(buffer[0]);
}

} // namespace
