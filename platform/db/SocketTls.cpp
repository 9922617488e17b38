#include "platform/db/SocketTls_p.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

namespace socketwire {

namespace {

// The reasons OpenSSL queued for the last failure, oldest first; the queue
// is left empty for the next call of this thread.
std::string TlsErrors()
{
    std::string out;
    while (unsigned long e = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(e, text, sizeof text);
        if (!out.empty())
            out += "; ";
        out += text;
    }
    return out.empty() ? "no reason given" : out;
}

// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE when
// the peer has gone and would end the whole process. This one writes with
// MSG_NOSIGNAL and otherwise behaves like it on a non-blocking descriptor.
int BioWrite(BIO* bio, const char* data, int size)
{
    BIO_clear_retry_flags(bio);
    int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
    for (;;) {
        ssize_t n = ::send(fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            BIO_set_retry_write(bio);
        return -1;
    }
}

int BioRead(BIO* bio, char* data, int size)
{
    BIO_clear_retry_flags(bio);
    int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
    for (;;) {
        ssize_t n = ::recv(fd, data, static_cast<std::size_t>(size), MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            BIO_set_retry_read(bio);
        return -1;
    }
}

long BioCtrl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int BioCreate(BIO* bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD* SocketBioMethod()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "kw framed socket");
        if (!m || !BIO_meth_set_write(m, BioWrite) || !BIO_meth_set_read(m, BioRead) || !BIO_meth_set_ctrl(m, BioCtrl) ||
            !BIO_meth_set_create(m, BioCreate))
            throw ESocketError("Cannot set up TLS: " + TlsErrors());
        return m;
    }();
    return method;
}

SSL_CTX* NewContext(const SSL_METHOD* method)
{
    ERR_clear_error();
    SSL_CTX* ctx = SSL_CTX_new(method);
    if (!ctx)
        throw ESocketError("Cannot set up TLS: " + TlsErrors());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Every frame carries its own length, so a peer that drops the
    // connection without a TLS goodbye cannot cut a message short unseen;
    // it counts as a plain close, as on a plain socket.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return ctx;
}

bool IsNumericAddress(const std::string& host)
{
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

} // namespace

std::shared_ptr<TTlsContext> TTlsContext::ForServer(const std::string& certificateFile, const std::string& keyFile)
{
    if (certificateFile.empty() || keyFile.empty())
        throw ESocketError("TLS needs both a certificate file and a key file");
    SSL_CTX* ctx = NewContext(TLS_server_method());
    std::shared_ptr<TTlsContext> context(new TTlsContext(ctx));
    if (SSL_CTX_use_certificate_chain_file(ctx, certificateFile.c_str()) != 1)
        throw ESocketError("Cannot use the TLS certificate file " + certificateFile + ": " + TlsErrors());
    if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        throw ESocketError("Cannot use the TLS key file " + keyFile + ": " + TlsErrors());
    if (SSL_CTX_check_private_key(ctx) != 1)
        throw ESocketError("The TLS key file " + keyFile + " does not belong to the certificate " + certificateFile);
    return context;
}

std::shared_ptr<TTlsContext> TTlsContext::ForClient(const std::string& trustFile)
{
    if (trustFile.empty())
        throw ESocketError("TLS needs a file of trusted certificates to verify the server with");
    SSL_CTX* ctx = NewContext(TLS_client_method());
    std::shared_ptr<TTlsContext> context(new TTlsContext(ctx));
    if (SSL_CTX_load_verify_locations(ctx, trustFile.c_str(), nullptr) != 1)
        throw ESocketError("Cannot read the trusted certificates of " + trustFile + ": " + TlsErrors());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    // A certificate of the trust file is trusted for itself, so the file may
    // pin the server's own certificate instead of naming its CA.
    X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(ctx), X509_V_FLAG_PARTIAL_CHAIN);
    return context;
}

TTlsContext::~TTlsContext() { SSL_CTX_free(m_ctx); }

namespace detail {

std::unique_ptr<TTlsStream> TTlsStream::Make(int fd, const TTlsContext& context)
{
    ERR_clear_error();
    SSL* ssl = SSL_new(context.Handle());
    BIO* bio = ssl ? BIO_new(SocketBioMethod()) : nullptr;
    if (!bio) {
        SSL_free(ssl);
        throw ESocketError("Cannot set up TLS: " + TlsErrors());
    }
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
    SSL_set_bio(ssl, bio, bio);
    return std::unique_ptr<TTlsStream>(new TTlsStream(ssl));
}

std::unique_ptr<TTlsStream> TTlsStream::Accept(int fd, const TTlsContext& context, Deadline deadline)
{
    std::unique_ptr<TTlsStream> stream = Make(fd, context);
    SSL_set_accept_state(stream->m_ssl);
    stream->Handshake(fd, deadline, "the client");
    return stream;
}

std::unique_ptr<TTlsStream> TTlsStream::Connect(int fd, const TTlsContext& context, const std::string& host,
    Deadline deadline)
{
    std::unique_ptr<TTlsStream> stream = Make(fd, context);
    SSL* ssl = stream->m_ssl;
    // The certificate must be issued to what the client asked for: the
    // address itself, or the host name (which the server also hears, to
    // choose its certificate by).
    bool named = IsNumericAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1
                                        : SSL_set1_host(ssl, host.c_str()) == 1 &&
                                              SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
    if (!named)
        throw ESocketError("Cannot check a TLS certificate against the name " + host + ": " + TlsErrors());
    SSL_set_connect_state(ssl);
    stream->Handshake(fd, deadline, host);
    if (!SSL_get0_peer_certificate(ssl) || SSL_get_verify_result(ssl) != X509_V_OK)
        throw ESocketError("The application server at " + host + " showed no certificate that verifies");
    return stream;
}

TTlsStream::~TTlsStream() { SSL_free(m_ssl); }

void TTlsStream::Handshake(int fd, Deadline deadline, const std::string& peer)
{
    for (;;) {
        ERR_clear_error();
        int rc = SSL_do_handshake(m_ssl);
        if (rc == 1)
            return;
        int error = SSL_get_error(m_ssl, rc);
        short want = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        if (want == 0) {
            std::string why;
            long verify = SSL_get_verify_result(m_ssl);
            if (SSL_is_server(m_ssl) == 0 && verify != X509_V_OK)
                why = std::string("its certificate does not verify: ") + X509_verify_cert_error_string(verify);
            else if (error == SSL_ERROR_SYSCALL || error == SSL_ERROR_ZERO_RETURN)
                why = "the other side closed the connection (does it serve TLS here?)";
            else
                why = TlsErrors();
            throw ESocketError("TLS handshake with " + peer + " failed: " + why);
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, want, 0};
        int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            throw ESocketError("TLS handshake with " + peer + " timed out");
    }
}

ssize_t TTlsStream::Read(void* buffer, std::size_t size, short& wantEvents)
{
    ERR_clear_error();
    std::size_t n = 0;
    int ok = SSL_read_ex(m_ssl, buffer, size, &n);
    return Outcome(ok, n, wantEvents, "The TLS session was broken: ");
}

ssize_t TTlsStream::Write(const void* buffer, std::size_t size, short& wantEvents)
{
    ERR_clear_error();
    std::size_t n = 0;
    int ok = SSL_write_ex(m_ssl, buffer, size, &n);
    return Outcome(ok, n, wantEvents, "The connection was lost while sending over TLS: ");
}

ssize_t TTlsStream::Outcome(int ok, std::size_t moved, short& wantEvents, const char* failure)
{
    if (ok == 1)
        return static_cast<ssize_t>(moved);
    switch (SSL_get_error(m_ssl, ok)) {
    case SSL_ERROR_WANT_READ:
        wantEvents = POLLIN;
        return -1;
    case SSL_ERROR_WANT_WRITE:
        wantEvents = POLLOUT;
        return -1;
    case SSL_ERROR_ZERO_RETURN:
        return 0;
    default:
        m_failed = true;
        throw ESocketError(failure + TlsErrors());
    }
}

bool TTlsStream::Pending() const { return SSL_pending(m_ssl) > 0; }

void TTlsStream::Close()
{
    // A session that failed must not say goodbye (OpenSSL forbids it).
    if (!m_failed && SSL_is_init_finished(m_ssl))
        SSL_shutdown(m_ssl);
    ERR_clear_error();
}

} // namespace detail

} // namespace socketwire
