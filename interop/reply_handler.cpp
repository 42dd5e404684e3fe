/*
 * Turns the parser's events into hook calls: each accepted start tag pushes one frame, its end tag
 * pops it, and the kind on top decides what the next event means. OpenItem, OpenChild and OnText
 * run only after the limits are checked and the bytes charged. Budget and gate come from two
 * thread-local slots that the scope objects swap in and put back, so scopes must end in reverse
 * order on the thread that made them. A handler picks up the budget once, at construction, but
 * looks up the gate at every charge.
 */
#include "interop/reply_handler.h"

#include <utility>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "interop/protocol.h"

namespace Interop {

// Two replies at the full default budget of 448 MiB fit together (896 MiB); the product,
// 943,718,400, still fits a 32-bit unsigned.
const std::size_t kSignInValuesBudget = 900U * 1024U * 1024U;
const std::size_t kReadAheadBytes = 64U * 1024U * 1024U;

namespace {

// Runs one hook of the reader; its core failures are logged before they end the parse.
template <class F>
void logged(F&& hook) {
    try {
        hook();
    } catch (const core::core_exception& e) {
        core::log::write(1, core::utf8_to_wide(std::string(e.what())));
        throw;
    }
}

const std::wstring kError = L"error";

std::size_t characters_of(const core::xml_attributes& attrs) {
    std::size_t count = 0;
    for (const auto& [name, value] : attrs) {
        count += name.size() + value.size();
    }
    return count;
}

// The budget the replies read on this thread share (ValuesBudgetScope sets it).
thread_local std::shared_ptr<ValuesBudget> current_budget;
// The gate the replies read on this thread answer to (HoldingGateScope sets it).
thread_local HoldingGate* current_gate = nullptr;

}  // namespace

HoldingGate* HoldingGate::Current() noexcept {
    return current_gate;
}

HoldingGateScope::HoldingGateScope(HoldingGate* gate)
    : previous_(std::exchange(current_gate, gate)) {}

HoldingGateScope::~HoldingGateScope() {
    // The slot holds a bare pointer, so the gate must outlive its scope.
    current_gate = previous_;
}

const std::shared_ptr<ValuesBudget>& ValuesBudget::Current() noexcept {
    return current_budget;
}

ValuesBudgetScope::ValuesBudgetScope(std::shared_ptr<ValuesBudget> budget)
    : previous_(std::exchange(current_budget, std::move(budget))) {}

ValuesBudgetScope::~ValuesBudgetScope() {
    current_budget = std::move(previous_);
}

ReplyHandler::ReplyHandler(ReplyRules rules) : rules_(std::move(rules)) {
    // Budgets given in the rules win over the thread's. The handler keeps its own reference, so
    // the scope may end before the reply is read.
    if (!rules_.shared) {
        rules_.shared = ValuesBudget::Current();
    }
}

// A share passes the request up until the budget without a whole is reached, and only that one
// compares against its limit.
bool ValuesBudget::Take(std::size_t bytes) noexcept {
    if (whole_) {
        if (!whole_->Take(bytes)) {
            return false;
        }
        // Counted only after the whole accepted, so a refusal leaves every level unchanged.
        taken_ += bytes;
        return true;
    }
    std::size_t taken = taken_.load();
    do {
        // Testing bytes first keeps the subtraction from wrapping. With limit 100 and 70 taken, 30
        // more fit (70 > 70 is false) but 31 do not (70 > 69). A failed exchange reloads taken, so
        // the test runs again on the new count.
        if (bytes > limit_ || taken > limit_ - bytes) {
            return false;
        }
    } while (!taken_.compare_exchange_weak(taken, taken + bytes));
    return true;
}

void ValuesBudget::GiveBack() noexcept {
    if (!whole_) {
        return;
    }
    // The exchange to zero makes a second call return nothing twice. Take had added these bytes at
    // every level above, so each of them is lowered by the same amount.
    const std::size_t bytes = taken_.exchange(0);
    for (ValuesBudget* whole = whole_.get(); whole != nullptr; whole = whole->whole_.get()) {
        whole->taken_ -= bytes;
    }
}

void ReplyHandler::Charge(std::size_t fixed, std::size_t characters) {
    // Counted before the reader makes anything of it: what is refused was never held.
    const std::size_t bytes = fixed + characters * kReplyCharCost;
    // For a child with id="42" this adds 96 + 4 characters, 112 bytes where wchar_t has 4 bytes.
    // The count stays raised even when the reply is then refused.
    charged_ += bytes;
    const bool own = charged_ <= rules_.budget;
    HoldingGate* gate = HoldingGate::Current();
    // A reply past its own budget takes nothing from the shared one, because Take is not reached.
    if (own && (!rules_.shared || rules_.shared->Take(bytes))) {
        if (gate != nullptr) {
            // Take has already succeeded, so if Hold throws, the bytes stay counted in the shared
            // budget until a share gives them back.
            gate->Hold(bytes);
        }
        return;
    }
    // With own true, only a refusal by the shared budget leads here, so rules_.shared is set
    // below. NoRoom may throw and so replace the refusal.
    if (own && gate != nullptr) {
        gate->NoRoom();
    }
    const std::size_t budget = own ? rules_.shared->Limit() : rules_.budget;
    const std::size_t mib = 1024U * 1024U;
    const std::string bound = budget % mib == 0 ? std::to_string(budget / mib) + " MiB"
                                                : std::to_string(budget) + " bytes";
    throw ReplyRefusedException("The reply is refused: its " + core::wide_to_utf8(rules_.item) +
                                    " elements would take more than " + bound +
                                    (own ? " with the other replies of the sign-in." : " here."),
                                own);
}

void ReplyHandler::Bound(const std::wstring& element, const core::xml_attributes* attrs,
                         const std::wstring* text) const {
    const auto limit = [&](const std::wstring& attribute) {
        // The first matching entry wins; an empty attribute name looks up the bound of the
        // element's text.
        for (const FieldBound& field : rules_.fields) {
            if (SameName(field.element, element) && field.attribute == attribute) {
                return field.characters;
            }
        }
        return kReplyFieldChars;
    };
    const auto refuse = [&](const std::wstring& what, std::size_t characters) {
        throw ReplyRefusedException(core::wide_to_utf8(
            L"The reply is refused: the " + what + L" of its element '" + element +
            L"' is longer than " + std::to_wstring(characters) + L" characters."));
    };
    if (text != nullptr) {
        if (const std::size_t most = limit(std::wstring()); text->size() > most) {
            refuse(L"text", most);
        }
        return;
    }
    if (attrs->size() > kReplyAttributesPerElement) {
        throw ReplyRefusedException(core::wide_to_utf8(
            L"The reply is refused: its element '" + element + L"' has more than " +
            std::to_wstring(kReplyAttributesPerElement) + L" attributes."));
    }
    for (const auto& [name, value] : *attrs) {
        if (name.size() > kReplyFieldChars) {
            refuse(L"name of an attribute", kReplyFieldChars);
        }
        // A value exactly at its bound passes: by default 4096 characters are accepted and 4097
        // refused.
        if (const std::size_t most = limit(name); value.size() > most) {
            refuse(L"attribute '" + name + L"'", most);
        }
    }
}

void ReplyHandler::Admit(const std::wstring& element, const core::xml_attributes& attrs,
                         std::size_t cost) {
    // Bounds come first, so an oversized element takes nothing from the shared budget.
    Bound(element, &attrs, nullptr);
    Charge(cost, characters_of(attrs));
}

void ReplyHandler::Push(const std::wstring* name, Kind kind) {
    open_.push_back({name, kind});
    // The two counters mirror the stack, which spares InsideItem and InsideError a scan;
    // end_element must lower them for the same kinds.
    items_open_ += kind == Kind::Item ? 1 : 0;
    errors_open_ += kind == Kind::Error ? 1 : 0;
}

const std::wstring* ReplyHandler::FindChild(const std::wstring& name) const {
    for (const std::wstring& child : rules_.children) {
        if (SameName(child, name)) {
            // The pointer goes into a frame, so rules_.children must not change while elements are
            // open.
            return &child;
        }
    }
    return nullptr;
}

void ReplyHandler::Unknown(const std::wstring& name, const char* which) {
    if (rules_.strict) {
        throw core::argument_exception(std::string("Cannot parse the ") + which +
                                       " element: " + core::wide_to_utf8(name));
    }
}

void ReplyHandler::start_element(const std::wstring& name, const core::xml_attributes& attrs) {
    // Tested before everything else, so even an error element inside a skipped item is skipped.
    // The push keeps start and end tags paired.
    if (!open_.empty() && open_.back().kind == Kind::Ignored) {
        Push(nullptr, Kind::Ignored);
        return;
    }
    // Comes before the item and child tests, so a part of an error is never taken for an item or
    // child of the same name.
    if (InsideError()) {
        if (ErrorResponseHandler::Accepts(name) && !SameName(name, kError)) {
            Admit(name, attrs, kReplyElementCost);
            errors_.start_element(name, attrs);
            Push(nullptr, Kind::ErrorPart);
        } else {
            Unknown(name, "start");
            Push(nullptr, Kind::Ignored);
        }
        return;
    }
    // Tested before the root, so a reply whose outermost element is the error is still reported as
    // one.
    if (SameName(name, kError)) {
        Admit(name, attrs, kReplyElementCost);
        errors_.start_element(name, attrs);
        Push(nullptr, Kind::Error);
        return;
    }
    if (open_.empty()) {
        if (rules_.strict && !rules_.root.empty() && !SameName(name, rules_.root)) {
            Unknown(name, "start");
        }
        OnRoot(name, attrs);
        Push(nullptr, Kind::Root);
        return;
    }
    const bool inside_item = InsideItem();
    // An item name inside an open item opens no second item; it is looked up as a child and
    // otherwise counts as unknown.
    if (!inside_item && SameName(name, rules_.item)) {
        Bound(name, &attrs, nullptr);
        // Not Admit, because attributes that only name a found item are bounded but not charged.
        Charge(rules_.item_cost, rules_.item_attributes_held ? characters_of(attrs) : 0);
        children_ = 0;
        bool opened = false;
        logged([&] { opened = OpenItem(attrs); });
        // When OpenItem returns false, the Ignored frame hides the subtree and CloseItem is not
        // called for it.
        Push(&rules_.item, opened ? Kind::Item : Kind::Ignored);
        return;
    }
    if (const std::wstring* child = FindChild(name)) {
        if (!inside_item && !rules_.strict && !rules_.stray_child_fails) {
            Push(nullptr, Kind::Passed);
            return;
        }
        if (!inside_item) {
            throw core::xml_exception(core::wide_to_utf8(L"The reply element '" + name +
                                                         L"' stands outside a '" + rules_.item +
                                                         L"' element."));
        }
        // Known children at any depth inside the item count, and the 65th is refused.
        if (++children_ > kReplyChildrenPerItem) {
            throw ReplyRefusedException(core::wide_to_utf8(
                L"The reply is refused: its element '" + rules_.item + L"' holds more than " +
                std::to_wstring(kReplyChildrenPerItem) + L" elements."));
        }
        Admit(name, attrs, kReplyElementCost);
        logged([&] { OpenChild(*child, attrs); });
        Push(child, Kind::Child);
        return;
    }
    Unknown(name, "start");
    // Passed rather than Ignored, so items inside an unknown wrapper are still found.
    Push(nullptr, Kind::Passed);
}

void ReplyHandler::end_element(const std::wstring& name) {
    if (open_.empty()) {
        return;
    }
    // Copied because pop_back destroys the frame, which is still needed below.
    const Frame frame = open_.back();
    open_.pop_back();
    items_open_ -= frame.kind == Kind::Item ? 1 : 0;
    errors_open_ -= frame.kind == Kind::Error ? 1 : 0;
    switch (frame.kind) {
        case Kind::Root:
        case Kind::Ignored:
        case Kind::Passed:
            return;
        case Kind::ErrorPart:
            errors_.end_element(name);
            return;
        case Kind::Child:
            CloseChild(*frame.name);
            return;
        case Kind::Item: {
            // Fetched before Reset clears the reader for the next item.
            const std::shared_ptr<MessageError> error = errors_.GetResult();
            errors_.Reset();
            CloseItem(error);
            return;
        }
        case Kind::Error:
            // The enclosing item is still counted here, so its error stays in errors_ until the
            // item's own end collects it.
            if (!InsideItem()) {
                const std::shared_ptr<MessageError> error = errors_.GetResult();
                errors_.Reset();
                OnReplyError(error);
            }
            return;
    }
}

void ReplyHandler::characters(const std::wstring& text) {
    if (open_.empty()) {
        return;
    }
    const Frame& top = open_.back();
    if (top.kind == Kind::ErrorPart || top.kind == Kind::Item || top.kind == Kind::Child) {
        // Only error parts have no name here; their text is bounded under the name of the error
        // element.
        Bound(top.name != nullptr ? *top.name : kError, nullptr, &text);
        // The kind is tested first because an error part has no name to dereference. The fixed
        // cost is 0, as the start tag already paid it.
        if (top.kind == Kind::ErrorPart || HoldsText(*top.name)) {
            Charge(0, text.size());
        }
    }
    if (top.kind == Kind::ErrorPart) {
        errors_.characters(text);
    } else if (top.kind == Kind::Item || top.kind == Kind::Child) {
        OnText(*top.name, text);
    }
}

void ReplyHandler::OnReplyError(const std::shared_ptr<MessageError>& error) {
    throw ServiceErrorException(error);
}

}  // namespace Interop
