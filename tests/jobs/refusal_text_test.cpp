// The one message for the photo lists a sign-in left out: a sentence for each reason, in the
// order the reasons first came, naming the first owners of each and counting the rest; and which
// failures of a list are its own, with their plain reasons.
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/text.h"
#include "interop/protocol.h"
#include "interop/reply_handler.h"
#include "logic/account/jobs/refusal_text.h"

namespace {

TEST(UnreadableMessage, NamesTheOwnersOfEachReasonOnceAndCountsTheRest) {
    const std::wstring wide = Logic::DetailTooLongText;
    const std::wstring together = Logic::ListsTogetherTooLargeText;
    // A list too many together is not unreadable: it is said to be left out.
    const auto sentence = [&](const std::wstring& owners, const std::wstring& why) {
        return L"The photos of " + owners +
               (why == together ? L" are not shown: " : L" could not be read: ") + why;
    };
    struct Case {
        const char* name;
        std::vector<Logic::UnreadableList> lists;
        std::wstring message;
    };
    const Case cases[] = {
        {"one", {{L"a", wide}}, sentence(L"a", wide)},
        {"two", {{L"a", wide}, {L"b", wide}}, sentence(L"a and b", wide)},
        {"three", {{L"a", wide}, {L"b", wide}, {L"c", wide}}, sentence(L"a, b and c", wide)},
        {"four",
         {{L"a", wide}, {L"b", wide}, {L"c", wide}, {L"d", wide}},
         sentence(L"a, b, c and 1 other", wide)},
        {"six",
         {{L"a", together},
          {L"b", together},
          {L"c", together},
          {L"d", together},
          {L"e", together},
          {L"f", together}},
         sentence(L"a, b, c and 3 others", together)},
        {"two reasons, interleaved",
         {{L"a", together}, {L"g", wide}, {L"b", together}},
         sentence(L"a and b", together) + L"\n" + sentence(L"g", wide)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(core::wide_to_utf8(Logic::UnreadableMessage(c.lists)),
                  core::wide_to_utf8(c.message));
    }
}

// Which failures of a photo list are the list's own, and their plain reasons: what the service
// answered wrongly is; what never came (no connection, a time-out, an identity, a cancel), a
// refused credential and a failure here are not.
TEST(ListFailureReason, TellsAListsOwnFailureFromOneOfTheConnection) {
    const std::wstring none;
    struct Case {
        const char* name;
        std::exception_ptr failure;
        std::wstring reason;
    };
    const auto as = [](auto error) { return std::make_exception_ptr(error); };
    const Case cases[] = {
        {"status 500", as(core::http_exception("StatusCode: 500", 500)), Logic::ListNotSentText},
        {"status 404", as(core::http_exception("StatusCode: 404", 404)), Logic::ListNotSentText},
        {"status 403", as(core::http_exception("StatusCode: 403", 403)), none},
        {"status 399", as(core::http_exception("StatusCode: 399", 399)), none},
        {"no answer", as(core::http_exception("Connection refused.", 0)), none},
        {"identity", as(core::identity_exception("Not verified.")), none},
        {"network", as(core::network_exception("Reset.")), none},
        {"body too long", as(core::reply_too_long_exception("Too long.")), Logic::ListTooLargeText},
        {"not well-formed", as(core::expat_exception("mismatched tag")),
         Logic::ListNotReadableText},
        {"not the reply asked for", as(core::xml_exception("Cannot parse the start element")),
         Logic::ListNotReadableText},
        {"photo without uid", as(Interop::MissingAttributeException("lacks 'uid'")),
         Logic::PhotoIncompleteText},
        {"service error",
         as(Interop::ServiceErrorException(std::make_shared<Interop::MessageError>())),
         Logic::ListNotSentText},
        {"value past its bound", as(Interop::ReplyRefusedException("'title' is longer than 4096")),
         Logic::DetailTooLongText},
        {"past the budget together", as(Interop::ReplyRefusedException("budget", true)),
         Logic::ListsTogetherTooLargeText},
        {"a failure here", as(core::invalid_operation_exception("disk")), none},
        {"memory", as(std::bad_alloc()), none},
        {"nothing", nullptr, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::wide_to_utf8(Logic::ListFailureReason(c.failure)),
                  core::wide_to_utf8(c.reason))
            << c.name;
    }
}

}  // namespace
