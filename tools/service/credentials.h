#pragma once
// The service side of account credentials: the password hash (Base64 of the SHA-1 digest of the
// password's UTF-8 bytes) and the reading of the "Authorization: Basic <token>" header, whose
// token is Base64 of "uid:hash". Stateless; nothing here throws on bad input.
#include <optional>
#include <string>

namespace lumivale::service {

std::string base64_encode(const std::string& bytes);
// Strict standard-alphabet decoding with padding; nullopt for anything else.
std::optional<std::string> base64_decode(const std::string& text);

std::string password_hash(const std::string& password_utf8);
std::string make_token(const std::string& uid, const std::string& hash);

struct Credentials {
    std::string uid;
    std::string hash;
};

// The uid and hash carried by an Authorization header value, or nullopt when it is not
// "Basic " + a token of that form.
std::optional<Credentials> parse_authorization(const std::string& header_value);

}  // namespace lumivale::service
