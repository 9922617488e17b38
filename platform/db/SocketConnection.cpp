/*
 * Carries Variant messages over TCP, optionally inside TLS, as frames made of a 4-byte size and an
 * encoded payload. TFramedSocket moves the bytes and TFrameDecoder cuts the received stream back
 * into payloads, while the Make and Parse functions build and check the arrays inside. On the
 * client, DoConnect opens a socket, secures it where needed and exchanges the hello before the
 * first call. The dispatch and provider objects it creates then share one TSocketLink, which runs
 * one call at a time under its lock and reopens a dropped connection.
 */
#include "platform/db/SocketConnection.h"

#include "platform/db/SocketTls_p.h"
#include "platform/rtl/TypInfo.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace socketwire {

namespace {

constexpr int kTagRequest = 1;
constexpr int kTagOk = 0;
// Has the same value as kTagRequest without a clash: requests are read by ParseRequest and answers
// by TakeAnswer, so the direction tells them apart.
constexpr int kTagError = 1;
constexpr std::size_t kMaxMemberName = 128;
constexpr std::size_t kMaxArgs = 64;

// Being noreturn, it can end a function that has to return a value, as in TakeAnswer.
[[noreturn]] void Malformed(const char* what) { throw ESocketError(AnsiString("Malformed message: ") + what); }

// Reads errno, so it must be called before any other system call, even a close, can change it.
std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A boolean counts as ordinal but is no number on the wire, so it is excluded here.
bool IsInt(const Variant& v) { return VarIsOrdinal(v) && v.VarType() != varBoolean; }

// Unpacks a received array after checking its shape: one dimension, Variant elements, lower bound
// 0. An empty array has the upper bound -1 and gives an empty vector.
std::vector<Variant> ArrayElements(const Variant& v, std::size_t maxCount, const char* what)
{
    if (!v.IsArray() || VarArrayDimCount(v) != 1 || v.VarType() != (varArray | varVariant))
        Malformed(what);
    int low = VarArrayLowBound(v, 1), high = VarArrayHighBound(v, 1);
    // The test for high < -1 comes before the cast, so high + 1 cannot be negative there. With
    // maxCount 4, an upper bound of 3 passes (4 elements) and 4 is refused (5 elements).
    if (low != 0 || high < -1 || static_cast<std::size_t>(high + 1) > maxCount)
        Malformed(what);
    std::vector<Variant> out;
    for (int i = 0; i <= high; ++i)
        out.push_back(v[i]);
    return out;
}

Variant ArrayOf(const std::vector<Variant>& values)
{
    // No values become an array with bounds 0 to -1, the form ArrayElements reads back as empty.
    if (values.empty())
        return VarArrayCreate({0, -1}, varVariant);
    return VarArrayOf(std::span<const Variant>(values));
}

// Fills a frame's 4-byte header with the size of the message after it
// (little-endian); false when a header cannot say it.
bool PutFrameSize(std::uint8_t* header, std::size_t n)
{
    if (n > 0xFFFFFFFFu)
        return false;
    // Lowest byte first: a size of 300 (0x12C) is stored as 2C 01 00 00, which FrameSize puts
    // together again.
    for (int i = 0; i < 4; ++i)
        header[i] = static_cast<std::uint8_t>(n >> (8 * i));
    return true;
}

} // namespace

void AppendFrame(const Variant& message, std::vector<std::uint8_t>& out)
{
    // The size is known only after encoding, so four bytes are reserved first and filled in
    // afterwards. The position is kept as an offset because encoding may reallocate the vector.
    // Earlier content of out stays in front, so several frames can be appended in a row.
    std::size_t at = out.size();
    out.resize(at + 4);
    VariantToBytes(message, out);
    if (!PutFrameSize(out.data() + at, out.size() - at - 4))
        throw ESocketError("A message is too large to send");
}

void AppendFrame(const Variant& message, TVariantPieces& out)
{
    // Remembers where this frame begins in both lists, so that only its own bytes and blocks are
    // counted and an oversized frame can be taken out again.
    const std::size_t at = out.Bytes.size(), blocks = out.Blocks.size();
    out.Bytes.resize(at + 4);
    VariantToPieces(message, out);
    std::size_t n = out.Bytes.size() - at - 4;
    // Block data lies outside Bytes but belongs to the frame: 40 bytes after the header plus one
    // block of 1000 give a size of 1040.
    for (std::size_t i = blocks; i < out.Blocks.size(); ++i)
        n += out.Blocks[i].Data.size();
    if (!PutFrameSize(out.Bytes.data() + at, n)) {
        // Restores the state before the call, so frames appended earlier can still be sent.
        out.Bytes.resize(at);
        out.Blocks.resize(blocks);
        throw ESocketError("A message is too large to send");
    }
}

// Needs at least four unread bytes at m_start; the callers check that first.
std::uint32_t TFrameDecoder::FrameSize() const
{
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= static_cast<std::uint32_t>(m_data[m_start + static_cast<std::size_t>(i)]) << (8 * i);
    return n;
}

