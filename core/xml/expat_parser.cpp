/*
 * Drives Expat over one document and passes its events to a content handler as wide text. begin
 * sets up the shared bridge, feed pushes the bytes through step in pieces, and finish closes the
 * document; that order is required, and a parser object reads one document. Expat's callbacks
 * collect text, convert names and attributes through small tables of names already met, and store
 * an exception that step rethrows once Expat has returned. Expat's memory goes through allocation
 * functions that charge a budget per parser, so a document that makes it hold too much ends in a
 * parse error.
 */
#include "core/xml/expat_parser.h"

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/exceptions.h"
#include "core/text.h"

namespace core {

// The bytes Expat holds for one parser; an allocation that would take it past
// expat_parser::max_held is refused (Expat then stops with "out of memory") and remembered.
struct expat_memory_budget {
    // Counts the sizes Expat asked for, without the headers put in front of them.
    std::size_t held = 0;
    // Lets step tell a refusal by the budget from a real lack of memory, which Expat reports
    // alike.
    bool refused = false;
};

namespace {

// The budget that Expat's allocations on this thread count against; set around each Expat call.
thread_local expat_memory_budget* current_budget = nullptr;

// Restores the previous budget rather than null, so a handler that runs a second parser inside a
// callback leaves the outer parser's budget in force afterwards.
class budget_scope {
public:
    explicit budget_scope(expat_memory_budget* budget) : previous_(current_budget) {
        current_budget = budget;
    }
    ~budget_scope() { current_budget = previous_; }
    budget_scope(const budget_scope&) = delete;
    budget_scope& operator=(const budget_scope&) = delete;

private:
    expat_memory_budget* previous_;
};

// Each block Expat gets starts with its size and the budget it counts against, so that a free
// or a realloc finds both whatever budget is current then.
struct alignas(std::max_align_t) block_header {
    // The header's alignment makes its size a multiple of the strictest one, so the block right
    // behind it is aligned for any ordinary type.
    std::size_t size;
    expat_memory_budget* budget;
};

// True when the budget can take `more` bytes; otherwise the refusal is remembered.
bool budget_takes(expat_memory_budget* budget, std::size_t more) {
    if (budget == nullptr || more == 0) {
        return true;
    }
    // The first test keeps the subtraction from wrapping below zero; comparing this way also
    // avoids a sum that could overflow.
    if (more > expat_parser::max_held || budget->held > expat_parser::max_held - more) {
        budget->refused = true;
        return false;
    }
    return true;
}

void* budget_malloc(std::size_t size) {
    expat_memory_budget* budget = current_budget;
    if (!budget_takes(budget, size) || size > SIZE_MAX - sizeof(block_header)) {
        return nullptr;
    }
    auto* header = static_cast<block_header*>(std::malloc(sizeof(block_header) + size));
    if (header == nullptr) {
        return nullptr;
    }
    *header = {size, budget};
    // Charged only after malloc succeeded, so a failed allocation leaves the count as it was.
    if (budget != nullptr) {
        budget->held += size;
    }
    return header + 1;
}

void budget_free(void* block) {
    if (block == nullptr) {
        return;
    }
    block_header* header = static_cast<block_header*>(block) - 1;
    if (header->budget != nullptr) {
        // Uses the budget in the header, not the current one, so the count stays right when a
        // block is freed outside its parser's scope.
        header->budget->held -= header->size;
    }
    std::free(header);
}

void* budget_realloc(void* block, std::size_t size) {
    if (block == nullptr) {
        return budget_malloc(size);
    }
    block_header* header = static_cast<block_header*>(block) - 1;
    // Copied first, because realloc may move the block and the old header must not be read after
    // that.
    const block_header old = *header;
    // Only growth is tested: going from 100 to 160 bytes asks for 60, and shrinking asks for none.
    // On refusal the old block stays valid and charged, as callers of realloc expect.
    if (!budget_takes(old.budget, size > old.size ? size - old.size : 0) ||
        size > SIZE_MAX - sizeof(block_header)) {
        return nullptr;
    }
    auto* moved = static_cast<block_header*>(std::realloc(header, sizeof(block_header) + size));
    if (moved == nullptr) {
        return nullptr;
    }
    moved->size = size;
    if (old.budget != nullptr) {
        old.budget->held = old.budget->held - old.size + size;
    }
    return moved + 1;
}

const XML_Memory_Handling_Suite budget_suite = {&budget_malloc, &budget_realloc, &budget_free};

std::string mebibytes(std::size_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

// Drops the prefix up to the first colon, so "dc:title" becomes "title"; a name without a colon is
// taken whole.
void assign_local_name(const char* name, std::wstring& out) {
    const char* colon = std::strchr(name, ':');
    const char* start = colon == nullptr ? name : colon + 1;
    out.clear();
    append_utf8(start, start + std::strlen(start), out);
}

void assign_wide(const char* text, std::wstring& out) {
    out.clear();
    append_utf8(text, text + std::strlen(text), out);
}

using bridge_type = expat_content_handler_impl<wchar_t>;

// How many distinct element names and attribute names a parse keeps converted.
constexpr std::size_t known_name_limit = 32;

// An element name (local) or attribute name (whole) among the names already met, remembered when
// it is new and there is room; null when it is not kept, with its wide form put into scratch.
bridge_type::known_name* find_name(bridge_type::known_names& known, const char* raw, bool local,
                                   std::wstring& scratch) {
    const std::size_t length = std::strlen(raw);
    const std::size_t count = known.entries.size();
    // Starts at the entry found last and wraps round once, so a name that repeats is found at the
    // first comparison. With 3 entries and last = 2 the order is 2, 0, 1.
    for (std::size_t step = 0, at = known.last; step < count; ++step, ++at) {
        if (at == count) {
            at = 0;
        }
        const std::string& entry = known.entries[at].raw;
        if (entry.size() == length && std::memcmp(entry.data(), raw, length) == 0) {
            known.last = at;
            return &known.entries[at];
        }
    }
    if (local) {
        assign_local_name(raw, scratch);
    } else {
        assign_wide(raw, scratch);
    }
    // The table must not grow past the room reserved in begin: open_names and attr_names hold
    // pointers into the entries, and a reallocation would leave them dangling.
    if (count == known.entries.capacity()) {
        return nullptr;
    }
    known.entries.push_back({std::string(raw, length), scratch, {}, {}, {}});
    known.last = count;
    return &known.entries.back();
}

// Expat's attribute list into map (empty on entry), from spare nodes where there are some; the
// names met and the places of the values are recorded when names is given.
void fill_attributes(bridge_type& bridge, const char** attrs, xml_attributes& map,
                     std::vector<const bridge_type::known_name*>* names,
                     std::vector<std::wstring*>* values) {
    // Expat passes names and values alternately and ends the list with a null pointer, hence the
    // step of two.
    for (const char** a = attrs; a != nullptr && *a != nullptr; a += 2) {
        const bridge_type::known_name* known =
            find_name(bridge.attribute_names, a[0], false, bridge.key);
        const std::wstring& key = known != nullptr ? known->name : bridge.key;
        std::wstring* value = nullptr;
        if (bridge.spare_nodes.empty()) {
            value = &map.try_emplace(key).first->second;
            assign_wide(a[1], *value);
        } else {
            // A node taken out of a map can be given a new key, so its allocation and the capacity
            // of its strings are used again.
            xml_attributes::node_type node = std::move(bridge.spare_nodes.back());
            bridge.spare_nodes.pop_back();
            node.key() = key;
            assign_wide(a[1], node.mapped());
            auto placed = map.insert(std::move(node));
            // When the key is present already, insert hands the node back and the later value
            // replaces the earlier one, as in the branch above.
            if (!placed.inserted) {
                placed.position->second = std::move(placed.node.mapped());
            }
            value = &placed.position->second;
        }
        if (names != nullptr) {
            // A name that found no room is recorded as null; same_attribute_names then fails for
            // it, and the element's map is filled afresh at its next start.
            names->push_back(known);
            // Nodes of a std::map do not move, so these pointers hold until the map is emptied.
            values->push_back(value);
        }
    }
}

void release_attributes(bridge_type& bridge, xml_attributes& map) {
    while (!map.empty()) {
        bridge.spare_nodes.push_back(map.extract(map.begin()));
    }
}

// True when the element's last start had exactly these attribute names in this order.
bool same_attribute_names(bridge_type& bridge, const bridge_type::known_name& element,
                          const char** attrs) {
    std::size_t at = 0;
    for (const char** a = attrs; a != nullptr && *a != nullptr; a += 2, ++at) {
        // This start has more attributes than the last one.
        if (at == element.attr_names.size()) {
            return false;
        }
        const bridge_type::known_name* known =
            find_name(bridge.attribute_names, a[0], false, bridge.key);
        // Comparing pointers is enough, because a raw name has a single entry in the table.
        if (known == nullptr || known != element.attr_names[at]) {
            return false;
        }
    }
    // Catches a start with fewer attributes: after "id" and "name", a lone "id" ends with at = 1
    // against 2.
    return at == element.attr_names.size();
}

// The attributes of a start of a kept element, in the map the element keeps.
const xml_attributes& element_attributes(bridge_type& bridge, bridge_type::known_name& element,
                                         const char** attrs) {
    // With the same names in the same order, the values are overwritten in place and neither keys
    // nor nodes are touched. The map is reused at the element's next start, even a nested one, so
    // a handler must copy what it wants to keep.
    if (same_attribute_names(bridge, element, attrs)) {
        std::size_t at = 0;
        for (const char** a = attrs; a != nullptr && *a != nullptr; a += 2, ++at) {
            assign_wide(a[1], *element.attr_values[at]);
        }
        return element.attrs;
    }
    // The recorded pointers go first, since they point into the nodes that are released next.
    element.attr_names.clear();
    element.attr_values.clear();
    release_attributes(bridge, element.attrs);
    fill_attributes(bridge, attrs, element.attrs, &element.attr_names, &element.attr_values);
    return element.attrs;
}

// Refuses every external entity: a document may not make the reader open other files or URLs.
int refuse_external(XML_Parser /*parser*/, const XML_Char* /*context*/, const XML_Char* /*base*/,
                    const XML_Char* /*system_id*/, const XML_Char* /*public_id*/) {
    // This status is zero, which Expat takes as a failed entity and answers by ending the parse
    // with an error.
    return XML_STATUS_ERROR;
}

}  // namespace

expat_parser::expat_parser() : budget_(std::make_unique<expat_memory_budget>()), parser_(nullptr) {
    {
        const budget_scope scope(budget_.get());
        // The null encoding leaves the choice to the document, and the null separator turns
        // namespace processing off, so names arrive with their prefixes and assign_local_name has
        // to strip them.
        parser_ = XML_ParserCreate_MM(nullptr, &budget_suite, nullptr);
    }
    if (parser_ == nullptr) {
        throw std::runtime_error("Cannot create the Expat XML Parser");
    }
    // The callbacks get this pointer back as self, so the object must stay at its address while
    // the Expat parser exists.
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &expat_parser::on_start, &expat_parser::on_end);
    XML_SetCharacterDataHandler(parser_, &expat_parser::on_text);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetExternalEntityRefHandler(parser_, &refuse_external);
}

expat_parser::~expat_parser() {
    {
        const budget_scope scope(budget_.get());
        // Must run while budget_ is still alive, because the header of each block being freed
        // points to it.
        XML_ParserFree(parser_);
    }
    bridge_.reset();
}

void expat_parser::parse(const std::string& text, xml_content_handler* handler) {
    parse(text.data(), text.size(), handler);
}

void expat_parser::parse(const char* data, std::size_t size, xml_content_handler* handler) {
    begin(handler);
    feed(data, size);
    finish();
}

void expat_parser::begin(xml_content_handler* handler) {
    if (handler == nullptr) {
        throw std::invalid_argument("no content handler assigned to the parser.");
    }
    // The bridge also marks that a document was begun; it stays set after finish, so a second
    // begin is refused.
    if (bridge_) {
        throw std::logic_error("the parser has read a document already.");
    }
    bridge_ = std::make_shared<bridge_type>();
    bridge_->handler = handler;
    bridge_->element_names.entries.reserve(known_name_limit);
    bridge_->attribute_names.entries.reserve(known_name_limit);
    pending_ = nullptr;
    budget_->refused = false;
    // Called outside Expat, so an exception from it reaches the caller directly.
    handler->start_document();
}

void expat_parser::feed(const char* data, std::size_t size) {
    // The text goes to Expat in pieces, so that Expat's buffer holds only the part of the
    // document it has not read yet.
    for (std::size_t at = 0; at < size;) {
        const std::size_t piece = std::min(feed_size, size - at);
        step(data + at, piece, false);
        at += piece;
    }
}

void expat_parser::finish() {
    // The empty last piece tells Expat that the input is over; unclosed elements or a missing root
    // are reported here, and end_document is reached only if that succeeds.
    step(nullptr, 0, true);
    bridge_->handler->end_document();
}

void expat_parser::step(const char* data, std::size_t size, bool last) {
    if (!bridge_ || done_) {
        throw std::logic_error("the parser reads no document.");
    }
    XML_Status status = XML_STATUS_OK;
    {
        const budget_scope scope(budget_.get());
        status = XML_Parse(parser_, data, static_cast<int>(size), last ? 1 : 0);
    }
    // Set before anything is thrown, so a parser that has failed or finished refuses further
    // input.
    done_ = last || status != XML_STATUS_OK;
    // A stored exception comes first: stopping the parser also makes XML_Parse fail, and that
    // status would hide the real cause.
    if (pending_) {
        std::exception_ptr error = pending_;
        pending_ = nullptr;
        std::rethrow_exception(error);
    }
    // Tested ahead of the general case, which would report just Expat's out-of-memory text.
    if (status != XML_STATUS_OK && budget_->refused) {
        throw_malformed("more than " + mebibytes(max_held) + " of the document held at once");
    }
    if (status != XML_STATUS_OK) {
        throw_malformed(XML_ErrorString(XML_GetErrorCode(parser_)));
    }
}

void expat_parser::parse_file(const std::wstring& path, xml_content_handler* handler) {
    const std::filesystem::path file = to_path(path);
    if (!std::filesystem::exists(file)) {
        throw std::invalid_argument("Cannot find the file: " + wide_to_utf8(path));
    }
    // Only a regular file can be read whole: a folder reports a size it does not have, and a
    // pipe would block.
    std::ifstream in;
    if (std::filesystem::is_regular_file(file)) {
        in.open(file, std::ios::binary);
    }
    if (!in.is_open() || !in) {
        throw std::invalid_argument("Invalid filestream.");
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0 || !in) {
        throw std::invalid_argument("Invalid filestream.");
    }
    // The whole file is held here, outside the budget, which counts Expat's own allocations.
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), size);
    // A file that became shorter after its size was taken is refused instead of being parsed in
    // part.
    if (in.gcount() != size) {
        throw std::invalid_argument("Invalid filestream.");
    }
    parse(text, handler);
}

