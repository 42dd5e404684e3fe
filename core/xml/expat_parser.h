#pragma once
// An event-driven XML reader over Expat: parses one UTF-8 text or file, whole or handed over in
// parts as it arrives, and reports elements (local names, prefix removed), attribute maps and the
// character data gathered up to each element end to a content handler, all as wide text. One parser
// serves one parse on one thread. Malformed XML, and a document past one of the reader's bounds
// (nesting, attributes of an element, bytes of an element's text or attributes, bytes Expat holds),
// throws core::expat_exception; an exception from the handler leaves parse unchanged. External
// entities are never loaded.
#include <map>
#include <memory>
#include <string>
#include <vector>

struct XML_ParserStruct;

namespace core {

struct expat_memory_budget;

// Receives one parse's document, element and text events; each hook does nothing here.
template <class Char>
class basic_xml_content_handler {
public:
    using string_type = std::basic_string<Char>;
    using attributes = std::map<string_type, string_type>;

    virtual ~basic_xml_content_handler() = default;
    virtual void start_document() {}
    virtual void end_document() {}
    virtual void start_element(const string_type& /*name*/, const attributes& /*attrs*/) {}
    virtual void end_element(const string_type& /*name*/) {}
    virtual void characters(const string_type& /*text*/) {}
};

using xml_content_handler = basic_xml_content_handler<wchar_t>;
using xml_attributes = xml_content_handler::attributes;

// The parser's per-parse state between Expat and the handler: names kept, text gathered.
template <class Char>
struct expat_content_handler_impl {
    using attributes = typename basic_xml_content_handler<Char>::attributes;

    // A name as Expat reports it beside the name the handler receives. An element name also
    // keeps the attributes of its last start with their names and values in Expat's order, so
    // that the next start of that element with the same attribute names only refills the values.
    struct known_name {
        std::string raw;
        std::basic_string<Char> name;
        attributes attrs;
        std::vector<const known_name*> attr_names;
        std::vector<std::basic_string<Char>*> attr_values;
    };
    // The first names of one sort met in a parse, converted once. The capacity is reserved up
    // front, so the entries never move while a handler holds one.
    struct known_names {
        std::vector<known_name> entries;
        std::size_t last = 0;  // the entry found last; the next search starts there
    };

    basic_xml_content_handler<Char>* handler = nullptr;
    // The character data since the last tag, as Expat reports it, and converted.
    std::string raw_text;
    std::basic_string<Char> text;
    // Reused between elements so that a parse does not allocate per name and attribute.
    std::basic_string<Char> name;
    std::basic_string<Char> key;
    std::vector<typename attributes::node_type> spare_nodes;
    known_names element_names;
    known_names attribute_names;
    // The name of each open element as its start reported it (null when it was not kept), so
    // that its end needs no second look-up.
    std::vector<const std::basic_string<Char>*> open_names;
};

// Owns one Expat parser; one parse at a time on one thread; malformed XML throws.
class expat_parser {
public:
    // The deepest nesting of elements a document may have: far above any document this program
    // reads (a few levels), low enough that a hostile document of nested elements costs little
    // memory before it is refused.
    static constexpr std::size_t max_depth = 256;
    // The most attributes one element may have: the service writes a few per element; each
    // attribute costs a map node, so a start tag of millions of short attributes is refused.
    static constexpr std::size_t max_attributes = 256;
    // The most bytes (UTF-8) of character data gathered for one element, and of the names and
    // values of one element's attributes: the service's texts are names and titles of a few
    // hundred bytes; both are held as wide text, four bytes a character.
    static constexpr std::size_t max_text = 1U << 20;
    // The most bytes Expat may hold at once (the unread part of a tag, the names it has met, an
    // element's attribute list, its own buffer): the document is handed over in pieces of
    // feed_size, so a document of well-formed small tags keeps Expat well below it.
    static constexpr std::size_t max_held = 16U << 20;
    static constexpr std::size_t feed_size = 1U << 20;

    expat_parser();
    ~expat_parser();
    expat_parser(const expat_parser&) = delete;
    expat_parser& operator=(const expat_parser&) = delete;

    void parse(const std::string& text, xml_content_handler* handler);
    void parse(const char* data, std::size_t size, xml_content_handler* handler);
    // The same document handed over as it arrives: begin, then feed each part in order (any
    // size, split anywhere), then finish. A failure ends the parse: any later call throws.
    void begin(xml_content_handler* handler);
    void feed(const char* data, std::size_t size);
    void finish();
    void parse_file(const std::wstring& path, xml_content_handler* handler);

private:
    static void on_start(void* self, const char* name, const char** attrs);
    static void on_end(void* self, const char* name);
    static void on_text(void* self, const char* text, int length);
    // Throws core::expat_exception with the text and the position Expat is at.
    [[noreturn]] void throw_malformed(const std::string& what) const;
    // Hands one part (at most feed_size bytes) to Expat; throws what it found wrong.
    void step(const char* data, std::size_t size, bool last);
    void fail(std::exception_ptr error);

    // Declared before the parser: Expat's blocks are counted against it until the parser is freed.
    std::unique_ptr<expat_memory_budget> budget_;
    XML_ParserStruct* parser_;
    std::shared_ptr<expat_content_handler_impl<wchar_t>> bridge_;
    std::exception_ptr pending_;
    bool done_ = false;  // the last part was read, or the parse failed
};

// The value of one attribute; throws std::out_of_range when the name is absent.
const std::wstring& get_attribute(const xml_attributes& attrs, const std::wstring& name);

}  // namespace core