// Refuses a bad size as soon as the header is there, before Room reserves memory for it. A size
// equal to the limit is accepted and zero is not. With fewer than four bytes there is nothing to
// judge yet.
void TFrameDecoder::CheckHeader() const
{
    if (m_size - m_start < 4)
        return;
    const std::uint32_t n = FrameSize();
    if (n == 0)
        Malformed("an empty frame");
    if (n > m_max)
        throw ESocketError("A frame of " + std::to_string(n) + " bytes exceeds the limit of " + std::to_string(m_max) +
            " bytes");
}

// Returns the free space after the unread bytes, at least atLeast bytes long. The caller writes
// into it and reports the count with Filled. Unread bytes may move here, so a payload span from
// Next must not be used after this call.
std::span<std::uint8_t> TFrameDecoder::Room(std::size_t atLeast)
{
    if (m_start == m_size)
        m_start = m_size = 0;
    // A frame whose header has come is received into room made for all of
    // it at once (its size was checked against the limit), not into ever
    // larger copies.
    std::size_t want = m_size - m_start + atLeast;
    // With only the header of a 100000-byte frame unread and atLeast 65536, want becomes 100004
    // instead of 65540, and the buffer grows once for the whole frame.
    if (m_size - m_start >= 4)
        want = std::max(want, 4 + static_cast<std::size_t>(FrameSize()));
    if (m_start + want > m_capacity) {
        if (want <= m_capacity) {
            // The buffer is large enough once the consumed bytes in front are dropped. Source and
            // target may overlap, hence memmove.
            std::memmove(m_data.get(), m_data.get() + m_start, m_size - m_start);
        } else {
            // Doubling keeps repeated growth cheap but stops at kKeptCapacity; beyond that the
            // buffer is only as large as needed.
            const std::size_t capacity = std::max(want, std::min(2 * m_capacity, kKeptCapacity));
            // Plain new leaves the bytes uninitialized, where make_unique would first zero a
            // buffer that is about to be overwritten.
            auto data = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[capacity]);
            if (m_size > m_start)
                std::memcpy(data.get(), m_data.get() + m_start, m_size - m_start);
            m_data = std::move(data);
            m_capacity = capacity;
        }
        // Must come before m_start is cleared, since it turns the end position into the number of
        // unread bytes.
        m_size -= m_start;
        m_start = 0;
    }
    return {m_data.get() + m_size, m_capacity - m_size};
}

// Takes over n bytes written into the span from the last Room call, so n must not exceed that
// span. The header is checked at once, so the next Room never sizes a buffer by a refused frame.
void TFrameDecoder::Filled(std::size_t n)
{
    m_size += n;
    CheckHeader();
}

void TFrameDecoder::Feed(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return;
    std::span<std::uint8_t> room = Room(bytes.size());
    std::memcpy(room.data(), bytes.data(), bytes.size());
    Filled(bytes.size());
}

// Hands out the next complete payload, or nothing while bytes are missing: a 5-byte payload needs
// 9 unread bytes. The span points into the decoder's buffer and holds only until the next call
// that moves or frees it, so decode it first.
std::optional<std::span<const std::uint8_t>> TFrameDecoder::Next()
{
    // Filled sees only the header at the front. When one read brought several frames, the next
    // header comes to the front after the previous frame is consumed and is checked here.
    CheckHeader();
    const std::size_t have = m_size - m_start;
    if (have == 0)
        Settle();
    if (have < 4)
        return std::nullopt;
    const std::uint32_t n = FrameSize();
    if (have < 4 + static_cast<std::size_t>(n))
        return std::nullopt;
    std::span<const std::uint8_t> payload(m_data.get() + m_start + 4, n);
    m_start += 4 + n;
    return payload;
}

// Gives back an unusually large buffer once everything in it is consumed; a buffer up to
// kKeptCapacity stays for the next frame. Unread bytes make it do nothing. It ends the life of
// payload spans, which is why Receive calls it after decoding.
void TFrameDecoder::Settle()
{
    if (m_start < m_size)
        return;
    m_start = m_size = 0;
    if (m_capacity > kKeptCapacity) {
        m_data.reset();
        m_capacity = 0;
    }
}

Variant DecodeMessage(std::span<const std::uint8_t> payload, const TWireLimits& limits)
{
    TVariantLimits v;
    v.MaxBytes = limits.MaxFrameBytes;
    v.MaxDepth = limits.MaxDepth;
    v.MaxElements = limits.MaxElements;
    // Decoding errors become ESocketError, the type TSocketLink::Exchange catches to drop a
    // connection.
    try {
        return VariantFromBytes(payload, v);
    } catch (const EVariantStreamError& e) {
        throw ESocketError("Malformed message: " + e.Message().str());
    }
}

// Element order and count must match ParseHello, which insists on exactly these four.
Variant MakeHello(const AnsiString& serverName, const std::string& token)
{
    return VarArrayOf({Variant(kHelloSignature), Variant(kProtocolVersion), Variant(serverName), Variant(AnsiString(token))});
}

// The call kind travels as its number, which ParseRequest accepts from 0 to 2.
Variant MakeRequest(const AnsiString& member, DispatchKind kind, std::span<const Variant> args)
{
    return VarArrayOf({Variant(kTagRequest), Variant(member), Variant(static_cast<int>(kind)),
        ArrayOf(std::vector<Variant>(args.begin(), args.end()))});
}

