/*
 * Keeps one private signing key in a PEM file and signs byte strings with it. The constructor
 * loads the key or, when loading yields nothing, generates and stores one, so a constructed object
 * holds a usable handle. Signing and the hex export only read that handle, and each signature gets
 * its own OpenSSL context.
 */
#include "tools/service/update_signing.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace lumivale::service {

struct UpdateSigner::Key {
    // Owned here. It stays null until the constructor fills it, and EVP_PKEY_free accepts null, so
    // a constructor that throws midway still cleans up.
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

namespace {

EVP_PKEY* load_key(const std::filesystem::path& file) {
    FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        return nullptr;
    }
    EVP_PKEY* key = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
    std::fclose(in);
    return key;
}

EVP_PKEY* make_key(const std::filesystem::path& file) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (key == nullptr) {
        throw std::runtime_error("test service: cannot make the update signing key");
    }
    std::filesystem::create_directories(file.parent_path());
    // A private key: readable by its owner only, as the TLS keys beside it.
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The mode given to open applies only to a newly created file, so fchmod also narrows an
    // existing one before key bytes are written. After fdopen succeeds, the stream owns the
    // descriptor and fclose closes it; otherwise it is closed by hand below.
    FILE* out = fd < 0 || ::fchmod(fd, 0600) != 0 ? nullptr : ::fdopen(fd, "wb");
    if (out == nullptr && fd >= 0) {
        ::close(fd);
    }
    const bool written = out != nullptr &&
                         PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (out != nullptr) {
        std::fclose(out);
    }
    if (!written) {
        EVP_PKEY_free(key);
        throw std::runtime_error("test service: cannot write " + file.string());
    }
    return key;
}

}  // namespace

UpdateSigner::UpdateSigner(const std::filesystem::path& data_dir) : key_(std::make_unique<Key>()) {
    const std::filesystem::path file = data_dir / "update-signing.pem";
    key_->pkey = load_key(file);
    if (key_->pkey != nullptr) {
        // A key an earlier version wrote open to others is closed.
        std::error_code ignored;
        std::filesystem::permissions(
            file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::perm_options::replace, ignored);
    } else {
        key_->pkey = make_key(file);
    }
}

// Defined here because unique_ptr needs the complete Key type to delete it.
UpdateSigner::~UpdateSigner() = default;

std::string UpdateSigner::sign(const std::string& data) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    const bool signed_ok =
        context != nullptr &&
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_->pkey) == 1 &&
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(context);
    if (!signed_ok) {
        throw std::runtime_error("test service: cannot sign the update package");
    }
    signature.resize(length);
    return signature;
}

std::string UpdateSigner::public_key_hex() const {
    unsigned char raw[32];
    std::size_t length = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key_->pkey, raw, &length) != 1) {
        throw std::runtime_error("test service: cannot read the update key");
    }
    static const char* const digits = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < length; ++i) {
        // High half first: byte 0xA7 becomes "a7", and 32 bytes give 64 digits.
        hex += digits[raw[i] >> 4U];
        hex += digits[raw[i] & 0x0FU];
    }
    return hex;
}

}  // namespace lumivale::service
