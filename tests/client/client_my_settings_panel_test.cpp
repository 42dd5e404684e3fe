// The settings panel on its own window over a recording controller: each choice is stored at once
// in the account's settings file and told to the running slideshow, and shown again after a
// restart of the context; the current password is judged by the stored hash; the new password
// needs a confirmation of at least 6 characters and a connection; the password boxes are emptied
// when the panel hides and after success; a settings store that cannot be written flips its
// check box back with a message.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "client/controls/drawing.h"
#include "client/model.h"
#include "client/views/my/error_panel.h"
#include "client/views/my/settings_panel.h"
#include "client_fixture.h"
#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/slideshow/scene.h"
#include "logic/store/app_registry.h"
#include "logic/store/config_file.h"
#include "logic/store/registry_names.h"
#include "logic/store/user.h"
#include "paste.h"
#include "tests/support/waits.h"

namespace {

using Client::MyLumivaleSettingsPanel;
using lumivale::test::PumpUntil;

// What the account's slideshow was told, in order.
class Told {
public:
    // The lock lets calls be noted from another thread than the one that takes them; the string is
    // moved in, so the caller's copy is not kept.
    void Note(std::wstring call) {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(std::move(call));
    }
    // Hands over the calls noted so far and leaves the list empty in one locked step, so each
    // check sees only what happened since the previous Take.
    std::vector<std::wstring> Take() {
        std::lock_guard<std::mutex> guard(lock_);
        return std::exchange(calls_, {});
    }

private:
    std::mutex lock_;
    std::vector<std::wstring> calls_;
};

// One recorder for the whole process, because the scenes and slideshows are built by the factory
// where a test holds no pointer to them. It outlives each test, so Restart and TearDown both empty
// it.
Told& Slideshow() {
    static Told told;
    return told;
}

// Stands for a visible scene in mid-play: the state queries give fixed answers that agree with
// each other, and only ApplyTransition and Reload leave a note. A setting that reaches the scene
// by another method would go unnoticed here.
class NotedScene : public Logic::IScene {
public:
    std::wstring GetName() const override { return L"Scene"; }
    void Render() override {}
    void OnDeviceReset() override {}
    void SetVisible(bool) override {}
    bool IsVisible() const override { return true; }
    void SetAlpha(int) override {}
    int GetAlpha() const override { return 255; }
    int GetType() const override { return 1; }
    void Inherit(const std::shared_ptr<Engine::Graphics::Render::IRenderable>&) override {}
    bool Play() override { return true; }
    bool Pause() override { return true; }
    bool Stop() override { return true; }
    bool Next() override { return true; }
    bool Previous() override { return true; }
    bool Load(bool) override { return true; }
    bool IsPlaying() const override { return true; }
    bool IsPaused() const override { return false; }
    bool IsStopped() const override { return false; }
    void ApplyTransition(int effect) override {
        Slideshow().Note(L"ApplyTransition(" + std::to_wstring(effect) + L")");
    }
    bool Reload() override {
        Slideshow().Note(L"Reload");
        return true;
    }
    void Restart() override {}
    void OnRecordStreamGetSucceeded(const std::shared_ptr<Logic::RecordStream>&) override {}
    void OnRecordStreamGetFailed(const std::shared_ptr<Logic::RecordStream>&) override {}
};

// A holder with a playing scene that notes what it is told.
class NotedSlideshow : public Logic::ISlideshowState {
public:
    // No records are served; the empty pointers are enough because these tests look only at the
    // settings calls.
    std::shared_ptr<Logic::RecordStream> Current() override { return {}; }
    std::shared_ptr<Logic::RecordStream> PeekNext() override { return {}; }
    void SetSceneType(const std::weak_ptr<Logic::IRecordCacheProvider>&, int,
                      const Logic::SceneImages&) override {}
    // The same scene is returned for the holder's whole life, so a caller that asks for it and
    // then tells it something lands in the shared recorder.
    std::shared_ptr<Logic::IScene> GetScene() const override { return scene_; }
    bool IsPlaying() const override { return true; }
    bool Next() override { return true; }
    bool Previous() override { return true; }
    bool Play() override { return true; }
    bool Stop() override { return true; }
    bool HasPlaylist() const override { return true; }
    void AddRecord(const std::shared_ptr<Logic::Record>&) override {}
    void RemoveRecord(const std::shared_ptr<Logic::Record>&) override {}
    void SetPlaylistOrder(int order) override {
        Slideshow().Note(L"SetPlaylistOrder(" + std::to_wstring(order) + L")");
    }
    void SetPhotoFrequency(int frequency) override {
        Slideshow().Note(L"SetPhotoFrequency(" + std::to_wstring(frequency) + L")");
    }

private:
    std::shared_ptr<Logic::IScene> scene_ = std::make_shared<NotedScene>();
};

// Notes the renewals asked for.
class Renewals : public lumivale::test::RecordingController {
public:
    using RecordingController::RecordingController;
    // Records the password and sends nothing on, so no answer follows by itself: a test that needs
    // the outcome has to fire the succeeded event on the model.
    void AccountPasswordRenew(const std::wstring& password) override {
        std::lock_guard<std::mutex> guard(lock_);
        asked_.push_back(password);
    }
    // Returns a copy and, unlike Told::Take, keeps the list. An empty result therefore means that
    // nothing has been asked since the controller was made, not just since the last check.
    std::vector<std::wstring> Asked() const {
        std::lock_guard<std::mutex> guard(lock_);
        return asked_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::wstring> asked_;
};

// Tests share this account and so its settings file; they start with a fresh Restart so that one
// test's choices do not reach the next.
constexpr wchar_t Uid[] = L"settings@example.org";
constexpr wchar_t Password[] = L"correct horse";

// Binary mode keeps every byte, which the before-and-after comparisons rely on. A file that cannot
// be opened reads as an empty string, without an error.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads the raw text, so a test can check the element as written and not only what Load makes of
// it.
std::string FileText(const std::wstring& uid) {
    return ReadFile(core::to_path(Logic::ConfigSection::GetConfigFilePath(uid)));
}

class SettingsPanelTest : public ::testing::Test {
protected:
    // The order matters: the application must exist before any widget, and the slideshow factory
    // must be in place before Restart builds a user context. The panel comes last because it needs
    // the model and the controller.
    void SetUp() override {
        lumivale::test::EnsureApplication();
        Logic::AppRegistry::instance()->CreateKey(Logic::Registry::ProgramKey);
        Logic::SetSlideshowFactory(
            [](Logic::UserContext&, int, int) { return std::make_unique<NotedSlideshow>(); });
        model_ = std::make_shared<Client::Model>();
        controller_ = std::make_shared<Renewals>(model_);
        panel_ = std::make_unique<MyLumivaleSettingsPanel>(model_, controller_);
        // The model is given a raw pointer, so the panel must be unsubscribed before it is
        // destroyed; TearDown does this first.
        model_->Subscribe(panel_.get());
        panel_->resize(700, 560);
        panel_->show();
        // Focus and key events need a window that is really on screen. A fatal failure in SetUp
        // makes gtest skip the test body, so no test runs against an unexposed panel.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel_.get(), lumivale::test::kHangGuardMs));
    }
    // Undoes SetUp in a fixed order: the panel leaves the model before it dies, the context goes
    // while the factory is still set, and the recorder is drained last so that calls made during
    // the teardown do not leak into the next test.
    void TearDown() override {
        model_->Unsubscribe(panel_.get());
        panel_.reset();
        model_->ResetUserContext();
        Logic::SetSlideshowFactory({});
        Slideshow().Take();
    }

