// What the settings panel does with the user's changes: loading the stored values, storing each
// change at once and telling the running slideshow, the program settings store's check boxes,
// and the password change.
#include <QComboBox>
#include <QLineEdit>

#include "client/model.h"
#include "client/views/my/error_panel.h"
#include "client/views/my/settings_panel.h"
#include "client/views/my/settings_table.h"
#include "client/views/text_limits.h"
#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/slideshow/scene.h"
#include "logic/store/app_registry.h"

namespace Client {
namespace {

// Positions in SettingsLists(), not control ids (those are 128 and 196). They have to be changed
// along with the order of the table's rows.
constexpr std::size_t OrderIndex = 1;
constexpr std::size_t FrequencyIndex = 3;

// Null stands for a model without an account context; callers test for it before they read or
// store.
std::shared_ptr<Logic::UserContext> ContextOf(Model& model) {
    return model.IsContextEmpty() ? nullptr : model.GetUserContext();
}

// Null when the context has no slideshow, or when the slideshow has no scene to tell.
std::shared_ptr<Logic::IScene> SceneOf(const Logic::UserContext& context) {
    const auto* slideshow = context.GetSlideshow();
    return slideshow ? slideshow->GetScene() : nullptr;
}

// Runs a store through the context; a settings file that cannot be written is logged (the
// value stays in the record and goes out with the next write).
template <class Store>
void Stored(const wchar_t* what, Store store) {
    // Only core_exception is caught; any other exception goes on to the caller. After a caught one
    // the caller continues as if the store had worked, so the running scene is still told.
    try {
        store();
    } catch (const core::core_exception& e) {
        core::log::write(1, std::wstring(what) + L": cannot save the settings file: " +
                                core::utf8_to_wide(e.what()));
    }
}

}  // namespace

// Fills the controls from one copy of the settings record, then reads the two program settings
// from the registry store. With an expired model the lists and the photo fitting box stay as they
// are, but the start-up and screensaver boxes are still loaded.
void MyLumivaleSettingsPanel::LoadSettings() {
    if (const auto model = LockModel()) {
        const auto context = ContextOf(*model);
        const auto record = context ? context->CopySettings() : std::nullopt;
        const auto lists = SettingsLists();
        for (std::size_t i = 0; i < lists.size(); ++i) {
            const SettingsList& list = lists[i];
            // Three cases: no context, a context without a record, and a record. For the order
            // list they give 1 (Random), 0 (Ordered) and the stored order.
            const int value = !context ? list.NoContext
                              : record ? list.Read(*record)
                                       : list.NoRecord;
            lists_[i]->setCurrentIndex(list.Selection(value));
        }
        // Reads the order list's selection, so it has to come after the loop that sets it. The
        // frequency can be chosen only for the value 1, Random.
        lists_[FrequencyIndex]->setEnabled(
            lists[OrderIndex].Value(lists_[OrderIndex]->currentIndex()) == 1);
        // Photo fitting is off without a context, on when there is no record yet, and otherwise as
        // stored.
        checks_[2]->checked = !context ? 0 : !record || record->PhotoFit ? 1 : 0;
    }
    const auto registry = Logic::AppRegistry::instance();
    checks_[0]->checked = registry->IsAutoStart() ? 1 : 0;
    checks_[1]->checked = registry->IsSaverRegistered() ? 1 : 0;
    RenderChecks();
}

void MyLumivaleSettingsPanel::OnListChanged(const SettingsList& list) {
    const auto lists = SettingsLists();
    // The row's index is its distance from the start of the table, so the argument must be a
    // reference into that table; a copy of the row would give a meaningless index.
    const auto index = static_cast<std::size_t>(&list - lists.data());
    const int value = list.Value(lists_[index]->currentIndex());
    if (index == OrderIndex) {
        // Without a context too.
        lists_[FrequencyIndex]->setEnabled(value == 1);
    }
    const auto model = LockModel();
    const auto context = model ? ContextOf(*model) : nullptr;
    if (!context) {
        return;
    }
    Stored(list.Label, [&] { list.Store(*context, value); });
    const auto scene = SceneOf(*context);
    // Copied after the store, so that the scene gets the new effect and not the one before the
    // change.
    const auto record = context->CopySettings();
    if (list.Retransition && scene && record) {
        // The scene reads the display time from the record with the effect.
        scene->ApplyTransition(record->TransitionEffect);
    }
}

// The box has already toggled when this runs, so its checked value is the state the user wants.
// Photo fitting goes to the account context and returns early; the other two go to the registry
// store, which reports whether the change worked.
void MyLumivaleSettingsPanel::OnCheckClicked(const SettingsCheck& check) {
    auto* box = CheckBox(check.Id);
    const bool on = box->checked == 1;
    bool done = true;
    if (check.Kind == CheckKind::Fit) {
        const auto model = LockModel();
        const auto context = model ? ContextOf(*model) : nullptr;
        if (!context) {
            return;
        }
        Stored(L"Resize photos", [&] { context->SetPhotoFit(on); });
        if (const auto scene = SceneOf(*context)) {
            scene->Reload();
        }
        return;
    }
    const auto registry = Logic::AppRegistry::instance();
    if (check.Kind == CheckKind::AutoStart) {
        done = registry->SetAutoStart(on);
    } else {
        // The two screensaver calls report success as 0, whereas SetAutoStart returns true for it;
        // both are brought to the same bool here.
        done = (on ? registry->DoRegisterSaver(1) : registry->DoUnregisterSaver()) == 0;
    }
    const QString failure = QString::fromWCharArray(check.Failure);
    if (!done) {
        // A failed switch to on sets the box back to 0, a failed switch to off back to 1, and the
        // box is redrawn to match.
        box->checked = on ? 0 : 1;
        box->RenderStates(box->checked == 1 ? 4 : 0);
        SetStatus(check.Failure);
    } else if (strip_->Text() == failure) {
        // Clears the strip only if it still shows this box's own earlier failure; a password
        // message or another box's failure stays.
        SetStatus({});
    }
}

// Judges the current password in order: too long, empty, then wrong. The first that applies sets
// the cross and the message, so IsPassword is asked only about a text of acceptable length.
void MyLumivaleSettingsPanel::OnCurrentPasswordChanged() {
    const auto model = LockModel();
    if (!model) {
        return;
    }
    const std::wstring text = boxes_[0]->text().toStdWString();
    std::wstring message = TooLongText(boxes_[0], L"Your password");
    if (!message.empty()) {
        currentState_ = 0;
    } else if (text.empty()) {
        currentState_ = 0;
        message = L"Password field cannot be empty.";
    } else {
        // The stored hash judges: an account restored from its file has no password.
        const auto context = ContextOf(*model);
        currentState_ = context && context->IsPassword(text) ? 1 : 0;
        if (currentState_ == 0) {
            message = L"Incorrect password. Please double-check your password and re-enter it.";
        }
    }
    currentMessage_ = message;
    // For example, a corrected current password while the new ones still differ brings the
    // mismatch message back instead of emptying the strip.
    SetStatus(message.empty() ? newMessage_ : message);
    UpdateSubmitButton();
    update();
}

// Compares and counts in UTF-32, so a character outside the basic plane, two units in a QString,
// counts as one towards the minimum.
void MyLumivaleSettingsPanel::OnNewPasswordChanged() {
    const std::u32string typed = boxes_[1]->text().toStdU32String();
    const std::u32string retyped = boxes_[2]->text().toStdU32String();
    std::wstring message = TooLongText(boxes_[1], L"Your new password");
    if (message.empty()) {
        message = TooLongText(boxes_[2], L"Your new password");
    }
    if (!message.empty()) {
        // Refused whole: a cut password would lock the account out of its next sign-in.
        newState_ = 0;
    } else if (typed.empty() || retyped.empty()) {
        // While one of the two is empty the pair cannot be judged yet: no mark and no message, and
        // Submit stays off because the state is not 1.
        newState_ = -1;
    } else if (typed != retyped) {
        newState_ = 0;
        message = L"Your passwords do not match.";
    } else if (typed.size() < static_cast<std::size_t>(MinPasswordLength)) {
        // Reached only for two equal texts: five characters typed twice end here, six pass. The
        // number in the message is written out, so it has to be changed together with
        // MinPasswordLength.
        newState_ = 0;
        message = L"Your new password must be at least 6 characters.";
    } else {
        newState_ = 1;
    }
    newMessage_ = message;
    SetStatus(message.empty() ? currentMessage_ : message);
    UpdateSubmitButton();
    update();
}

// Both marks must be ticks, which also rules out the unjudged state -1. The renewing_ flag keeps a
// second request from starting before the first is answered.
bool MyLumivaleSettingsPanel::CanSubmit() const {
    const auto model = LockModel();
    return model && currentState_ == 1 && newState_ == 1 && !renewing_ && model->IsConnected();
}

void MyLumivaleSettingsPanel::UpdateSubmitButton() {
    // Without a model the button keeps its last state; OnSubmit still refuses, since CanSubmit
    // needs the model as well.
    if (!LockModel()) {
        return;
    }
    const bool enable = CanSubmit();
    if (submit_->isEnabled() != enable) {
        submit_->setEnabled(enable);
    }
}

void MyLumivaleSettingsPanel::OnDialogCommand(int id) {
    if (id == kCommandOk) {
        OnSubmit();
    }
}

// Reached from the button and from Enter alike, so the conditions are tested here again instead of
// trusting the button's state.
void MyLumivaleSettingsPanel::OnSubmit() {
    const auto controller = LockController();
    if (!controller || !CanSubmit()) {
        return;
    }
    // Set before the request goes out, so that an answer handled during the call is not
    // overwritten by a late true.
    renewing_ = true;
    UpdateSubmitButton();
    controller->AccountPasswordRenew(boxes_[1]->text().toStdWString());
}

}  // namespace Client
