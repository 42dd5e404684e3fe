// The desktop's own way of setting the wallpaper, chosen from the session, against fake programs.
#include <gtest/gtest.h>

#include <chrono>

#include "core/command.h"
#include "core/text.h"
#include "logic/store/desktop_wallpaper.h"
#include "tests/logic/config_test_home.h"
#include "tests/logic/wallpaper_fakes.h"

namespace {

using Logic::DesktopSession;
using Logic::WallpaperStatus;

// The space in the name is deliberate: programs that take a path must get it unchanged, while
// those that take a URI must get it as %20.
const std::filesystem::path kPicture = "/pics/My Wall.jpg";
// This is kPicture in its percent-encoded form, so the two constants have to be changed together.
const std::string kUri = "file:///pics/My%20Wall.jpg";

// One row of the table below. The rows fill the session with a desktop name, an X display, a
// Wayland display and a session bus address, in that order, and an empty string means the session
// has none.
struct Way {
    const char* name;
    DesktopSession session;
    std::vector<std::string> programs;  // the fakes that exist
    const char* backend;
    // Expected log lines in call order. A fake joins its name and arguments with single spaces, so
    // the picture's path appears unquoted and its own space looks like a separator.
    std::vector<std::string> calls;
};

class DesktopWallpaperTest : public ::testing::Test {
protected:
    // PATH is replaced as soon as the fixture is built, so a program installed on the machine
    // cannot be picked up by name. A test adds the programs it wants to exist.
    lumivale_test::FakeDesktopPrograms fakes{lumivale_test::TestHome() / "fakes"};
};

TEST_F(DesktopWallpaperTest, EachSessionGoesItsOwnWay) {
    // GNOME's four settings share this schema prefix. The Cinnamon and MATE rows spell theirs out
    // because the schema differs, and MATE takes a plain path under picture-filename instead of a
    // URI.
    const std::string bg = "gsettings set org.gnome.desktop.background ";
    const std::vector<Way> ways{
        {"gnome",
         {"ubuntu:GNOME", ":0", "wayland-0", "unix:path=/bus"},
         {"gsettings", "gdbus", "feh"},
         "gnome",
         {bg + "picture-uri " + kUri, bg + "picture-uri-dark " + kUri,
          bg + "picture-options centered", bg + "primary-color #000000"}},
        {"cinnamon",
         {"X-Cinnamon", ":0", "", ""},
         {"gsettings"},
         "cinnamon",
         {"gsettings set org.cinnamon.desktop.background picture-uri " + kUri,
          "gsettings set org.cinnamon.desktop.background picture-options centered",
          "gsettings set org.cinnamon.desktop.background primary-color #000000"}},
        {"mate",
         {"MATE", ":0", "", ""},
         {"gsettings"},
         "mate",
         {"gsettings set org.mate.background picture-filename " + kPicture.string(),
          "gsettings set org.mate.background picture-options centered",
          "gsettings set org.mate.background primary-color #000000"}},
        {"kde",
         {"KDE", ":0", "", "unix:path=/bus"},
         {"plasma-apply-wallpaperimage", "gsettings"},
         "kde",
         {"plasma-apply-wallpaperimage " + kPicture.string()}},
        {"gnome without gsettings takes the portal",
         {"GNOME", "", "wayland-0", "unix:path=/bus"},
         {"gdbus"},
         "portal",
         {"gdbus call --session --dest org.freedesktop.portal.Desktop --object-path "
          "/org/freedesktop/portal/desktop --method "
          "org.freedesktop.portal.Wallpaper.SetWallpaperURI '' '" +
          kUri + "' {'show-preview': <false>, 'set-on': <'background'>}"}},
        {"bare X with feh",
         {"", ":0", "", ""},
         {"feh", "xwallpaper"},
         "feh",
         {"feh --bg-max " + kPicture.string()}},
        {"bare X with xwallpaper",
         {"i3", ":0", "", ""},
         {"xwallpaper", "gsettings"},
         "xwallpaper",
         {"xwallpaper --maximize " + kPicture.string()}},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Built anew for each row and nested inside the fixture's fakes: its destructor deletes
        // the scripts and the log and puts PATH back, so one row's programs and calls cannot leak
        // into the next.
        lumivale_test::FakeDesktopPrograms local(lumivale_test::TestHome() / "way");
        for (const auto& program : way.programs) {
            local.Add(program);
        }
        const auto result = Logic::ApplyDesktopWallpaper(kPicture, way.session);
        EXPECT_EQ(result.Status, WallpaperStatus::Applied);
        EXPECT_EQ(result.Backend, core::utf8_to_wide(way.backend));
        // The whole list is compared, so an extra call or a changed order fails too. In the gnome
        // row gdbus and feh also exist, yet the log may hold nothing but the four gsettings lines.
        EXPECT_EQ(local.Calls(), way.calls);
    }
}

TEST_F(DesktopWallpaperTest, XfceSetsEveryMonitorOrMakesTheFirst) {
    // The third argument is -l in the listing call but -p in the setting calls, so the properties
    // are printed for the listing alone. printf repeats its format for each argument, which gives
    // three lines.
    fakes.Add("xfconf-query", 0,
              "[ \"$3\" = -l ] && printf '%s\\n' "
              "/backdrop/screen0/monitorHDMI-1/workspace0/last-image "
              "/backdrop/screen0/monitorHDMI-1/workspace0/image-style "
              "/backdrop/screen0/monitoreDP-1/workspace0/last-image");
    const DesktopSession session{"XFCE", ":0", "", ""};
    EXPECT_EQ(Logic::ApplyDesktopWallpaper(kPicture, session).Status, WallpaperStatus::Applied);
    const std::string set = "xfconf-query -c xfce4-desktop -p /backdrop/screen0/";
    // Three properties were listed but two are set: image-style does not end in last-image and is
    // left as it is. The monitors keep the order of the listing.
    EXPECT_EQ(fakes.Calls(),
              (std::vector<std::string>{
                  "xfconf-query -c xfce4-desktop -l",
                  set + "monitorHDMI-1/workspace0/last-image -s " + kPicture.string(),
                  set + "monitoreDP-1/workspace0/last-image -s " + kPicture.string()}));

    fakes.ClearCalls();
    // Adding a program again overwrites its script, so the same session now meets an Xfce without
    // backdrop properties.
    fakes.Add("xfconf-query");  // lists nothing
    EXPECT_EQ(Logic::ApplyDesktopWallpaper(kPicture, session).Status, WallpaperStatus::Applied);
    // With nothing to update, the property has to be created, which is why this call carries -n
    // and a type where the earlier ones had just -s.
    EXPECT_EQ(fakes.Calls().back(),
              set + "monitor0/workspace0/last-image -n -t string -s " + kPicture.string());
}

TEST_F(DesktopWallpaperTest, FailuresTimeOutsAndNoWayAreReported) {
    // A required command failing fails the change; an optional one (an older GNOME's missing
    // dark picture key) does not.
    fakes.Add("gsettings", 1);
    // No X display here: a Wayland display and the desktop's name are enough to reach gsettings.
    const DesktopSession gnome{"GNOME", "", "wayland-0", ""};
    auto result = Logic::ApplyDesktopWallpaper(kPicture, gnome);
    EXPECT_EQ(result.Status, WallpaperStatus::Failed);
    EXPECT_EQ(result.Message, Logic::WallpaperFailedText);
    // One call in the log shows that the first failure ends the sequence and the remaining
    // settings are not tried.
    EXPECT_EQ(fakes.Calls().size(), 1U);

    fakes.ClearCalls();
    // In "gsettings set <schema> <key> <value>" the key is the third argument, so this fake fails
    // for the dark picture key and succeeds for the others.
    fakes.Add("gsettings", 0, "[ \"$3\" = picture-uri-dark ] && exit 1");
    EXPECT_EQ(Logic::ApplyDesktopWallpaper(kPicture, gnome).Status, WallpaperStatus::Applied);
    // The fake logs before its body runs, so the failing call is counted as well: four calls mean
    // the sequence went on past it.
    EXPECT_EQ(fakes.Calls().size(), 4U);

    // sleep needs its full path because PATH holds nothing but the fakes. exec puts it in place of
    // the shell, so the process that was started is itself the one that overruns the 300 ms limit.
    fakes.Add("plasma-apply-wallpaperimage", 0, "exec /bin/sleep 60");
    result = Logic::ApplyDesktopWallpaper(kPicture, {"KDE", ":0", "", ""},
                                          std::chrono::milliseconds(300));
    EXPECT_EQ(result.Status, WallpaperStatus::Failed);

    // Wayland without a portal, or nothing at all: not supported.
    for (const DesktopSession& session :
         {DesktopSession{"sway", "", "wayland-1", ""}, DesktopSession{}}) {
        // gsettings and plasma-apply-wallpaperimage are still on PATH at this point, so it is the
        // session, not a lack of programs, that leads to NotSupported.
        result = Logic::ApplyDesktopWallpaper(kPicture, session);
        EXPECT_EQ(result.Status, WallpaperStatus::NotSupported);
        EXPECT_EQ(result.Message, Logic::WallpaperNotSupportedText);
        EXPECT_TRUE(result.Backend.empty());
    }
}

TEST(CommandRunner, OutputExitCodesAndMissingPrograms) {
    auto result = core::run_command({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"},
                                    std::chrono::milliseconds(20000));
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exit_code, 3);
    // Standard output and standard error end up in one text, in the order they were written.
    EXPECT_EQ(result.output, "out\nerr\n");
    // A program can start and still not succeed: the exit status of 3 is what makes this false.
    EXPECT_FALSE(result.succeeded());

    // Arguments reach the program as they are: no shell in between.
    result =
        core::run_command({"/bin/echo", "$HOME; rm -rf /", "*"}, std::chrono::milliseconds(20000));
    EXPECT_TRUE(result.succeeded());
    // A shell would have expanded $HOME and *, and run what follows the semicolon as a second
    // command. Here echo prints both arguments as given, joined by one space.
    EXPECT_EQ(result.output, "$HOME; rm -rf / *\n");

    result = core::run_command({"no-such-program-here"}, std::chrono::milliseconds(1000));
    EXPECT_FALSE(result.started);
    // An empty command line is reported as not started, just like a missing program.
    EXPECT_FALSE(core::run_command({}, std::chrono::milliseconds(1000)).started);
}

}  // namespace
