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
// process's default token unless SetSessionToken gives another. Since a
// token must not cross a network in the clear, and this build has no TLS
// transport, a connection to an address other than the loopback interface
// is refused.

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
#include <utility>
#include <vector>

// A socket failure, a lost connection, a timeout or a malformed message.
KW_DECLARE_EXCEPTION(ESocketError, Exception);

namespace socketwire {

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

// Splits a byte stream into frame payloads.
class TFrameDecoder {
public:
    explicit TFrameDecoder(std::size_t maxFrameBytes) : m_max(maxFrameBytes) {}
    // Takes more bytes; raises ESocketError as soon as a frame header
    // announces more than the limit (or an empty frame).
    void Feed(std::span<const std::uint8_t> bytes);
    // The next complete payload, if one has arrived.
    std::optional<std::vector<std::uint8_t>> Next();
    // A frame has begun and not ended.
    bool Partial() const { return m_buffer.size() > m_start; }

private:
    void CheckHeader() const;

    std::size_t m_max;
    std::vector<std::uint8_t> m_buffer;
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

    void Send(const Variant& message);
    // Waits up to idleTimeoutMs (-1: without limit) for a frame to begin.
    // Empty when the peer closed the connection between frames.
    std::optional<Variant> Receive(int idleTimeoutMs);
    // Wakes a Receive blocked in another thread; the socket is unusable
    // afterwards.
    void Shutdown();
    bool IsOpen() const { return m_fd >= 0; }

private:
    void SendBytes(std::span<const std::uint8_t> bytes);

    int m_fd;
    TWireLimits m_limits;
    TFrameDecoder m_decoder;
    std::chrono::steady_clock::time_point m_frameStart;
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
    void SetSessionToken(std::string token) { m_token = std::move(token); }
    // The token new connections of this process start with.
    static void SetDefaultSessionToken(const std::string& token);
    static std::string DefaultSessionToken();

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
    std::shared_ptr<socketwire::TSocketLink> m_link;
};
