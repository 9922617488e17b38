#pragma once
// Test support for TLS: throw-away self-signed certificates, made with the
// OpenSSL API in the test's own folder, and a network of the test's own with
// an address off the loopback interface (to reach the daemon the way a
// network client does, without touching the machine's network).
//
//   TestCertificate cert = MakeTestCertificate(dir, "server", "IP:127.0.0.1");
//   options.TlsCertificateFile = cert.CertificateFile; options.TlsKeyFile = cert.KeyFile;

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <sched.h>
#include <memory>
#include <netinet/in.h>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace appserver::testing {

struct TestCertificate {
    std::string CertificateFile;
    std::string KeyFile;
};

// A certificate valid for the next hour for the subject alternative names
// given in OpenSSL's form ("IP:127.0.0.1,DNS:localhost"), signed by its own
// new P-256 key; both written as PEM files named after stem into dir.
inline TestCertificate MakeTestCertificate(const std::filesystem::path& dir, const std::string& stem,
    const std::string& altNames)
{
    auto fail = [](const char* what) { throw std::runtime_error(std::string("making a test certificate: ") + what); };
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, void (*)(X509*)> cert(X509_new(), X509_free);
    if (!key || !cert)
        fail("no key");
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f;
    std::unique_ptr<BIGNUM, void (*)(BIGNUM*)> bn(BN_bin2bn(serial, sizeof serial, nullptr), BN_free);
    X509_set_version(cert.get(), 2);
    BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(stem.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, altNames.c_str());
    if (!ext)
        fail("bad alternative names");
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        fail("cannot sign");
    TestCertificate out{(dir / (stem + ".crt")).string(), (dir / (stem + ".key")).string()};
    FILE* f = std::fopen(out.CertificateFile.c_str(), "w");
    if (!f || PEM_write_X509(f, cert.get()) != 1)
        fail("cannot write the certificate");
    std::fclose(f);
    f = std::fopen(out.KeyFile.c_str(), "w");
    if (!f || PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        fail("cannot write the key");
    std::fclose(f);
    return out;
}

// A network namespace of the calling thread's own while it lives, with the
// address 10.213.1.1 on a virtual cable off the loopback interface; threads
// the thread starts meanwhile (a daemon's) live in it too. It needs root;
// Failure() says why there is none.
class TOwnNetwork {
public:
    static constexpr const char* Address = "10.213.1.1";
    TOwnNetwork()
    {
        if (::geteuid() != 0) {
            failure = "making a network namespace needs root";
            return;
        }
        before = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (before < 0 || ::unshare(CLONE_NEWNET) != 0) {
            failure = "cannot make a network namespace";
            return;
        }
        if (std::system("ip link set lo up && ip link add kwnet0 type veth peer name kwnet1 && "
                        "ip addr add 10.213.1.1/24 dev kwnet0 && ip link set kwnet0 up && "
                        "ip link set kwnet1 up") != 0)
            failure = "ip (iproute2) cannot set up the namespace's cable";
    }
    ~TOwnNetwork()
    {
        if (before >= 0) {
            ::setns(before, CLONE_NEWNET);
            ::close(before);
        }
    }
    TOwnNetwork(const TOwnNetwork&) = delete;
    TOwnNetwork& operator=(const TOwnNetwork&) = delete;
    const std::string& Failure() const { return failure; }

private:
    int before = -1;
    std::string failure;
};

} // namespace appserver::testing
