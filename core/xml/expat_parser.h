#pragma once
// An event-driven XML reader over Expat: parses one whole UTF-8 text or file and reports elements
// (local names, prefix removed), attribute maps and the character data gathered up to each element
// end to a content handler, all as wide text. One parser serves one parse on one thread. Malformed
// XML throws core::expat_exception; an exception from the handler leaves parse unchanged. External
// entities are never loaded.
#include <map>
#include <memory>
#include <string>
#include <vector>

struct XML_ParserStruct;

namespace core {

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

template <class Char>
struct expat_content_handler_impl {
    using attributes = typename basic_xml_content_handler<Char>::attributes;

    basic_xml_content_handler<Char>* handler = nullptr;
    std::basic_string<Char> text;
    // Reused between elements so that a parse does not allocate per name and attribute.
    std::basic_string<Char> name;
    std::vector<typename attributes::node_type> spare_nodes;
};

class expat_parser {
public:
    expat_parser();
    ~expat_parser();
    expat_parser(const expat_parser&) = delete;
    expat_parser& operator=(const expat_parser&) = delete;

    void parse(const std::string& text, xml_content_handler* handler);
    void parse(const char* data, std::size_t size, xml_content_handler* handler);
    void parse_file(const std::wstring& path, xml_content_handler* handler);

private:
    static void on_start(void* self, const char* name, const char** attrs);
    static void on_end(void* self, const char* name);
    static void on_text(void* self, const char* text, int length);
    void fail(std::exception_ptr error);

    XML_ParserStruct* parser_;
    std::shared_ptr<expat_content_handler_impl<wchar_t>> bridge_;
    std::exception_ptr pending_;
};

// The value of one attribute; throws std::out_of_range when the name is absent.
const std::wstring& get_attribute(const xml_attributes& attrs, const std::wstring& name);

}  // namespace core