// Sends back only the arguments that changed, each as a pair of index and value. TakeAnswer
// recognizes a result by its tag and three elements, an error by its tag and five.
Variant MakeResult(const Variant& result, const std::vector<std::pair<int, Variant>>& changedArgs)
{
    std::vector<Variant> changed;
    for (const auto& [index, value] : changedArgs)
        changed.push_back(VarArrayOf({Variant(index), value}));
    return VarArrayOf({Variant(kTagOk), result, ArrayOf(changed)});
}

Variant MakeError(const AnsiString& className, const AnsiString& message, int code, const AnsiString& source)
{
    return VarArrayOf({Variant(kTagError), Variant(className), Variant(message), Variant(code), Variant(source)});
}

namespace {
// The idle notice's error code (an interface-defined failure), which no
// server function answers with.
constexpr int kIdleCloseCode = static_cast<int>(0x8004F1D1u);
} // namespace

// Has the shape of an ordinary error, so a client that does not look for the notice still gets an
// exception from TakeAnswer.
Variant MakeIdleClose(int idleTimeoutMs)
{
    return MakeError("ESocketError", "Closed after " + std::to_string(idleTimeoutMs) + " ms without a request",
        kIdleCloseCode, "");
}

// Runs on each answer before TakeAnswer, so another shape gives false and does not throw. The code
// decides, not the text, which varies with the timeout.
bool IsIdleClose(const Variant& answer)
{
    if (!answer.IsArray() || VarArrayDimCount(answer) != 1 || answer.VarType() != (varArray | varVariant) ||
        VarArrayLowBound(answer, 1) != 0 || VarArrayHighBound(answer, 1) != 4)
        return false;
    return IsInt(answer[0]) && answer[0].AsInteger() == kTagError && IsInt(answer[3]) &&
        answer[3].AsInteger() == kIdleCloseCode;
}

THello ParseHello(const Variant& message)
{
    std::vector<Variant> e = ArrayElements(message, 4, "not a hello");
    if (e.size() != 4 || !VarIsStr(e[0]) || e[0].AsString() != kHelloSignature || !IsInt(e[1]) || !VarIsStr(e[2]) ||
        !VarIsStr(e[3]))
        Malformed("not a hello");
    // Checked after the shape, so a well-formed hello of another version gets a message naming
    // both versions.
    if (e[1].AsInteger() != kProtocolVersion)
        throw ESocketError("The other side speaks protocol version " + std::to_string(e[1].AsInteger()) + ", this one " +
            std::to_string(kProtocolVersion));
    return {e[2].AsString(), e[3].AsString().str()};
}

// Checks everything a server would rely on before dispatching: a member name of 1 to 128
// characters, a known kind and at most 64 arguments.
TRequest ParseRequest(const Variant& message)
{
    std::vector<Variant> e = ArrayElements(message, 4, "not a request");
    if (e.size() != 4 || !IsInt(e[0]) || e[0].AsInteger() != kTagRequest || !VarIsStr(e[1]) || !IsInt(e[2]))
        Malformed("not a request");
    TRequest r;
    r.Member = e[1].AsString();
    if (r.Member.IsEmpty() || static_cast<std::size_t>(r.Member.Length()) > kMaxMemberName)
        Malformed("a member name of no or too many characters");
    int kind = e[2].AsInteger();
    // Must precede the cast, which would otherwise produce a DispatchKind outside the known
    // values.
    if (kind < 0 || kind > 2)
        Malformed("an unknown call kind");
    r.Kind = static_cast<DispatchKind>(kind);
    r.Args = ArrayElements(e[3], kMaxArgs, "the arguments are no array");
    return r;
}

// Returns the call's result and writes changed arguments back into args. An error answer is thrown
// as EOleException with the server's message, code and source; another shape is malformed.
Variant TakeAnswer(const Variant& answer, std::span<Variant> args)
{
    std::vector<Variant> e = ArrayElements(answer, 5, "not an answer");
    if (e.size() == 3 && IsInt(e[0]) && e[0].AsInteger() == kTagOk) {
        for (const Variant& pair : ArrayElements(e[2], kMaxArgs, "the changed arguments are no array")) {
            std::vector<Variant> p = ArrayElements(pair, 2, "a changed argument is no pair");
            // The index comes from the other side, so it is checked against the caller's own
            // argument count: with two arguments, 0 and 1 pass and 2 is refused. With empty args,
            // as after the hello, a changed argument is always refused.
            if (p.size() != 2 || !IsInt(p[0]) || p[0].AsInteger() < 0 || static_cast<std::size_t>(p[0].AsInteger()) >= args.size())
                Malformed("a changed argument out of range");
            args[static_cast<std::size_t>(p[0].AsInteger())] = p[1];
        }
        return e[1];
    }
    if (e.size() == 5 && IsInt(e[0]) && e[0].AsInteger() == kTagError && VarIsStr(e[1]) && VarIsStr(e[2]) && IsInt(e[3]))
        throw EOleException(e[2].AsString(), e[3].AsInteger(), VarToStr(e[4]));
    Malformed("not an answer");
}

bool IsLoopbackAddress(const std::string& host)
{
    if (host == "localhost" || host == "::1")
        return true;
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) == 1)
        return (ntohl(a.s_addr) >> 24) == 127;
    return false;
}

