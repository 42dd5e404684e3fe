#pragma once
// The exception family of the whole system: every failure that a layer reports to its callers is
// a core::core_exception (or one of its kinds) carrying a narrow UTF-8 text. Values are immutable
// copies, except that gdiplus_exception builds its full text on the first what() call; an object
// belongs to the thread that caught it.
#include <cstdint>
#include <exception>
#include <string>

namespace core {

// The base of every reported failure: an immutable UTF-8 text.
class core_exception : public std::exception {
public:
    explicit core_exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// An operating-system error code with the system's text for it: "<message> [ERR=0x<code>,
// '<text>']".
class win32_exception : public core_exception {
public:
    win32_exception(const std::string& message, std::uint32_t code);
    const char* what() const noexcept override { return full_text_.c_str(); }
    std::uint32_t code() const noexcept { return code_; }

private:
    std::uint32_t code_;
    std::string full_text_;
};

// A result code with the system's text for it: "<message> [HR=0x<code>, '<text>']".
class com_exception : public core_exception {
public:
    com_exception(const std::string& message, std::int32_t hresult);
    const char* what() const noexcept override { return full_text_.c_str(); }
    std::int32_t hresult() const noexcept { return hresult_; }

private:
    std::string full_text_;
    std::int32_t hresult_;
};

namespace graphics {

// A failure of the graphics layer (drawing, images, the renderer).
class graphics_exception : public core_exception {
public:
    using core_exception::core_exception;
};

// An imaging status code; the full text is built on first use and then kept.
class gdiplus_exception : public graphics_exception {
public:
    gdiplus_exception(const std::string& message, std::int32_t status)
        : graphics_exception(message), status_(status) {}
    const char* what() const noexcept override;
    std::int32_t status() const noexcept { return status_; }

private:
    mutable std::string full_text_;
    std::int32_t status_;
};

}  // namespace graphics

// An operation the object or build does not offer.
class not_supported_exception : public core_exception {
public:
    using core_exception::core_exception;
};

// An operation the object's present state does not allow.
class invalid_operation_exception : public core_exception {
public:
    using core_exception::core_exception;
};

// An argument the callee refuses.
class argument_exception : public core_exception {
public:
    using core_exception::core_exception;
};

// A failure of the network layer; http_exception is its kind.
class network_exception : public core_exception {
public:
    using core_exception::core_exception;
};

// An HTTP failure; the status is 0 when no HTTP status was received.
class http_exception : public network_exception {
public:
    explicit http_exception(const std::string& message, std::int32_t status = 0)
        : network_exception(message), status_(status) {}
    std::int32_t status() const noexcept { return status_; }

private:
    std::int32_t status_;
};

// The server's identity could not be verified (its certificate does not name the host, is not
// valid at this time, or is not signed by a trusted authority): nothing was exchanged, and the
// server must not be taken for one that merely cannot be reached. Status 0.
class identity_exception : public http_exception {
public:
    explicit identity_exception(const std::string& message) : http_exception(message, 0) {}
};

// A reply longer than its receiver keeps: the service answered, so it is neither a connection
// that failed nor one that can be retried to a different end. Status 0.
class reply_too_long_exception : public http_exception {
public:
    explicit reply_too_long_exception(const std::string& message) : http_exception(message, 0) {}
};

// A document that cannot be read as the expected XML.
class xml_exception : public core_exception {
public:
    using core_exception::core_exception;
};

// A failure reported by the XML parser itself.
class expat_exception : public xml_exception {
public:
    using xml_exception::xml_exception;
};

// The fixed text of an imaging status code.
std::string gdiplus_status_text(std::int32_t status);

// The system's text for an error code (an errno value, or a result code whose facility is 8 and
// whose low 16 bits are the errno), or "0x<code>" when the system has none.
std::string system_error_text(std::uint32_t code);

struct module_handle;

// The text of a code: codes with the customer bit come from the module's own message table,
// all others from the system.
std::string error_text(std::uint32_t code, const module_handle& module);

// "0x" and the code in lower-case hexadecimal without leading zeros.
std::string hex_code(std::uint32_t code);

}  // namespace core
