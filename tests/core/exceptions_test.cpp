/*
 * Pins down the exact texts that the exception classes return from what(), and the helpers that
 * turn status and error numbers into words. Some classes hand back their message unchanged, while
 * the imaging, win32 and COM ones append the code and its text in brackets. Code that shows or
 * compares these messages depends on the wording, so a change to it has to be made here too.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/exceptions.h"
#include "core/process.h"

namespace {

TEST(Exceptions, MessageOnlyKindsReturnTheirMessage) {
    const std::string message = "Something went wrong: 'x'.";
    EXPECT_EQ(core::core_exception(message).what(), message);
    EXPECT_EQ(core::not_supported_exception(message).what(), message);
    EXPECT_EQ(core::invalid_operation_exception(message).what(), message);
    EXPECT_EQ(core::argument_exception(message).what(), message);
    EXPECT_EQ(core::network_exception(message).what(), message);
    EXPECT_EQ(core::xml_exception(message).what(), message);
    EXPECT_EQ(core::expat_exception(message).what(), message);
    EXPECT_EQ(core::graphics::graphics_exception(message).what(), message);
    EXPECT_EQ(core::http_exception(message).what(), message);
}

TEST(Exceptions, HttpStatusDefaultsToZero) {
    EXPECT_EQ(core::http_exception("x").status(), 0);
    EXPECT_EQ(core::http_exception("x", 404).status(), 404);
    try {
        // Caught through the base class, so a handler for network errors also receives HTTP ones
        // with their message intact.
        throw core::http_exception("denied", 403);
    } catch (const core::network_exception& error) {
        EXPECT_STREQ(error.what(), "denied");
    }
}

TEST(Exceptions, ImagingStatusText) {
    const core::graphics::gdiplus_exception memory("Cannot scale.", 3);
    EXPECT_STREQ(memory.what(),
                 "Cannot scale. [GdiplusErrorCode: 3, Could not allocate memory to process the "
                 "method call.]");
    // The copy must carry the composed text too, not just the caller's part of it.
    const core::graphics::gdiplus_exception copy = memory;
    EXPECT_STREQ(copy.what(), memory.what());
    EXPECT_EQ(core::gdiplus_status_text(0), "Ok.");
    // Status 20 still has a text of its own, while 21 and -1 lie outside the known range and share
    // the fallback.
    EXPECT_EQ(core::gdiplus_status_text(20),
              "The specified property is not supported by the format of the image and, "
              "therefore, cannot be set.");
    EXPECT_EQ(core::gdiplus_status_text(21), "Unrecognized GDI+ Error.");
    EXPECT_EQ(core::gdiplus_status_text(-1), "Unrecognized GDI+ Error.");
}

TEST(Exceptions, SystemErrorTexts) {
    // The wording belongs to the C library, so it is asked for here instead of being written out.
    const std::string no_entry = std::strerror(ENOENT);
    struct Case {
        std::uint32_t code;
        std::string text;
    };
    // 0x80080002 is cut down to 2 and gets the text of ENOENT. 0x80070002 has the same low bits
    // but another facility, so it is not cut down and comes back as its hexadecimal form, as does
    // 0x12345.
    const Case cases[] = {
        {0, std::strerror(0)},  // success has a system text too
        {ENOENT, no_entry},
        {0x80080000U | ENOENT, no_entry},  // facility 8: the low 16 bits name the error
        {0x80070000U | ENOENT, "0x80070002"},
        {0x12345U, "0x12345"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::system_error_text(c.code), c.text) << std::hex << c.code;
    }
}

TEST(Exceptions, CodedFullTexts) {
    const std::string no_entry = std::strerror(ENOENT);
    EXPECT_EQ(std::string(core::win32_exception("Cannot open.", ENOENT).what()),
              "Cannot open. [ERR=0x2, '" + no_entry + "']");
    // This code has no system text, so the quoted part repeats the number.
    EXPECT_EQ(std::string(core::com_exception("Cannot acquire the COM context.",
                                              static_cast<std::int32_t>(0x80070005U))
                              .what()),
              "Cannot acquire the COM context. [HR=0x80070005, '0x80070005']");
    // Here the quoted part is a fixed sentence instead of the number.
    EXPECT_EQ(std::string(core::com_exception("Custom.", 0x20000001).what()),
              "Custom. [HR=0x20000001, 'Cannot get the text error message. Message not found.']");
}

}  // namespace
