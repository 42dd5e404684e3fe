/*
 * Turns XML text into a tree of elements, checks that such a tree follows the protocol, and writes
 * XML text back out. Parsing is driven by expat, whose callbacks share a Builder and keep a stack
 * of the open elements. The checker then works on the finished tree alone. The writer is separate:
 * it appends to one string and remembers the names of open elements so that it can close them in
 * reverse order.
 */
#include "tools/service/xml_tree.h"

#include <expat.h>

#include <climits>
#include <memory>

namespace lumivale::service {
namespace {

struct Builder {
    XmlElement root;
    // Path from the root to the innermost open element. The pointers lead into root and its nested
    // children vectors, so the Builder must stay in place while parsing runs.
    std::vector<XmlElement*> stack;
    bool has_root = false;
};

void on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto* b = static_cast<Builder*>(data);
    XmlElement element;
    element.name = name;
    // Expat passes names and values alternately, ended by a null name: {"id", "7", null} stores id
    // = 7.
    for (int i = 0; attrs[i] != nullptr; i += 2) {
        element.attrs[attrs[i]] = attrs[i + 1];
    }
    // An empty stack means the document element, since expat reports a second top-level element as
    // an error. It is moved into place before its address is taken.
    if (b->stack.empty()) {
        b->root = std::move(element);
        b->has_root = true;
        b->stack.push_back(&b->root);
        return;
    }
    XmlElement& parent = *b->stack.back();
    parent.children.push_back(std::move(element));
    b->stack.push_back(&parent.children.back());
}

void on_end(void* data, const XML_Char* /*name*/) {
    static_cast<Builder*>(data)->stack.pop_back();
}

void on_text(void* data, const XML_Char* text, int length) {
    auto* b = static_cast<Builder*>(data);
    if (!b->stack.empty()) {
        // Expat may deliver one run of text in several pieces, and child elements can split it
        // too, so pieces are appended. For <a>x<b/>y</a> the text of a ends up as "xy". The buffer
        // is not null-terminated, hence the explicit length.
        b->stack.back()->text.append(text, static_cast<std::size_t>(length));
    }
}

int refuse_external(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                    const XML_Char*) {
    // This value is 0, which tells expat that handling the entity failed, so a document that
    // references an external entity is rejected by XML_Parse.
    return XML_STATUS_ERROR;
}

struct ParserFree {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

const std::string* XmlElement::attr(const std::string& key) const {
    // The pointer refers into this element's map and is valid only while that entry lives; null
    // tells a missing attribute from an empty one.
    const auto it = attrs.find(key);
    return it == attrs.end() ? nullptr : &it->second;
}

// Looks at direct children only and keeps document order. The pointers refer into the children
// vector, so changing that vector can invalidate them.
std::vector<const XmlElement*> XmlElement::all(const std::string& child_name) const {
    std::vector<const XmlElement*> found;
    for (const XmlElement& child : children) {
        if (child.name == child_name) {
            found.push_back(&child);
        }
    }
    return found;
}

const XmlElement* XmlElement::first(const std::string& child_name) const {
    for (const XmlElement& child : children) {
        if (child.name == child_name) {
            return &child;
        }
    }
    return nullptr;
}

XmlElement parse_xml(const std::string& document) {
    // XML_Parse takes its length as an int, so this check must come before the cast below.
    if (document.size() > static_cast<std::size_t>(INT_MAX)) {
        throw XmlError("document too large");
    }
    // Created without namespace processing, so names arrive as written ("lv:media") and xmlns
    // declarations appear as ordinary attributes. check_protocol_document depends on both.
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate("UTF-8"));
    if (!parser) {
        throw XmlError("cannot create an XML parser");
    }
    Builder builder;
    // Elements are appended only to the innermost open element, so the vectors that hold the
    // open elements never grow while the stack points into them.
    XML_SetUserData(parser.get(), &builder);
    XML_SetElementHandler(parser.get(), on_start, on_end);
    XML_SetCharacterDataHandler(parser.get(), on_text);
    XML_SetExternalEntityRefHandler(parser.get(), refuse_external);
    // The final 1 marks this as the whole input, so unclosed elements and an empty document count
    // as errors.
    if (XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), 1) !=
            XML_STATUS_OK ||
        !builder.has_root) {
        throw XmlError(std::string("malformed document: ") +
                       XML_ErrorString(XML_GetErrorCode(parser.get())) + " at line " +
                       std::to_string(XML_GetCurrentLineNumber(parser.get())));
    }
    // The root is a member of a local, which a plain return would copy, so the move is spelled
    // out.
    return std::move(builder.root);
}

