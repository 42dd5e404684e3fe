// The lumivale-cli program against the local service: it runs as a child process with the
// service's environment, its output and exit code are what the user sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/text.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/store/cache_database.h"
#include "tests/support/service_fixture.h"
#include "tests/tools/cli_runner.h"

namespace lumivale::test {
namespace {

class CliProgram : public ServiceTest {
protected:
    // Runs lumivale-cli with the arguments; LUMIVALE_PASSWORD is the given text. Its home (the
    // account's store) and temporary folder are the test's own.
    CliRun cli(const std::vector<std::string>& args, const std::string& password) {
        return CliChild(args, password, service.temp_dir(), home()).Wait();
    }

    CliChild::Environment home() {
        const auto folder = service.temp_dir() / "home";
        std::filesystem::create_directories(folder / "tmp");
        return {{"HOME", folder.string()},
                {"XDG_DATA_HOME", (folder / "data").string()},
                {"XDG_CONFIG_HOME", (folder / "config").string()},
                {"TMPDIR", (folder / "tmp").string()}};
    }

    // The uploads waiting in the account's store, which the client would offer.
    std::size_t waiting_uploads(const std::string& uid) {
        Logic::CacheDB store(core::utf8_to_wide(uid), core::from_path(service.temp_dir() / "home" /
                                                                      "Pictures" / "Lumivale"));
        return store.LoadUploadJobs().size();
    }

    std::filesystem::path write_jpeg(const std::string& name, const std::string& bytes) {
        const auto path = service.temp_dir() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(CliProgram, AliveNeedsNoAccount) {
    const CliRun run = cli({"alive"}, "");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "The service is alive.\n");
}

// A new account registers, uploads a photo with a title, and sees it in its listing; the
// service holds the scaled copy and the thumbnail.
TEST_F(CliProgram, RegisteredAccountUploadsAndListsAPhoto) {
    const CliRun registered = cli({"register", "new@example.org"}, "pa55");
    ASSERT_EQ(registered.exit_code, 0) << registered.err;
    ASSERT_TRUE(service.store().account("new@example.org").has_value());

    const std::string bytes = Service::jpeg(2000, 1000, 7);
    const auto file = write_jpeg("beach.jpg", bytes);
    const CliRun uploaded =
        cli({"--user", "new@example.org", "upload", file.string(), "Beach"}, "pa55");
#ifndef LUMIVALE_CLI_IMAGING
    // Built without the graphical layers: no copies can be made, so nothing is sent.
    EXPECT_EQ(uploaded.exit_code, 1);
    EXPECT_NE(uploaded.err.find("No image processor is available."), std::string::npos);
    EXPECT_TRUE(service.store().media_of("new@example.org").empty());
    return;
#endif
    ASSERT_EQ(uploaded.exit_code, 0) << uploaded.err;
    const auto stored = service.store().media_of("new@example.org");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].committed);
    EXPECT_EQ(stored[0].description, "Beach");
    EXPECT_EQ(Service::jpeg_size(stored[0].files.at("original")),
              (lumivale::service::JpegSize{1600, 800}));
    EXPECT_EQ(Service::jpeg_size(stored[0].files.at("thumb")),
              (lumivale::service::JpegSize{100, 50}));
    EXPECT_EQ(uploaded.out, "Uploaded beach.jpg as " + stored[0].guid + "\n");

    const CliRun listed = cli({"--user", "new@example.org", "photos"}, "pa55");
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "1 photo of new@example.org\n  " + stored[0].guid + "  beach.jpg  \"Beach\"\n");
}

