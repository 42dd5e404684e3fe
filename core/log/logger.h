#pragma once
// The process-wide logger: wide-text messages with a severity (1 error, 2 warning, 3 info,
// 4 debug), written to every attached sink whose level admits them, each line built by the
// formatter list. Any thread may write, and may change the settings while others write; one mutex
// serialises writes, sink attachment and the formatter list, so lines never interleave. Writing
// never throws into its caller: a line that cannot be built is dropped.
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "core/log/formatters.h"

namespace core::log {

// Deleter for the standard streams, which a sink record must never destroy.
struct empty_deleter {
    void operator()(const void* /*unused*/) const noexcept {}
};

bool is_standard_stream(const std::wostream* stream);

// One attached output; it owns its stream unless the stream is a standard one.
struct sink_record {
    explicit sink_record(std::wostream* s, int l = 5);
    std::shared_ptr<std::wostream> stream;
    int level;
};

// The process's logger: writes each line to its sinks under one mutex; never throws.
template <class Char>
class basic_logger {
public:
    using formatter_list = std::vector<std::shared_ptr<basic_formatter<Char>>>;

    basic_logger() = default;
    basic_logger(const basic_logger&) = delete;
    basic_logger& operator=(const basic_logger&) = delete;

    // The one logger of the process; it lives until the very end so that destructors may log.
    static const std::shared_ptr<basic_logger>& instance();

    void write(const std::basic_string<Char>& message, int severity) noexcept;
    // Whether a line of that severity would reach a sink now: the logger is enabled, the
    // threshold admits it and an attached sink's level does. A caller that builds a costly
    // text only for the log asks first; the answer may change as soon as settings do.
    bool admits(int severity) const noexcept;
    void add_sink(sink_record sink);
    // Replaces the way each line is built; lines being written keep the former way.
    void set_formatters(formatter_list formatters);
    // Runs the function while no line is written (to read or reset what a sink has collected).
    template <class Function>
    void exclusive(Function&& function) {
        std::lock_guard<std::mutex> guard(lock_);
        function();
    }

    std::atomic<int> threshold{5};
    std::atomic<bool> auto_flush{false};
    std::atomic<bool> enabled{true};

private:
    std::mutex lock_;
    formatter_list formatters_;
    std::list<sink_record> sinks_;
    // The highest level of the attached sinks (sinks are never detached); 0 while there is none.
    std::atomic<int> widest_sink_{0};
};

using logger = basic_logger<wchar_t>;

// Builds the line format "<prefix><severity>] - <message>\r\n" used by both programs.
logger::formatter_list program_line_format(const std::wstring& prefix);

// Attaches the sink that writes to standard error (the "debug" command-line option).
void attach_debug_output();

// Shorthand for logger::instance()->write.
void write(int severity, const std::wstring& message) noexcept;

// Shorthand for logger::instance()->admits.
bool admits(int severity) noexcept;

}  // namespace core::log