// Works byte by byte, which leaves UTF-8 intact because bytes of multi-byte characters never equal
// these ASCII marks. Both quote kinds are replaced, so the result suits attribute values as well
// as text.
std::string xml_escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

XmlWriter::XmlWriter() : out_("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") {}

void XmlWriter::start_tag(const std::string& name,
                          const std::vector<std::pair<std::string, std::string>>& attrs) {
    // Leaves the tag unfinished: open adds ">" and leaf adds "/>". Names and attribute keys are
    // written as given, and only values are escaped, so callers must pass valid XML names.
    out_ += "<lv:" + name;
    if (!root_written_) {
        out_ += std::string(" xmlns:lv=\"") + kNamespaceUri + "\"";
        root_written_ = true;
    }
    for (const auto& [key, value] : attrs) {
        out_ += " " + key + "=\"" + xml_escape(value) + "\"";
    }
}

XmlWriter& XmlWriter::open(const std::string& name,
                           const std::vector<std::pair<std::string, std::string>>& attrs) {
    start_tag(name, attrs);
    out_ += ">";
    // Stored without the prefix, which close puts back when it writes the end tag.
    open_.push_back(name);
    return *this;
}

XmlWriter& XmlWriter::leaf(const std::string& name,
                           const std::vector<std::pair<std::string, std::string>>& attrs) {
    start_tag(name, attrs);
    out_ += "/>";
    return *this;
}

XmlWriter& XmlWriter::text(const std::string& value) {
    out_ += xml_escape(value);
    return *this;
}

XmlWriter& XmlWriter::element(const std::string& name, const std::string& value) {
    // For example, element("code", "a<b") appends <lv:code>a&lt;b</lv:code>, provided the root has
    // already been written.
    return open(name).text(value).close();
}

XmlWriter& XmlWriter::close() {
    // With nothing open this does nothing, so a surplus close is harmless to the output.
    if (!open_.empty()) {
        out_ += "</lv:" + open_.back() + ">";
        open_.pop_back();
    }
    return *this;
}

XmlWriter& XmlWriter::error(const std::string& code, const std::string& message) {
    return open("error").element("code", code).element("message", message).close();
}

std::string XmlWriter::finish() {
    while (!open_.empty()) {
        close();
    }
    return std::move(out_);
}

namespace {

bool has_prefix(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool has_suffix(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Empty when the document has the operation's root, declares the protocol namespace under the
// "lv" prefix and uses that prefix on every element; otherwise what is wrong with it.
std::string check_protocol_document(const XmlElement& root, const std::string& root_name) {
    if (root.name != "lv:" + root_name) {
        return "unexpected root element " + root.name;
    }
    const std::string* ns = root.attr("xmlns:lv");
    // Only the two ends of the URI are compared, so the host between them may differ from the one
    // this service writes in its replies.
    if (ns == nullptr || !has_prefix(*ns, "http://") || !has_suffix(*ns, kNamespacePath)) {
        return "the protocol namespace is missing";
    }
    // Walks the tree with an explicit list instead of recursion. The last entry is taken first, so
    // if two sibling leaves both lack the prefix, the later one is named in the message.
    std::vector<const XmlElement*> pending = {&root};
    while (!pending.empty()) {
        const XmlElement* element = pending.back();
        pending.pop_back();
        if (!has_prefix(element->name, "lv:")) {
            return "element outside the protocol namespace: " + element->name;
        }
        for (const XmlElement& child : element->children) {
            pending.push_back(&child);
        }
    }
    return {};
}

}  // namespace lumivale::service
