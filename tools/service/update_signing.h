#pragma once
// The test service's key for update packages: an Ed25519 key pair kept as "update-signing.pem"
// in the data folder (made on first use), with which the service signs every package it offers
// ("<package>.sig": the 64 signature bytes). The object is immutable once built, so any thread
// may sign. OpenSSL or file failures throw std::runtime_error.
#include <filesystem>
#include <memory>
#include <string>

namespace lumivale::service {

class UpdateSigner {
public:
    explicit UpdateSigner(const std::filesystem::path& data_dir);
    ~UpdateSigner();
    UpdateSigner(const UpdateSigner&) = delete;
    UpdateSigner& operator=(const UpdateSigner&) = delete;

    std::string sign(const std::string& data) const;
    // The public key as 64 hex digits, the form of the build setting LUMIVALE_UPDATE_PUBLIC_KEY.
    std::string public_key_hex() const;

private:
    struct Key;
    std::unique_ptr<Key> key_;
};

}  // namespace lumivale::service