namespace {

bool IsLoopbackSockaddr(const sockaddr_storage& a)
{
    if (a.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr) >> 24) == 127;
    if (a.ss_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
        // An IPv4 peer on an IPv6 socket appears as ::ffff:127.0.0.1. The IPv4 address fills bytes
        // 12 to 15, so byte 12 holds the 127.
        if (IN6_IS_ADDR_V4MAPPED(&v6))
            return v6.s6_addr[12] == 127;
        return IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return false;
}

// Uses the steady clock, so setting the system time neither shortens nor stretches a deadline.
std::chrono::steady_clock::time_point After(int ms)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

} // namespace

// Takes ownership of the descriptor, which the destructor closes.
TFramedSocket::TFramedSocket(int fd, const TWireLimits& limits) : m_fd(fd), m_limits(limits), m_decoder(limits.MaxFrameBytes)
{
    // Turns off the delay for small segments, which would slow an exchange of short requests and
    // answers.
    int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The limit is held twice: m_limits serves sending and decoding, the decoder checks received
// headers. Both must change together.
void TFramedSocket::SetMaxFrameBytes(std::size_t maxFrameBytes)
{
    m_limits.MaxFrameBytes = maxFrameBytes;
    m_decoder.SetMaxFrameBytes(maxFrameBytes);
}

TFramedSocket::~TFramedSocket()
{
    // The TLS stream works on the same descriptor, so it has to end before that is closed.
    if (m_tls) {
        m_tls->Close();
        m_tls.reset();
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

// Looks without waiting and without consuming anything. TSocketLink::Call asks before each
// request, so that a connection closed meanwhile is replaced before the request goes out.
bool TFramedSocket::PeerClosed() const
{
    if (m_fd < 0)
        return true;
    pollfd p{m_fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
    if (::poll(&p, 1, 0) != 1)
        return false;
    // POLLRDHUP also reports a peer that has shut down only its sending side.
    if (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))
        return true;
    // Between calls the server sends nothing; a readable socket without TLS
    // that has no byte to give is closed.
    char byte = 0;
    return !m_tls && (p.revents & POLLIN) && ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Both ends must be loopback. If either address cannot be read the answer is false, which makes
// DoConnect demand TLS.
bool TFramedSocket::OnLoopback() const
{
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
        ::getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
        return false;
    return IsLoopbackSockaddr(local) && IsLoopbackSockaddr(peer);
}

void TFramedSocket::AcceptTls(const TTlsContext& context, int timeoutMs)
{
    // TLS reads whole records, so the descriptor must never block in the
    // middle of one: every wait is a poll with its own deadline.
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    m_tls = detail::TTlsStream::Accept(m_fd, context, After(timeoutMs));
}

void TFramedSocket::ConnectTls(const TTlsContext& context, const std::string& host, int timeoutMs)
{
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    m_tls = detail::TTlsStream::Connect(m_fd, context, host, After(timeoutMs));
}

// Peeks only, so whichever reader follows, TLS or plain, still gets the bytes. The 790 below is
// 0x316, which the frame header sends low byte first as 16 03.
bool TFramedSocket::PeerStartsTls(int timeoutMs) const
{
    // A TLS record of the handshake starts with its type 22 and the major
    // version 3. The first frame of a plain client is its hello, which would
    // have to be 790 bytes long (plus a multiple of 64 KiB) to start so, far
    // more than a server name and a session token take.
    pollfd p{m_fd, POLLIN, 0};
    std::uint8_t head[2] = {};
    auto deadline = After(timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        ssize_t n = ::recv(m_fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
        // Two bytes, a closed or failed socket, or a first byte other than 0x16 settle the
        // question; only a lone 0x16 needs another look. The poll would return at once for that
        // byte, hence the short sleep.
        if (n <= 0 || n == 2 || head[0] != 0x16)
            return n == 2 && head[0] == 0x16 && head[1] == 0x03;
        // One byte so far: wait for the second.
        ::usleep(1000);
    }
}

// Returns the bytes read, 0 at the end of the stream, or -1 when nothing could be read yet. After
// -1 the caller polls for wantEvents and tries again; the TLS stream gets it too, as a TLS read
// may have to wait for writing.
ssize_t TFramedSocket::ReadSome(std::uint8_t* buffer, std::size_t size, short& wantEvents)
{
    wantEvents = POLLIN;
    if (m_tls)
        return m_tls->Read(buffer, size, wantEvents);
    ssize_t n = ::recv(m_fd, buffer, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return -1;
    if (n < 0)
        throw ESocketError(SystemError("The connection was lost"));
    return n;
}

// Same contract as ReadSome. MSG_NOSIGNAL turns a write to a closed peer into an error instead of
// a signal that would end the process. MSG_MORE lets the kernel join this piece with the next;
// over TLS the hint is not used.
ssize_t TFramedSocket::WriteSome(std::span<const std::uint8_t> bytes, short& wantEvents, bool more)
{
    wantEvents = POLLOUT;
    if (m_tls)
        return m_tls->Write(bytes.data(), bytes.size(), wantEvents);
    ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0));
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return -1;
    if (n < 0)
        throw ESocketError(SystemError("The connection was lost while sending"));
    return n;
}

std::unique_ptr<TFramedSocket> TFramedSocket::Connect(const std::string& host, int port, int timeoutMs,
                                                      const TWireLimits& limits)
{
    if (host.empty())
        throw ESocketError("No address given for the socket connection");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0)
        throw ESocketError("Cannot resolve " + host + ": " + ::gai_strerror(rc));
    std::string failure = "Cannot connect to " + host + ":" + service;
    // Tries the resolved addresses in order and takes the first that connects. The timeout applies
    // to each address, so two dead ones can take twice as long; name resolution is not covered by
    // it.
    for (addrinfo* a = list; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            // A non-blocking connect becomes writable on success and on failure alike, so SO_ERROR
            // has to be asked which it was.
            rc = ::poll(&p, 1, timeoutMs) == 1 ? 0 : -1;
            int err = 0;
            socklen_t len = sizeof err;
            if (rc == 0 && (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)) {
                errno = err;
                rc = -1;
            } else if (rc != 0) {
                errno = ETIMEDOUT;
            }
        }
        if (rc == 0) {
            ::freeaddrinfo(list);
            return std::make_unique<TFramedSocket>(fd, limits);
        }
        // Built before the close, which could change errno. The text grows with each failed
        // address, so the final message lists the reasons in turn.
        failure = SystemError(failure.c_str());
        ::close(fd);
    }
    ::freeaddrinfo(list);
    throw ESocketError(failure);
}

// Writes all the bytes or throws. The deadline is a point in time, so the pieces of one frame
// share it; it is looked at when the socket takes no more. An interrupted poll just leads to
// another write.
void TFramedSocket::SendBytes(std::span<const std::uint8_t> bytes, std::chrono::steady_clock::time_point deadline,
                              bool more)
{
    while (!bytes.empty()) {
        if (m_fd < 0)
            throw ESocketError("The connection is closed");
        short want = POLLOUT;
        ssize_t n = WriteSome(bytes, want, more);
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0)
            throw ESocketError("The connection was lost while sending");
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_fd, want, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0)
            throw ESocketError("Timed out sending to the other side");
    }
}