    // Signs the account in as a restart leaves it: the settings from its file, the password
    // known only by its hash. A fresh account first gets a new file with the default settings.
    void Restart(const std::wstring& uid = Uid, bool fresh = false) {
        // The old context goes first, so that the settings file is rewritten and reloaded with no
        // account signed in.
        model_->ResetUserContext();
        if (fresh) {
            // Overwrites whatever an earlier test stored for this account. The password given here
            // is what the stored hash is later checked against.
            Logic::ConfigSection(std::make_shared<Logic::User>(uid, Password)).Save();
        }
        const auto settings = Logic::ConfigSection::Load(uid);
        ASSERT_TRUE(settings);
        // A precondition for the password tests: if the plain text came back from the file, they
        // would pass without the hash being used. An assertion here leaves only this helper, hence
        // the ASSERT_NO_FATAL_FAILURE around its callers.
        ASSERT_TRUE(settings->User->GetPassword().empty()) << "only the hash is stored";
        model_->SetUserContext(std::make_shared<Logic::UserContext>(model_, settings));
        panel_->LoadSettings();
        // Drops what the slideshow was told while the context was set up and the lists were
        // filled, so the next Take holds only the test's own choices.
        Slideshow().Take();
    }

    // A choice of the user in a list: the first or last item by key.
    void Choose(int list, Qt::Key key) {
        // Home and End work on the closed list. QComboBox reports nothing when the item is already
        // current, so a choice has to differ from the present one to be stored and told.
        QComboBox* combo = panel_->List(list);
        combo->setFocus();
        QTest::keyClick(combo, key);
    }
    static void Click(QWidget* control) {
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    }
    // Selecting everything first makes the new text replace the old. The panel sees real key
    // strokes, so it also judges each half-typed text on the way; only the state after the last
    // key is checked.
    static void Type(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        // keyClicks with an empty text would press nothing, so the selected text is deleted with
        // Backspace.
        if (text.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(box, text);
        }
    }
    QString Status() const { return panel_->Strip()->Text(); }
    // The current password's mark place as painted now.
    QImage CurrentMark() const {
        // The image is loaded only for its size; what is compared is the cut from the painted
        // panel. The position 330, 336 has to follow the panel's layout. The common RGB32 format
        // lets two cuts be compared pixel by pixel.
        const QImage mark = Client::LoadImageResource(150);
        return panel_->grab()
            .toImage()
            .copy(330, 336, mark.width(), mark.height())
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage Blank() const {
        // Starts from a real cut to get the same size and format, then paints it white. Equality
        // with it thus also requires the panel's ground to be white at that place.
        QImage blank = CurrentMark();
        blank.fill(Qt::white);
        return blank;
    }

    std::shared_ptr<Client::Model> model_;
    std::shared_ptr<Renewals> controller_;
    std::unique_ptr<MyLumivaleSettingsPanel> panel_;
};

TEST_F(SettingsPanelTest, EachChoiceIsStoredToldToTheSlideshowAndShownAfterARestart) {
    ASSERT_NO_FATAL_FAILURE(Restart(Uid, true));
    using Record = Logic::ConfigSection;
    // One row for each control: how to change it, the text and value expected in the file, the one
    // call expected, and what is shown later. Stored value and shown index differ: effect 1 is
    // item 0, and a delay of 30000 is item 2.
    struct Case {
        int control;
        Qt::Key key;  // Qt::Key_unknown: a click on the check box
        const char* element;
        int (*read)(const Record&);
        int stored;
        const wchar_t* told;
        int shown;  // the selection (or check state) after the restart
    } cases[] = {
        {MyLumivaleSettingsPanel::DisplayTimeList, Qt::Key_End, "<delay>30000</delay>",
         [](const Record& r) { return static_cast<int>(r.Delay); }, 30000, L"ApplyTransition(2)",
         2},
        {MyLumivaleSettingsPanel::EffectList, Qt::Key_Home,
         "<transitionEffect>1</transitionEffect>",
         [](const Record& r) { return r.TransitionEffect; }, 1, L"ApplyTransition(1)", 0},
        {MyLumivaleSettingsPanel::FrequencyList, Qt::Key_End, "<photofreq>2</photofreq>",
         [](const Record& r) { return r.PhotoFrequency; }, 2, L"SetPhotoFrequency(2)", 2},
        {MyLumivaleSettingsPanel::OrderList, Qt::Key_Home, "<playlistOrder>0</playlistOrder>",
         [](const Record& r) { return r.PlaylistOrder; }, 0, L"SetPlaylistOrder(0)", 0},
        {MyLumivaleSettingsPanel::FitBox, Qt::Key_unknown, "<photofit>0</photofit>",
         [](const Record& r) { return r.PhotoFit ? 1 : 0; }, 0, L"Reload", 0},
    };
    // The rows build on each other. A new display time is told as ApplyTransition with the current
    // effect, still 2 in the first row; the next row makes it 1. The frequency row must precede
    // the order row, which disables the frequency list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        if (c.key == Qt::Key_unknown) {
            Click(panel_->CheckBox(c.control));
        } else {
            Choose(c.control, c.key);
        }
        // The file is checked twice, as raw text for the element's exact form and through Load for
        // the value a restart would get.
        EXPECT_NE(FileText(Uid).find(c.element), std::string::npos);
        const auto stored = Logic::ConfigSection::Load(Uid);
        ASSERT_TRUE(stored);
        EXPECT_EQ(c.read(*stored), c.stored);
        // Comparing the whole list demands exactly one call, so a doubled or extra one fails, and
        // Take clears the recorder for the next row.
        EXPECT_EQ(Slideshow().Take(), std::vector<std::wstring>{c.told});
    }
    EXPECT_FALSE(panel_->List(MyLumivaleSettingsPanel::FrequencyList)->isEnabled())
        << "Ordered disables the frequency";
    // And it looks disabled: no white field and no black text, unlike the enabled list above it.
    const auto looks = [](QWidget* list) {
        const QImage shown = list->grab().toImage();
        std::pair<int, int> whiteAndBlack;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb pixel = shown.pixel(x, y);
                // Grey levels from 60 to 249 count as neither, so the softened edges of letters
                // and the greyed look do not disturb the two counts.
                whiteAndBlack.first += qGray(pixel) >= 250 ? 1 : 0;
                whiteAndBlack.second += qGray(pixel) < 60 ? 1 : 0;
            }
        }
        return whiteAndBlack;
    };
    const auto disabled = looks(panel_->List(MyLumivaleSettingsPanel::FrequencyList));
    const auto enabled = looks(panel_->List(MyLumivaleSettingsPanel::OrderList));
    EXPECT_GT(enabled.second, 0) << "black text";
    EXPECT_EQ(disabled.second, 0) << "no black text";
    // A ratio, since a disabled list may still paint some white: with 100 such pixels there, the
    // enabled one needs at least 401.
    EXPECT_GT(enabled.first, 4 * disabled.first) << "white field";

    // Without the fresh flag the file is left alone, so everything shown below comes from what the
    // choices stored.
    ASSERT_NO_FATAL_FAILURE(Restart());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_EQ(c.key == Qt::Key_unknown ? panel_->CheckBox(c.control)->checked
                                           : panel_->List(c.control)->currentIndex(),
                  c.shown);
    }
    Choose(MyLumivaleSettingsPanel::OrderList, Qt::Key_End);
    EXPECT_TRUE(panel_->List(MyLumivaleSettingsPanel::FrequencyList)->isEnabled());
}

