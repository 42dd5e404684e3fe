#pragma once
// The debug-output device: every run of wide text it is handed goes to standard error as UTF-8.
// It keeps no state but its name; the logger's mutex serialises its use.
#include <streambuf>
#include <string>

namespace core::log {

// The device that writes wide text to standard error as UTF-8; stateless.
template <class Char>
class basic_debug_out_sink {
public:
    explicit basic_debug_out_sink(std::basic_string<Char> name) : name_(std::move(name)) {}
    std::streamsize write(const Char* s, std::streamsize n);
    const std::basic_string<Char>& name() const { return name_; }

private:
    std::basic_string<Char> name_;
};

// A stream buffer that hands every run of characters to a device, unbuffered.
template <class Device>
class device_streambuf : public std::wstreambuf {
public:
    explicit device_streambuf(Device device) : device_(std::move(device)) {}

protected:
    std::streamsize xsputn(const wchar_t* s, std::streamsize n) override {
        return device_.write(s, n);
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const wchar_t ch = traits_type::to_char_type(c);
        return device_.write(&ch, 1) == 1 ? c : traits_type::eof();
    }

private:
    Device device_;
};

}  // namespace core::log