void TFramedSocket::Send(const Variant& message)
{
    TVariantPieces frame;
    AppendFrame(message, frame);
    SendFrame(frame);
}

void TFramedSocket::SendFrame(const TVariantPieces& frame)
{
    // Expects exactly one frame as built by AppendFrame. The size includes the 4-byte header,
    // which the limit does not count.
    const std::size_t size = frame.Size();
    if (size - 4 > m_limits.MaxFrameBytes)
        throw ESocketError("A message of " + std::to_string(size - 4) + " bytes exceeds the frame limit");
    const auto deadline = After(m_limits.FrameTimeoutMs);
    std::size_t sent = 0;
    frame.ForEach([&](std::span<const std::uint8_t> piece) {
        // Counted before sending, so that only the last piece goes without the hint that more
        // follows. Pieces of 40, 1000 and 20 bytes give 40, 1040 and 1060 against a size of 1060:
        // more, more, done.
        sent += piece.size();
        SendBytes(piece, deadline, sent < size);
    });
}

// Returns the next message, or nothing when the peer closed between two frames; a close inside a
// frame throws. Waiting for a frame to begin is limited by idleTimeoutMs, finishing it by
// FrameTimeoutMs.
std::optional<Variant> TFramedSocket::Receive(int idleTimeoutMs)
{
    constexpr std::size_t kReadBytes = 64 * 1024;
    short want = POLLIN;
    m_idleTimedOut = false;
    for (;;) {
        // Looked at before reading, because an earlier read may have brought more than one frame.
        if (std::optional<std::span<const std::uint8_t>> payload = m_decoder.Next()) {
            Variant message = DecodeMessage(*payload, m_limits);
            m_decoder.Settle();
            return message;
        }
        if (m_fd < 0)
            throw ESocketError("The connection is closed");
        // Bytes TLS has decrypted already do not show on the descriptor.
        if (!(m_tls && m_tls->Pending())) {
            int timeout = idleTimeoutMs;
            if (m_decoder.Partial()) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    m_frameStart + std::chrono::milliseconds(m_limits.FrameTimeoutMs) - std::chrono::steady_clock::now());
                // Never below 0, since poll takes a negative timeout as waiting without end.
                timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
            }
            pollfd p{m_fd, want, 0};
            int ready = ::poll(&p, 1, timeout);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                throw ESocketError(SystemError("Waiting for the other side failed"));
            if (ready == 0) {
                // Set only if no part of a frame had come, which lets the caller tell a quiet peer
                // from a stalled one.
                m_idleTimedOut = !m_decoder.Partial();
                throw ESocketError(m_decoder.Partial() ? "Timed out in the middle of a message" : "Timed out waiting for the other side");
            }
        }
        std::span<std::uint8_t> room = m_decoder.Room(kReadBytes);
        ssize_t n = ReadSome(room.data(), room.size(), want);
        // want keeps what the read asked for, and the next poll waits for that.
        if (n < 0)
            continue;
        if (n == 0) {
            if (m_decoder.Partial())
                throw ESocketError("The connection was closed in the middle of a message");
            return std::nullopt;
        }
        // Tested before Filled adds the bytes. The clock starts with the first part of a frame and
        // later parts do not restart it, so a sender that trickles bytes still runs into the
        // timeout.
        if (!m_decoder.Partial())
            m_frameStart = std::chrono::steady_clock::now();
        m_decoder.Filled(static_cast<std::size_t>(n));
    }
}

