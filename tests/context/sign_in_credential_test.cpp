// Where an account's credential is kept: in its settings file only while the account is the
// remembered one. A session that is not remembered keeps it in memory, so that a program killed
// during it leaves none behind (the file is read while the session is live, as a kill would leave
// it); choosing another remembered account takes the credential out of the file of the one
// remembered before; the client's start clears the credentials that a kill or an earlier version
// left in the files of accounts that are not remembered, and those accounts are then told offline
// that their password cannot be checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "logic/account/context/remembered_account.h"
#include "logic/account/jobs/account_jobs.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/store/app_registry.h"
#include "logic/store/config_file.h"
#include "logic/store/guest_account.h"
#include "logic/store/kept_credentials.h"
#include "logic/store/registry_names.h"
#include "logic/store/registry_store.h"
#include "tests/context/context_world.h"

namespace {

namespace fs = std::filesystem;
using lumivale_test::MakeAccountContext;
using lumivale_test::ReadBytes;
using lumivale_test::SlotProvider;
using lumivale_test::W;
using lumivale_test::WriteBytes;

class SignInCredentialTest : public lumivale_test::ContextTest {
protected:
    void SetUp() override {
        lumivale_test::ContextTest::SetUp();
        lumivale_test::TestHome();
        // The settings store of an installed client, where the remembered account is written.
        Logic::AppRegistry::instance()->CreateKey(Logic::Registry::ProgramKey);
    }

    // Makes the account the remembered one (none for an empty uid), as a program's own choice
    // written to the settings store.
    static void Remember(const std::string& uid) {
        auto registry = Logic::AppRegistry::instance();
        registry->SetRecentUser(W(uid));
        registry->SaveRecentUser();
    }

    bool SignIn(const std::shared_ptr<Logic::UserContext>& context) {
        provider->ClearRecords();
        return Logic::AccountLoginIOReq(context, provider).Execute();
    }

    static fs::path File(const std::string& uid) {
        return core::to_path(Logic::ConfigSection::GetConfigFilePath(W(uid)));
    }

    // The credential the account's settings file holds now (what a kill would leave behind).
    static std::wstring OnDisk(const std::string& uid) {
        const auto stored = Logic::ConfigSection::Load(W(uid));
        return stored && stored->User ? stored->User->GetHash() : L"(no file)";
    }

    static std::wstring HashOf(const std::shared_ptr<Logic::UserContext>& context) {
        return context->GetSettings()->User->GetHash();
    }

