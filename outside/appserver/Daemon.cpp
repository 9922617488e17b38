#include "outside/appserver/Daemon.h"

#include "outside/appserver/Server.h"
#include "outside/appserver/Session.h"

#include "platform/db/Packet.h"
#include "platform/db/SocketConnection.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <malloc.h>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace appserver {

using namespace socketwire;

namespace {

std::string PeerName(int fd)
{
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    char host[NI_MAXHOST] = "?", port[NI_MAXSERV] = "?";
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        ::getnameinfo(reinterpret_cast<sockaddr*>(&a), len, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV);
    return std::string(host) + ":" + port;
}

Variant ErrorAnswer(const std::exception& e)
{
    if (auto* ole = dynamic_cast<const EOleException*>(&e))
        return MakeError(ole->ClassName(), ole->Message(), ole->ErrorCode, ole->Source);
    if (auto* ex = dynamic_cast<const Exception*>(&e))
        return MakeError(ex->ClassName(), ex->Message(), E_UNEXPECTED, "");
    return MakeError("Exception", AnsiString(e.what()), E_UNEXPECTED, "");
}

// The message of an answer ErrorAnswer made.
AnsiString ErrorText(const Variant& answer)
{
    return VarToStr(answer[2]);
}

} // namespace

struct Daemon::Impl {
    struct Connection {
        std::shared_ptr<TFramedSocket> socket;
        std::thread thread;
        std::atomic<bool> done{false};
        std::atomic<bool> authenticated{false};
        // Its hello has come: a client that speaks the protocol.
        std::atomic<bool> greeted{false};
        // Closed to make room; it no longer counts while its thread ends.
        std::atomic<bool> evicted{false};
        // Whether a request is under way and whether a stop cancelled it,
        // and the session's database while it is there: a stop and the
        // connection's thread look at them under this lock, so that no
        // request starts once the daemon is stopping, and none is cancelled
        // after its session is gone.
        std::mutex requestLock;
        bool running = false;
        bool cancelled = false;
        Storage* storage = nullptr;
        int fd = -1;
        std::string peer;
        // The peer's address without its port: the quota it counts in.
        std::string host;
        std::chrono::steady_clock::time_point accepted = std::chrono::steady_clock::now();
    };

    DaemonOptions options;
    DatabaseOpener open;
    TWireLimits limits;
    // The server's TLS settings; null when it has no certificate.
    std::shared_ptr<TTlsContext> tls;
    int listenFd = -1;
    int wake[2] = {-1, -1};
    int port = 0;
    std::thread acceptor;
    std::atomic<bool> stopping{false};
    mutable std::mutex lock;
    std::list<Connection> connections;

    // Lines name what clients sent (server names, members, failures), so
    // every byte that could forge a line or a terminal sequence is escaped.
    void Log(const std::string& line) const
    {
        if (!options.Log)
            return;
        std::string safe;
        for (unsigned char c : line) {
            if (c < 0x20 || c == 0x7f || c == '\\') {
                static const char digits[] = "0123456789abcdef";
                safe += c == '\\' ? std::string("\\\\") : std::string("\\x") + digits[c >> 4] + digits[c & 15];
            } else {
                safe += static_cast<char>(c);
            }
        }
        options.Log(safe);
    }