TEST_F(SettingsPanelTest, AnUnlistedValueIsShownAsTheFirstAndKeptSignedOutNothingIsStored) {
    // Writes the account's file directly, because the panel's list offers no 15000 to choose.
    Logic::ConfigSection settings(std::make_shared<Logic::User>(L"odd@example.org", Password));
    settings.Delay = 15000;
    settings.TransitionEffect = 1;
    settings.Save();
    ASSERT_NO_FATAL_FAILURE(Restart(L"odd@example.org"));
    EXPECT_EQ(panel_->List(MyLumivaleSettingsPanel::DisplayTimeList)->currentIndex(), 0);
    // Stored effect 1 belongs to item 0, so this is the true value shown, unlike the delay above,
    // which falls back to the first item.
    EXPECT_EQ(panel_->List(MyLumivaleSettingsPanel::EffectList)->currentIndex(), 0)
        << "the effect is loaded like the others";
    // Filling the lists must not count as a choice: writing back the item shown would replace
    // 15000 with the first item's value.
    EXPECT_NE(FileText(L"odd@example.org").find("<delay>15000</delay>"), std::string::npos);

    // From here there is no account. The lists still follow the keys, but the file must stay byte
    // for byte the same and the slideshow must hear nothing.
    model_->ResetUserContext();
    const std::string before = FileText(L"odd@example.org");
    Choose(MyLumivaleSettingsPanel::EffectList, Qt::Key_End);
    Choose(MyLumivaleSettingsPanel::DisplayTimeList, Qt::Key_End);
    EXPECT_EQ(panel_->List(MyLumivaleSettingsPanel::EffectList)->currentIndex(), 1);
    EXPECT_EQ(FileText(L"odd@example.org"), before);
    EXPECT_TRUE(Slideshow().Take().empty());
}