// A title is cleaned and limited as the client's are; a title that still does not go through
// fails the upload, names that step and takes the photo back, so a second try makes no duplicate.
TEST_F(CliProgram, UploadTitlesAreCleanedAndARefusedTitleLeavesNoPhoto) {
    service.add_account("ann@example.org", "pa55");
    const auto file = write_jpeg("sea.JPEG", Service::jpeg(400, 300, 3));
    // U+FFFE, U+2028 and U+FFFF, then more than the 70 characters a title holds.
    const std::string pasted =
        "Sea\xEF\xBF\xBE"
        "side\xE2\x80\xA8"
        "at\xEF\xBF\xBF" +
        std::string(80, 'x');
    const CliRun uploaded =
        cli({"--user", "ann@example.org", "upload", file.string(), pasted}, "pa55");
#ifndef LUMIVALE_CLI_IMAGING
    EXPECT_EQ(uploaded.exit_code, 1);
    return;
#endif
    ASSERT_EQ(uploaded.exit_code, 0) << uploaded.err;
    auto stored = service.store().media_of("ann@example.org");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].description, "Sea side at " + std::string(58, 'x'));

    service.fail_with_status(500, "/xml/1.0/updatedescription");
    const CliRun refused =
        cli({"--user", "ann@example.org", "upload", file.string(), "Dunes"}, "pa55");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("Setting the title failed"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("The uploaded photo was deleted again."), std::string::npos)
        << refused.err;
    stored = service.store().media_of("ann@example.org");
    ASSERT_EQ(stored.size(), 1u) << "only the first photo is left";
    EXPECT_EQ(stored[0].description, "Sea side at " + std::string(58, 'x'));
}

// What the user reads and the exit code, for each way a command line or a command goes wrong: a
// wrong command line ends with 2 and the usage of that command once, before anything is sent; a
// failure ends with 1 and says what was wrong in the user's terms (the password refused, a file
// that is not a JPEG photo, a photo id the service does not know).
TEST_F(CliProgram, TextsAndExitCodesOfWhatGoesWrong) {
    service.add_account("ann@example.org", "pa55");
    const std::string jpeg = write_jpeg("sea.jpg", Service::jpeg(400, 300, 3)).string();
    const std::string png = write_jpeg("shot.png", "\x89PNG\r\n\x1a\n").string();
    const std::string saved = (service.temp_dir() / "saved.jpg").string();
    const std::string ann = "ann@example.org";
    const std::string refused =
        "The service did not accept the address or password of ann@example.org (HTTP 403).\n";
    struct Case {
        std::vector<std::string> args;
        std::string password;
        int exit_code;
        std::string err;       // all of standard error
        bool sends = false;    // whether any request reaches the service
        bool imaging = false;  // needs the image processor (upload's copies)
    };
    const Case cases[] = {
        {{"--user", ann, "upload"},
         "pa55",
         2,
         "The command 'upload' needs JPEG.\n"
         "usage: lumivale-cli [-debug] --user EMAIL upload JPEG [TITLE]\n"},
        {{"--user", ann, "download", "m-1"},
         "pa55",
         2,
         "The command 'download' needs FILE.\n"
         "usage: lumivale-cli [-debug] --user EMAIL download GUID FILE\n"},
        {{"--user", ann, "title", "m-1", "Sea", "more"},
         "pa55",
         2,
         "The command 'title' takes at most 2 arguments.\n"
         "usage: lumivale-cli [-debug] --user EMAIL title GUID TEXT\n"},
        {{"--user", ann, "photos", ann, "more"},
         "pa55",
         2,
         "The command 'photos' takes at most 1 argument.\n"
         "usage: lumivale-cli [-debug] --user EMAIL photos [OWNER]\n"},
        {{"alive", "now"},
         "",
         2,
         "The command 'alive' takes no arguments.\nusage: lumivale-cli [-debug] alive\n"},
        {{"photos"},
         "pa55",
         2,
         "The command 'photos' needs --user EMAIL, the account it acts as.\n"
         "usage: lumivale-cli [-debug] --user EMAIL photos [OWNER]\n"},
        {{"upload", jpeg},
         "pa55",
         2,
         "The command 'upload' needs --user EMAIL, the account it acts as.\n"
         "usage: lumivale-cli [-debug] --user EMAIL upload JPEG [TITLE]\n"},
        {{"--user", ann, "photos"}, "wrong", 1, refused, true},
        {{"--user", ann, "upload", jpeg, "Sea"}, "wrong", 1, refused, true, true},
        {{"--user", ann, "upload", png},
         "pa55",
         1,
         "'" + png + "' is not a JPEG photo (.jpg or .jpeg); only JPEG photos are uploaded.\n"},
        {{"--user", ann, "download", "m-none", saved},
         "pa55",
         1,
         "There is no photo 'm-none' that ann@example.org can see; the command 'photos [OWNER]' "
         "lists the photos with their ids.\n",
         true},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.args) {
            line += arg + " ";
        }
#ifndef LUMIVALE_CLI_IMAGING
        if (c.imaging) {
            continue;
        }
#endif
        service.clear_requests();
        const CliRun run = cli(c.args, c.password);
        EXPECT_EQ(run.exit_code, c.exit_code) << line;
        EXPECT_EQ(run.out, "") << line;
        EXPECT_EQ(run.err, c.err) << line;
        EXPECT_EQ(!service.requests().empty(), c.sends) << line;
    }
    // Nothing was uploaded or saved, and the refused upload left no upload waiting in the store.
    EXPECT_TRUE(service.store().media_of(ann).empty());
    EXPECT_FALSE(std::filesystem::exists(saved));
    EXPECT_EQ(waiting_uploads(ann), 0U);
}

