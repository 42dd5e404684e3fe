#pragma once
// The engine every reply reader is built on. It keeps the stack of open elements and sorts each
// into the root, an item (`media`, `event`, `contact`, ...), a child of the open item, the parts
// of a service error, or an ignored element, and calls the reader's hooks for the first three.
// Error elements: one inside an item belongs to that item only (handed to CloseItem, reset for
// every item); one outside every item fails the exchange with ServiceErrorException unless the
// reader takes it (OnReplyError). A strict reader refuses unknown elements and a root other than
// its own ("Cannot parse the start element: "); a lenient one passes over them and their text,
// while the known elements they hold are read where they stand. A known child element outside an
// item is passed over by a lenient reader (unless its rules say otherwise: a media's ticket,
// attribute or description has nowhere else to go) and is a clear core::xml_exception for a
// strict one.
// What a reply hands to its reader (items, their children, their errors: each element's own cost
// and its attributes' and text's characters as wide text, counted as what the process holds for
// them; an item the reader only finds costs its children alone) is bounded field by field (each
// value's length, the attributes of an element, the children of an item) and counted, before the
// reader is handed anything, against the rules' budget and the budget the reply shares with the
// other replies of a sign-in; past any bound the reply is refused with a ReplyRefusedException
// naming it, so that what the readers keep of the replies stays bounded. A reply read ahead of
// its use tells its thread's HoldingGate what it took, and whether the shared budget is full.
// Core failures of the item and child hooks are logged at severity 1 and rethrown. One handler
// per reply, used on the parsing thread only.
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/xml/expat_parser.h"
#include "interop/error_response_handler.h"

namespace Interop {

// What a reply costs is counted as what the process holds for it once read: each item the objects
// of one photo (its record of about 1,000 bytes with its UTF-8 texts, two files and places in the
// caches and the playlist, and its media while the list becomes records), each known child an entry
// of a few words, each character handed over a wide character of the media. The bytes of values
// one reply may hand to its readers, unless the reader shares a budget of its own: a listing of
// 200,000 real photos with room to spare.
constexpr std::size_t kReplyValuesBudget = 448U * 1024U * 1024U;
// What all the replies of one sign-in may hand over together (ValuesBudget): 400,000 real photos
// with their descriptions fit.
extern const std::size_t kSignInValuesBudget;
// What the listings read ahead of their use may hold before their readers wait, between two
// listings, for the sign-in to take them.
extern const std::size_t kReadAheadBytes;
// What one element handed to a reader costs besides its characters: an item, the objects of one
// photo; a child, about an entry of a short list.
constexpr std::size_t kReplyItemCost = 1024;
constexpr std::size_t kReplyElementCost = 96;
// What a character handed to a reader costs: a wide character, as the media hold it.
constexpr std::size_t kReplyCharCost = sizeof(wchar_t);
// The longest text of a value handed to a reader (an attribute's value or an element's text)
// unless its field has a bound of its own: a path or an address, far past any real one.
constexpr std::size_t kReplyFieldChars = 4096;
// The most attributes an item or child element handed to a reader may have, and the most
// children one item may hold: the service writes a handful of each.
constexpr std::size_t kReplyAttributesPerElement = 32;
constexpr std::size_t kReplyChildrenPerItem = 64;

// The bound of one field: an attribute of an element, or its text when `attribute` is empty.
struct FieldBound {
    std::wstring element;
    std::wstring attribute;
    std::size_t characters;
};

// A reply refused for its size: a field past its bound, an element with too many attributes or
// children, or values past the budget. The text names which; Together tells a reply refused only
// because the replies it shares a budget with (a sign-in's) would hold too much together, which
// says nothing of the reply by itself.
class ReplyRefusedException : public core::xml_exception {
public:
    explicit ReplyRefusedException(const std::string& text, bool together = false)
        : core::xml_exception(text), together_(together) {}
    bool Together() const noexcept { return together_; }

private:
    bool together_;
};

// Bytes of values that several replies count against together (the replies of one sign-in:
// the account's listing and descriptions, each friend's), so that all they hand over stays
// bounded whatever each one holds. A share of a budget (itself maybe a share) counts what one list
// takes from it: a list dropped gives its share back (GiveBack) to every budget it was taken from,
// for the lists read after it; otherwise nothing is given back, the budget lives as long as the
// sign-in. Any thread; Take past the limit refuses.
class ValuesBudget {
public:
    explicit ValuesBudget(std::size_t limit) : limit_(limit) {}
    // A share of `whole`: takes from it, refused where it is full.
    explicit ValuesBudget(std::shared_ptr<ValuesBudget> whole)
        : limit_(whole->Limit()), whole_(std::move(whole)) {}
    std::size_t Limit() const noexcept { return limit_; }
    // Counts the bytes; false (nothing counted) when they do not fit.
    bool Take(std::size_t bytes) noexcept;
    std::size_t Taken() const noexcept { return taken_.load(); }
    // A share gives all it took back to its whole; the share counts nothing after.
    void GiveBack() noexcept;

