#pragma once
// Test support for TLS: throw-away self-signed certificates, made with the
// OpenSSL API in the test's own folder, and the machine's first address off
// the loopback interface (to reach the daemon the way a network client does).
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
#include <ifaddrs.h>
#include <net/if.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <stdexcept>
#include <string>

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

// The first IPv4 address of an interface that is up and not the loopback
// one; empty on a machine without a network.
inline std::optional<std::string> NonLoopbackAddress()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<std::string> found;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text))
            found = text;
    }
    ::freeifaddrs(list);
    return found;
}

} // namespace appserver::testing
