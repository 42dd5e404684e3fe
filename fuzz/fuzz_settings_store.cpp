// The program's settings store reader on arbitrary bytes: a file is read or refused as damaged,
// and what was read writes to a text that reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/exceptions.h"
#include "fuzz/fuzz_support.h"
#include "logic/store/registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Logic::RegistryStore::Contents contents;
    try {
        contents = Logic::RegistryStore::Parse(text);
    } catch (const core::invalid_operation_exception&) {
        return 0;
    }
    const std::string written = Logic::RegistryStore::Format(contents);
    Logic::RegistryStore::Contents again;
    try {
        again = Logic::RegistryStore::Parse(written);
    } catch (const core::invalid_operation_exception&) {
        fuzz::Require(false, "a written store reads back");
    }
    fuzz::Require(Logic::RegistryStore::Format(again) == written,
                  "a written store writes again to the same text");
    fuzz::Require(again.size() == contents.size(), "every key reads back");
    return 0;
}