// Takes the position from Expat, so it serves the callbacks, where it is that of the current
// event, as well as step after a failed call. Expat counts lines from 1 and columns from 0.
void expat_parser::throw_malformed(const std::string& what) const {
    throw expat_exception("ExpatParser XML Parsing error: " + what +
                          " at line: " + std::to_string(XML_GetCurrentLineNumber(parser_)) +
                          ", column: " + std::to_string(XML_GetCurrentColumnNumber(parser_)));
}

void expat_parser::fail(std::exception_ptr error) {
    // The first error is kept. Expat may still deliver a few callbacks after being stopped, such
    // as the end of an empty element, which is why the callbacks return early once pending_ is
    // set.
    if (!pending_) {
        pending_ = std::move(error);
    }
    XML_StopParser(parser_, XML_FALSE);
}

// Exceptions never unwind through Expat's C frames: they are kept and rethrown after XML_Parse.
void expat_parser::on_start(void* self, const char* name, const char** attrs) {
    auto* parser = static_cast<expat_parser*>(self);
    if (parser->pending_) {
        return;
    }
    try {
        auto& bridge = *parser->bridge_;
        // Tested before the new element is pushed, so exactly max_depth elements can be open at
        // once.
        if (bridge.open_names.size() >= max_depth) {
            parser->throw_malformed("elements nested more than " + std::to_string(max_depth) +
                                    " levels deep");
        }
        std::size_t count = 0;
        std::size_t bytes = 0;
        // Counted on Expat's raw list, so an oversized element is refused before its attributes
        // are converted.
        for (const char** a = attrs; a != nullptr && *a != nullptr; a += 2) {
            ++count;
            bytes += std::strlen(a[0]) + std::strlen(a[1]);
        }
        if (count > max_attributes) {
            parser->throw_malformed("an element with more than " + std::to_string(max_attributes) +
                                    " attributes");
        }
        if (bytes > max_text) {
            parser->throw_malformed("attributes of one element longer than " + mebibytes(max_text));
        }
        // Text before a child element is discarded when the child starts: for <a>x<b>y</b>z</a>
        // the handler gets "y" and then "z".
        bridge.raw_text.clear();
        bridge_type::known_name* element = find_name(bridge.element_names, name, true, bridge.name);
        if (element != nullptr) {
            const xml_attributes& map = element_attributes(bridge, *element, attrs);
            // Keeping the pointer to the name spares on_end a second lookup.
            bridge.open_names.push_back(&element->name);
            bridge.handler->start_element(element->name, map);
            return;
        }
        xml_attributes map;
        fill_attributes(bridge, attrs, map, nullptr, nullptr);
        // Null marks an element whose name is not in the table, so on_end has to convert it again.
        bridge.open_names.push_back(nullptr);
        // bridge.name still holds this element's name, because the attributes were converted
        // through bridge.key.
        bridge.handler->start_element(bridge.name, map);
        release_attributes(bridge, map);
    } catch (...) {
        parser->fail(std::current_exception());
    }
}

