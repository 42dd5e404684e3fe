#pragma once
// The yardstick of the XML benchmarks: a bare Expat parse with callbacks that only count.
#include <expat.h>

#include <cstddef>
#include <string>

namespace bench {

inline std::size_t raw_expat_parse(const std::string& xml) {
    std::size_t elements = 0;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &elements);
    XML_SetElementHandler(
        parser, [](void* data, const char*, const char**) { ++*static_cast<std::size_t*>(data); },
        [](void*, const char*) {});
    XML_SetCharacterDataHandler(parser, [](void*, const char*, int) {});
    XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1);
    XML_ParserFree(parser);
    return elements;
}

}  // namespace bench
