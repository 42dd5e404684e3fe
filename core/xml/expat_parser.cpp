#include "core/xml/expat_parser.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/exceptions.h"
#include "core/text.h"

namespace core {

namespace {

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

std::wstring wide(const char* text) {
    std::wstring result;
    append_utf8(text, text + std::strlen(text), result);
    return result;
}

// Refuses every external entity: a document may not make the reader open other files or URLs.
int refuse_external(XML_Parser /*parser*/, const XML_Char* /*context*/, const XML_Char* /*base*/,
                    const XML_Char* /*system_id*/, const XML_Char* /*public_id*/) {
    return XML_STATUS_ERROR;
}

}  // namespace

expat_parser::expat_parser() : parser_(XML_ParserCreate(nullptr)) {
    if (parser_ == nullptr) {
        throw std::runtime_error("Cannot create the Expat XML Parser");
    }
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &expat_parser::on_start, &expat_parser::on_end);
    XML_SetCharacterDataHandler(parser_, &expat_parser::on_text);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetExternalEntityRefHandler(parser_, &refuse_external);
}

expat_parser::~expat_parser() {
    XML_ParserFree(parser_);
    bridge_.reset();
}

void expat_parser::parse(const std::string& text, xml_content_handler* handler) {
    parse(text.data(), text.size(), handler);
}

void expat_parser::parse(const char* data, std::size_t size, xml_content_handler* handler) {
    if (handler == nullptr) {
        throw std::invalid_argument("no content handler assigned to the parser.");
    }
    if (size > static_cast<std::size_t>(INT_MAX)) {
        throw expat_exception("ExpatParser XML Parsing error: document too large");
    }
    bridge_ = std::make_shared<expat_content_handler_impl<wchar_t>>();
    bridge_->handler = handler;
    pending_ = nullptr;
    handler->start_document();
    const XML_Status status = XML_Parse(parser_, data, static_cast<int>(size), 1);
    if (pending_) {
        std::exception_ptr error = pending_;
        pending_ = nullptr;
        std::rethrow_exception(error);
    }
    if (status != XML_STATUS_OK) {
        const XML_Error code = XML_GetErrorCode(parser_);
        throw expat_exception(std::string("ExpatParser XML Parsing error: ") +
                              XML_ErrorString(code) +
                              " at line: " + std::to_string(XML_GetCurrentLineNumber(parser_)) +
                              ", column: " + std::to_string(XML_GetCurrentColumnNumber(parser_)));
    }
    handler->end_document();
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
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), size);
    if (in.gcount() != size) {
        throw std::invalid_argument("Invalid filestream.");
    }
    parse(text, handler);
}

void expat_parser::fail(std::exception_ptr error) {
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
        bridge.text.clear();
        xml_attributes map;
        for (const char** a = attrs; a != nullptr && *a != nullptr; a += 2) {
            xml_attributes::node_type node;
            if (!bridge.spare_nodes.empty()) {
                node = std::move(bridge.spare_nodes.back());
                bridge.spare_nodes.pop_back();
            }
            if (node.empty()) {
                map.insert_or_assign(wide(a[0]), wide(a[1]));
                continue;
            }
            assign_wide(a[0], node.key());
            assign_wide(a[1], node.mapped());
            auto placed = map.insert(std::move(node));
            if (!placed.inserted) {
                placed.position->second = std::move(placed.node.mapped());
            }
        }
        assign_local_name(name, bridge.name);
        bridge.handler->start_element(bridge.name, map);
        while (!map.empty()) {
            bridge.spare_nodes.push_back(map.extract(map.begin()));
        }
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
        if (!bridge.text.empty()) {
            bridge.handler->characters(bridge.text);
            bridge.text.clear();
        }
        assign_local_name(name, bridge.name);
        bridge.handler->end_element(bridge.name);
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
        append_utf8(text, text + length, parser->bridge_->text);
    } catch (...) {
        parser->fail(std::current_exception());
    }
}

const std::wstring& get_attribute(const xml_attributes& attrs, const std::wstring& name) {
    const auto it = attrs.find(name);
    if (it == attrs.end()) {
        throw std::out_of_range("Cannot get the value of the attribute. Name not found.");
    }
    return it->second;
}

}  // namespace core
