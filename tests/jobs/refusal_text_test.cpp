// The one message for the photo lists a sign-in left out: a sentence for each reason, in the
// order the reasons first came, naming the first owners of each and counting the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "logic/account/jobs/refusal_text.h"

namespace {

TEST(UnreadableMessage, NamesTheOwnersOfEachReasonOnceAndCountsTheRest) {
    const std::wstring wide = Logic::DetailTooLongText;
    const std::wstring together = Logic::ListsTogetherTooLargeText;
    const auto sentence = [](const std::wstring& owners, const std::wstring& why) {
        return L"The photos of " + owners + L" could not be read: " + why;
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

}  // namespace
