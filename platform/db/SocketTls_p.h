#pragma once
// The TLS layer under TFramedSocket (SocketConnection.h): one OpenSSL
// session over a connected non-blocking descriptor, read and written the way
// the socket's own loops read and write a plain descriptor. Only this unit
// and SocketTls.cpp see OpenSSL.

#include "platform/db/SocketConnection.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>

struct ssl_st;

namespace socketwire::detail {

class TTlsStream {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // Runs the server's or the client's side of the handshake on fd until
    // it completes or the deadline passes; raises ESocketError when it
    // fails, naming why (a certificate that does not verify, a peer that
    // speaks no TLS). host is the name or address the client asked for:
    // the server's certificate must be issued to it.
    static std::unique_ptr<TTlsStream> Accept(int fd, const TTlsContext& context, Deadline deadline);
    static std::unique_ptr<TTlsStream> Connect(int fd, const TTlsContext& context, const std::string& host,
        Deadline deadline);
    ~TTlsStream();
    TTlsStream(const TTlsStream&) = delete;
    TTlsStream& operator=(const TTlsStream&) = delete;

    // As recv and send with MSG_DONTWAIT: the bytes moved, 0 when the peer
    // closed the session, -1 when the call would block; wantEvents then
    // holds the poll events to wait for (TLS may have to write to read).
    // Other failures raise ESocketError.
    ssize_t Read(void* buffer, std::size_t size, short& wantEvents);
    ssize_t Write(const void* buffer, std::size_t size, short& wantEvents);
    // Decrypted bytes that wait in the session, so polling the descriptor
    // would not show them.
    bool Pending() const;
    // Tells the peer the session ends, without waiting for its answer.
    void Close();

private:
    explicit TTlsStream(ssl_st* ssl) : m_ssl(ssl) {}
    // A session on fd not yet started either way.
    static std::unique_ptr<TTlsStream> Make(int fd, const TTlsContext& context);
    void Handshake(int fd, Deadline deadline, const std::string& peer);
    // What Read and Write answer for the result ok of SSL_read_ex or
    // SSL_write_ex that moved the given bytes.
    ssize_t Outcome(int ok, std::size_t moved, short& wantEvents, const char* failure);

    ssl_st* m_ssl;
    // A read or write failed fatally; the session may no longer say goodbye.
    bool m_failed = false;
};

} // namespace socketwire::detail