TEST_F(SettingsPanelTest, TheStoredHashJudgesTheCurrentPasswordAndSubmitFollowsEveryRule) {
    ASSERT_NO_FATAL_FAILURE(Restart(Uid, true));
    auto* current = panel_->Box(MyLumivaleSettingsPanel::CurrentBox);
    auto* fresh = panel_->Box(MyLumivaleSettingsPanel::NewBox);
    auto* retype = panel_->Box(MyLumivaleSettingsPanel::RetypeBox);
    auto* submit = panel_->Submit();

    EXPECT_EQ(CurrentMark(), Blank()) << "no mark yet";
    Type(current, QStringLiteral("wrong"));
    // The state is 0 for a refused password and 1 for an accepted one; -1, seen after the boxes
    // are emptied, means there is nothing to judge.
    EXPECT_EQ(panel_->CurrentPasswordState(), 0);
    // Kept for later, since the tick must differ from the cross as well as from the blank ground.
    const QImage cross = CurrentMark();
    EXPECT_NE(cross, Blank());
    EXPECT_EQ(
        Status(),
        QStringLiteral("Incorrect password. Please double-check your password and re-enter it."));
    Type(current, QString());
    EXPECT_EQ(Status(), QStringLiteral("Password field cannot be empty."));
    Type(current, QString::fromWCharArray(Password));
    EXPECT_EQ(panel_->CurrentPasswordState(), 1) << "a restored account holds only the hash";
    EXPECT_NE(CurrentMark(), Blank());
    EXPECT_NE(CurrentMark(), cross) << "the tick replaces the cross";
    EXPECT_TRUE(Status().isEmpty());

    // Exactly 64 characters, the longest password accepted, so a cut by even one character would
    // show in what is sent.
    const QString whole(64, QLatin1Char('p'));
    // Rows run in order on the same boxes without clearing them. An empty confirmation gives -1
    // and no message, as it is unfinished rather than wrong. The last row repeats a valid pair
    // because the submission below sends what it leaves behind.
    struct Case {
        QString typed;
        QString retyped;
        int state;
        const char* status;
    } cases[] = {
        {QStringLiteral("abc"), QStringLiteral("abc"), 0,
         "Your new password must be at least 6 characters."},
        {QStringLiteral("abcde"), QStringLiteral("abcde"), 0,
         "Your new password must be at least 6 characters."},
        {QStringLiteral("abcdef"), QStringLiteral("abcdef"), 1, ""},  // exactly 6 is enough
        {QStringLiteral("abcdef"), QStringLiteral("abcdeg"), 0, "Your passwords do not match."},
        {whole, whole, 1, ""},
        {whole, QString(), -1, ""},
        {whole, whole, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + "/" + c.retyped.toStdString());
        Type(fresh, c.typed);
        Type(retype, c.retyped);
        EXPECT_EQ(panel_->NewPasswordState(), c.state);
        EXPECT_EQ(Status(), QString::fromUtf8(c.status));
        EXPECT_EQ(submit->isEnabled(), c.state == 1);
        if (c.state != 1) {
            // The OK command does not pass through the button, so a disabled Submit alone would
            // not stop it; the command has to apply the same rule.
            panel_->OnDialogCommand(Client::kCommandOk);
            EXPECT_TRUE(controller_->Asked().empty()) << "Enter obeys Submit's rule";
        }
    }

    model_->SetOffline();
    EXPECT_FALSE(submit->isEnabled());
    panel_->OnDialogCommand(Client::kCommandOk);
    EXPECT_TRUE(controller_->Asked().empty());
    // The model may change on a thread other than the window's. The join ends the call first, then
    // events are pumped until the button follows.
    std::thread([this] { model_->SetOnline(); }).join();
    ASSERT_TRUE(PumpUntil([&] { return submit->isEnabled(); }));

    Click(submit);
    ASSERT_EQ(controller_->Asked(), std::vector<std::wstring>{whole.toStdWString()})
        << "the whole text";
    EXPECT_FALSE(submit->isEnabled()) << "one renewal at a time";
    // Plays the server's answer, which the recording controller never gives, from a worker thread.
    // The text is captured by copy, so the thread has its own.
    std::thread([this, whole] {
        model_->Fire(Logic::Event::AccountPasswordRenewSucceeded(Uid, whole.toStdWString(), true));
    }).join();
    ASSERT_TRUE(
        PumpUntil([&] { return Status() == QStringLiteral("Your password has been updated."); }));
    for (auto* box : {current, fresh, retype}) {
        EXPECT_TRUE(box->text().isEmpty());
    }
    EXPECT_EQ(panel_->CurrentPasswordState(), -1);
    EXPECT_EQ(panel_->NewPasswordState(), -1);
}

