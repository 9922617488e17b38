#pragma once
// The application server as a TCP daemon: it accepts socket connections
// (platform/db/SocketConnection.h describes the protocol) and gives each its
// own session object, BRENNIX.Class1 (or the look-up server's VovodiS.Class1)
// over its own database connection, served by a thread of its own; SQLite in
// WAL mode lets the sessions read side by side while one writes.
//
//   DaemonOptions options;                       // 127.0.0.1:211
//   Daemon daemon(options, [] { return std::shared_ptr<Storage>(OpenOrCreate(path)); });
//   daemon.Start();
//   ...
//   daemon.Stop();
//
// A connection ends when its client closes it, stays idle too long, takes
// too long over a frame, or sends anything malformed (a frame above the
// limit, bytes that are no message, a message of the wrong shape): that
// connection gets an error answer where it can still take one and is
// closed, and every other connection goes on. A client that disappears in
// the middle of a call costs only its own session.
//
// It listens on the loopback interface unless told otherwise. Logins and
// session tokens must not cross a network in the clear, so a connection
// that leaves the loopback interface runs over TLS with the certificate and
// key the options name, and Start refuses any other address without them.
// Loopback connections stay plain, so a daemon on "0.0.0.0" serves local
// clients plain and the network's over TLS.

#include "outside/appserver/storage/Storage.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace appserver {

struct DaemonOptions {
    std::string Address = "127.0.0.1";
    // 0 takes any free port (Daemon::Port tells which).
    int Port = 211;
    std::size_t MaxConnections = 64;
    // Connections that have not logged in yet are bounded apart from the
    // others: at most MaxUnauthenticatedPerAddress of them from one address
    // and MaxUnauthenticated in all. When a newcomer finds its quota full,
    // one connection of that quota that has not logged in gives way to it,
    // whatever it is doing (silent, busy with calls before a login, waiting
    // for an answer): the oldest of those that never said hello, or else
    // the oldest of all; and so does one when all MaxConnections are taken
    // while some of them have not logged in. Strangers therefore only ever
    // push out each other, the accept loop never waits for them, and a real
    // client, which says hello at once and logs in within moments of
    // connecting, gets in however many strangers keep their connections
    // busy. The quota per address leaves room for the users of one office
    // behind one address logging in at once.
    std::size_t MaxUnauthenticated = 64;
    std::size_t MaxUnauthenticatedPerAddress = 32;
    // From connecting to having logged in (a valid token in the hello, or
    // a Login or LoginToken call that succeeded).
    int LoginTimeoutMs = 10000;
    // The frames of a connection that has not logged in: a login takes a
    // few hundred bytes.
    std::size_t MaxLoginFrameBytes = 16u << 10;
    // A connection without a request for this long is closed.
    int IdleTimeoutMs = 30 * 60 * 1000;
    // How long Stop lets the requests under way finish before it cancels
    // them (their transactions are rolled back and their clients told so).
    int StopGraceMs = 10000;
    // The hello must come within this time after connecting.
    int HandshakeTimeoutMs = 10000;
    // From the first to the last byte of one frame.
    int FrameTimeoutMs = 30000;
    std::size_t MaxFrameBytes = 64u << 20;
    // The time limit of each statement a session's database connection
    // runs (Storage::SetStatementTimeout); the caller of one past it is
    // told, and the connection goes on.
    int StatementTimeoutMs = kDefaultStatementTimeoutMs;
    // The certificate (PEM, followed by its chain when a CA issued it) and
    // private key shown to clients off the loopback interface; read by
    // Start, which raises when they cannot be used.
    std::string TlsCertificateFile;
    std::string TlsKeyFile;
    // TLS on loopback connections as well (a test, or a site that wants it);
    // its clients must be told the same.
    bool TlsOnLoopback = false;
    // Where the daemon reports connections and failures (never passwords or
    // tokens); nothing when empty.
    std::function<void(const std::string&)> Log;
};

// Sets the process's allocator up for serving requests one after another:
// memory a request gives back stays with the process for the next instead of
// being faulted in again page by page. It is a setting of the whole process,
// every library in it included, so the start of a process that serves
// connections calls it (before its threads start), never a library.
void KeepMemoryForTheNextRequest();

class Daemon {
public:
    using DatabaseOpener = std::function<std::shared_ptr<Storage>()>;

    Daemon(DaemonOptions options, DatabaseOpener open);
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    // Binds, listens and starts accepting; raises when it cannot.
    void Start();
    // Closes the listener, refuses every request that comes after, answers
    // the ones under way (those that have not finished within StopGraceMs
    // are cancelled and rolled back, and their clients told so), then closes
    // every connection and waits for their threads.
    void Stop();
    int Port() const;
    std::size_t ActiveConnections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace appserver