    // The budget that replies read on this thread share; empty when none is set.
    static const std::shared_ptr<ValuesBudget>& Current() noexcept;

private:
    std::size_t limit_;
    std::shared_ptr<ValuesBudget> whole_;
    std::atomic<std::size_t> taken_{0};
};

// A reply stopped by its HoldingGate so that it is read again later: the replies before it in
// their order take their room of the shared budget first. It says nothing of the reply itself.
class ReadLaterException : public core::core_exception {
public:
    using core::core_exception::core_exception;
};

// What a reply read ahead of its use answers to: Hold is told each count of bytes the reply hands
// over once the budgets took them; NoRoom is told when the shared budget has no room for the next
// ones, before the reply is refused for it. Either may throw ReadLaterException to have the reply
// read again later instead. The thread's current gate (HoldingGateScope) is asked; none by default.
class HoldingGate {
public:
    virtual ~HoldingGate() = default;
    virtual void Hold(std::size_t bytes) = 0;
    virtual void NoRoom() {}
    static HoldingGate* Current() noexcept;
};

// Makes a gate the current one of this thread for its lifetime (the one before comes back).
class HoldingGateScope {
public:
    explicit HoldingGateScope(HoldingGate* gate);
    ~HoldingGateScope();
    HoldingGateScope(const HoldingGateScope&) = delete;
    HoldingGateScope& operator=(const HoldingGateScope&) = delete;

private:
    HoldingGate* previous_;
};

// Makes a budget the current one of this thread for its lifetime (the one before comes back).
class ValuesBudgetScope {
public:
    explicit ValuesBudgetScope(std::shared_ptr<ValuesBudget> budget);
    ~ValuesBudgetScope();
    ValuesBudgetScope(const ValuesBudgetScope&) = delete;
    ValuesBudgetScope& operator=(const ValuesBudgetScope&) = delete;

private:
    std::shared_ptr<ValuesBudget> previous_;
};

// What a reply reader knows: its item, the item's children, strictness, root, bounds.
struct ReplyRules {
    std::wstring item;                   // the item element's name
    std::vector<std::wstring> children;  // the child elements the reader knows inside an item
    bool strict = false;                 // unknown elements fail the exchange
    std::wstring root;                   // a strict reader refuses a reply of another root
    bool stray_child_fails = false;      // a known child outside every item fails, even leniently
    std::size_t budget = kReplyValuesBudget;  // bytes of values handed to the reader, at most
    std::size_t item_cost = kReplyItemCost;   // an item's own cost (a found one: none)
    // An item's attributes are held by what the reader makes of it (a found one's only name it)
    bool item_attributes_held = true;
    std::vector<FieldBound> fields{};  // fields bounded apart from kReplyFieldChars
    // Shared by the replies of one sign-in besides the reply's own budget: the thread's current
    // one unless another is given; none when empty.
    std::shared_ptr<ValuesBudget> shared{};
};

// Sorts a reply's elements and calls the reader's hooks; one reply, one thread.
class ReplyHandler : public core::xml_content_handler {
public:
    explicit ReplyHandler(ReplyRules rules);

    // The bytes this reply counted so far.
    std::size_t Charged() const noexcept { return charged_; }

    void start_element(const std::wstring& name, const core::xml_attributes& attrs) final;
    void end_element(const std::wstring& name) final;
    void characters(const std::wstring& text) final;

protected:
    // The reply's root element (checked here only against the root of a strict reader).
    virtual void OnRoot(const std::wstring& /*name*/, const core::xml_attributes& /*attrs*/) {}
    // Start of an item: make or find it and make it current; false skips the element and all
    // it holds.
    virtual bool OpenItem(const core::xml_attributes& attrs) = 0;
    // End of the current item, with the error read inside it (empty when none).
    virtual void CloseItem(const std::shared_ptr<MessageError>& error) = 0;
    // Start and end of a known child inside the current item; the name is the rules' own entry.
    virtual void OpenChild(const std::wstring& /*name*/, const core::xml_attributes& /*attrs*/) {}
    virtual void CloseChild(const std::wstring& /*name*/) {}
    // The text of the current item or of a known child (the innermost open element), named by
    // the rules' own entry.
    virtual void OnText(const std::wstring& /*element*/, const std::wstring& /*text*/) {}
    // An error element outside every item; the default fails with ServiceErrorException.
    virtual void OnReplyError(const std::shared_ptr<MessageError>& error);
    // False when the reader drops the text of the open item or child (named by the rules' own
    // entry): that text is still bounded, but not counted, as nothing holds it.
    virtual bool HoldsText(const std::wstring& /*element*/) const { return true; }

    const ReplyRules& Rules() const noexcept { return rules_; }
    // What each item the reply makes counts besides its values, from now on.
    void SetItemCost(std::size_t cost) noexcept { rules_.item_cost = cost; }

private:
    // Ignored hides all it holds (a skipped item, a stray part of an error); Passed is an unknown
    // element of a lenient reader, whose own text is dropped but whose content is still read.
    enum class Kind { Root, Item, Child, Error, ErrorPart, Ignored, Passed };
    // An open element; the name is kept for items and known children only (it points into
    // rules_), which are the frames whose text the reader receives.
    struct Frame {
        const std::wstring* name;
        Kind kind;
    };

    bool InsideItem() const noexcept { return items_open_ != 0; }
    bool InsideError() const noexcept { return errors_open_ != 0; }
    void Push(const std::wstring* name, Kind kind);
    const std::wstring* FindChild(const std::wstring& name) const;
    void Unknown(const std::wstring& name, const char* which);
    // Counts what an element or a text hands to the reader; past the budget, refuses the reply.
    void Charge(std::size_t fixed, std::size_t characters);
    // Refuses the reply when a value of the element is past its bound, or the element has too
    // many attributes; `text` is the element's text (null: its attributes are checked).
    void Bound(const std::wstring& element, const core::xml_attributes* attrs,
               const std::wstring* text) const;
    // Checks the attributes and counts the element.
    void Admit(const std::wstring& element, const core::xml_attributes& attrs, std::size_t cost);

    ReplyRules rules_;
    std::vector<Frame> open_;
    std::size_t items_open_ = 0;   // item frames on open_
    std::size_t errors_open_ = 0;  // error frames on open_
    std::size_t charged_ = 0;      // bytes of values handed to the reader so far
    std::size_t children_ = 0;     // children of the open item so far
    ErrorResponseHandler errors_;
};

}  // namespace Interop
