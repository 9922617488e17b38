#pragma once
// TSocketConnection: the connection component that reaches an application
// server over TCP, and the framed protocol both ends of that socket speak.
//
// The connection hands out the server twice, as the platform's connections
// do: AppServer() is a dispatch Variant whose member calls (Connect, SvrData,
// WhatIs, ...) travel to the server, and GetServer() the provider interface
// the client data sets use. Both forward every call as one request and wait
// for its answer; by-reference arguments come back into the caller's
// Variants.
//
//   auto* midas = New<TSocketConnection>(dataModule);
//   midas->SetAddress("127.0.0.1");
//   midas->SetPort(211);
//   midas->Open();
//   int rc = midas->AppServer().OleFunction("Connect", items).AsInteger();
//
// The protocol. Every message is one frame: a 4-byte little-endian length and
// that many bytes holding one Variant in its stream form (VariantStream.h).
// The client opens with a hello, ["KWSOCK", version, server name, session
// token], which the server answers like a call; then each request is
// [1, member, kind (0 method, 1 get, 2 put), [arguments]] and each answer
// [0, result, [[index, value]...]] (the by-reference arguments the member
// changed) or [1, error class, message, code, source]. Frames, nesting and
// element counts are bounded on both ends, a frame that has begun must end
// within a time limit, and anything malformed ends that connection.
//
// The session token of the hello is how a program started by the work
// center proves who it is (the application server's Server.h); it is the
// process's default token unless SetSessionToken gives another.
//
// The daemon closes a connection left idle too long. The client then opens
// a new one by itself before its next call, with the same token, and
// repeats the session's accepted "Connect"; what the client holds (a data
// set being edited) is untouched. A call sent just as the daemon closed
// meets the daemon's idle notice instead of an answer, which says the
// request was not read: the client sends it again the same way. Where that cannot be done (the server does
// not answer, or no longer takes the token) the call fails with a message
// that says so.
//
// Since neither a token nor a password may cross a network in the clear, a
// connection that leaves the loopback interface runs over TLS from its
// first byte: the client checks the server's certificate against the
// certificates of its trust file (TlsCAFile: a CA's, or the server's own
// certificate pinned) and the name or address it connected to, and refuses
// the server when either fails. Without a trust file it refuses to connect
// off the loopback interface at all. Loopback connections stay plain (a
// test may ask for TLS there as well, SetTlsOnLoopback).

#include "platform/db/Provider.h"
#include "platform/ole/VariantStream.h"
#include "platform/rtl/Classes.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// The environment variable that names the process's default trust file.
inline constexpr const char* kTlsTrustVariable = "KW_TLS_TRUST_FILE";

// A socket failure, a lost connection, a timeout or a malformed message.
KW_DECLARE_EXCEPTION(ESocketError, Exception);

struct ssl_ctx_st;

namespace socketwire {

namespace detail {
class TTlsStream;
}

inline constexpr int kProtocolVersion = 1;
inline constexpr const char* kHelloSignature = "KWSOCK";

struct TWireLimits {
    // The payload of one frame, in bytes.
    std::size_t MaxFrameBytes = 64u << 20;
    // Nesting and elements of the Variant a frame holds.
    int MaxDepth = 16;
    std::size_t MaxElements = std::size_t(1) << 20;
    // From the first byte of a frame to its last, in milliseconds.
    int FrameTimeoutMs = 30000;
};

// Appends the frame of one message to out.
void AppendFrame(const Variant& message, std::vector<std::uint8_t>& out);
// The same frame in pieces: its large byte arrays are sent from the Variants
// that hold them, not copied into it (valid while message lives).
void AppendFrame(const Variant& message, TVariantPieces& out);

// Splits a byte stream into frame payloads. A socket reads straight into
// the decoder (Room, then Filled), and a payload is handed out where it lies.
class TFrameDecoder {
public:
    explicit TFrameDecoder(std::size_t maxFrameBytes) : m_max(maxFrameBytes) {}
    // Takes more bytes; raises ESocketError as soon as a frame header
    // announces more than the limit (or an empty frame).
    void Feed(std::span<const std::uint8_t> bytes);
    // Space for at least atLeast more bytes, and for the rest of a frame
    // whose header has come: what a read fills, then tells Filled.
    std::span<std::uint8_t> Room(std::size_t atLeast);
    // Takes the first n bytes of Room as Feed takes bytes.
    void Filled(std::size_t n);
    // The next complete payload, if one has arrived; valid until the
    // decoder's next call.
    std::optional<std::span<const std::uint8_t>> Next();
    // After the payloads handed out have been read: a buffer that held a
    // large frame and holds nothing more is given up, so that an idle
    // connection does not keep its memory.
    void Settle();
    // A frame has begun and not ended.
    bool Partial() const { return m_size > m_start; }
    // The limit of the frames to come (a frame already announced keeps
    // the limit it was checked against).
    void SetMaxFrameBytes(std::size_t maxFrameBytes) { m_max = maxFrameBytes; }
    // What the buffer holds on to.
    std::size_t Capacity() const { return m_capacity; }
    // The most a buffer keeps between frames.
    static constexpr std::size_t kKeptCapacity = std::size_t(256) << 10;

private:
    void CheckHeader() const;
    std::uint32_t FrameSize() const;

