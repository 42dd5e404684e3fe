// The per-account settings file loader on arbitrary bytes: a file is read or refused with a core
// exception, and a record read from it saves to a text that loads back as the same record.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/exceptions.h"
#include "core/text.h"
#include "fuzz/fuzz_support.h"
#include "logic/store/config_file.h"

namespace {

const std::wstring kUid = L"fuzz@example.com";

void Write(const std::string& bytes) {
    const std::filesystem::path file = core::to_path(Logic::ConfigSection::GetConfigFilePath(kUid));
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::PrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Write(std::string(reinterpret_cast<const char*>(data), size));
    std::shared_ptr<Logic::ConfigSection> record;
    try {
        record = Logic::ConfigSection::Load(kUid);
    } catch (const core::core_exception&) {
        return 0;
    }
    if (!record) {
        return 0;
    }
    std::string text;
    try {
        text = record->ToText();
    } catch (const core::core_exception&) {
        return 0;  // a text the file cannot hold is refused before anything is written
    }
    Write(text);
    std::shared_ptr<Logic::ConfigSection> again;
    try {
        again = Logic::ConfigSection::Load(kUid);
    } catch (const core::core_exception&) {
        fuzz::Require(false, "a saved settings file loads back");
    }
    fuzz::Require(again && *again == *record, "a saved record loads back unchanged");
    fuzz::Require(again->TransitionEffect == record->TransitionEffect,
                  "the transition effect loads back unchanged");
    fuzz::Require(again->ToText() == text, "a saved file saves again to the same text");
    return 0;
}
