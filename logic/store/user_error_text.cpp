/*
 * Maps the service's error codes to sentences for the user through one table, built on first use.
 * One lookup compares code objects and falls back to the general sentence; the other compares wire
 * texts and falls back to the text it was given, so a failure message that is no code passes
 * through unchanged.
 */
#include "logic/store/user_error_text.h"

#include <array>
#include <utility>

namespace Logic {
namespace {

using Code = Interop::MessageErrorCode;
using Entry = std::pair<const Code& (*)(), const wchar_t*>;

constexpr wchar_t GeneralProblem[] = L"We have experienced a problem that should be fixed shortly.";

const std::array<Entry, 12>& Table() {
    // An entry holds the function that returns the code, not a copy of the code, so the constant
    // is asked for during the lookup.
    static const std::array<Entry, 12> table{{
        {&Code::MediaLimitExceeded, L"Please upgrade Lumivale to share additional photos."},
        {&Code::UnknownMediaGuid, L"This photo is no longer on Lumivale."},
        {&Code::InternalServerError, GeneralProblem},
        {&Code::ContactAlreadyExists, L"You are already sharing with that user."},
        {&Code::TicketReservationProblem,
         L"Oops, we've encountered problems uploading your photos to Lumivale. Please try again "
         L"later."},
        {&Code::AccountAlreadyExists,
         L"This email address has already been registered with Lumivale."},
        {&Code::NoSuchContact, L"This person is not on your friends list."},
        {&Code::ContactToUnknownUid, L"There is no Lumivale member with this email address."},
        {&Code::InvalidDataFormat,
         L"Lumivale could not read what was sent. Please check your entry and try again."},
        {&Code::UnknownGallery, L"This gallery is no longer available."},
        {&Code::Forbidden, L"Lumivale refused the request. Please sign in again."},
        {&Code::Undefined, GeneralProblem},
    }};
    return table;
}

}  // namespace

std::wstring UserTextForError(const Interop::MessageErrorCode& code) {
    for (const auto& [constant, text] : Table()) {
        if (constant() == code) {
            return text;
        }
    }
    return GeneralProblem;
}

std::wstring UserTextForError(const std::wstring& message) {
    for (const auto& [constant, text] : Table()) {
        // The comparison is exact: a code in another letter case or with words around it comes
        // back as it was.
        if (constant().Text() == message) {
            return text;
        }
    }
    return message;
}

}  // namespace Logic
