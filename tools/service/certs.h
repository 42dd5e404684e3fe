#pragma once
// Test certificates made at run time with OpenSSL: a test CA with a server certificate for
// 127.0.0.1/localhost, a second unrelated CA with a server certificate of its own (for tests that
// a server signed by the wrong CA is refused), and a certificate of the test CA for another host
// name, and one of the test CA that becomes valid only a day from now. Throws std::runtime_error
// when OpenSSL or the file system fails.
#include <filesystem>

namespace lumivale::service {

// Which certificate the HTTPS listener presents.
enum class CertChoice {
    trusted,        // server.pem: signed by ca.pem, names 127.0.0.1 and localhost
    wrong_ca,       // other-server.pem: signed by other-ca.pem, same names
    wrong_host,     // wronghost-server.pem: signed by ca.pem, names only wrong-host.invalid
    not_yet_valid,  // future-server.pem: signed by ca.pem, same names, valid from tomorrow
};

struct CertFiles {
    std::filesystem::path ca;        // ca.pem: the CA that clients should trust
    std::filesystem::path other_ca;  // other-ca.pem: an unrelated CA
    std::filesystem::path cert;      // the chosen server certificate
    std::filesystem::path key;       // its private key
};

// Writes ca.pem, server.pem, server.key, other-ca.pem, other-server.pem, other-server.key,
// wronghost-server.pem, wronghost-server.key, future-server.pem and future-server.key into dir
// (created when missing).
void make_certs(const std::filesystem::path& dir);

// The file names inside dir for the given choice; makes the files first when ca.pem is missing.
CertFiles cert_files(const std::filesystem::path& dir, CertChoice choice);

}  // namespace lumivale::service