void expat_parser::on_end(void* self, const char* name) {
    auto* parser = static_cast<expat_parser*>(self);
    if (parser->pending_) {
        return;
    }
    try {
        auto& bridge = *parser->bridge_;
        if (!bridge.raw_text.empty()) {
            // Expat hands over whole characters, so the chunks convert as one text.
            bridge.text.clear();
            append_utf8(bridge.raw_text.data(), bridge.raw_text.data() + bridge.raw_text.size(),
                        bridge.text);
            bridge.raw_text.clear();
            // Text is delivered in one call just before end_element, and an element without text
            // gets no such call.
            if (!bridge.text.empty()) {
                bridge.handler->characters(bridge.text);
            }
        }
        const std::wstring* element = nullptr;
        if (!bridge.open_names.empty()) {
            element = bridge.open_names.back();
            bridge.open_names.pop_back();
        }
        if (element == nullptr) {
            const bridge_type::known_name* known =
                find_name(bridge.element_names, name, true, bridge.name);
            element = known != nullptr ? &known->name : &bridge.name;
        }
        bridge.handler->end_element(*element);
    } catch (...) {
        parser->fail(std::current_exception());
    }
}

void expat_parser::on_text(void* self, const char* text, int length) {
    auto* parser = static_cast<expat_parser*>(self);
    if (parser->pending_) {
        return;
    }
    try {
        std::string& raw_text = parser->bridge_->raw_text;
        // The subtraction cannot wrap, since this same test keeps raw_text from growing past
        // max_text.
        if (static_cast<std::size_t>(length) > max_text - raw_text.size()) {
            parser->throw_malformed("text of one element longer than " + mebibytes(max_text));
        }
        raw_text.append(text, static_cast<std::size_t>(length));
    } catch (...) {
        parser->fail(std::current_exception());
    }
}

const std::wstring& get_attribute(const xml_attributes& attrs, const std::wstring& name) {
    const auto it = attrs.find(name);
    if (it == attrs.end()) {
        throw std::out_of_range("Cannot get the value of the attribute. Name not found.");
    }
    // The reference points into the map, so it lasts only as long as that entry and follows later
    // changes to its value.
    return it->second;
}

}  // namespace core