    std::size_t m_max;
    // Bytes [m_start, m_size) of m_data have come and are not handed out;
    // the bytes are not cleared when the buffer is made, since every one
    // is written before it is read.
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    std::size_t m_start = 0;
};

// The message a payload holds; ESocketError when it is no valid stream.
Variant DecodeMessage(std::span<const std::uint8_t> payload, const TWireLimits& limits);

struct TRequest {
    AnsiString Member;
    DispatchKind Kind = DispatchKind::Method;
    std::vector<Variant> Args;
};
struct THello {
    AnsiString ServerName;
    std::string Token;
};

Variant MakeHello(const AnsiString& serverName, const std::string& token);
Variant MakeRequest(const AnsiString& member, DispatchKind kind, std::span<const Variant> args);
Variant MakeResult(const Variant& result, const std::vector<std::pair<int, Variant>>& changedArgs);
Variant MakeError(const AnsiString& className, const AnsiString& message, int code, const AnsiString& source);
// What a server sends as it closes a connection it has had no request on
// for its idle time, before reading anything more of it: a request that
// crossed the close was never read, so the client may send it again on a new
// connection.
Variant MakeIdleClose(int idleTimeoutMs);
bool IsIdleClose(const Variant& answer);
// Each raises ESocketError for a message of another shape.
THello ParseHello(const Variant& message);
TRequest ParseRequest(const Variant& message);
// Writes the changed arguments back into args and answers the result, or
// raises the error the answer carries as EOleException.
Variant TakeAnswer(const Variant& answer, std::span<Variant> args);

// The client end of one connection: the socket and the lock that keeps
// one call at a time on it.
class TSocketLink;

// True for "localhost" and the addresses of the loopback interface.
bool IsLoopbackAddress(const std::string& host);

// The TLS settings of one end of the socket, loaded once and shared by its
// connections: the daemon's certificate and key, or the certificates a
// client trusts. Raises ESocketError naming the file that cannot be used.
// TLS 1.2 is the oldest version either end accepts.
class TTlsContext {
public:
    // certificateFile holds the server's certificate (PEM), followed by its
    // chain if a CA issued it; keyFile its private key (PEM).
    static std::shared_ptr<TTlsContext> ForServer(const std::string& certificateFile, const std::string& keyFile);
    // trustFile holds the certificates (PEM) a server's must be, or be
    // issued by: a CA's, or the server's own certificate pinned.
    static std::shared_ptr<TTlsContext> ForClient(const std::string& trustFile);
    ~TTlsContext();
    TTlsContext(const TTlsContext&) = delete;
    TTlsContext& operator=(const TTlsContext&) = delete;

    ssl_ctx_st* Handle() const { return m_ctx; }

private:
    explicit TTlsContext(ssl_ctx_st* ctx) : m_ctx(ctx) {}

    ssl_ctx_st* m_ctx;
};

// One connected socket carrying frames. It owns the descriptor.
class TFramedSocket {
public:
    TFramedSocket(int fd, const TWireLimits& limits);
    ~TFramedSocket();
    TFramedSocket(const TFramedSocket&) = delete;
    TFramedSocket& operator=(const TFramedSocket&) = delete;

    // Connects to host:port within timeoutMs.
    static std::unique_ptr<TFramedSocket> Connect(const std::string& host, int port, int timeoutMs,
                                                  const TWireLimits& limits);

    // Both ends of the connection are addresses of the loopback interface,
    // so its bytes never leave this machine.
    bool OnLoopback() const;
    // Turn the connection into a TLS session before the first frame: the
    // server's side, or the client's, which verifies the server's
    // certificate and that it was issued to host. Each raises ESocketError
    // when the handshake fails or takes longer than timeoutMs.
    void AcceptTls(const TTlsContext& context, int timeoutMs);
    void ConnectTls(const TTlsContext& context, const std::string& host, int timeoutMs);
    bool Secure() const { return m_tls != nullptr; }
    // The limit of the frames this end receives from now on (a daemon
    // raises it once the client has logged in).
    void SetMaxFrameBytes(std::size_t maxFrameBytes);
    // On a plain connection that has received nothing yet: whether its
    // first bytes, once they come within timeoutMs, open a TLS handshake
    // (a client that expects TLS where this end has none). Reads nothing.
    bool PeerStartsTls(int timeoutMs) const;