// An upload cut off after the service committed the photo, run again with a password the service
// refuses: it says so, as a new upload does, and keeps the upload waiting, so the same command
// with the right password finishes that one photo.
TEST_F(CliProgram, ARefusedPasswordIsSaidSoWhenAnEarlierUploadIsTakenUp) {
#ifndef LUMIVALE_CLI_IMAGING
    GTEST_SKIP() << "built without the image processor: nothing is uploaded";
#endif
    const std::string ann = "ann@example.org";
    service.add_account(ann, "pa55");
    const std::vector<std::string> upload{
        "--user", ann, "upload", write_jpeg("sea.jpg", Service::jpeg(400, 300, 5)).string(), "Sea"};
    service.fail(FaultKind::stall, "/xml/1.0/updatedescription", 1);
    {
        CliChild child(upload, "pa55", service.temp_dir(), home());
        ASSERT_TRUE(service.wait_for_stalls(1));
        child.Kill();
    }
    service.clear_faults();
    service.release_stalls();
    ASSERT_EQ(waiting_uploads(ann), 1U);

    const CliRun refused = cli(upload, "wrong");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err,
              "The service did not accept the address or password of ann@example.org (HTTP "
              "403).\n");
    EXPECT_EQ(waiting_uploads(ann), 1U);

    const CliRun finished = cli(upload, "pa55");
    EXPECT_EQ(finished.exit_code, 0) << finished.err;
    const auto stored = service.store().media_of(ann);
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored[0].description, "Sea");
    EXPECT_EQ(waiting_uploads(ann), 0U);
}

// A refused password ends with 1 and says that the address or password was not accepted, for
// the service's 403 to a wrong password and for a 401 it may answer instead; the password shows up
// nowhere.
TEST_F(CliProgram, WrongPasswordFailsWithTheErrorText) {
    service.add_account("alice@example.org", "secret");
    const struct {
        const char* password;
        int status;  // 403: the service's own answer to the wrong password; else the status given
    } cases[] = {{"not-her-password", 403}, {"secret", 401}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        service.clear_faults();
        if (c.status != 403) {
            service.fail_with_status(c.status);
        }
        const CliRun run = cli({"--user", "alice@example.org", "profile"}, c.password);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "The service did not accept the address or password of alice@example.org (HTTP " +
                      std::to_string(c.status) + ").\n");
        EXPECT_EQ(run.err.find(c.password), std::string::npos) << run.err;
    }
}

TEST_F(CliProgram, APasswordArgumentIsRefusedUnread) {
    const CliRun run = cli({"--user", "alice@example.org", "--password=hunter2", "profile"}, "");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err.find("hunter2"), std::string::npos) << run.err;
    EXPECT_TRUE(service.requests().empty());
}

