#pragma once
// The pieces a log line is built from. Formatters are immutable once built and may be shared by
// threads; severity_name throws std::runtime_error for a severity outside 1 to 4.
#include <memory>
#include <string>

namespace core::log {

// One message to log: its severity (1 to 4) and wide text.
struct log_record {
    int severity;
    std::wstring message;
};

std::wstring severity_name(int severity);

// Makes one piece of a log line from a record; immutable, cloned into lists.
template <class Char>
class basic_formatter {
public:
    virtual ~basic_formatter() = default;
    virtual basic_formatter* clone() const = 0;
    virtual std::basic_string<Char> format(const log_record& record) const = 0;
};

// A fixed text.
template <class Char>
class basic_text_formatter : public basic_formatter<Char> {
public:
    explicit basic_text_formatter(std::basic_string<Char> text) : text_(std::move(text)) {}
    basic_text_formatter* clone() const override { return new basic_text_formatter(*this); }
    std::basic_string<Char> format(const log_record& /*record*/) const override { return text_; }

private:
    std::basic_string<Char> text_;
};

// The record's severity name.
template <class Char>
class basic_severity_formatter : public basic_formatter<Char> {
public:
    basic_severity_formatter* clone() const override { return new basic_severity_formatter(*this); }
    std::basic_string<Char> format(const log_record& record) const override {
        return severity_name(record.severity);
    }
};

// The record's message.
template <class Char>
class basic_message_formatter : public basic_formatter<Char> {
public:
    basic_message_formatter* clone() const override { return new basic_message_formatter(*this); }
    std::basic_string<Char> format(const log_record& record) const override {
        return record.message;
    }
};

// The line end the newline formatter writes.
template <class Char>
struct basic_newline_formatter_traits {
    static constexpr const wchar_t* newline = L"\r\n";
};

// The line end, "\r\n".
template <class Char>
class basic_newline_formatter : public basic_formatter<Char> {
public:
    basic_newline_formatter* clone() const override { return new basic_newline_formatter(*this); }
    std::basic_string<Char> format(const log_record& /*record*/) const override {
        return basic_newline_formatter_traits<Char>::newline;
    }
};

template <class List, class Formatter>
void append_formatter(const Formatter& formatter, List& list) {
    list.emplace_back(formatter.clone());
}

}  // namespace core::log
