/*
 * Logs provider slots and the events they raise. A logging slot first calls Note, which stores the
 * slot name with the calling thread, runs a configured action and returns a configured answer;
 * some slots then Fire an event. The nested Recorder is subscribed to the provider itself, so
 * events come back through OnEvent to Keep, which stores a clone and wakes WaitForEvents. lock_
 * guards the logs, the settings and the connection state. It is not recursive, so actions, the
 * stream handler, Fire, Subscribe and Unsubscribe are called with it released.
 */
#include "tests/support/recording_provider.h"

#include <algorithm>
#include <utility>

#include "logic/events/event_observer.h"
#include "logic/model/base_record_stream.h"

namespace lumivale::test {

// Keeps a copy of every event the provider raises.
class RecordingProvider::Recorder : public Logic::IEventObserver {
public:
    explicit Recorder(RecordingProvider& owner) : owner_(owner) {}
// Expands the event table into one OnEvent override per entry, so a new table entry is recorded
// without a change here. The id and the further arguments are not used.
#define LUMIVALE_EVENT(id, name, ...)                        \
    void OnEvent(const Logic::Event::name& event) override { \
        owner_.Keep(event);                                  \
    }
#include "logic/events/event_table.inc"
#undef LUMIVALE_EVENT

private:
    RecordingProvider& owner_;
};

std::shared_ptr<RecordingProvider> RecordingProvider::Create() {
    return std::make_shared<RecordingProvider>();
}

// Passing *this is fine here because Recorder only stores the reference. recorder_ is the last
// member declared, so the lock and the logs already exist when it is made. Subscribe gets a raw
// pointer; the provider keeps ownership.
RecordingProvider::RecordingProvider() : recorder_(std::make_unique<Recorder>(*this)) {
    Subscribe(recorder_.get());
}

// The destructor body runs before the members are destroyed, so the recorder and the logs still
// exist while the dispatcher closes.
RecordingProvider::~RecordingProvider() {
    CloseDispatcher();
}

// Entries are appended, not replaced, and Note lets the last match win: true and then false for
// one slot makes it answer false.
void RecordingProvider::SetAnswer(const std::wstring& slot, bool answer) {
    std::lock_guard<std::mutex> guard(lock_);
    answers_.emplace_back(slot, answer);
}

// As with answers, the last entry for a slot wins, so setting an empty function later switches an
// earlier action off.
void RecordingProvider::SetAction(const std::wstring& slot, std::function<void()> action) {
    std::lock_guard<std::mutex> guard(lock_);
    actions_.emplace_back(slot, std::move(action));
}

void RecordingProvider::SetStreamRequestHandler(
    std::function<void(const std::shared_ptr<Logic::RecordStream>&,
                       const std::shared_ptr<Logic::IRecordCacheProvider>&)>
        handler) {
    std::lock_guard<std::mutex> guard(lock_);
    stream_handler_ = std::move(handler);
}

std::vector<std::wstring> RecordingProvider::Calls() const {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

std::size_t RecordingProvider::CallCount(const std::wstring& slot) const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), slot));
}

std::size_t RecordingProvider::CallMark() const {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_.size();
}

// Reads calls_ and callers_ by the same index, which works because they grow and are cleared
// together. With mark 2 and five calls it looks at entries 2, 3 and 4. A mark taken before
// ClearRecords may lie past the end; the result is then empty until the log grows beyond it.
std::vector<std::wstring> RecordingProvider::CallsOnThisThreadSince(std::size_t mark) const {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::wstring> own;
    for (std::size_t at = mark; at < calls_.size(); ++at) {
        if (callers_[at] == self) {
            own.push_back(calls_[at]);
        }
    }
    return own;
}

std::vector<int> RecordingProvider::EventIds() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<int> ids;
    for (const auto& event : events_) {
        ids.push_back(event->GetId());
    }
    return ids;
}

std::vector<std::wstring> RecordingProvider::EventNames() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::wstring> names;
    for (const auto& event : events_) {
        names.emplace_back(event->GetName());
    }
    return names;
}

bool RecordingProvider::WaitForEvents(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> guard(lock_);
    // The predicate is tested before waiting, so events that were already recorded count and a
    // count of 0 returns true at once. ClearRecords lowers the number, so the count is relative to
    // the last clearing.
    return raised_.wait_for(guard, limit, [&] { return events_.size() >= count; });
}

// Only the logs are emptied; answers, actions, the stream handler, the connection flags and the
// current context stay as they were.
void RecordingProvider::ClearRecords() {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.clear();
    callers_.clear();
    events_.clear();
}

bool RecordingProvider::IsConnected() const {
    std::lock_guard<std::mutex> guard(lock_);
    return connected_;
}

