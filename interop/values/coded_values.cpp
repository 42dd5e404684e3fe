/*
 * Supplies the fixed wire texts and maps incoming text back onto them. The macro writes one
 * accessor per constant; the Parse methods of the coded classes gather such accessors in a table
 * and pass it to find_constant, whose null result each of them turns into an exception or a
 * default. TicketType deals in plain strings, so it runs its own loop.
 */
#include "interop/values/coded_values.h"

#include <array>

#include "core/exceptions.h"
#include "core/text.h"

namespace Interop {

namespace {

// The constants of one coded value class, in the order Parse compares them.
template <class T, std::size_t N>
const T* find_constant(const std::array<const T*, N>& table, const std::wstring& text) {
    // Linear and exact. A miss is reported as null rather than thrown, because the callers differ
    // in what an unknown text means.
    for (const T* constant : table) {
        if (constant->Text() == text) {
            return constant;
        }
    }
    return nullptr;
}

}  // namespace

// The function-local static makes creation happen once even when threads race. The object is never
// deleted: copies hold a pointer to its text, so freeing it at exit would leave them dangling.
#define LUMIVALE_CODED_CONSTANT(Class, Name, Text)         \
    const Class& Class::Name() {                           \
        static const Class* const value = new Class(Text); \
        return *value;                                     \
    }

// Letter case matters, since Parse compares exactly: "Success" does not match "success".
LUMIVALE_CODED_CONSTANT(MediaMimeType, Photo, L"photo")
LUMIVALE_CODED_CONSTANT(MediaMimeType, Video, L"video")
LUMIVALE_CODED_CONSTANT(Status, Success, L"success")
LUMIVALE_CODED_CONSTANT(Status, Failure, L"failure")
LUMIVALE_CODED_CONSTANT(ContactStatus, Unknown, L"unknown")
LUMIVALE_CODED_CONSTANT(ContactStatus, Authorized, L"authorized")
LUMIVALE_CODED_CONSTANT(ContactStatus, NonAuthorized, L"nonauthorized")
LUMIVALE_CODED_CONSTANT(ContactStatus, Invited, L"invited")
LUMIVALE_CODED_CONSTANT(ContactStatus, NotInList, L"notinlist")
LUMIVALE_CODED_CONSTANT(MessageErrorCode, Undefined, L"undefined")
LUMIVALE_CODED_CONSTANT(MessageErrorCode, UnknownMediaGuid, L"UnknownMediaGuid")
LUMIVALE_CODED_CONSTANT(MessageErrorCode, InternalServerError, L"InternalServerError")
LUMIVALE_CODED_CONSTANT(MessageErrorCode, ContactAlreadyExists, L"ContactAlreadyExists")
LUMIVALE_CODED_CONSTANT(MessageErrorCode, TicketReservationProblem, L"TicketReservationProblem")
LUMIVALE_CODED_CONSTANT(MessageErrorCode, AccountAlreadyExists, L"AccountAlreadyExists")
LUMIVALE_CODED_CONSTANT(MessageErrorCode, NoSuchContact, L"NoSuchContact")
LUMIVALE_CODED_CONSTANT(MessageErrorCode, ContactToUnknownUid, L"ContactToUnknownUid")
LUMIVALE_CODED_CONSTANT(MessageErrorCode, MediaLimitExceeded, L"MediaLimitExceeded")
LUMIVALE_CODED_CONSTANT(MessageErrorCode, InvalidDataFormat, L"InvalidDataFormat")
LUMIVALE_CODED_CONSTANT(MessageErrorCode, UnknownGallery, L"UnknownGallery")
LUMIVALE_CODED_CONSTANT(MessageErrorCode, Forbidden, L"Forbidden")

#undef LUMIVALE_CODED_CONSTANT

const MediaMimeType& MediaMimeType::Parse(const std::wstring& text) {
    // Calling the accessors here creates the constants on demand, so Parse does not depend on the
    // initialisation order of statics in different files.
    const std::array<const MediaMimeType*, 2> table{&Photo(), &Video()};
    if (const MediaMimeType* found = find_constant(table, text)) {
        return *found;
    }
    throw core::argument_exception("MediaMimeType not supported.");
}

const Status& Status::Parse(const std::wstring& text) {
    const std::array<const Status*, 2> table{&Success(), &Failure()};
    if (const Status* found = find_constant(table, text)) {
        return *found;
    }
    // The exception takes narrow text, hence the conversion; L"done" yields "Status: done is not
    // supported."
    throw core::argument_exception(core::wide_to_utf8(L"Status: " + text + L" is not supported."));
}

ContactStatus ContactStatus::Parse(const std::wstring& text) {
    // Unknown is not in the table, yet "unknown" still gives it through the fallback. A new state
    // must be listed here too, or its text parses as Unknown.
    const std::array<const ContactStatus*, 4> table{&Authorized(), &NonAuthorized(), &Invited(),
                                                    &NotInList()};
    const ContactStatus* found = find_constant(table, text);
    return found != nullptr ? *found : Unknown();
}

MessageErrorCode MessageErrorCode::Parse(const std::wstring& text) {
    // Forbidden is absent, so the text "Forbidden" gives Undefined. Keep the size equal to the
    // number of entries: a larger size would leave null pointers that find_constant dereferences.
    const std::array<const MessageErrorCode*, 10> table{
        &UnknownMediaGuid(),     &InternalServerError(),
        &ContactAlreadyExists(), &TicketReservationProblem(),
        &AccountAlreadyExists(), &NoSuchContact(),
        &ContactToUnknownUid(),  &MediaLimitExceeded(),
        &InvalidDataFormat(),    &UnknownGallery()};
    const MessageErrorCode* found = find_constant(table, text);
    return found != nullptr ? *found : Undefined();
}

const std::wstring& TicketType::Original() {
    static const std::wstring* const value = new std::wstring(L"original");
    return *value;
}

const std::wstring& TicketType::Thumb() {
    static const std::wstring* const value = new std::wstring(L"thumb");
    return *value;
}

const std::wstring& TicketType::Parse(const std::wstring& text) {
    for (const std::wstring* kind : {&Original(), &Thumb()}) {
        if (*kind == text) {
            // Returns the constant, not the argument, so the reference stays valid after the
            // caller's text is gone.
            return *kind;
        }
    }
    throw core::argument_exception(
        core::wide_to_utf8(L"TicketType: " + text + L" is not supported."));
}

}  // namespace Interop
