// The sentences for the service's error codes: every code has its own sentence (the quota one
// with the upgrade text), codes in event texts are mapped, and any other text passes unchanged.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "interop/values/coded_values.h"
#include "logic/store/user_error_text.h"

namespace {

using Code = Interop::MessageErrorCode;

TEST(UserErrorTextTest, CodesAndEventTextsBecomeSentences) {
    const std::wstring general = L"We have experienced a problem that should be fixed shortly.";
    const std::vector<std::pair<std::wstring, std::wstring>> messages = {
        {L"MediaLimitExceeded", L"Please upgrade Lumivale to share additional photos."},
        {L"ContactAlreadyExists", L"You are already sharing with that user."},
        {L"InternalServerError", general},
        {L"Forbidden", L"Lumivale refused the request. Please sign in again."},
        {L"medialimitexceeded", L"medialimitexceeded"},
        {L"Upload cancelled.", L"Upload cancelled."},
        {L"", L""},
    };
    for (const auto& [message, text] : messages) {
        EXPECT_EQ(Logic::UserTextForError(message), text) << core::wide_to_utf8(message);
    }

    EXPECT_EQ(Logic::UserTextForError(Code::Undefined()), general);
    EXPECT_EQ(Logic::UserTextForError(Code::Parse(L"SomethingNew")), general);
    // Every code the service sends reads as a sentence of its own, never as its wire text.
    std::set<std::wstring> seen;
    for (const Code* code :
         {&Code::UnknownMediaGuid(), &Code::ContactAlreadyExists(),
          &Code::TicketReservationProblem(), &Code::AccountAlreadyExists(), &Code::NoSuchContact(),
          &Code::ContactToUnknownUid(), &Code::MediaLimitExceeded(), &Code::InvalidDataFormat(),
          &Code::UnknownGallery(), &Code::Forbidden()}) {
        const std::wstring text = Logic::UserTextForError(*code);
        SCOPED_TRACE(core::wide_to_utf8(code->Text()));
        EXPECT_NE(text, code->Text());
        EXPECT_NE(text, general);
        EXPECT_EQ(Logic::UserTextForError(code->Text()), text);
        EXPECT_TRUE(seen.insert(text).second) << "sentence used twice";
    }
}

}  // namespace