// Ends the traffic but keeps the descriptor, so a thread waiting in Receive wakes up and no new
// file can take over the number meanwhile. The destructor closes it.
void TFramedSocket::Shutdown()
{
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

// ---------------------------------------------------------------------------
// The client end

// The connection of a client. The daemon closes a connection that stays
// idle too long (and a restarted daemon has none); the link then opens a new
// one by itself before the next call, presents the session token again and
// repeats the session's opening call ("Connect") with what it was given, so
// that the client goes on where it was, what it has in hand unchanged. A
// call that fails half-way is not repeated: whether the server did it is
// unknown, and the caller hears of it.
class TSocketLink {
public:
    using Reopen = std::function<std::unique_ptr<TFramedSocket>(const std::string& token)>;

    // The socket must have passed the hello already, and reopen must return one in the same state.
    TSocketLink(std::unique_ptr<TFramedSocket> socket, int callTimeout, Reopen reopen, std::string token)
        : m_socket(std::move(socket)), m_timeout(callTimeout), m_reopen(std::move(reopen)), m_token(std::move(token))
    {
    }

    Variant Call(const AnsiString& member, DispatchKind kind, std::span<Variant> args)
    {
        // Held for the whole exchange, because answers carry no request number and are matched by
        // order alone. SetToken, Close and Secure therefore wait for a running call.
        std::lock_guard guard(m_lock);
        // The server may close the connection as idle between the check
        // and the request; it then says it did not read the request, which
        // goes again on a new connection. A server closing each new
        // connection at once is told apart by the count.
        for (int attempt = 1;; ++attempt) {
            // An open socket is used as it is; otherwise Resume makes a new one. False from Resume
            // counts as a used attempt, just like an idle notice in Exchange.
            const bool open = (m_socket && !m_socket->PeerClosed()) || Resume();
            std::optional<Variant> result = open ? Exchange(member, kind, args) : std::nullopt;
            if (result) {
                // An opening call answered with 0 was accepted, so its arguments are kept for
                // Resume.
                if (kind == DispatchKind::Method && member == kOpeningCall && VarIsOrdinal(*result) && result->AsInteger() == 0)
                    m_opening.assign(args.begin(), args.end());
                return *result;
            }
            if (attempt == kAttempts)
                throw ESocketError("Connection to the application server lost: it closed the connection as idle " +
                    std::to_string(kAttempts) + " times before reading the request");
        }
    }

    // Takes effect at the next reopening; the present connection stays as it was greeted.
    void SetToken(std::string token)
    {
        std::lock_guard guard(m_lock);
        m_token = std::move(token);
    }

    void Close()
    {
        std::lock_guard guard(m_lock);
        m_socket.reset();
        // Dispatch and provider objects may still hold the link. Without an opener their next call
        // fails in Resume instead of quietly connecting again.
        m_reopen = nullptr;
    }

    bool Secure()
    {
        std::lock_guard guard(m_lock);
        return m_socket && m_socket->Secure();
    }

private:
    static constexpr const char* kOpeningCall = "Connect";
    static constexpr int kAttempts = 3;

    // The answer; empty when the server closed the connection as idle
    // without reading the request (the link is dropped then).
    std::optional<Variant> Exchange(const AnsiString& member, DispatchKind kind, std::span<Variant> args)
    {
        // Runs with the lock held and m_socket set. The idle notice must be tested before
        // TakeAnswer, which would throw it as an ordinary error.
        try {
            m_socket->Send(MakeRequest(member, kind, args));
            std::optional<Variant> answer = m_socket->Receive(m_timeout);
            if (!answer)
                throw ESocketError("The application server closed the connection");
            if (IsIdleClose(*answer)) {
                m_socket.reset();
                return std::nullopt;
            }
            return TakeAnswer(*answer, args);
        } catch (const ESocketError& e) {
            // A failed exchange leaves the stream out of step: the link is
            // dropped, and the next call opens a new one.
            m_socket.reset();
            throw ESocketError("Connection to the application server lost: " + e.Message().str());
        }
    }

    // Opens the connection again and repeats the opening call; false when
    // the server closed the new one as idle before reading that call.
    bool Resume()
    {
        // Drops the old socket first, so a failed reopening leaves none behind and the next call
        // tries again.
        m_socket.reset();
        if (!m_reopen)
            throw ESocketError("The connection to the application server was closed");
        try {
            m_socket = m_reopen(m_token);
        } catch (const ESocketError& e) {
            throw ESocketError("Connection to the application server lost, and it cannot be opened again (" +
                e.Message().str() + "); what is being edited is kept: try again once the server answers");
        }
        // Nothing to repeat: the hello made by the opener is enough.
        if (m_opening.empty())
            return true;
        // A copy, since Exchange writes changed arguments back and m_opening must stay as it is
        // for the next reopening.
        std::vector<Variant> args = m_opening;
        // Goes through Exchange and not Call, which would lock m_lock a second time and block
        // itself.
        std::optional<Variant> answer = Exchange(kOpeningCall, DispatchKind::Method, args);
        if (!answer)
            return false;
        if (!VarIsOrdinal(*answer) || answer->AsInteger() != 0) {
            // Without an accepted session the new connection must not carry further calls, so it
            // is dropped.
            m_socket.reset();
            throw ESocketError("The connection to the application server was closed, and the server no longer takes "
                "this session (answer " + VarToStr(*answer).str() + "): what is being edited is kept, but it can "
                "be saved only after logging in again");
        }
        return true;
    }

    std::mutex m_lock;
    std::unique_ptr<TFramedSocket> m_socket;
    int m_timeout;
    Reopen m_reopen;
    std::string m_token;
    // The arguments of the session's opening call, once it was accepted.
    std::vector<Variant> m_opening;
};

} // namespace socketwire

