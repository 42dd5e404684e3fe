/*
 * Builds one text line per accepting sink from a message and its severity, and hands it to that
 * sink's stream. The free functions write and admits go through the single instance. Severities
 * grow as urgency falls: a message is tested against the enabled flag and the threshold without
 * the mutex, then under it against the level of each sink in turn. Sinks and formatters are
 * changed under that same mutex, and until both are set no text comes out. The debug output is one
 * such sink, a stream whose text ends up on standard error as UTF-8.
 */
#include "core/log/logger.h"

#include <unistd.h>

#include <iostream>
#include <stdexcept>

#include "core/log/debug_out_sink.h"
#include "core/text.h"

namespace core::log {

std::wstring severity_name(int severity) {
    switch (severity) {
        case 1:
            return L"error";
        case 2:
            return L"warning";
        case 3:
            return L"info";
        case 4:
            return L"debug";
        default:
            throw std::runtime_error("severity type is unknown.");
    }
}

bool is_standard_stream(const std::wostream* stream) {
    return stream == &std::wcout || stream == &std::wcerr || stream == &std::wclog;
}

// Any stream but a standard one must come from new and be given to a single record: a second
// record built from the same pointer would delete it again. Copies of a record are fine, since
// they share the count.
sink_record::sink_record(std::wostream* s, int l) : level(l) {
    if (is_standard_stream(s)) {
        stream = std::shared_ptr<std::wostream>(s, empty_deleter());
    } else {
        stream = std::shared_ptr<std::wostream>(s);
    }
}

template <>
const std::shared_ptr<basic_logger<wchar_t>>& basic_logger<wchar_t>::instance() {
    // Never destroyed: singletons and threads that log while the process ends still find it.
    static std::once_flag once;
    static std::shared_ptr<basic_logger>* holder = nullptr;
    std::call_once(once, [] { holder = new std::shared_ptr<basic_logger>(new basic_logger); });
    return *holder;
}

template <>
void basic_logger<wchar_t>::write(const std::wstring& message, int severity) noexcept {
    if (!enabled || severity > threshold) {
        return;
    }
    try {
        std::lock_guard<std::mutex> guard(lock_);
        const log_record record{severity, message};
        for (auto& sink : sinks_) {
            if (severity > sink.level) {
                continue;
            }
            // The line is built afresh for each accepting sink. Should a formatter throw, the
            // catch below ends the loop, so the remaining sinks miss the message too.
            std::wstring line;
            for (const auto& formatter : formatters_) {
                line += formatter->format(record);
            }
            *sink.stream << line;
            if (auto_flush) {
                sink.stream->flush();
            }
        }
    } catch (...) {
        // A line that cannot be built (an unknown severity) is dropped, never thrown at the caller.
    }
}

template <>
bool basic_logger<wchar_t>::admits(int severity) const noexcept {
    // Takes no lock, so asking is cheap. With sinks at levels 2 and 4 the widest is 4, and
    // severity 3 is admitted if the threshold allows it.
    return enabled && severity <= threshold && severity <= widest_sink_;
}

template <>
void basic_logger<wchar_t>::add_sink(sink_record sink) {
    std::lock_guard<std::mutex> guard(lock_);
    if (sink.level > widest_sink_) {
        widest_sink_ = sink.level;
    }
    sinks_.push_back(std::move(sink));
}

template <>
void basic_logger<wchar_t>::set_formatters(formatter_list formatters) {
    std::lock_guard<std::mutex> guard(lock_);
    formatters_ = std::move(formatters);
}

template <>
std::streamsize basic_debug_out_sink<wchar_t>::write(const wchar_t* s, std::streamsize n) {
    std::wstring text(s, static_cast<std::size_t>(n));
    if (const auto zero = text.find(L'\0'); zero != std::wstring::npos) {
        text.resize(zero);
    }
    const std::string bytes = wide_to_utf8(text);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
        if (w <= 0) {
            break;
        }
        done += static_cast<std::size_t>(w);
    }
    // The full count is reported even after the cut at a NUL or a failed write, so the caller sees
    // no short write.
    return n;
}

logger::formatter_list program_line_format(const std::wstring& prefix) {
    logger::formatter_list list;
    append_formatter(basic_text_formatter<wchar_t>(prefix), list);
    append_formatter(basic_severity_formatter<wchar_t>(), list);
    append_formatter(basic_text_formatter<wchar_t>(L"] - "), list);
    append_formatter(basic_message_formatter<wchar_t>(), list);
    append_formatter(basic_newline_formatter<wchar_t>(), list);
    return list;
}

namespace {

class debug_stream : public std::wostream {
public:
    // The base is constructed before buffer_, so it starts without a buffer. The later rdbuf call
    // attaches the finished one and clears the error state that the null buffer had set.
    debug_stream() : std::wostream(nullptr), buffer_(basic_debug_out_sink<wchar_t>(L"debug")) {
        rdbuf(&buffer_);
    }

private:
    device_streambuf<basic_debug_out_sink<wchar_t>> buffer_;
};

}  // namespace

void attach_debug_output() {
    // The default level of 5 lets all four named severities through. Each call attaches a further
    // sink, so a second call would print every line twice.
    logger::instance()->add_sink(sink_record(new debug_stream));
}

void write(int severity, const std::wstring& message) noexcept {
    logger::instance()->write(message, severity);
}

bool admits(int severity) noexcept {
    return logger::instance()->admits(severity);
}

}  // namespace core::log
