#include "logic/account/jobs/refusal_text.h"

#include <string_view>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/text.h"
#include "interop/protocol.h"
#include "interop/reply_handler.h"
#include "logic/account/context/user_context.h"

namespace Logic {

std::wstring RefusalText(const UserContext* context) {
    if (context == nullptr || context->IsGuest()) {
        return JoinServiceText;
    }
    return CredentialRefusedText;
}

std::wstring LeftOutSentence(const std::wstring& owners, const std::wstring& reason) {
    return core::format(reason == ListsTogetherTooLargeText ? ListLeftOutText : ListUnreadableText,
                        owners, reason);
}

bool IsLeftOutTogether(const std::wstring& sentence) {
    const std::wstring_view reason = ListsTogetherTooLargeText;
    return sentence.size() >= reason.size() &&
           std::wstring_view(sentence).substr(sentence.size() - reason.size()) == reason;
}

std::wstring ListRefusalReason(const std::wstring& refusal) {
    // The reply reader says "is longer than" for a value past its bound and "has more than" or
    // "holds more than" for an element with too many attributes or children; anything else is
    // the list's size.
    if (refusal.find(L"is longer than") != std::wstring::npos) {
        return DetailTooLongText;
    }
    if (refusal.find(L"has more than") != std::wstring::npos ||
        refusal.find(L"holds more than") != std::wstring::npos) {
        return TooManyDetailsText;
    }
    return ListTooLargeText;
}

std::wstring ListFailureReason(const std::exception_ptr& failure) {
    if (!failure) {
        return {};
    }
    try {
        std::rethrow_exception(failure);
    } catch (const Interop::ReplyRefusedException& refused) {
        return refused.Together() ? std::wstring(ListsTogetherTooLargeText)
                                  : ListRefusalReason(core::utf8_to_wide(refused.what()));
    } catch (const core::reply_too_long_exception&) {
        return ListTooLargeText;
    } catch (const core::http_exception& error) {
        // Status 0: no answer (connection, time-out, identity, cancelled); 403: the credential.
        return error.status() >= 400 && error.status() != 403 ? std::wstring(ListNotSentText)
                                                              : std::wstring();
    } catch (const Interop::ServiceErrorException&) {
        return ListNotSentText;
    } catch (const Interop::MissingAttributeException&) {
        return PhotoIncompleteText;
    } catch (const core::xml_exception&) {
        return ListNotReadableText;
    } catch (...) {
        return {};
    }
}

namespace {

// "a", "a and b", "a, b and c", "a, b, c and 2 others".
std::wstring NamedOwners(const std::vector<const std::wstring*>& owners) {
    std::vector<std::wstring> parts;
    for (std::size_t index = 0; index < owners.size() && index < OwnersNamedAtMost; ++index) {
        parts.push_back(*owners[index]);
    }
    const std::size_t others = owners.size() - parts.size();
    if (others == 1) {
        parts.emplace_back(OneOtherText);
    } else if (others > 1) {
        parts.push_back(core::format(OthersText, std::to_wstring(others)));
    }
    std::wstring text;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) {
            text += index + 1 == parts.size() ? L" and " : L", ";
        }
        text += parts[index];
    }
    return text;
}

}  // namespace

std::wstring UnreadableMessage(const std::vector<UnreadableList>& lists) {
    // The reasons are the few texts above, so a reason's group is found by a look along them.
    std::vector<std::pair<const std::wstring*, std::vector<const std::wstring*>>> groups;
    for (const UnreadableList& list : lists) {
        auto group = groups.begin();
        while (group != groups.end() && *group->first != list.Reason) {
            ++group;
        }
        if (group == groups.end()) {
            groups.emplace_back(&list.Reason, std::vector<const std::wstring*>());
            group = groups.end() - 1;
        }
        group->second.push_back(&list.Owner);
    }
    std::wstring message;
    for (const auto& [reason, owners] : groups) {
        message += (message.empty() ? L"" : L"\n") + LeftOutSentence(NamedOwners(owners), *reason);
    }
    return message;
}

}  // namespace Logic