// Unlike most slots this one, like the two for the sign-in refusal, does not call Note, so its use
// leaves no trace in Calls().
bool RecordingProvider::IsUnverified() const {
    std::lock_guard<std::mutex> guard(lock_);
    return unverified_;
}

void RecordingProvider::SetSignInRefusal(const std::wstring& text) {
    std::lock_guard<std::mutex> guard(lock_);
    signInRefusal_ = text;
}

std::wstring RecordingProvider::GetSignInRefusal() const {
    std::lock_guard<std::mutex> guard(lock_);
    return signInRefusal_;
}

// The call is logged first, so it is in the record even when the action throws; the exception then
// leaves the slot before it can raise its event. The answer is picked before the action runs, so
// an action that calls SetAnswer changes only later calls.
bool RecordingProvider::Note(const std::wstring& slot) {
    std::function<void()> action;
    bool answer = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(slot);
        callers_.push_back(std::this_thread::get_id());
        for (const auto& [name, value] : answers_) {
            if (name == slot) {
                answer = value;
            }
        }
        for (const auto& [name, value] : actions_) {
            if (name == slot) {
                action = value;
            }
        }
    }
    // Runs a copy outside the lock, so the action may itself use the provider; calling it under
    // lock_ would deadlock as soon as it did.
    if (action) {
        action();
    }
    return answer;
}

void RecordingProvider::Keep(const Logic::Event::EventBase& event) {
    std::lock_guard<std::mutex> guard(lock_);
    // The event is only borrowed for the duration of the call, so a clone is stored.
    events_.push_back(event.Clone());
    raised_.notify_all();
}

void RecordingProvider::SetUserContext(const std::shared_ptr<Logic::UserContext>& context) {
    Note(L"SetUserContext");
    // A null context or one without a uid is ignored: the current context stays in place, and only
    // the call is logged.
    if (!context || context->GetUid().empty()) {
        return;
    }
    std::shared_ptr<Logic::UserContext> old;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Setting the current context again must not subscribe to it a second time.
        if (context_ == context) {
            return;
        }
        old = context_;
    }
    if (old) {
        // Called without the lock because it takes lock_ itself. It also logs its own name, so
        // replacing a context records SetUserContext followed by ResetUserContext.
        ResetUserContext();
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        context_ = context;
    }
    Subscribe(context.get());
}

std::shared_ptr<Logic::UserContext> RecordingProvider::GetUserContext() {
    Note(L"GetUserContext");
    std::lock_guard<std::mutex> guard(lock_);
    return context_;
}

bool RecordingProvider::IsContextEmpty() {
    Note(L"IsContextEmpty");
    // Reads context_ directly instead of through GetUserContext, which would add a second entry to
    // the log.
    std::shared_ptr<Logic::UserContext> context;
    {
        std::lock_guard<std::mutex> guard(lock_);
        context = context_;
    }
    return !context || context->GetUid().empty();
}

void RecordingProvider::ResetUserContext() {
    Note(L"ResetUserContext");
    std::shared_ptr<Logic::UserContext> old;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The swap clears context_ before unsubscribing and keeps the old context alive in the
        // local pointer meanwhile. A repeated reset finds null and does nothing but log the call.
        old.swap(context_);
    }
    if (old) {
        Unsubscribe(old.get());
    }
}

void RecordingProvider::RequestRecordStream(
    const std::shared_ptr<Logic::RecordStream>& stream,
    const std::shared_ptr<Logic::IRecordCacheProvider>& self) {
    Note(L"RequestRecordStream");
    // The pending event is raised before the handler is looked up, so whatever the handler raises
    // comes after it.
    Fire(Logic::Event::RecordStreamGetPending(stream));
    std::function<void(const std::shared_ptr<Logic::RecordStream>&,
                       const std::shared_ptr<Logic::IRecordCacheProvider>&)>
        handler;
    {
        std::lock_guard<std::mutex> guard(lock_);
        handler = stream_handler_;
    }
    if (handler) {
        handler(stream, self);
    }
}

void RecordingProvider::SetOffline() {
    Note(L"SetOffline");
    {
        std::lock_guard<std::mutex> guard(lock_);
        unverified_ = false;
        connected_ = false;
    }
    // The flags are changed before the event is raised, so an observer that asks IsConnected gets
    // the new state.
    Fire(Logic::Event::ConnectionStateChangedEvent(false));
}

void RecordingProvider::SetUnverified() {
    Note(L"SetUnverified");
    {
        std::lock_guard<std::mutex> guard(lock_);
        unverified_ = true;
        connected_ = false;
    }
    // Raises the same event as SetOffline; the two states differ only in what IsUnverified
    // returns.
    Fire(Logic::Event::ConnectionStateChangedEvent(false));
}

