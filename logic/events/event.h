#pragma once
// The base of every application event: a fixed id, a message text, the background flag and the
// virtual operations that let a copy travel without knowing its class (dump, clone, delivery to
// the matching observer handler). Events are copyable values without a lock, used by one thread
// at a time; only the dispatcher's flagged fire sets the background flag.
#include <memory>
#include <string>
#include <utility>

namespace Logic {
class EventDispatcher;
class IEventObserver;
}  // namespace Logic

namespace Logic::Event {

// An application event: id, text and background flag; a value, one thread at a time.
class EventBase {
public:
    virtual ~EventBase();

    // Writes the event's "DUMP EVENT: ..." entries to the log at severity 4.
    virtual void Dump() const = 0;
    // The class name, as it appears in the dump.
    virtual const wchar_t* GetName() const = 0;
    // A heap copy of the event, for handing it to another thread.
    virtual std::unique_ptr<EventBase> Clone() const = 0;
    // Calls the observer's handler for this event's class.
    virtual void Deliver(IEventObserver& observer) const = 0;

    int GetId() const { return id_; }
    std::wstring GetMessage() const { return message_; }
    bool GetIsBackground() const { return is_background_; }

protected:
    EventBase(int id, std::wstring message) : id_(id), message_(std::move(message)) {}
    EventBase(const EventBase&) = default;
    EventBase& operator=(const EventBase&) = default;

private:
    friend class Logic::EventDispatcher;
    void SetIsBackground(bool value) { is_background_ = value; }

    int id_;
    std::wstring message_;
    bool is_background_ = false;
};

// The base template each event class derives from, instantiated on the class itself.
template <class T>
class Event : public EventBase {
public:
    std::unique_ptr<EventBase> Clone() const override {
        return std::make_unique<T>(static_cast<const T&>(*this));
    }

protected:
    using EventBase::EventBase;
};

// Whether an event's constructor takes the message text as its last parameter.
enum class Text { None, Message };

// Gives an event class its fixed id and its payload fields (the field classes of
// event_fields.h); the constructor takes the payload in field order, then the text if any.
template <class T, int IdValue, Text Kind, class... Fields>
class Payload : public Event<T>, public Fields... {
public:
    static constexpr int EventId = IdValue;

    explicit Payload(typename Fields::Type... values) requires(Kind == Text::None)
        : Event<T>(IdValue, std::wstring()), Fields(std::move(values))... {}

    explicit Payload(typename Fields::Type... values,
                     const std::wstring& message) requires(Kind == Text::Message)
        : Event<T>(IdValue, message), Fields(std::move(values))... {}
};

}  // namespace Logic::Event
