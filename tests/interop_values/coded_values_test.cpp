// Parsing of the protocol's coded values: exact, case-sensitive texts with their fallbacks.
#include <gtest/gtest.h>

#include <string>

#include "core/exceptions.h"
#include "interop/values/coded_values.h"

namespace {

using Interop::ContactStatus;
using Interop::MediaMimeType;
using Interop::MessageErrorCode;
using Interop::Status;
using Interop::TicketType;

// Matching is exact: "Authorized" fails on its capital and " invited" on its leading blank, and
// both end as "unknown", as the empty text does. The row "unknown" gives the same text whether it
// is recognised or falls back.
TEST(CodedValues, ContactStatusFallsBackToUnknown) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"authorized", L"authorized"}, {L"nonauthorized", L"nonauthorized"},
        {L"invited", L"invited"},       {L"notinlist", L"notinlist"},
        {L"Authorized", L"unknown"},    {L"", L"unknown"},
        {L" invited", L"unknown"},      {L"unknown", L"unknown"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ContactStatus::Parse(text).ToString(), expected) << text;
    }
}

TEST(CodedValues, MessageErrorCodeParsesTenCodes) {
    const std::wstring parsed[] = {L"UnknownMediaGuid",     L"InternalServerError",
                                   L"ContactAlreadyExists", L"TicketReservationProblem",
                                   L"AccountAlreadyExists", L"NoSuchContact",
                                   L"ContactToUnknownUid",  L"MediaLimitExceeded",
                                   L"InvalidDataFormat",    L"UnknownGallery"};
    // These codes must survive the round trip through Parse and ToString unchanged.
    for (const auto& code : parsed) {
        EXPECT_EQ(MessageErrorCode::Parse(code).ToString(), code);
    }
    // "Forbidden" is listed here although a constant for it exists: Parse does not accept that
    // text and returns Undefined, just as for a wrong case or an empty text.
    for (const std::wstring text : {L"Forbidden", L"unknownmediaguid", L"", L"undefined"}) {
        EXPECT_EQ(MessageErrorCode::Parse(text), MessageErrorCode::Undefined()) << text;
    }
    EXPECT_EQ(MessageErrorCode::Forbidden().ToString(), L"Forbidden");
    EXPECT_EQ(MessageErrorCode::Parse(L"MediaLimitExceeded"),
              MessageErrorCode::MediaLimitExceeded());
}

TEST(CodedValues, StrictParsersFailWithTheirTexts) {
    // Comparing addresses is stricter than comparing texts: Parse must hand out the same shared
    // object as the accessor, and an equal copy would fail here.
    EXPECT_EQ(&MediaMimeType::Parse(L"photo"), &MediaMimeType::Photo());
    EXPECT_EQ(&MediaMimeType::Parse(L"video"), &MediaMimeType::Video());
    EXPECT_EQ(&Status::Parse(L"success"), &Status::Success());
    EXPECT_EQ(TicketType::Parse(L"thumb"), L"thumb");
    EXPECT_EQ(TicketType::Parse(L"original"), L"original");

    // Lambdas without captures convert to plain function pointers, so one table can hold calls to
    // different parsers. The messages for Status and TicketType quote the rejected text, while the
    // one for MediaMimeType is fixed.
    const struct {
        void (*parse)();
        const char* message;
    } failures[] = {
        {[] { MediaMimeType::Parse(L"Photo"); }, "MediaMimeType not supported."},
        {[] { MediaMimeType::Parse(L"jpeg"); }, "MediaMimeType not supported."},
        {[] { Status::Parse(L"Success"); }, "Status: Success is not supported."},
        {[] { TicketType::Parse(L"thumbnail"); }, "TicketType: thumbnail is not supported."},
    };
    for (const auto& f : failures) {
        try {
            f.parse();
            // Reached only when the parser returned without throwing; the message tells which row
            // it was.
            ADD_FAILURE() << f.message;
        } catch (const core::argument_exception& e) {
            EXPECT_STREQ(e.what(), f.message);
        }
    }
}

TEST(CodedValues, CopiesCompareByText) {
    // The copy lives at another address, so equality has to go by text and not by identity.
    const MediaMimeType copy = MediaMimeType::Photo();
    EXPECT_EQ(copy, MediaMimeType::Photo());
    EXPECT_FALSE(copy == MediaMimeType::Video());
    // Starting from Failure makes sure that "success" below can only come from the assignment.
    Status status = Status::Failure();
    status = Status::Success();
    EXPECT_EQ(status.ToString(), L"success");
}

}  // namespace