void RecordingProvider::SetOnline() {
    Note(L"SetOnline");
    {
        std::lock_guard<std::mutex> guard(lock_);
        unverified_ = false;
        connected_ = true;
    }
    Fire(Logic::Event::ConnectionStateChangedEvent(true));
}

void RecordingProvider::ProcessNotifyEvent(const Logic::NotifyEvent& /*event*/) {
    Note(L"ProcessNotifyEvent");
}

void RecordingProvider::RemoveNotifyEvent(const Logic::NotifyEvent& /*event*/) {
    Note(L"RemoveNotifyEvent");
}

void RecordingProvider::ClearNotifyEvents() {
    Note(L"ClearNotifyEvents");
}

// The caller's vector is left untouched, not cleared.
void RecordingProvider::GetNotifyEvents(std::vector<Logic::NotifyEvent>& /*events*/) {
    Note(L"GetNotifyEvents");
}

void RecordingProvider::NotifyFriendUpdated(const Logic::Friend& updated) {
    Note(L"NotifyFriendUpdated");
    Fire(Logic::Event::FriendUpdateSucceeded(updated));
}

void RecordingProvider::SetScene(const std::shared_ptr<Logic::IScene>& /*scene*/) {
    Note(L"SetScene");
}

void RecordingProvider::RemoveScene() {
    Note(L"RemoveScene");
}

void RecordingProvider::OpenNotifyUpdateWindow(const std::wstring& package, int is_mandatory) {
    Note(L"OpenNotifyUpdateWindow");
    Fire(Logic::Event::WindowNotifyUpdateOpen(package, is_mandatory != 0));
}

void RecordingProvider::OpenNotifyMessageWindow(const std::wstring& message) {
    Note(L"OpenNotifyMessageWindow");
    Fire(Logic::Event::WindowNotifyMessageOpen(message));
}

void RecordingProvider::OpenNotifyEventsWindow(const std::vector<Logic::NotifyEvent>& events) {
    Note(L"OpenNotifyEventsWindow");
    Fire(Logic::Event::WindowNotifyEventsOpen(events));
}

void RecordingProvider::SetCurrentItem(const std::shared_ptr<Logic::Record>& /*record*/) {
    Note(L"SetCurrentItem");
}

std::shared_ptr<Logic::RecordStream> RecordingProvider::GetCurrentRecordStream() {
    Note(L"GetCurrentRecordStream");
    // Makes a new empty stream on each call, so callers get a non-null pointer but not the same
    // object twice.
    return std::make_shared<Logic::EmptyRecordStream>();
}

std::shared_ptr<Logic::RecordStream> RecordingProvider::GetNextRecordStream() {
    Note(L"GetNextRecordStream");
    return std::make_shared<Logic::EmptyRecordStream>();
}

void RecordingProvider::MoveNext() {
    Note(L"MoveNext");
}

void RecordingProvider::MovePrevious() {
    Note(L"MovePrevious");
}

void RecordingProvider::RebuildPlaylist() {
    Note(L"RebuildPlaylist");
}

void RecordingProvider::SetPlaylistFilter(
    const std::shared_ptr<Logic::RecordStreamFilter>& filter) {
    Note(L"SetPlaylistFilter");
    // GetUserContext logs itself, so a non-null filter records two calls, SetPlaylistFilter and
    // GetUserContext. A null filter stops the test early and records one. The event needs both a
    // filter and a context.
    if (filter && GetUserContext()) {
        Fire(Logic::Event::PlaylistFilterSet(filter));
    }
}

void RecordingProvider::ResetPlaylistFilter() {
    Note(L"ResetPlaylistFilter");
    if (GetUserContext()) {
        Fire(Logic::Event::PlaylistFilterReset());
    }
}

bool RecordingProvider::NavigateNext() {
    return Note(L"NavigateNext");
}

bool RecordingProvider::NavigatePrev() {
    return Note(L"NavigatePrev");
}

bool RecordingProvider::NavigateStart() {
    return Note(L"NavigateStart");
}

bool RecordingProvider::NavigateStop() {
    return Note(L"NavigateStop");
}

bool RecordingProvider::NavigatePause() {
    return Note(L"NavigatePause");
}

void RecordingProvider::ReloadCurrentItem() {
    Note(L"ReloadCurrentItem");
}

// Defines a slot for each table entry: params is its parenthesised parameter list, and the
// trailing arguments, which may name those parameters, build the event. L## #slot turns the slot
// name into a wide string, so the logged name always matches the method's.
#define LUMIVALE_RAISING_SLOT(slot, params, event, ...) \
    void RecordingProvider::slot params {               \
        Note(L## #slot);                                \
        Fire(Logic::Event::event(__VA_ARGS__));         \
    }
#include "logic/account/context/provider_raising_slots.inc"
#undef LUMIVALE_RAISING_SLOT

}  // namespace lumivale::test