// A refusal of the current password stays while the new password is typed: the strip shows the
// last change's message, or the other box's while that one has nothing to say.
TEST_F(SettingsPanelTest, TheCurrentPasswordsRefusalStaysWhileTheNewOnesAreTyped) {
    ASSERT_NO_FATAL_FAILURE(Restart(Uid, true));
    auto* current = panel_->Box(MyLumivaleSettingsPanel::CurrentBox);
    auto* fresh = panel_->Box(MyLumivaleSettingsPanel::NewBox);
    auto* retype = panel_->Box(MyLumivaleSettingsPanel::RetypeBox);
    const QString incorrect =
        QStringLiteral("Incorrect password. Please double-check your password and re-enter it.");
    Type(current, QStringLiteral("wrong"));
    // After "wrong", a new password without confirmation has nothing to say, so the refusal stays.
    // "abcdeg" brings up the mismatch, and "abcdef" clears it and lets the refusal return. In the
    // last two steps both boxes have a complaint until the current password is corrected, which
    // leaves the mismatch showing.
    struct Step {
        QLineEdit* box;
        QString text;
        QString status;
    } steps[] = {
        {fresh, QStringLiteral("abcdef"), incorrect},
        {retype, QStringLiteral("abcdeg"), QStringLiteral("Your passwords do not match.")},
        {retype, QStringLiteral("abcdef"), incorrect},
        {current, QString::fromWCharArray(Password), QString()},
        {retype, QStringLiteral("abc"), QStringLiteral("Your passwords do not match.")},
        {current, QStringLiteral("wrong"), incorrect},
        {current, QString::fromWCharArray(Password),
         QStringLiteral("Your passwords do not match.")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.text.toStdString());
        Type(step.box, step.text);
        EXPECT_EQ(Status(), step.status);
    }
    EXPECT_EQ(panel_->CurrentPasswordState(), 1);
}