namespace {

using socketwire::TSocketLink;

// AppServer(): member calls by name.
class TSocketDispatch : public IDispatch {
public:
    explicit TSocketDispatch(std::shared_ptr<TSocketLink> link) : m_link(std::move(link)) {}
    Variant Invoke(const AnsiString& name, DispatchKind kind, std::span<Variant> args) override
    {
        return m_link->Call(name, kind, args);
    }

private:
    std::shared_ptr<TSocketLink> m_link;
};

// GetServer(): the provider calls, sent as members of the same names.
class TSocketAppServer : public IAppServer {
public:
    explicit TSocketAppServer(std::shared_ptr<TSocketLink> link) : m_link(std::move(link)) {}

    Variant AS_ApplyUpdates(const AnsiString& providerName, const Variant& delta, int maxErrors, int& errorCount,
                            Variant& ownerData) override
    {
        // The array follows the parameter order of the member. TakeAnswer replaces changed
        // elements by index, so the copies below must use the same positions. If the call throws,
        // the caller's variables stay untouched.
        Variant args[] = {providerName, delta, maxErrors, errorCount, ownerData};
        Variant r = m_link->Call("AS_ApplyUpdates", DispatchKind::Method, args);
        errorCount = args[3].AsInteger();
        ownerData = args[4];
        return r;
    }
    Variant AS_GetRecords(const AnsiString& providerName, int count, int& recsOut, int options,
                          const WideString& commandText, Variant& params, Variant& ownerData) override
    {
        Variant args[] = {providerName, count, recsOut, options, commandText, params, ownerData};
        Variant r = m_link->Call("AS_GetRecords", DispatchKind::Method, args);
        // Positions 2, 5 and 6 are recsOut, params and ownerData; the other arguments only go in.
        recsOut = args[2].AsInteger();
        params = args[5];
        ownerData = args[6];
        return r;
    }
    Variant AS_DataRequest(const AnsiString& providerName, const Variant& data) override
    {
        Variant args[] = {providerName, data};
        return m_link->Call("AS_DataRequest", DispatchKind::Method, args);
    }
    Variant AS_GetProviderNames() override { return m_link->Call("AS_GetProviderNames", DispatchKind::Method, {}); }
    Variant AS_GetParams(const AnsiString& providerName, Variant& ownerData) override
    {
        Variant args[] = {providerName, ownerData};
        Variant r = m_link->Call("AS_GetParams", DispatchKind::Method, args);
        ownerData = args[1];
        return r;
    }
    Variant AS_RowRequest(const AnsiString& providerName, const Variant& row, int requestType,
                          Variant& ownerData) override
    {
        Variant args[] = {providerName, row, requestType, ownerData};
        Variant r = m_link->Call("AS_RowRequest", DispatchKind::Method, args);
        ownerData = args[3];
        return r;
    }
    void AS_Execute(const AnsiString& providerName, const WideString& commandText, Variant& params,
                    Variant& ownerData) override
    {
        Variant args[] = {providerName, commandText, params, ownerData};
        m_link->Call("AS_Execute", DispatchKind::Method, args);
        params = args[2];
        ownerData = args[3];
    }

private:
    std::shared_ptr<TSocketLink> m_link;
};

// What new connections of this process start with.
struct Defaults {
    // Guards both strings, which may be set and read from different threads.
    std::mutex lock;
    std::string token;
    // The site's trust file, as the host that started this process set it
    // for every library of the process.
    std::string tlsCAFile = [] {
        const char* file = std::getenv(kTlsTrustVariable);
        return std::string(file ? file : "");
    }();
};

Defaults& Default()
{
    // Built on first use, which is also when the environment is read; later changes to the
    // variable have no effect.
    static Defaults d;
    return d;
}

} // namespace

// Reaches only connections created afterwards, because Create copies the value.
void TSocketConnection::SetDefaultSessionToken(const std::string& token)
{
    std::lock_guard guard(Default().lock);
    Default().token = token;
}

std::string TSocketConnection::DefaultSessionToken()
{
    std::lock_guard guard(Default().lock);
    return Default().token;
}

void TSocketConnection::SetDefaultTlsCAFile(const std::string& path)
{
    std::lock_guard guard(Default().lock);
    Default().tlsCAFile = path;
}