    void Listen()
    {
        bool wantsTls = options.TlsOnLoopback || !IsLoopbackAddress(options.Address);
        if (wantsTls && (options.TlsCertificateFile.empty() || options.TlsKeyFile.empty()))
            throw Exception("Refusing to listen on " + options.Address +
                ": logins would cross the network in the clear; give the daemon a TLS certificate and key");
        if (!options.TlsCertificateFile.empty() || !options.TlsKeyFile.empty())
            tls = TTlsContext::ForServer(options.TlsCertificateFile, options.TlsKeyFile);
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE;
        addrinfo* list = nullptr;
        std::string service = std::to_string(options.Port);
        if (int rc = ::getaddrinfo(options.Address.c_str(), service.c_str(), &hints, &list); rc != 0)
            throw Exception("Cannot resolve " + options.Address + ": " + ::gai_strerror(rc));
        std::string failure;
        for (addrinfo* a = list; a && listenFd < 0; a = a->ai_next) {
            int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0)
                continue;
            int one = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 128) == 0) {
                listenFd = fd;
                break;
            }
            failure = std::strerror(errno);
            ::close(fd);
        }
        ::freeaddrinfo(list);
        if (listenFd < 0)
            throw Exception("Cannot listen on " + options.Address + ":" + service + ": " + failure);
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&bound), &len);
        port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                 : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        if (::pipe2(wake, O_CLOEXEC) != 0)
            throw Exception(std::string("Cannot make the daemon's wake-up pipe: ") + std::strerror(errno));
    }

    void Reap()
    {
        std::lock_guard guard(lock);
        for (auto it = connections.begin(); it != connections.end();) {
            if (it->done) {
                it->thread.join();
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }

    void AcceptLoop()
    {
        while (!stopping) {
            pollfd p[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(p, 2, 1000) < 0 && errno != EINTR)
                break;
            Reap();
            if (stopping || !(p[0].revents & POLLIN))
                continue;
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            TWireLimits loginLimits = limits;
            loginLimits.MaxFrameBytes = std::min(options.MaxLoginFrameBytes, limits.MaxFrameBytes);
            auto socket = std::make_shared<TFramedSocket>(fd, loginLimits);
            const std::string peer = PeerName(fd);
            std::lock_guard guard(lock);
            if (!MakeRoom(HostOf(peer))) {
                try {
                    socket->Send(MakeError("ESocketError", "The application server has too many connections", E_UNEXPECTED, ""));
                } catch (const Exception&) {
                }
                Log("refused " + peer + ": too many connections");
                continue;
            }
            Connection& c = connections.emplace_back();
            c.socket = socket;
            c.fd = fd;
            c.peer = peer;
            c.host = HostOf(peer);
            c.thread = std::thread([this, &c] {
                Serve(c);
                c.done = true;
            });
        }
    }

    // Makes a place for a newcomer from host, under the lock: when the
    // quota of connections not logged in from its address, or of all of
    // them, is full, or every connection is taken, one of those not logged
    // in (of its address for the first quota) is closed, whatever it is
    // doing: the oldest that never said hello, or else the oldest. False
    // when every place is taken by connections that have logged in.
    bool MakeRoom(const std::string& host)
    {
        // Who goes first: silent before greeted, then the longest there.
        auto before = [](const Connection* a, const Connection* b) {
            return !b || std::make_pair(a->greeted.load(), a->accepted) < std::make_pair(b->greeted.load(), b->accepted);
        };
        std::size_t active = 0, strangers = 0, fromHost = 0;
        Connection* first = nullptr;
        Connection* firstFromHost = nullptr;
        for (auto& c : connections) {
            if (c.done || c.evicted)
                continue;
            ++active;
            if (c.authenticated)
                continue;
            ++strangers;
            if (before(&c, first))
                first = &c;
            if (c.host == host) {
                ++fromHost;
                if (before(&c, firstFromHost))
                    firstFromHost = &c;
            }
        }
        Connection* chosen = fromHost >= options.MaxUnauthenticatedPerAddress ? firstFromHost
            : strangers >= options.MaxUnauthenticated || active >= options.MaxConnections ? first
                                                                                           : nullptr;
        if (!chosen)
            return active < options.MaxConnections;
        Log("closed " + chosen->peer + ": it had not logged in and the next connection needs its place");
        chosen->evicted = true;
        chosen->socket->Shutdown();
        return true;
    }

    std::shared_ptr<TAutoObject> MakeServer(const THello& hello, const std::string& address, bool& authenticated)
    {
        if (SameText(hello.ServerName, "BRENNIX.Class1")) {
            std::shared_ptr<Storage> db = open();
            db->SetStatementTimeout(options.StatementTimeoutMs);
            auto server = CreateAutoObject<TBrennixServer>(std::move(db));
            server->SetProgID("BRENNIX.Class1");
            server->Session().SetPeerAddress(address);
            if (!hello.Token.empty() && !server->Session().LoginWithToken(hello.Token))
                Log("a connection presented an unknown or expired session token");
            authenticated = server->Session().Authenticated();
            return server;
        }
        if (SameText(hello.ServerName, "VovodiS.Class1")) {
            // Nothing is called on it; it stays for a client that proves who
            // it is like any other.
            std::shared_ptr<Storage> db = open();
            authenticated = !hello.Token.empty() && SessionTokens(*db).Validate(hello.Token).has_value();
            auto stub = CreateAutoObject<TLookupServerStub>();
            stub->SetProgID("VovodiS.Class1");
            return stub;
        }
        throw ESocketError("No server object named \"" + hello.ServerName.str() + "\"");
    }

    // The host part of a peer name "host:port".
    static std::string HostOf(const std::string& peer) { return peer.substr(0, peer.rfind(':')); }

    // A connection that logs in gets the full frame size.
    void Authenticated(Connection& c)
    {
        c.authenticated = true;
        c.socket->SetMaxFrameBytes(limits.MaxFrameBytes);
    }

    // How long a connection still has to log in; 0 once its time is up.
    int LoginTimeLeft(const Connection& c) const
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            c.accepted + std::chrono::milliseconds(options.LoginTimeoutMs) - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }

    // Marks a request as under way; false when the daemon is stopping, and
    // the request must be refused instead.
    bool BeginRequest(Connection& c)
    {
        std::lock_guard guard(c.requestLock);
        if (stopping)
            return false;
        c.running = true;
        return true;
    }

    // Ends the request; answers whether a stop cancelled it.
    static bool EndRequest(Connection& c)
    {
        std::lock_guard guard(c.requestLock);
        c.running = false;
        return c.cancelled;
    }

    static Variant StoppingAnswer(const std::string& what)
    {
        return MakeError("EOleException", Utf8ToAnsi("The application server is stopping: " + what), E_UNEXPECTED, "");
    }
    // What a request cancelled by a stop fails with: its statements' and
    // rows' failures begin with it, and so does its answer.
    static constexpr const char* kCancelled =
        "The application server is stopping: the call was cancelled and rolled back, nothing of it was stored";

    // The answer, and its frame when it could be written: each answer is
    // written once, straight into the frame that carries it, and a data
    // packet in it is sent from the answer itself rather than copied (the
    // frame is valid while the answer lives).
    static Variant Call(TAutoObject& object, TRequest& request, bool& failed, TVariantPieces& frame)
    {
        failed = false;
        frame.Clear();
        try {
            std::vector<std::vector<std::uint8_t>> before;
            for (const Variant& a : request.Args)
                before.push_back(VariantToBytes(a));
            Variant result = object.Invoke(request.Member, request.Kind, request.Args);
            std::vector<std::pair<int, Variant>> changed;
            for (std::size_t i = 0; i < request.Args.size(); ++i)
                if (VariantToBytes(request.Args[i]) != before[i])
                    changed.emplace_back(static_cast<int>(i), request.Args[i]);
            Variant answer = MakeResult(result, changed);
            AppendFrame(answer, frame); // an answer that cannot travel is an error here, not a broken frame
            return answer;
        } catch (const std::exception& e) {
            failed = true;
            frame.Clear();
            return ErrorAnswer(e);
        }
    }

    void Serve(Connection& c)
    {
        TFramedSocket& socket = *c.socket;
        if (options.TlsOnLoopback || !socket.OnLoopback()) {
            // Nothing is read before the session is secure; a client that
            // does not speak TLS gets no answer it could read, only the close.
            try {
                if (!tls)
                    throw ESocketError("a connection from off the loopback interface, and no TLS certificate");
                socket.AcceptTls(*tls, options.HandshakeTimeoutMs);
            } catch (const std::exception& e) {
                if (!stopping)
                    Log("connection from " + c.peer + " refused: " + e.what());
                socket.Shutdown();
                return;
            }
        } else if (socket.PeerStartsTls(options.HandshakeTimeoutMs)) {
            // Closed at once, so that the client learns it is talking to a
            // plain server instead of waiting for an answer that never comes.
            Log("connection from " + c.peer + " refused: it asks for TLS, which this daemon serves off the loopback interface only");
            socket.Shutdown();
            return;
        }
        try {
            std::optional<Variant> hello = socket.Receive(std::min(options.HandshakeTimeoutMs, std::max(1, LoginTimeLeft(c))));
            if (!hello)
                return;
            c.greeted = true;
            bool authenticated = false;
            std::shared_ptr<TAutoObject> object = MakeServer(ParseHello(*hello), HostOf(c.peer), authenticated);
            if (authenticated)
                Authenticated(c);
            socket.Send(MakeResult(Variant(), {}));
            Log("connection from " + c.peer + " to " + object->ProgID().str() + (socket.Secure() ? " over TLS" : ""));
            auto* server = dynamic_cast<TBrennixServer*>(object.get());
            TScopeExit forgetStorage([&] {
                std::lock_guard guard(c.requestLock);
                c.storage = nullptr;
            });
            if (server) {
                std::lock_guard guard(c.requestLock);
                c.storage = &server->Session().Db();
            }
            // The frame of each answer, its few bytes around a packet kept
            // for the next.
            TVariantPieces frame;
            while (!stopping) {
                int wait = options.IdleTimeoutMs;
                if (!c.authenticated) {
                    wait = LoginTimeLeft(c);
                    if (wait == 0)
                        throw ESocketError("No login within " + std::to_string(options.LoginTimeoutMs) + " ms");
                }
                std::optional<Variant> message;
                try {
                    message = socket.Receive(wait);
                } catch (const ESocketError&) {
                    if (!c.authenticated || !socket.IdleTimedOut() || stopping)
                        throw;
                    // Idle: nothing of a request has been read, and nothing
                    // more will be, so the client may send it again.
                    Log("connection from " + c.peer + " closed after " + std::to_string(wait) + " ms without a request");
                    try {
                        socket.Send(MakeIdleClose(wait));
                    } catch (const std::exception&) {
                    }
                    break;
                }
                if (!message)
                    break;
                if (!BeginRequest(c)) {
                    // Nothing of it has run: the client may send it again
                    // to a daemon that runs.
                    socket.Send(StoppingAnswer("the call was not run; try again once the server runs again"));
                    break;
                }
                TRequest request = ParseRequest(*message);
                bool failed = false;
                Variant answer = Call(*object, request, failed, frame);
                if (EndRequest(c) && failed && ErrorText(answer).str().find(kCancelled) == std::string::npos)
                    answer = MakeError("EOleException", AnsiString(kCancelled) + " (" + ErrorText(answer) + ")", E_UNEXPECTED, "");
                if (failed)
                    socket.Send(answer);
                else
                    socket.SendFrame(frame);
                frame.Clear();
                if (!c.authenticated && server && server->Session().Authenticated())
                    Authenticated(c);
            }
            Log("connection from " + c.peer + " closed");
        } catch (const std::exception& e) {
            if (stopping)
                return;
            Log("connection from " + c.peer + " ended: " + e.what());
            try {
                socket.Send(ErrorAnswer(e));
            } catch (const std::exception&) {
                // The client is gone; nothing more to tell it.
            }
        }
        socket.Shutdown();
    }
};