// A password longer than the boxes hold is refused whole, never cut and sent (a cut one would
// lock the account out of its next sign-in); the limit counts characters, not UTF-16 units.
TEST_F(SettingsPanelTest, APasswordPastTheLimitIsRefusedNeverCut) {
    ASSERT_NO_FATAL_FAILURE(Restart(Uid, true));
    auto* current = panel_->Box(MyLumivaleSettingsPanel::CurrentBox);
    auto* submit = panel_->Submit();
    // Pasting delivers all 100 characters in one change, so the box must take or refuse them as a
    // whole.
    lumivale::test::Paste(current, QString(100, QLatin1Char('c')));
    EXPECT_EQ(panel_->CurrentPasswordState(), 0);
    EXPECT_EQ(Status(), QStringLiteral("Your password is longer than 64 characters."));
    Type(current, QString::fromWCharArray(Password));
    // Submit also depends on the current password, so the enabled checks in the table mean
    // something only once this is accepted.
    ASSERT_EQ(panel_->CurrentPasswordState(), 1);

    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two units, one character
    const QString refused = QStringLiteral("Your new password is longer than 64 characters.");
    // 65 characters are refused even with an empty confirmation, and an overlong confirmation is
    // reported as too long, not as a mismatch. 40 emoji are 80 UTF-16 units yet pass, and 64 of
    // them, 128 units, just fit; 65 do not. The last row stays in the boxes for the click below.
    struct Case {
        QString typed;
        QString retyped;
        int state;
        QString status;
    } cases[] = {
        {QString(100, QLatin1Char('p')), QString(100, QLatin1Char('p')), 0, refused},
        {QString(65, QLatin1Char('p')), QString(), 0, refused},
        {QString(64, QLatin1Char('p')), QString(65, QLatin1Char('p')), 0, refused},
        {emoji.repeated(65), emoji.repeated(65), 0, refused},
        {emoji.repeated(40), emoji.repeated(40), 1, QString()},
        {emoji.repeated(64), emoji.repeated(64), 1, QString()},
    };
    for (const auto& c : cases) {
        // The trace shows lengths instead of long texts. QString counts UTF-16 units, so the row
        // with 64 emoji reads 128/128.
        SCOPED_TRACE(std::to_string(c.typed.size()) + "/" + std::to_string(c.retyped.size()));
        lumivale::test::Paste(panel_->Box(MyLumivaleSettingsPanel::NewBox), c.typed);
        lumivale::test::Paste(panel_->Box(MyLumivaleSettingsPanel::RetypeBox), c.retyped);
        EXPECT_EQ(panel_->NewPasswordState(), c.state);
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(submit->isEnabled(), c.state == 1);
        if (c.state != 1) {
            panel_->OnDialogCommand(Client::kCommandOk);
            EXPECT_TRUE(controller_->Asked().empty()) << "nothing sent, cut or not";
        }
    }
    Click(submit);
    EXPECT_EQ(controller_->Asked(), std::vector<std::wstring>{emoji.repeated(64).toStdWString()})
        << "the whole text";
}

