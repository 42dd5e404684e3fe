/*
 * Turns numeric failure codes into readable text for the exceptions' messages. The Win32 and COM
 * kinds compose their full text in the constructor through error_text, which picks the source by
 * the code's customer bit. The GDI+ kind keeps only its status and composes its text in what(),
 * from a table indexed by that status.
 */
#include "core/exceptions.h"

#include <array>
#include <sstream>

#include "core/process.h"

namespace core {

namespace {

constexpr std::uint32_t customer_bit = 0x20000000U;

std::string hex(std::uint32_t code) {
    std::ostringstream out;
    out << std::hex << code;
    return out.str();
}

// Texts of the program's own message table (codes with the customer bit). The programs define
// none, so every lookup reports the fixed not-found text.
bool module_message(std::uint32_t /*code*/, const module_handle& /*module*/, std::string& /*out*/) {
    return false;
}

}  // namespace

std::string hex_code(std::uint32_t code) {
    return "0x" + hex(code);
}

win32_exception::win32_exception(const std::string& message, std::uint32_t code)
    : core_exception(message), code_(code) {
    // Composing the text here, where a failure can still be thrown, leaves the noexcept what() a
    // stored string to return. Code 5 appends " [ERR=0x5, '...']".
    module_handle self;
    get_module_handle(self);
    full_text_ = message + " [ERR=0x" + hex(code) + ", '" + error_text(code, self) + "']";
}

com_exception::com_exception(const std::string& message, std::int32_t hresult)
    : core_exception(message), hresult_(hresult) {
    module_handle self;
    get_module_handle(self);
    // The cast keeps all 32 bits, so -2147467259 is looked up and printed as 0x80004005.
    const auto code = static_cast<std::uint32_t>(hresult);
    full_text_ = message + " [HR=0x" + hex(code) + ", '" + error_text(code, self) + "']";
}

namespace graphics {

const char* gdiplus_exception::what() const noexcept {
    try {
        // Empty means not built yet. The text is assigned only once complete, so a failed attempt
        // leaves it empty and the next call tries again.
        if (full_text_.empty()) {
            full_text_ = std::string(graphics_exception::what()) +
                         " [GdiplusErrorCode: " + std::to_string(status_) + ", " +
                         gdiplus_status_text(status_) + "]";
        }
        return full_text_.c_str();
    } catch (...) {
        // Joining the strings can run out of memory, and an exception leaving this noexcept
        // function would terminate the program.
        return graphics_exception::what();
    }
}

}  // namespace graphics

std::string gdiplus_status_text(std::int32_t status) {
    static constexpr std::array<const char*, 21> texts = {
        "Ok.",
        "An error on the method call.",
        "One of the arguments passed to the method is not valid.",
        "Could not allocate memory to process the method call.",
        "One of the arguments specified in the API call is already in use in another thread.",
        "A buffer is not large enough to hold the data to be received.",
        "The method is not implemented.",
        "The method generated a Microsoft Win32 error.",
        "The object is in an invalid state to satisfy the API call.",
        "The method was aborted.",
        "The specified image file or metafile cannot be found.",
        "The method performed an arithmetic operation that produced a numeric overflow.",
        "A write operation is not allowed on the specified file.",
        "The specified image file format is not known.",
        "The specified font family cannot be found.",
        "The specified style is not available for the specified font family.",
        "The font retrieved from an HDC or LOGFONT is not a TrueType font and cannot be used "
        "with GDI+.",
        "The version of GDI+ that is installed on the system is incompatible with the version "
        "with which the application was compiled.",
        "The GDI+ API is not in an initialized state.",
        "The specified property does not exist in the image.",
        "The specified property is not supported by the format of the image and, therefore, "
        "cannot be set.",
    };
    // Statuses 0 to 20 index the table; -1 and 21 both get the fallback text.
    if (status < 0 || static_cast<std::size_t>(status) >= texts.size()) {
        return "Unrecognized GDI+ Error.";
    }
    return texts[static_cast<std::size_t>(status)];
}

std::string error_text(std::uint32_t code, const module_handle& module) {
    // 0xE0000001 has the bit, so it ends here even when the module has no text; 0x80004005 lacks
    // it and goes to the system lookup.
    if ((code & customer_bit) != 0) {
        std::string text;
        if (module_message(code, module, text)) {
            return text;
        }
        return "Cannot get the text error message. Message not found.";
    }
    return system_error_text(code);
}

}  // namespace core
