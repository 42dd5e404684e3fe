// The UTF-8 conversion: valid input converts both ways to itself, invalid input to nothing, and
// the appending decoder agrees with the whole-text one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/text.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring wide = core::utf8_to_wide(bytes);
    std::wstring appended = L"x";
    const bool valid = core::append_utf8(bytes.data(), bytes.data() + bytes.size(), appended);
    if (valid) {
        fuzz::Require(appended == L"x" + wide, "both decoders agree");
        fuzz::Require(core::wide_to_utf8(wide) == bytes, "valid UTF-8 converts back to itself");
    } else {
        fuzz::Require(wide.empty(), "invalid UTF-8 converts to nothing");
        fuzz::Require(appended == L"x", "invalid UTF-8 appends nothing");
    }

    // The bytes read as code units: a text UTF-8 can carry converts back to itself.
    std::wstring units(size / sizeof(wchar_t), L'\0');
    std::memcpy(units.data(), data, units.size() * sizeof(wchar_t));
    const std::string encoded = core::wide_to_utf8(units);
    if (!encoded.empty()) {
        fuzz::Require(core::utf8_to_wide(encoded) == units, "encodable text converts back");
    }
    return 0;
}