// A request takes and gives back a few hundred kilobytes (its database
// pages, which a connection drops whenever another has written since its
// last read, its rows, its packet). The allocator handed memory like that
// back to the system as soon as it was free, only to fault it in again
// page by page for the next request, and each hand-back stops every
// processor running the process's threads to flush their address mappings:
// under fifty users some two thousand hand-backs and twenty thousand page
// faults a second. Opens of many documents do the same on a larger scale:
// their records and their packet, each many megabytes, were mapped afresh
// for every open and given back after it, and a third of such an open went
// into faulting those pages in. So blocks up to the largest a heap serves
// (32 MB) are not mapped on their own, and a heap keeps up to 64 MB free
// for its next request. A serving thread's heap is made of regions of
// 64 MB, and one that has become free is unmapped whatever is kept free:
// only the pad kept on top of a heap holds it, so that pad is 64 MB as well.
// A server holds on to the memory of its largest requests so far, which the
// frame limit bounds.
void KeepMemoryForTheNextRequest()
{
#ifdef __GLIBC__
    static const bool kept = [] {
        return mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1 &&
            mallopt(M_TOP_PAD, 64 << 20) == 1;
    }();
    (void)kept;
#endif
}

Daemon::Daemon(DaemonOptions options, DatabaseOpener open) : m_impl(std::make_unique<Impl>())
{
    m_impl->options = std::move(options);
    m_impl->open = std::move(open);
    m_impl->limits.MaxFrameBytes = m_impl->options.MaxFrameBytes;
    m_impl->limits.FrameTimeoutMs = m_impl->options.FrameTimeoutMs;
}