TEST_F(SettingsPanelTest, PasswordsAreForgottenOnHideAndOnAnotherSignIn) {
    ASSERT_NO_FATAL_FAILURE(Restart(Uid, true));
    // Ends by requiring an enabled Submit, so that a disabled one afterwards proves the boxes were
    // emptied. The assertion leaves only the lambda, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    const auto fill = [this] {
        Type(panel_->Box(MyLumivaleSettingsPanel::CurrentBox), QString::fromWCharArray(Password));
        Type(panel_->Box(MyLumivaleSettingsPanel::NewBox), QStringLiteral("new-secret"));
        Type(panel_->Box(MyLumivaleSettingsPanel::RetypeBox), QStringLiteral("new-secret"));
        ASSERT_TRUE(panel_->Submit()->isEnabled());
    };
    ASSERT_NO_FATAL_FAILURE(fill());
    // Hiding and showing take effect within the calls, so the boxes are checked at once without
    // pumping events.
    panel_->hide();
    panel_->show();
    EXPECT_TRUE(panel_->Box(MyLumivaleSettingsPanel::CurrentBox)->text().isEmpty());
    EXPECT_FALSE(panel_->Submit()->isEnabled());

    ASSERT_NO_FATAL_FAILURE(fill());
    std::thread([this] {
        // Another account's sign-in arrives from a worker thread while the panel stays visible, so
        // here the emptying cannot come from hiding.
        model_->Fire(Logic::Event::AccountLogInSucceeded(L"other@example.org"));
    }).join();
    ASSERT_TRUE(PumpUntil([this] { return !panel_->Submit()->isEnabled(); }));
    EXPECT_EQ(panel_->CurrentPasswordState(), -1);
    EXPECT_TRUE(panel_->Box(MyLumivaleSettingsPanel::RetypeBox)->text().isEmpty());
}