    void Send(const Variant& message);
    // Sends a frame AppendFrame made, refused as Send refuses a message
    // over the frame limit: for an answer written once, before it is sent.
    void SendFrame(const TVariantPieces& frame);
    // Waits up to idleTimeoutMs (-1: without limit) for a frame to begin.
    // Empty when the peer closed the connection between frames.
    std::optional<Variant> Receive(int idleTimeoutMs);
    // Wakes a Receive blocked in another thread; the socket is unusable
    // afterwards.
    void Shutdown();
    bool IsOpen() const { return m_fd >= 0; }
    // True when the other side has closed the connection (seen between
    // exchanges, without waiting).
    bool PeerClosed() const;
    // The last Receive raised because no frame began within its idle time
    // (not a byte of one had arrived).
    bool IdleTimedOut() const { return m_idleTimedOut; }

private:
    // Sends bytes by deadline; more: the frame goes on after them, so they
    // need not leave in a packet of their own.
    void SendBytes(std::span<const std::uint8_t> bytes, std::chrono::steady_clock::time_point deadline, bool more);
    // As recv and send with MSG_DONTWAIT, through TLS when the session has
    // it: -1 when the call would block, wantEvents then telling what to
    // poll for. Other failures raise.
    ssize_t ReadSome(std::uint8_t* buffer, std::size_t size, short& wantEvents);
    ssize_t WriteSome(std::span<const std::uint8_t> bytes, short& wantEvents, bool more);

    int m_fd;
    TWireLimits m_limits;
    TFrameDecoder m_decoder;
    std::chrono::steady_clock::time_point m_frameStart;
    std::unique_ptr<detail::TTlsStream> m_tls;
    bool m_idleTimedOut = false;
};

} // namespace socketwire

class TSocketConnection : public TCustomRemoteServer {
    KW_CLASS(TSocketConnection, TCustomRemoteServer)
public:
    void Create(TComponent* owner) override;
    static void DeclareProperties(TPropertyRegistrar& r);

    AnsiString Address() const { return m_address; }
    void SetAddress(const AnsiString& v);
    // A host name, used when Address is empty.
    AnsiString Host() const { return m_host; }
    void SetHost(const AnsiString& v);
    int Port() const { return m_port; }
    void SetPort(int v);
    // The server object to talk to ("BRENNIX.Class1" by default).
    AnsiString ServerName() const { return m_serverName; }
    void SetServerName(const AnsiString& v);
    // Kept as the layout sets it; the server is chosen by ServerName.
    AnsiString ServerGUID() const { return m_serverGUID; }
    void SetServerGUID(const AnsiString& v) { m_serverGUID = v; }
    // How long one call may take, in milliseconds.
    int CallTimeout() const { return m_callTimeout; }
    void SetCallTimeout(int v) { m_callTimeout = v; }

    // The token sent in the hello (not published: it is never streamed).
    const std::string& SessionToken() const { return m_token; }
    // The token the connection presents, also when it opens again by itself.
    void SetSessionToken(std::string token);
    // The token new connections of this process start with.
    static void SetDefaultSessionToken(const std::string& token);
    static std::string DefaultSessionToken();

    // The PEM file of the certificates a server reached over TLS is checked
    // against (a CA's, or the server's own pinned); the process's default
    // unless set, which starts as $KW_TLS_TRUST_FILE (kTlsTrustVariable). Not
    // published: it is the site's setting, not the form's.
    const std::string& TlsCAFile() const { return m_tlsCAFile; }
    void SetTlsCAFile(std::string path);
    static void SetDefaultTlsCAFile(const std::string& path);
    static std::string DefaultTlsCAFile();
    // TLS on a loopback connection too (off by default: its bytes never
    // leave the machine); the daemon must be told the same.
    bool TlsOnLoopback() const { return m_tlsOnLoopback; }
    void SetTlsOnLoopback(bool v);
    // The open connection runs over TLS.
    bool Secure() const;

    Variant AppServer() const override;

protected:
    void DoConnect() override;
    void DoDisconnect() override;

private:
    void RequireDisconnected(const char* what) const;

    AnsiString m_address;
    AnsiString m_host;
    int m_port = 211;
    AnsiString m_serverName = "BRENNIX.Class1";
    AnsiString m_serverGUID;
    int m_callTimeout = 600000;
    std::string m_token;
    std::string m_tlsCAFile;
    bool m_tlsOnLoopback = false;
    std::shared_ptr<socketwire::TSocketLink> m_link;
};
