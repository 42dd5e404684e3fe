// Credentials: the password hash, the token and the Base64 form the service checks, against
// vectors computed independently (openssl sha1 | base64).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interop/account.h"
#include "interop/base64.h"

namespace {

// Checks how an account turns a uid and password into a hash and a token, and how bytes become
// Base64 text. The account tests compare both values with fixed texts, then cover empty input, a
// shared password and a changed one. The encoder tests compare one-call encoding with fixed texts,
// then use a one-call result as the reference for encoding piece by piece.
struct CredentialCase {
    std::wstring uid;
    std::wstring password;
    std::wstring hash;
    std::wstring token;
};

TEST(Credentials, HashAndTokenMatchIndependentVectors) {
    const CredentialCase cases[] = {
        {L"user@example.com", L"secret", L"5ee5B1HluIufM5RQsiaJInF/CgC=",
         L"dXNlckBleGFtcGxlLmNvbTo1ZW42RzZNZXpScm9UM1hLcWtkUE9tWS9CZlE9"},
        // Text outside ASCII is hashed and encoded through its UTF-8 bytes.
        {L"\u00e9@x.com", L"p\u00e4ss", L"ta81cOE4wM/twp7YSmra6UHf0uo=",
         L"w6lAeC5jb206dGE4MWNPRTR3TS90d3A3WVNtcmE2VUhmMHVvPQ=="},
    };
    for (const auto& c : cases) {
        const Interop::Account account(c.uid, c.password);
        EXPECT_EQ(account.GetHash(), c.hash);
        EXPECT_EQ(account.GetToken(), c.token);
        EXPECT_EQ(Interop::AuthorizationValue(account.GetToken()), L"Basic " + c.token);
        // A SHA-1 digest has 20 bytes, six groups of three and two left over, so its Base64 text
        // has 4 * 7 = 28 characters and ends in one padding sign.
        EXPECT_EQ(account.GetHash().size(), 28u);
        EXPECT_EQ(account.GetHash().back(), L'=');
    }
}

TEST(Credentials, EmptyUidOrPasswordLeavesBothEmpty) {
    for (const auto& [uid, password] :
         {std::pair<std::wstring, std::wstring>{L"", L"secret"}, {L"user@example.com", L""}}) {
        const Interop::Account account(uid, password);
        EXPECT_TRUE(account.GetHash().empty());
        EXPECT_TRUE(account.GetToken().empty());
    }
    // The value is only a prefix put before the token, so an empty token leaves the prefix with
    // its trailing space.
    EXPECT_EQ(Interop::AuthorizationValue(L""), L"Basic ");
}

TEST(Credentials, SamePasswordSameHashDifferentTokens) {
    const Interop::Account a(L"a@example.com", L"pw");
    const Interop::Account b(L"b@example.com", L"pw");
    // The hash depends on the password alone; the uid enters only with the token.
    EXPECT_EQ(a.GetHash(), b.GetHash());
    EXPECT_NE(a.GetToken(), b.GetToken());
}

// A user class changes the password and derives the credentials again.
class ChangingAccount : public Interop::Account {
public:
    using Interop::Account::Account;
    void ChangePassword(const std::wstring& password) { SetPassword(password); }
};

TEST(Credentials, MakeCredentialsFollowsThePassword) {
    ChangingAccount account(L"user@example.com", L"old");
    const std::wstring old_token = account.GetToken();
    account.ChangePassword(L"secret");
    EXPECT_EQ(account.GetToken(), old_token);  // kept until derived again
    account.MakeCredentials();
    // The same hash as for an account built with this password, so nothing of the old one remains
    // in it.
    EXPECT_EQ(account.GetHash(), L"5ee5B1HluIufM5RQsiaJInF/CgC=");
}

TEST(Base64, PaddingAndAlphabet) {
    // One byte left over gives two padding signs, two give one, none gives none. The last row's
    // bytes split into the six-bit values 62, 63, 62, 63, the two at the end of the alphabet.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},        {"a", "YQ=="},        {"ab", "YWI="},
        {"abc", "YWJj"}, {"abcd", "YWJjZA=="}, {"\xfb\xff\xbf", "+/+/"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(
            Interop::Base64Encode(reinterpret_cast<const unsigned char*>(in.data()), in.size()),
            out)
            << in;
    }
}

TEST(Base64, ByteByByteWritesGiveTheSameText) {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 9001; ++i) {
        bytes.push_back(static_cast<unsigned char>(i * 7 + 3));
    }
    const std::string whole = Interop::Base64Encode(bytes);
    // No step is a multiple of three, so writes end inside a three-byte group and the encoder has
    // to carry the rest into the next write.
    for (std::size_t step : {1u, 2u, 5u}) {
        std::string text;
        Interop::Base64Encoder encoder(text);
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            encoder.Write(bytes.data() + at, std::min(step, bytes.size() - at));
        }
        // 9001 bytes leave one over after 3000 groups, and its padding can only be settled once no
        // more bytes will come.
        encoder.Close();
        EXPECT_EQ(text, whole) << step;
    }
    EXPECT_EQ(whole.size(), 4 * ((bytes.size() + 2) / 3));
    EXPECT_EQ(whole.find_first_of("\r\n"), std::string::npos);
}

}  // namespace