Daemon::~Daemon() { Stop(); }

void Daemon::Start()
{
    if (m_impl->acceptor.joinable())
        throw Exception("The daemon is running already");
    // The blocks of a packet's records come from the heap, which keeps
    // them for the next.
    KeepPacketBlocks(true);
    {
        std::shared_ptr<Storage> db = m_impl->open();
        EnsureSessionTable(*db);
    }
    m_impl->Listen();
    m_impl->stopping = false;
    m_impl->acceptor = std::thread([this] { m_impl->AcceptLoop(); });
    m_impl->Log("listening on " + m_impl->options.Address + ":" + std::to_string(m_impl->port));
}

void Daemon::Stop()
{
    Impl& d = *m_impl;
    if (!d.acceptor.joinable())
        return;
    d.stopping = true;
    char byte = 0;
    (void)!::write(d.wake[1], &byte, 1);
    d.acceptor.join();
    // No one new gets in; a client that tries is refused at once.
    if (d.listenFd >= 0)
        ::close(d.listenFd);
    d.listenFd = -1;
    // The connections waiting for their clients stop reading; one whose
    // request is under way answers it first, and one that has just read a
    // request refuses it.
    {
        std::lock_guard guard(d.lock);
        for (auto& c : d.connections)
            ::shutdown(c.fd, SHUT_RD);
    }
    auto underWay = [&d] {
        std::lock_guard guard(d.lock);
        std::size_t n = 0;
        for (auto& c : d.connections) {
            std::lock_guard request(c.requestLock);
            n += c.running;
        }
        return n;
    };
    d.Log("stopping: " + std::to_string(underWay()) + " request(s) under way");
    const auto graceEnds = std::chrono::steady_clock::now() + std::chrono::milliseconds(d.options.StopGraceMs);
    while (underWay() > 0 && std::chrono::steady_clock::now() < graceEnds)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // What has not finished by then is cancelled: its statement fails and
    // its transaction is rolled back, and its client is told. The cancel is
    // sent again while it lasts, in case it came between two statements.
    if (std::size_t n = underWay(); n > 0)
        d.Log("stopping: cancelling " + std::to_string(n) + " request(s) still under way after " +
            std::to_string(d.options.StopGraceMs) + " ms");
    const auto cancelEnds = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(d.options.StopGraceMs, 5000));
    while (std::chrono::steady_clock::now() < cancelEnds) {
        std::size_t n = 0;
        {
            std::lock_guard guard(d.lock);
            for (auto& c : d.connections) {
                std::lock_guard request(c.requestLock);
                if (!c.running)
                    continue;
                ++n;
                c.cancelled = true;
                if (c.storage)
                    c.storage->Cancel(Impl::kCancelled);
            }
        }
        if (n == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    {
        std::lock_guard guard(d.lock);
        for (auto& c : d.connections)
            c.socket->Shutdown();
    }
    for (auto& c : d.connections)
        c.thread.join();
    d.connections.clear();
    for (int* fd : {&d.listenFd, &d.wake[0], &d.wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

int Daemon::Port() const { return m_impl->port; }

std::size_t Daemon::ActiveConnections() const
{
    std::lock_guard guard(m_impl->lock);
    std::size_t n = 0;
    for (const auto& c : m_impl->connections)
        n += !c.done;
    return n;
}

} // namespace appserver