// An argument, or a password in LUMIVALE_PASSWORD, that is not UTF-8 is refused by name before
// any request: the title stays, and no password is hashed and sent (even where none is needed).
TEST_F(CliProgram, AnArgumentThatIsNotTextIsRefusedByName) {
    service.add_account("ann@example.org", "pa55");
    struct Case {
        std::vector<std::string> args;
        const char* named;
        std::string password = "pa55";
    };
    const char* const password = "The value of LUMIVALE_PASSWORD is not valid text (UTF-8).";
    const Case cases[] = {
        {{"--user", "ann@example.org", "title", "m-1", "bad\xff\xfetitle"},
         "The argument TEXT is not valid text (UTF-8)."},
        {{"--user", "\xff\xfe@x.test", "photos"}, "The value of --user is not valid text (UTF-8)."},
        {{"--user=\xff", "photos"}, "The value of --user is not valid text (UTF-8)."},
        {{"--user", "ann@example.org", "upload", "/tmp/x.jpg", "\xc3"},
         "The argument TITLE is not valid text (UTF-8)."},
        {{"--user", "ann@example.org", "photos\xff"}, "The command is not valid text (UTF-8)."},
        {{"--user", "ann@example.org", "photos"},
         password,
         "pa\xff"
         "55"},
        {{"--user", "ann@example.org", "profile"}, password, "\xc3"},
        {{"register", "new@example.org"}, password, "\xed\xa0\x80"},  // an encoded surrogate
        {{"alive"}, password, "\xfe"},
    };
    for (const Case& c : cases) {
        const CliRun run = cli(c.args, c.password);
        EXPECT_EQ(run.exit_code, 2) << c.named;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string(c.named) + "\n");
    }
    EXPECT_TRUE(service.requests().empty());
}

// `photos OWNER` whose list fails for its reply, or does not come while the service answers the
// account, names that owner and says why in plain words, the reply's own text after it; the
// account's own list still reads.
TEST_F(CliProgram, PhotosOfAnOwnerWhoseListFailsNameThatOwner) {
    const std::string ann = "ann@example.org";
    const std::string bob = "bob@example.org";
    service.add_account(ann, "pa55");
    service.add_account(bob, "pw");
    service.store().connect(ann, bob);
    service.add_photo(bob, "Sea");
    service.add_photo(ann, "Hill");
    const struct {
        const char* way;
        const wchar_t* reason;
    } cases[] = {
        {"status", Logic::ListNotSentText},
        {"malformed", Logic::ListNotReadableText},
        {"no-uid", Logic::PhotoIncompleteText},
        {"oversize", Logic::ListTooLargeText},
        {"cut", Logic::ListNotSentText},
    };
    for (const auto& c : cases) {
        service.clear_faults();
        service.add_fault(service::owner_list_fault(bob + "=" + c.way));
        const CliRun run = cli({"--user", ann, "photos", bob}, "pa55");
        EXPECT_EQ(run.exit_code, 1) << c.way;
        EXPECT_EQ(run.out, "") << c.way;
        const std::string told =
            "The photos of " + bob + " could not be read: " + core::wide_to_utf8(c.reason) + " (";
        EXPECT_EQ(run.err.rfind(told, 0), 0U) << run.err;
        const CliRun own = cli({"--user", ann, "photos"}, "pa55");
        EXPECT_EQ(own.exit_code, 0) << own.err;
        EXPECT_NE(own.out.find("1 photo of " + ann), std::string::npos) << own.out;
    }
    // Descriptions that name a photo nobody asked about cost nothing but that photo.
    service.clear_faults();
    service.add_fault(service::owner_list_fault(bob + "=stray"));
    const CliRun stray = cli({"--user", ann, "photos", bob}, "pa55");
    EXPECT_EQ(stray.exit_code, 0) << stray.err;
    EXPECT_NE(stray.out.find("1 photo of " + bob), std::string::npos) << stray.out;
    EXPECT_NE(stray.out.find("\"Sea\""), std::string::npos) << stray.out;
}

}  // namespace
}  // namespace lumivale::test