    std::shared_ptr<SlotProvider> provider = SlotProvider::Create();
};

// Each write of the settings file during a session (the sign-in, a changed setting, a renewed
// password) keeps the credential only for the remembered account; once the session ends, the
// file of an account not remembered still has none, and both keep their settings.
TEST_F(SignInCredentialTest, TheCredentialIsOnDiskOnlyWhileItsAccountIsRemembered) {
    struct Case {
        const char* uid;
        bool remembered;
    } cases[] = {{"keeper@example.org", true}, {"passer@example.org", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        service.store().add_account(c.uid, "secret");
        Remember(c.remembered ? c.uid : "");
        const auto context = MakeAccountContext(provider, c.uid, "secret");
        ASSERT_TRUE(SignIn(context));
        ASSERT_FALSE(HashOf(context).empty());
        const auto expected = [&] { return c.remembered ? HashOf(context) : std::wstring(); };
        EXPECT_EQ(OnDisk(c.uid), expected()) << "signed in";
        EXPECT_NE(ReadBytes(File(c.uid)).find("password=\""), std::string::npos);

        context->SetDelay(4321);
        EXPECT_EQ(OnDisk(c.uid), expected()) << "a setting changed";
        context->OnEvent(Logic::Event::AccountPasswordRenewSucceeded(W(c.uid), L"renewed", true));
        EXPECT_EQ(OnDisk(c.uid), expected()) << "the password renewed";
        EXPECT_NE(HashOf(context), Interop::Account(W(c.uid), L"secret").GetHash());
        // The session goes on with the credential it holds in memory.
        service.store().add_account(c.uid, "renewed");
        EXPECT_TRUE(Logic::AccountGetProfileIOReq(provider).Execute());

        provider->ResetUserContext();
        const auto kept = Logic::ConfigSection::Load(W(c.uid));
        ASSERT_TRUE(kept && kept->User);
        EXPECT_EQ(kept->User->GetHash(), expected()) << "its session ended";
        EXPECT_EQ(kept->Delay, 4321u) << "the settings stay";
    }
}

// The Sign-In box's choice (its Remember Me check box, once its sign-in succeeded) moves the
// credential on disk with it: to the session's file when it is checked, out of the file of the
// account remembered before when another one (or none) becomes the remembered account.
TEST_F(SignInCredentialTest, ChoosingTheRememberedAccountMovesTheCredentialOnDisk) {
    for (const char* uid : {"first@example.org", "second@example.org"}) {
        service.store().add_account(uid, "secret");
    }
    Remember("");
    const auto first = MakeAccountContext(provider, "first@example.org", "secret");
    ASSERT_TRUE(SignIn(first));
    ASSERT_EQ(OnDisk("first@example.org"), L"");
    Logic::RememberAccount(L"first@example.org", first);  // Remember Me was checked
    EXPECT_EQ(OnDisk("first@example.org"), HashOf(first));

    // Another account signs in and becomes the remembered one.
    const auto second = MakeAccountContext(provider, "second@example.org", "secret");
    second->GetSettings()->Delay = 1234;
    ASSERT_TRUE(SignIn(second));
    EXPECT_EQ(OnDisk("first@example.org"), HashOf(first)) << "still the remembered account";
    Logic::RememberAccount(L"second@example.org", second);
    EXPECT_EQ(OnDisk("first@example.org"), L"") << "remembered before";
    EXPECT_EQ(OnDisk("second@example.org"), HashOf(second));
    EXPECT_EQ(Logic::AppRegistry::instance()->ReadRememberedAccount(), L"second@example.org");

    // It signs in again without Remember Me: its session goes on, its file keeps no credential.
    Logic::RememberAccount(L"", second);
    EXPECT_EQ(OnDisk("second@example.org"), L"");
    EXPECT_EQ(Logic::ConfigSection::Load(L"second@example.org")->Delay, 1234u);
    EXPECT_EQ(provider->GetUserContext(), second);
    EXPECT_TRUE(Logic::AccountGetProfileIOReq(provider).Execute());
    provider->ResetUserContext();
}

// The start-up's sweep: every account's file but the remembered account's and the guest's loses
// its credential, and nothing else of it changes; files that are not an account's settings
// (damaged, of another account, another kind of file) are left as they are, and none is removed.
// An account cleared so is then told offline that its password cannot be checked.
TEST_F(SignInCredentialTest, TheStartClearsTheCredentialsOfAccountsThatAreNotRemembered) {
    const auto save = [](const std::string& uid, const std::wstring& password) {
        Logic::ConfigSection settings(std::make_shared<Logic::User>(W(uid), password));
        settings.Delay = 777;
        settings.MediaFolder = lumivale_test::FreshMediaFolder();
        settings.Save();
    };
    save("remembered@example.org", L"secret");
    save("killed@example.org", L"secret");  // a session not remembered, killed
    save(core::wide_to_utf8(Logic::GetGuestLogin()), Logic::GetGuestPassword());
    const fs::path folder = File("killed@example.org").parent_path();
    // An earlier version kept the password itself.
    WriteBytes(folder / "older@example.org.config",
               "<?xml version=\"1.0\" ?>\n<config>\n  <user email=\"older@example.org\" "
               "password=\"plain-secret\" />\n  <settings>\n    <delay>555</delay>\n  "
               "</settings>\n</config>\n");
    WriteBytes(folder / "damaged@example.org.config", "<config><user email=\"damaged@exa");
    const std::string killed = ReadBytes(File("killed@example.org"));
    WriteBytes(folder / "alias@example.org.config", killed);  // names another account
    WriteBytes(folder / "notes.txt", "password=\"x\"");
    Remember("remembered@example.org");

    std::map<fs::path, std::string> before;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            before[entry.path()] = ReadBytes(entry.path());
        }
    }
    // The settings store cannot be read: the remembered account is not known, nothing changes.
    const fs::path store = Logic::AppRegistry::instance()->GetStore()->GetPath();
    const std::string stored = ReadBytes(store);
    WriteBytes(store, "damaged");
    EXPECT_EQ(Logic::ForgetStaleCredentials(), 0u);
    WriteBytes(store, stored);
    for (const auto& [file, text] : before) {
        EXPECT_EQ(ReadBytes(file), text) << file;
    }

    Logic::ForgetStaleCredentials();
    std::set<fs::path> after;
    for (const auto& entry : fs::directory_iterator(folder)) {
        after.insert(entry.path());
    }
    for (const auto& [file, text] : before) {
        EXPECT_EQ(after.count(file), 1u) << file << ": no file is removed";
    }
    const fs::path untouched[] = {File("remembered@example.org"),
                                  File(core::wide_to_utf8(Logic::GetGuestLogin())),
                                  folder / "damaged@example.org.config",
                                  folder / "alias@example.org.config", folder / "notes.txt"};
    for (const fs::path& file : untouched) {
        EXPECT_EQ(ReadBytes(file), before[file]) << file;
    }
    // Only the credential's value changed in the file the killed session left.
    std::string expected = killed;
    const std::string hash =
        core::wide_to_utf8(Interop::Account(L"killed@example.org", L"secret").GetHash());
    ASSERT_NE(expected.find(hash), std::string::npos);
    expected.replace(expected.find(hash), hash.size(), "");
    EXPECT_EQ(ReadBytes(File("killed@example.org")), expected);
    const auto older = Logic::ConfigSection::Load(L"older@example.org");
    ASSERT_TRUE(older && older->User);
    EXPECT_EQ(older->User->GetHash(), L"");
    EXPECT_EQ(older->Delay, 555u);
    EXPECT_EQ(ReadBytes(folder / "older@example.org.config").find("plain-secret"),
              std::string::npos);

    // Offline: the cleared account's password cannot be checked here; the remembered account's
    // still is.
    service.set_refusing(true);
    struct Offline {
        const char* uid;
        const char* password;
        const wchar_t* told;
    } offline[] = {{"killed@example.org", "secret", Logic::LogInUncheckedOfflineText},
                   {"remembered@example.org", "wrong", Logic::LogInMismatchOfflineText}};
    for (const auto& c : offline) {
        SCOPED_TRACE(c.uid);
        EXPECT_FALSE(SignIn(MakeAccountContext(provider, c.uid, c.password)));
        const auto failed = provider->Events<Logic::Event::AccountLogInFailed>();
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].GetMessage(), c.told);
    }
    service.set_refusing(false);
}

}  // namespace
