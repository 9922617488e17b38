// The daemon and its frames: bad input ends only the connection that sent
// it; the others go on being served. On SQLite and on PostgreSQL.

#include "outside/appserver/ServerTesting_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace appserver;
using namespace appserver::testing;
using namespace socketwire;

// How long a raw client waits for the daemon's next message: a login's slow
// hash on a loaded machine takes far less.
constexpr int kAnswerTimeoutMs = 60000;

// A raw client that writes whatever bytes a test wants.
class RawClient {
public:
    // Uses EXPECT, so a failed connect marks the test failed but still hands out an object whose
    // later sends and reads fail in their turn.
    explicit RawClient(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    ~RawClient()
    {
        // Close leaves -1 behind, so a client the test has already closed is not closed a second
        // time here.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // MSG_NOSIGNAL turns a write to a connection the daemon has already closed into a failed send
    // instead of a SIGPIPE that would end the whole test process. A short send counts as a failure
    // too. ASSERT_EQ leaves only this method; the calling test runs on.
    void Write(const std::vector<std::uint8_t>& bytes) { ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
    void WriteMessage(const Variant& v)
    {
        std::vector<std::uint8_t> frame;
        AppendFrame(v, frame);
        Write(frame);
    }
    // What the daemon sends until it closes the connection: its messages.
    std::vector<Variant> ReadUntilClosed() { return Read(-1); }
    // The next count messages the daemon sends (all of them when count is
    // negative), fewer when it closes the connection or stays silent first.
    std::vector<Variant> Read(int count)
    {
        // The framed socket gets a duplicate descriptor of its own to close, so m_fd stays open
        // and usable after the read. Its decoder goes away with it, and bytes read beyond the last
        // wanted message would go too, so a client should be read in one call.
        TFramedSocket s(::dup(m_fd), TWireLimits{});
        std::vector<Variant> out;
        try {
            while (count < 0 || static_cast<int>(out.size()) < count) {
                // The timeout applies to each message anew, not to the whole read.
                std::optional<Variant> m = s.Receive(kAnswerTimeoutMs);
                // An empty result is an orderly close by the daemon. That and a socket error both
                // end the loop, and the messages gathered so far are still returned, so callers
                // check the count before they index.
                if (!m)
                    break;
                out.push_back(*m);
            }
        } catch (const ESocketError&) {
        }
        return out;
    }
    void Close()
    {
        ::close(m_fd);
        // The system may give the same descriptor number to another connection at once; forgetting
        // it here keeps the destructor from closing that one.
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// Returns the message TakeAnswer raises for an error answer, or "" when the answer carries a
// result. Tests therefore compare with "" to say that a call did not fail.
std::string ErrorText(const Variant& answer)
{
    try {
        TakeAnswer(answer, {});
    } catch (const EOleException& e) {
        return e.Message().str();
    }
    return {};
}

class DaemonTest : public ::testing::TestWithParam<std::string> {
protected:
    // The check belongs in SetUp because a skip made here keeps the test body from running at all.
    void SetUp() override { KW_SKIP_UNLESS_WORLD(world); }
    // A client connected through the component, to check the daemon still serves.
    void ExpectServing()
    {
        // Opens a fresh connection on each call, so it shows that the daemon still accepts
        // newcomers, not just that old sessions live on.
        auto c = world.Reach(Way::Daemon, world.TokenFor("admin"));
        EXPECT_EQ(c.Server.OleFunction("Connect", VarArrayOf({"KWAT27", "admin", kDemoCompany, "DEMO", "True", "False"})).AsInteger(), 0);
        EXPECT_EQ(AnsiToUtf8(c.Server.OleFunction("WhatIs", "TODAY").AsString(), 936), "20240315");
    }

    // GoogleTest sets the parameter before it constructs the fixture, so GetParam can already be
    // used in this initializer. Each test gets a world of its own on the backend named by the
    // parameter.
    ServerWorld world{GetParam()};
};

TEST_P(DaemonTest, MalformedInputClosesOnlyThatConnection)
{
    // The bystander connects before any bad input is sent and makes its first call only after all
    // of it, so it would notice if another connection's failure had spilled over.
    int port = world.RunningDaemon().Port();
    auto bystander = world.Reach(Way::Daemon, world.TokenFor("admin"));
    // Every case starts with a four-byte length, lowest byte first: 4 stands before the four
    // letters of "junk". The oversized case sends nothing but its length, 2147483647, which is
    // enough to be refused.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"bytes that are no Variant", {4, 0, 0, 0, 'j', 'u', 'n', 'k'}, "Malformed message"},
        {"an oversized frame", {0xff, 0xff, 0xff, 0x7f}, "exceeds the limit"},
        {"an empty frame", {0, 0, 0, 0}, "empty frame"},
        // Values whose use would be undefined, before any login.
        {"a date of NaN", {12, 0, 0, 0, 'K', 'V', 1, 0x07, 0, 0, 0, 0, 0, 0, 0xF8, 0x7F}, "Malformed message"},
        {"a date of 1e300", {12, 0, 0, 0, 'K', 'V', 1, 0x07, 0x9C, 0x75, 0x00, 0x88, 0x3C, 0xE4, 0x37, 0x7E}, "Malformed message"},
        {"an array bound at the integer limit",
            {14, 0, 0, 0, 'K', 'V', 1, 0x21, 0x11, 1, 0xFC, 0xFF, 0xFF, 0xFF, 0x0F, 2, 0, 0}, "Malformed message"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient raw(port);
        raw.Write(c.bytes);
        std::vector<Variant> answers = raw.ReadUntilClosed();
        // No hello was sent, so the error is the only answer. The assertion must be fatal because
        // the next line indexes the vector.
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_NE(ErrorText(answers[0]).find(c.error), std::string::npos) << ErrorText(answers[0]);
    }
    {
        SCOPED_TRACE("a request of the wrong shape after the hello");
        RawClient raw(port);
        raw.WriteMessage(MakeHello("BRENNIX.Class1", ""));
        // Has two elements where a request has four: the leading 1, the member, the dispatch kind
        // and the argument array.
        raw.WriteMessage(VarArrayOf({1, "Connect"}));
        std::vector<Variant> answers = raw.ReadUntilClosed();
        // The first answer belongs to the hello, which is accepted even with an empty token; the
        // second is the error for the request.
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_NE(ErrorText(answers[1]).find("not a request"), std::string::npos);
    }
    {
        SCOPED_TRACE("an unknown server object");
        RawClient raw(port);
        raw.WriteMessage(MakeHello("Other.Class1", ""));
        std::vector<Variant> answers = raw.ReadUntilClosed();
        // The hello itself is refused here, so the error comes first and alone.
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_NE(ErrorText(answers[0]).find("No server object"), std::string::npos);
    }
    // The connection that behaved is still there, and new ones are served.
    EXPECT_EQ(bystander.Server.OleFunction("Connect", VarArrayOf({"KWAT27", "admin", kDemoCompany, "DEMO", "True", "False"})).AsInteger(), 0);
    ExpectServing();
}

// Each round leaves calls unanswered and a frame that announces 100 bytes but brings two, so the
// daemon meets the disconnect with work possibly still under way.
TEST_P(DaemonTest, AClientThatDisappearsMidCallCostsOnlyItsSession)
{
    Daemon& daemon = world.RunningDaemon();
    for (int i = 0; i < 3; ++i) {
        RawClient raw(daemon.Port());
        raw.WriteMessage(MakeHello("BRENNIX.Class1", world.TokenFor("admin")));
        raw.WriteMessage(MakeRequest("Connect", DispatchKind::Method,
            std::vector<Variant>{VarArrayOf({"KWAT27", "admin", kDemoCompany, "DEMO", "True", "False"})}));
        raw.WriteMessage(MakeRequest("SvrData", DispatchKind::Method, {}));
        // Half a frame, then gone.
        raw.Write({100, 0, 0, 0, 1, 2});
        raw.Close();
    }
    ExpectServing();
    // Sessions end on their own threads some time after the client has gone, so the count is
    // polled rather than read once. Zero also requires the connection made by ExpectServing to
    // have ended.
    EXPECT_TRUE(Eventually([&] { return daemon.ActiveConnections() == 0; })) << daemon.ActiveConnections();
}

TEST_P(DaemonTest, ALostConnectionGivesTheClientAClearError)
{
    auto c = world.Reach(Way::Daemon, world.TokenFor("admin"));
    EXPECT_EQ(c.Server.OleFunction("Connect", VarArrayOf({"KWAT27", "admin", kDemoCompany, "DEMO", "True", "False"})).AsInteger(), 0);
    // Stop returns only after the connection threads have ended, so the call that follows is sure
    // to meet a closed connection and not a daemon still shutting down.
    world.RunningDaemon().Stop();
    try {
        c.Server.OleFunction("SvrData");
        ADD_FAILURE() << "the call did not raise";
    } catch (const ESocketError& e) {
        EXPECT_NE(e.Message().str().find("lost"), std::string::npos) << e.Message().str();
    }
}

TEST_P(DaemonTest, ManyClientsAtOnce)
{
    // All clients are connected here, before any thread starts, so the threads share neither the
    // world nor a connection; each uses only the client at its own index.
    std::vector<ServerWorld::Client> clients;
    for (int i = 0; i < 8; ++i)
        clients.push_back(world.Reach(Way::Daemon, world.TokenFor(i % 2 ? "viewer" : "admin")));
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop goes on changing i while the threads
        // run.
        threads.emplace_back([&, i] {
            const char* user = i % 2 ? "viewer" : "admin";
            Variant s = clients[static_cast<std::size_t>(i)].Server;
            if (s.OleFunction("Connect", VarArrayOf({"KWAT27", user, kDemoCompany, "DEMO", "True", "False"})).AsInteger() != 0)
                return;
            for (int n = 0; n < 20; ++n)
                if (s.OleFunction("GetRecCount").AsInteger() != 2)
                    return;
            // Reached only after a successful Connect and 20 correct counts. A thread that sees
            // anything else returns early, which leaves the total below 8.
            ++ok;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ok, 8);
}

TEST_P(DaemonTest, RefusesToListenOrConnectOffTheLoopbackInterfaceWithoutTls)
{
    DaemonOptions options;
    options.Address = "0.0.0.0";
    // The options name no certificate or key, which is what Start must object to for an address
    // that is not loopback.
    Daemon daemon(options, [this] { return world.Open(); });
    EXPECT_THROW(daemon.Start(), Exception);
    TSocketConnection* c = New<TSocketConnection>(nullptr);
    // This address lies in a block reserved for documentation, so no real host is meant to be
    // reached.
    c->SetAddress("192.0.2.1");
    EXPECT_THROW(c->Open(), ESocketError);
    c->Free();
}

TEST_P(DaemonTest, ConnectionsThatHaveNotLoggedInGetADeadlineAndSmallFrames)
{
    // The daemon outlives this test's body (the world holds it) and may
    // still log a connection it closes after it: the lines are shared.
    struct TLog {
        std::mutex Lock;
        std::vector<std::string> Lines;
    };
    auto log = std::make_shared<TLog>();
    DaemonOptions options;
    // Connections are served by threads of their own, so lines can arrive at the same time; the
    // lock guards the vector. Capturing the pointer by value keeps the log alive as long as the
    // daemon holds this function.
    options.Log = [log](const std::string& line) {
        std::lock_guard guard(log->Lock);
        log->Lines.push_back(line);
    };
    // The world's daemon keeps its own deadline, which a login on a loaded
    // machine meets; a second one's short deadline is what silence meets.
    int port = world.RunningDaemon(options).Port();
    // Lies between the two default limits: 32768 bytes is above the 16384 allowed before a login
    // and far below the 64 MiB allowed after it.
    const std::string big(32u << 10, 'x');
    {
        SCOPED_TRACE("a hello and then silence");
        DaemonOptions quick;
        // The world's daemon is running at the same time, so this one takes any free port.
        quick.Port = 0;
        quick.LoginTimeoutMs = 300;
        Daemon impatient(quick, [this] { return world.Open(); });
        impatient.Start();
        RawClient raw(impatient.Port());
        raw.WriteMessage(MakeHello("BRENNIX.Class1", ""));
        std::vector<Variant> answers = raw.ReadUntilClosed();
        // One answer to the hello, then the error sent when the 300 ms login deadline passes. The
        // hello alone does not count as a login because its token is empty.
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_NE(ErrorText(answers[1]).find("Timed out"), std::string::npos) << ErrorText(answers[1]);
    }
    {
        SCOPED_TRACE("a large frame before the login");
        RawClient raw(port);
        raw.WriteMessage(MakeHello("BRENNIX.Class1", ""));
        raw.WriteMessage(MakeRequest("WhatIs", DispatchKind::Method, std::vector<Variant>{Variant(AnsiString(big))}));
        std::vector<Variant> answers = raw.ReadUntilClosed();
        // The hello's answer and then the refusal, which comes from the frame's size and not from
        // what WhatIs would have said.
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_NE(ErrorText(answers[1]).find("exceeds the limit"), std::string::npos) << ErrorText(answers[1]);
    }
    {
        SCOPED_TRACE("the same frame after the login");
        RawClient raw(port);
        raw.WriteMessage(MakeHello("BRENNIX.Class1", ""));
        raw.WriteMessage(MakeRequest("Login", DispatchKind::Method,
            std::vector<Variant>{Variant("admin"), Variant(AnsiString(DemoPassword("admin"))), Variant(kDemoCompany)}));
        // Sent right behind the login without waiting for its answer, so the larger limit must
        // already hold when the daemon gets to this frame.
        raw.WriteMessage(MakeRequest("WhatIs", DispatchKind::Method, std::vector<Variant>{Variant(AnsiString(big))}));
        // Asks for exactly three messages because the connection stays open after them; reading
        // until it closes would sit out the answer timeout.
        std::vector<Variant> answers = raw.Read(3);
        ASSERT_EQ(answers.size(), 3u);
        EXPECT_EQ(ErrorText(answers[1]), "");
        // This error comes from the call itself, since the session logged in but never called
        // Connect. It proves that the large frame got past the size check.
        EXPECT_NE(ErrorText(answers[2]).find("Not connected"), std::string::npos) << ErrorText(answers[2]);
    }
    {
        SCOPED_TRACE("client text in the log");
        RawClient raw(port);
        // Written raw, the line break would make the rest of the name look like a separate log
        // entry, and the escape sequence would reach the terminal of whoever displays the log.
        raw.WriteMessage(MakeHello("Evil\nconnection from 10.0.0.1 to BRENNIX.Class1\x1b[2J", ""));
        raw.ReadUntilClosed();
    }
    // Held to the end of the test, because the daemon is still running and may add lines while
    // these are read.
    std::lock_guard guard(log->Lock);
    bool escaped = false;
    for (const std::string& line : log->Lines) {
        EXPECT_EQ(line.find_first_of("\n\r\x1b"), std::string::npos) << line;
        // Looks for the line break spelled out as the four characters \x0a. Without this check the
        // test would also pass if the name had never been logged.
        escaped = escaped || line.find("Evil\\x0aconnection") != std::string::npos;
    }
    EXPECT_TRUE(escaped);
}

// An answer that would not fit a frame is refused as it is sent: the client
// learns why, and only its connection ends.
TEST_P(DaemonTest, AnAnswerOverTheFrameLimitIsRefusedWithItsSize)
{
    DaemonOptions options;
    options.MaxFrameBytes = 1024;
    int port = world.RunningDaemon(options).Port();
    RawClient raw(port);
    raw.WriteMessage(MakeHello("BRENNIX.Class1", ""));
    raw.WriteMessage(MakeRequest("Login", DispatchKind::Method,
        std::vector<Variant>{Variant("admin"), Variant(AnsiString(DemoPassword("admin"))), Variant(kDemoCompany)}));
    raw.WriteMessage(MakeRequest("Connect", DispatchKind::Method,
        std::vector<Variant>{VarArrayOf({"KWAT27", "admin", kDemoCompany, "DEMO", "True", "False"})}));
    raw.WriteMessage(MakeRequest("WorkCenterCall", DispatchKind::Method,
        std::vector<Variant>{Variant("GetMessages"), Variant()}));
    std::vector<Variant> answers = raw.ReadUntilClosed();
    // Hello, Login and Connect are answered normally within 1024 bytes; the fourth answer is the
    // error that takes the place of the oversized message list.
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(ErrorText(answers[2]), "");
    EXPECT_NE(ErrorText(answers[3]).find("bytes exceeds the frame limit"), std::string::npos) << ErrorText(answers[3]);
    ExpectServing();
}

// A bounded load: many silent connections, then a real client, again and
// again. The silent ones take turns in their small quota; the client always
// gets in.
TEST_P(DaemonTest, SilentConnectionsCannotLockOutARealClient)
{
    // The quota per address stays at its default of 32, above the total of 4, so the total is the
    // one that fills up. The 30 silent connections of a round are also more than the 16 places the
    // daemon has.
    DaemonOptions options;
    options.MaxConnections = 16;
    options.MaxUnauthenticated = 4;
    int port = world.RunningDaemon(options).Port();
    const std::string token = world.TokenFor("admin");
    // Kept until the test ends, so no silent client ever hangs up by itself: by the third round 90
    // have been opened, and places come free only because the daemon closes some.
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 30; ++i)
            silent.push_back(std::make_unique<RawClient>(port));
        auto c = world.Reach(Way::Daemon, token);
        EXPECT_EQ(c.Server.OleFunction("Connect", VarArrayOf({"KWAT27", "admin", kDemoCompany, "DEMO", "True", "False"})).AsInteger(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DaemonTest, ::testing::ValuesIn(ServerBackends()), BackendName);

TEST(FrameDecoder, SplitsAStreamIntoFramesWhateverTheChunks)
{
    std::vector<std::uint8_t> stream;
    AppendFrame(Variant("one"), stream);
    AppendFrame(VarArrayOf({1, 2.5, "three"}), stream);
    TFrameDecoder decoder(1024);
    std::vector<Variant> got;
    // Feeding single bytes puts a chunk border at every possible position, inside the length as
    // well as inside the body. Next is called until it is empty, since one feed may complete a
    // frame.
    for (std::uint8_t b : stream) {
        decoder.Feed(std::span<const std::uint8_t>(&b, 1));
        while (auto p = decoder.Next())
            got.push_back(DecodeMessage(*p, TWireLimits{}));
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].AsString(), "one");
    EXPECT_EQ(got[1][2].AsString(), "three");
    EXPECT_FALSE(decoder.Partial());
    TFrameDecoder small(8);
    // The limit is 8 and the announced length 9, so Feed raises on the four length bytes alone,
    // before any of the body has arrived or needs room.
    EXPECT_THROW(small.Feed(std::vector<std::uint8_t>{9, 0, 0, 0}), ESocketError);
}

TEST(FrameDecoder, ALargeFrameComesWholeAndItsBufferShrinksAfterIt)
{
    const std::string big(4u << 20, 'x');
    // Alone or with a small frame behind it, fed at once or in the chunks a
    // socket reads.
    for (bool followed : {false, true}) {
        // With 64 KiB chunks the 4 MiB frame takes at least 65 feeds; a 16 MiB chunk holds the
        // entire stream, so a single feed brings everything, the small frame included.
        for (std::size_t chunk : {std::size_t(64) << 10, std::size_t(16) << 20}) {
            std::vector<std::uint8_t> stream;
            AppendFrame(Variant(AnsiString(big)), stream);
            if (followed)
                AppendFrame(Variant("next"), stream);
            TFrameDecoder decoder(8u << 20);
            for (std::size_t at = 0; at < stream.size(); at += chunk)
                decoder.Feed(std::span<const std::uint8_t>(stream).subspan(at, std::min(chunk, stream.size() - at)));
            // The span is only a view of bytes it does not own, so it is decoded before the
            // decoder is called again.
            std::optional<std::span<const std::uint8_t>> first = decoder.Next();
            ASSERT_TRUE(first);
            EXPECT_EQ(DecodeMessage(*first, TWireLimits{}).AsString().str(), big);
            if (followed) {
                std::optional<std::span<const std::uint8_t>> second = decoder.Next();
                ASSERT_TRUE(second);
                EXPECT_EQ(DecodeMessage(*second, TWireLimits{}).AsString(), "next");
            }
            EXPECT_FALSE(decoder.Next());
            EXPECT_FALSE(decoder.Partial());
            // Checked once both frames have been taken: the room needed for 4 MiB must not stay
            // with the decoder for the rest of a connection's life.
            EXPECT_LE(decoder.Capacity(), TFrameDecoder::kKeptCapacity);
        }
    }
}

// Both ends of a loopback TCP connection.
std::pair<std::unique_ptr<TFramedSocket>, std::unique_ptr<TFramedSocket>> LoopbackPair(const TWireLimits& senderLimits)
{
    int port = 0;
    const int listener = LoopbackListener(port);
    // Connecting before accepting works on one thread because the kernel completes the connection
    // in the listener's queue. The limits given apply to this end only; the receiver keeps the
    // defaults.
    auto sender = TFramedSocket::Connect("127.0.0.1", port, 10000, senderLimits);
    auto receiver = std::make_unique<TFramedSocket>(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), TWireLimits{});
    ::close(listener);
    return {std::move(sender), std::move(receiver)};
}

// An answer around a data packet is sent from the packet where it lies: the
// other end reads the message it would have read from one copied frame, and
// a frame over the limit counts the packet and goes nowhere.
TEST(FramedSocket, AFrameInPiecesArrivesWholeAndIsRefusedByItsWholeSize)
{
    std::vector<std::uint8_t> packet(3u << 20);
    // The product alone repeats every 256 bytes; the shifted term adds one more for each 4096, so
    // byte 0 is 0 and byte 4096 is 1. A block that arrives displaced or swapped therefore shows up
    // in the comparison.
    for (std::size_t i = 0; i < packet.size(); ++i)
        packet[i] = static_cast<std::uint8_t>(i * 31 + (i >> 12));
    const Variant answer = MakeResult(VarArrayFromBytes(std::span<const std::uint8_t>(packet)),
        {{2, Variant(17)}, {6, VarArrayFromBytes(std::span<const std::uint8_t>(packet).first(100000))}});
    // The same message encoded in one copy: the reference for the bytes that must arrive and for
    // the size named in the refusal.
    const std::vector<std::uint8_t> whole = VariantToBytes(answer);

    auto [sender, receiver] = LoopbackPair(TWireLimits{});
    TVariantPieces frame;
    AppendFrame(answer, frame);
    // One block for each of the two byte arrays in the answer. The frame refers to them, so answer
    // and frame must both live until sending is over.
    ASSERT_EQ(frame.Blocks.size(), 2u);
    // More than the socket holds: the sender waits for the reader.
    std::thread send([&, s = sender.get()] { s->SendFrame(frame); });
    std::optional<Variant> got = receiver->Receive(60000);
    // Joined before the fatal assertion below: returning from the test with the thread still
    // joinable would terminate the process.
    send.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(VariantToBytes(*got), whole);

    TWireLimits small;
    // 1 MiB is less than the 3 MiB packet alone, so the refusal depends on the blocks being
    // counted and not just the bytes around them.
    small.MaxFrameBytes = 1u << 20;
    auto [limited, reader] = LoopbackPair(small);
    try {
        limited->SendFrame(frame);
        ADD_FAILURE() << "a frame over the limit was sent";
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.Message().str(), "A message of " + std::to_string(whole.size()) + " bytes exceeds the frame limit");
    }
    limited.reset();
    // Closing the sender first gives the reader an end of stream to find. An empty result then
    // shows that no message came before it.
    EXPECT_FALSE(reader->Receive(60000));
}

TEST(FrameDecoder, MessagesOfTheWrongShapeAreRefused)
{
    // In order: no array at all, a leading number other than 1, an empty member name, an unknown
    // dispatch kind, and arguments that are not an array.
    const Variant bad[] = {Variant(1), VarArrayOf({2, "Connect", 0, VarArrayOf({})}), VarArrayOf({1, "", 0, VarArrayOf({})}),
        VarArrayOf({1, "Connect", 7, VarArrayOf({})}), VarArrayOf({1, "Connect", 0, "x"})};
    for (const Variant& v : bad)
        EXPECT_THROW(ParseRequest(v), ESocketError);
    // The counterpart to the refusals: a request built by MakeRequest must pass the same checks
    // and come back with its member and arguments intact.
    TRequest r = ParseRequest(MakeRequest("Connect", DispatchKind::Method, std::vector<Variant>{Variant(5)}));
    EXPECT_EQ(r.Member, "Connect");
    ASSERT_EQ(r.Args.size(), 1u);
    EXPECT_EQ(r.Args[0].AsInteger(), 5);
}

} // namespace
