#pragma once
// Captures what the process-wide logger writes, as (severity, message) entries. The sink is
// attached once per process (the logger cannot detach sinks) and its stream is read only while no
// other thread logs.
#include <sstream>
#include <string>
#include <vector>

#include "core/log/formatters.h"
#include "core/log/logger.h"

namespace lumivale_test {

struct LogEntry {
    std::wstring severity;
    std::wstring message;
};

class LogCapture {
public:
    static LogCapture& Instance() {
        static LogCapture capture;
        return capture;
    }

    // The entries written since the last call, oldest first.
    std::vector<LogEntry> Take() {
        std::vector<LogEntry> entries;
        std::wistringstream lines(stream_->str());
        std::wstring line;
        while (std::getline(lines, line, L'\n')) {
            const auto bar = line.find(L'|');
            entries.push_back({line.substr(0, bar), line.substr(bar + 1)});
        }
        stream_->str(std::wstring());
        return entries;
    }

    // Only the messages of the entries since the last call.
    std::vector<std::wstring> Messages() {
        std::vector<std::wstring> messages;
        for (const auto& entry : Take()) {
            messages.push_back(entry.message);
        }
        return messages;
    }

private:
    LogCapture() {
        const auto& logger = core::log::logger::instance();
        core::log::logger::formatter_list formatters;
        core::log::append_formatter(core::log::basic_severity_formatter<wchar_t>(), formatters);
        core::log::append_formatter(core::log::basic_text_formatter<wchar_t>(L"|"), formatters);
        core::log::append_formatter(core::log::basic_message_formatter<wchar_t>(), formatters);
        core::log::append_formatter(core::log::basic_text_formatter<wchar_t>(L"\n"), formatters);
        logger->formatters = formatters;
        logger->threshold = 5;
        auto* stream = new std::wostringstream;
        stream_ = stream;
        logger->add_sink(core::log::sink_record(stream));
    }

    std::wostringstream* stream_ = nullptr;  // owned by the logger's sink
};

}  // namespace lumivale_test