std::string TSocketConnection::DefaultTlsCAFile()
{
    std::lock_guard guard(Default().lock);
    return Default().tlsCAFile;
}

void TSocketConnection::Create(TComponent* owner)
{
    inherited::Create(owner);
    // Each connection keeps its own copy, which SetSessionToken and SetTlsCAFile can then change
    // for it alone.
    m_token = DefaultSessionToken();
    m_tlsCAFile = DefaultTlsCAFile();
}

void TSocketConnection::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TSocketConnection>();
    p.String("Address", &TSocketConnection::Address, &TSocketConnection::SetAddress);
    p.String("Host", &TSocketConnection::Host, &TSocketConnection::SetHost);
    p.Integer("Port", &TSocketConnection::Port, &TSocketConnection::SetPort).Default(211);
    p.String("ServerName", &TSocketConnection::ServerName, &TSocketConnection::SetServerName);
    p.String("ServerGUID", &TSocketConnection::ServerGUID, &TSocketConnection::SetServerGUID);
}

// DoConnect copies the settings into the opener that the link keeps. A change on an open
// connection would not reach a later reopening, so it is refused.
void TSocketConnection::RequireDisconnected(const char* what) const
{
    if (Connected())
        throw ESocketError(std::string("Cannot change ") + what + " of an open socket connection");
}

void TSocketConnection::SetAddress(const AnsiString& v)
{
    RequireDisconnected("the address");
    m_address = v;
}

void TSocketConnection::SetHost(const AnsiString& v)
{
    RequireDisconnected("the host");
    m_host = v;
}

void TSocketConnection::SetPort(int v)
{
    RequireDisconnected("the port");
    m_port = v;
}

void TSocketConnection::SetServerName(const AnsiString& v)
{
    RequireDisconnected("the server name");
    m_serverName = v;
}

void TSocketConnection::SetTlsCAFile(std::string path)
{
    RequireDisconnected("the TLS trust file");
    m_tlsCAFile = std::move(path);
}

void TSocketConnection::SetTlsOnLoopback(bool v)
{
    RequireDisconnected("the TLS setting");
    m_tlsOnLoopback = v;
}

// False without a link, and also while the link has lost its socket and not yet opened a new one.
bool TSocketConnection::Secure() const { return m_link && m_link->Secure(); }

Variant TSocketConnection::AppServer() const { return m_appServer; }

void TSocketConnection::DoConnect()
{
    constexpr int kConnectTimeoutMs = 10000;
    // The address wins over the host name when both are set.
    const std::string host = !m_address.IsEmpty() ? m_address.str() : m_host.str();
    // Local copies, so that the opener below captures values and not this object, which the link
    // may outlive.
    const std::string serverName = m_serverName.str(), caFile = m_tlsCAFile;
    const int port = m_port;
    const bool tlsOnLoopback = m_tlsOnLoopback;
    auto refuse = [host] {
        throw ESocketError("Refusing to connect to " + host +
            ": the connection leaves this machine, so it must run over TLS, and no trusted certificate file is "
            "configured to verify the server with");
    };
    // A name that plainly is not this machine is refused before a single
    // byte goes out; one that only resolves elsewhere, once connected.
    if (caFile.empty() && !host.empty() && !socketwire::IsLoopbackAddress(host) && !tlsOnLoopback)
        refuse();
    // Opens the connection and says hello; the link does it again when the
    // server has closed the connection between calls.
    auto open = [=](const std::string& token) {
        socketwire::TWireLimits limits;
        auto socket = socketwire::TFramedSocket::Connect(host, port, kConnectTimeoutMs, limits);
        if (tlsOnLoopback || !socket->OnLoopback()) {
            if (caFile.empty())
                refuse();
            socket->ConnectTls(*socketwire::TTlsContext::ForClient(caFile), host, kConnectTimeoutMs);
        }
        socket->Send(socketwire::MakeHello(AnsiString(serverName), token));
        std::optional<Variant> answer = socket->Receive(10000);
        if (!answer)
            throw ESocketError("The application server closed the connection during the handshake");
        // The result is of no interest, but a server that refuses the hello answers with an error,
        // which is thrown here.
        socketwire::TakeAnswer(*answer, {});
        return socket;
    };
    // The first connection uses the same opener as later ones. If it throws, m_link and the
    // objects below are not replaced.
    m_link = std::make_shared<TSocketLink>(open(m_token), m_callTimeout, open, m_token);
    // Provider calls and calls by name go through one link, so they share its socket, its lock and
    // its session.
    m_server = std::make_shared<TSocketAppServer>(m_link);
    m_appServer = Variant(std::shared_ptr<IDispatch>(std::make_shared<TSocketDispatch>(m_link)));
}

void TSocketConnection::SetSessionToken(std::string token)
{
    // The link needs the token for reopening, the member for the next DoConnect. The link gets its
    // copy before the string is moved away.
    if (m_link)
        m_link->SetToken(token);
    m_token = std::move(token);
}

void TSocketConnection::DoDisconnect()
{
    // Closing comes before letting go, because objects handed out earlier keep the link alive;
    // their calls then report a closed connection.
    if (m_link)
        m_link->Close();
    m_link.reset();
}
