#pragma once
// Request documents as a small tree, and the writer of reply documents. Names keep their prefix
// ("lv:media") so that the service can insist on the protocol's namespace prefix; texts are UTF-8.
// parse_xml throws XmlError for anything that is not one well-formed document; XmlWriter escapes
// every text and attribute value it is given.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumivale::service {

// The path every protocol namespace URI ends with; the host in front of it is the deployment's.
inline constexpr const char* kNamespacePath = "/protocol/1.0/client-server.xsd";
// The namespace URI this service writes into its replies.
inline constexpr const char* kNamespaceUri =
    "http://schemas.lumivale.invalid/protocol/1.0/client-server.xsd";

class XmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct XmlElement {
    std::string name;  // qualified, as written
    std::map<std::string, std::string> attrs;
    std::vector<XmlElement> children;
    std::string text;  // all character data directly inside this element

    const std::string* attr(const std::string& key) const;
    // Children with the qualified name.
    std::vector<const XmlElement*> all(const std::string& child_name) const;
    const XmlElement* first(const std::string& child_name) const;
};

XmlElement parse_xml(const std::string& document);

// Empty when the document has the operation's root, declares the protocol namespace under the
// "lv" prefix and uses that prefix on every element; otherwise what is wrong with it.
std::string check_protocol_document(const XmlElement& root, const std::string& root_name);

// Builds one reply: prolog, then elements with the "lv" prefix; the first element opened also
// declares the namespace.
class XmlWriter {
public:
    XmlWriter();
    XmlWriter& open(const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& attrs = {});
    XmlWriter& leaf(const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& attrs = {});
    XmlWriter& text(const std::string& value);
    XmlWriter& element(const std::string& name, const std::string& value);
    XmlWriter& close();
    XmlWriter& error(const std::string& code, const std::string& message);
    // Closes every element still open and hands the document over; the writer is left empty.
    std::string finish();

private:
    void start_tag(const std::string& name,
                   const std::vector<std::pair<std::string, std::string>>& attrs);
    std::string out_;
    std::vector<std::string> open_;
    bool root_written_ = false;
};

std::string xml_escape(const std::string& text);

}  // namespace lumivale::service
