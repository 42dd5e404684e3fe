/*
 * Builds two self-signed test CAs and four server certificates with OpenSSL and writes them as PEM
 * files. make_certs creates the CAs in memory, write_server issues each server pair from one of
 * them, and make_cert holds the layout that both kinds share. ca.pem is written last and is the
 * marker cert_files tests before it decides to generate. The CA keys are not written, so a
 * finished set cannot be extended, only made anew as a whole.
 */
#include "tools/service/certs.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace lumivale::service {
namespace {

// These deleters let unique_ptr free the OpenSSL objects when a failed check throws partway.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
// Freeing a file BIO also closes its file, which flushes what was written.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// OpenSSL calls signal failure by null, zero or a negative value, so callers reduce each result to
// a bool first.
void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificates: ") + what + " failed");
    }
}

Key make_key() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Some values are computed from these two certificates: "hash" from the subject's public key,
    // "keyid:always" from the issuer's key identifier.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "certificate extension");
    const int added = X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so the extension is freed here either way, before the check that
    // may throw.
    X509_EXTENSION_free(ext);
    check(added == 1, "adding an extension");
}

// A certificate for key, named cn, signed by issuer_key (self-signed when issuer is null), valid
// from `valid_from` seconds from now (an hour ago unless told).
Cert make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, bool is_ca,
               const char* alt_names, long valid_from = -3600L) {
    Cert cert(X509_new());
    check(cert != nullptr, "X509_new");
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    std::uint32_t serial = 0;
    check(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1, "RAND_bytes");
    // The mask keeps the serial from going negative: 0xffffffff becomes 0x7fffffff. Random serials
    // make a repeat under one CA name unlikely, also when the set is made again.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(serial & 0x7fffffff));
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), valid_from);
    // Counted from now, not from valid_from: a certificate that starts in 24 hours is valid for
    // 3649 days, not 3650.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 24 * 3600);
    check(X509_set_pubkey(cert.get(), key) == 1, "X509_set_pubkey");
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Lumivale Test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                               -1, -1, 0);
    // Without an issuer the certificate is its own signer, so its subject name must be complete
    // before it is copied as the issuer name.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "issuer name");
    // Needs the public key set above. In a CA this is the identifier that its server certificates
    // repeat as their authority key.
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (is_ca) {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        // alt_names is read only on this branch, which is why the CA calls may pass null.
        add_extension(cert.get(), signer, NID_subject_alt_name, alt_names);
    }
    // Signing comes last because the signature covers every field and extension set above. Success
    // is the signature's size, hence the test for a positive value.
    check(X509_sign(cert.get(), issuer_key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

void write_cert(const std::filesystem::path& file, X509* cert) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_file(file.c_str(), "w"));
    check(bio != nullptr, "opening a certificate file");
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "writing a certificate");
}

void write_key(const std::filesystem::path& file, EVP_PKEY* key) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_file(file.c_str(), "w"));
    check(bio != nullptr, "opening a key file");
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing a key");
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void write_server(const std::filesystem::path& dir, const std::string& stem, X509* ca,
                  EVP_PKEY* ca_key, const char* alt_names, long valid_from = -3600L) {
    Key key = make_key();
    Cert cert = make_cert(key.get(), "127.0.0.1", ca, ca_key, false, alt_names, valid_from);
    write_cert(dir / (stem + ".pem"), cert.get());
    write_key(dir / (stem + ".key"), key.get());
}

}  // namespace

void make_certs(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    const char* local_names = "IP:127.0.0.1,DNS:localhost";
    Key ca_key = make_key();
    Cert ca = make_cert(ca_key.get(), "Lumivale Test CA", nullptr, ca_key.get(), true, nullptr);
    Key other_key = make_key();
    Cert other =
        make_cert(other_key.get(), "Unrelated Test CA", nullptr, other_key.get(), true, nullptr);
    write_server(dir, "server", ca.get(), ca_key.get(), local_names);
    write_server(dir, "other-server", other.get(), other_key.get(), local_names);
    write_server(dir, "wronghost-server", ca.get(), ca_key.get(), "DNS:wrong-host.invalid");
    write_server(dir, "future-server", ca.get(), ca_key.get(), local_names, 24L * 3600);
    write_cert(dir / "other-ca.pem", other.get());
    write_cert(dir / "ca.pem", ca.get());  // last: its presence means the set is complete
}

// Only ca.pem is looked at: after a run that stopped before that last write the whole set is made
// again over what is there, while a finished set is reused as it is.
CertFiles cert_files(const std::filesystem::path& dir, CertChoice choice) {
    if (!std::filesystem::exists(dir / "ca.pem")) {
        make_certs(dir);
    }
    const char* stem = choice == CertChoice::wrong_ca        ? "other-server"
                       : choice == CertChoice::wrong_host    ? "wronghost-server"
                       : choice == CertChoice::not_yet_valid ? "future-server"
                                                             : "server";
    return CertFiles{dir / "ca.pem", dir / "other-ca.pem", dir / (std::string(stem) + ".pem"),
                     dir / (std::string(stem) + ".key")};
}

}  // namespace lumivale::service
