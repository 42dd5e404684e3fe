#pragma once
// Test helper: collects what the process-wide logger writes, as (severity name, message) entries.
// The sink is attached once per process (the logger cannot detach sinks); a new LogCapture, Clear
// and Take start the collection afresh. It reads and resets the collection while no line is being
// written, so job threads may go on logging meanwhile. Header-only, so that every test program can
// use it.
#include <sstream>
#include <string>
#include <vector>

#include "core/log/formatters.h"
#include "core/log/logger.h"

namespace lumivale_test {

struct LogEntry {
    std::wstring severity;  // "error", "warning", "info" or "debug"
    std::wstring message;
};

class LogCapture {
public:
    LogCapture() { Clear(); }

    // The one capture of the process, without clearing it.
    static LogCapture& Instance() {
        static LogCapture capture;
        return capture;
    }

    void Clear() { Collected(true); }

    // The entries written since the collection began, oldest first.
    std::vector<LogEntry> Entries() const { return Parse(Collected(false)); }
    // The entries, and a fresh start; a line written meanwhile is in one or the other.
    std::vector<LogEntry> Take() { return Parse(Collected(true)); }
    // Only the messages of the entries, and a fresh start.
    std::vector<std::wstring> Messages() {
        std::vector<std::wstring> messages;
        for (const auto& entry : Take()) {
            messages.push_back(entry.message);
        }
        return messages;
    }

    // Every entry as a line "<severity>] - <message>", for failure messages.
    std::wstring Text() const {
        std::wstring text;
        for (const auto& entry : Entries()) {
            text += entry.severity + L"] - " + entry.message + L"\n";
        }
        return text;
    }
    // An entry whose message holds the text.
    bool Contains(const std::wstring& text) const {
        for (const auto& entry : Entries()) {
            if (entry.message.find(text) != std::wstring::npos) {
                return true;
            }
        }
        return false;
    }
    // An entry with that severity (1 error ... 4 debug) and exactly that message.
    bool HasLine(int severity, const std::wstring& message) const {
        for (const auto& entry : Entries()) {
            if (entry.severity == core::log::severity_name(severity) && entry.message == message) {
                return true;
            }
        }
        return false;
    }

private:
    static constexpr wchar_t kSeparator = L'\x1F';
    static constexpr wchar_t kEnd = L'\x1E';

    // What the sink holds, read (and emptied if asked) while no line is being written.
    static std::wstring Collected(bool empty) {
        auto& stream = Stream();
        std::wstring collected;
        core::log::logger::instance()->exclusive([&] {
            collected = stream.str();
            if (empty) {
                stream.str(std::wstring());
            }
        });
        return collected;
    }
    static std::vector<LogEntry> Parse(const std::wstring& collected) {
        std::vector<LogEntry> entries;
        std::wistringstream records(collected);
        std::wstring record;
        while (std::getline(records, record, kEnd)) {
            const auto mark = record.find(kSeparator);
            entries.push_back({record.substr(0, mark), record.substr(mark + 1)});
        }
        return entries;
    }

    static std::wostringstream& Stream() {
        static std::wostringstream* stream = [] {
            auto* s = new std::wostringstream;  // owned by the logger's sink
            const auto& logger = core::log::logger::instance();
            core::log::logger::formatter_list formatters;
            core::log::append_formatter(core::log::basic_severity_formatter<wchar_t>(), formatters);
            core::log::append_formatter(
                core::log::basic_text_formatter<wchar_t>(std::wstring(1, kSeparator)), formatters);
            core::log::append_formatter(core::log::basic_message_formatter<wchar_t>(), formatters);
            core::log::append_formatter(
                core::log::basic_text_formatter<wchar_t>(std::wstring(1, kEnd)), formatters);
            logger->set_formatters(formatters);
            logger->threshold = 5;
            logger->add_sink(core::log::sink_record(s));
            return s;
        }();
        return *stream;
    }
};

}  // namespace lumivale_test