TEST_F(SettingsPanelTest, AStoreThatCannotBeWrittenFlipsTheBoxBack) {
    const std::filesystem::path store = Logic::AppRegistry::instance()->GetStore()->GetPath();
    // No account is signed in for this test: the start-up and screensaver choices live in the
    // registry's store, not in an account's file.
    panel_->LoadSettings();
    auto* autoStart = panel_->CheckBox(MyLumivaleSettingsPanel::AutoStartBox);
    ASSERT_EQ(autoStart->checked, 0);
    Click(autoStart);
    EXPECT_EQ(autoStart->checked, 1);
    EXPECT_TRUE(Logic::AppRegistry::instance()->IsAutoStart());
    // Switching on and off again shows that the box works with a good store and leaves the setting
    // off, which the check for 0 further down needs.
    Click(autoStart);
    EXPECT_FALSE(Logic::AppRegistry::instance()->IsAutoStart());

    const std::string kept = ReadFile(store);
    // The temporary stream is closed at the end of this statement, so the broken content is on
    // disk before the panel loads its settings again.
    std::ofstream(store, std::ios::trunc) << "not a settings store\n\x01\x02";
    panel_->LoadSettings();
    for (int id : {MyLumivaleSettingsPanel::AutoStartBox, MyLumivaleSettingsPanel::SaverBox}) {
        SCOPED_TRACE(id);
        auto* box = panel_->CheckBox(id);
        ASSERT_EQ(box->checked, 0);
        Click(box);
        EXPECT_EQ(box->checked, 0) << "flipped back";
        EXPECT_FALSE(Status().isEmpty());
    }
    // The registry is one shared instance, so the bytes saved earlier are put back for the tests
    // that follow.
    std::ofstream(store, std::ios::trunc | std::ios::binary) << kept;
}

TEST_F(SettingsPanelTest, TheScreensaverBoxMakesTheDaemonRunOursAndTakesItAway) {
    // The daemon's settings file on the test's HOME, with a list of programs.
    const std::filesystem::path file = std::filesystem::path(std::getenv("HOME")) / ".xscreensaver";
    // The programs value runs over several lines, each continued by a backslash at its end, and
    // its entry closes with a literal backslash and n. There is no mode or selected line, so both
    // have to be added when the box is ticked.
    const std::string settings =
        "# XScreenSaver Preferences File\n"
        "timeout:\t0:10:00\n"
        "programs:\t\t\t\t\t\t\t      \\\n"
        "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
        "\n"
        "pointerHysteresis:\t10\n";
    std::ofstream(file, std::ios::trunc | std::ios::binary) << settings;
    panel_->LoadSettings();
    auto* saver = panel_->CheckBox(MyLumivaleSettingsPanel::SaverBox);
    ASSERT_EQ(saver->checked, 0);

    Click(saver);
    EXPECT_EQ(saver->checked, 1);
    EXPECT_TRUE(Logic::AppRegistry::instance()->IsSaverRegistered());
    const std::string added = ReadFile(file);
    const std::string program = core::wide_to_utf8(Logic::AppRegistry::GetSaverFilePath());
    const auto at = added.find(program);
    ASSERT_NE(at, std::string::npos) << added;
    // Finds the bounds of the whole line that holds our program. Without an earlier line break
    // rfind gives npos, and adding 1 wraps to 0, the start of the file. The end lies just past the
    // line break, so cutting the range out leaves no empty line.
    const auto lineStart = added.rfind('\n', at) + 1;
    const auto lineEnd = added.find('\n', at) + 1;
    // What must remain once our line is cut out: the original text with the two choosing lines
    // placed right before the programs entry.
    std::string chosen = settings;
    chosen.insert(chosen.find("programs:"), "mode:\t\tone\nselected:\t0\n");
    EXPECT_EQ(added.substr(0, lineStart) + added.substr(lineEnd), chosen)
        << "exactly one line added, and the daemon runs it";
    EXPECT_NE(added.find("timeout:\t0:10:00\n"), std::string::npos) << "the user's time kept";

    // Unticking has to remove the mode and selected lines along with the program, or the
    // comparison with the original text fails.
    Click(saver);
    EXPECT_EQ(saver->checked, 0);
    EXPECT_FALSE(Logic::AppRegistry::instance()->IsSaverRegistered());
    EXPECT_EQ(ReadFile(file), settings) << "every byte as before";
    // The file lies in the HOME shared by the tests of this process, so it is removed to keep
    // later ones from finding it.
    std::filesystem::remove(file);
}

}  // namespace
