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
// and its attributes' and text's characters as wide text) is counted against the rules' budget;
// past it the reply is refused with a core::xml_exception naming the budget, so that what the
// readers keep of a reply under the transfer limit stays bounded.
// Core failures of the item and child hooks are logged at severity 1 and rethrown. One handler
// per reply, used on the parsing thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/xml/expat_parser.h"
#include "interop/error_response_handler.h"

namespace Interop {

// The bytes the values handed to a reply's readers may take: with a reply at the transfer limit
// and the reader's own bounds, a whole listing stays well under 256 MiB of memory.
constexpr std::size_t kReplyValuesBudget = 128U * 1024U * 1024U;
// What one element handed to a reader costs besides its characters: about what an item's object,
// or a child's map entry, takes in memory.
constexpr std::size_t kReplyElementCost = 256;

// What a reply reader knows: its item, the item's children, strictness, root.
struct ReplyRules {
    std::wstring item;                   // the item element's name
    std::vector<std::wstring> children;  // the child elements the reader knows inside an item
    bool strict = false;                 // unknown elements fail the exchange
    std::wstring root;                   // a strict reader refuses a reply of another root
    bool stray_child_fails = false;      // a known child outside every item fails, even leniently
    std::size_t budget = kReplyValuesBudget;  // bytes of values handed to the reader, at most
};

// Sorts a reply's elements and calls the reader's hooks; one reply, one thread.
class ReplyHandler : public core::xml_content_handler {
public:
    explicit ReplyHandler(ReplyRules rules) : rules_(std::move(rules)) {}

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

    const ReplyRules& Rules() const noexcept { return rules_; }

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

    ReplyRules rules_;
    std::vector<Frame> open_;
    std::size_t items_open_ = 0;   // item frames on open_
    std::size_t errors_open_ = 0;  // error frames on open_
    std::size_t charged_ = 0;      // bytes of values handed to the reader so far
    ErrorResponseHandler errors_;
};

}  // namespace Interop
