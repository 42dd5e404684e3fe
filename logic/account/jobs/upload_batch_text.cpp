// The text of a batch kept beside the store (upload_batch_file.h): one line each for the header,
// the title, every photo and every cancelled photo, then "end"; fields are separated by tabs and
// escaped.
#include <string>
#include <utility>
#include <vector>

#include "core/exceptions.h"
#include "core/text.h"
#include "logic/account/jobs/upload_batch_file.h"

namespace Logic {

namespace {

constexpr char KeptBatchHeader[] = "lumivale-upload-batch 1";
// Measured on the escaped form, so a tab or a backslash inside a field counts as two bytes towards
// the limit.
constexpr std::size_t MaxKeptField = 32 * 1024;

// Tabs, line ends and backslashes are written as "\t", "\n", "\r" and "\\".
std::string Escape(const std::wstring& text) {
    std::string out;
    // Works on UTF-8 bytes: each byte of a multi-byte character is 0x80 or above, so none can be
    // mistaken for a tab, line end or backslash. A title of a, tab, b comes out as the four
    // characters a\tb, which leaves raw tabs and line feeds free to serve as separators.
    for (const char c : core::wide_to_utf8(text)) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Lines count from 1; ReadKeptBatch passes 0 when the text as a whole is refused. It never
// returns, so the code after a call may rely on the check having passed.
[[noreturn]] void Refuse(std::size_t line, const std::string& what) {
    throw core::invalid_operation_exception("line " + std::to_string(line) + ": " + what);
}

std::wstring Unescape(const std::string& field, std::size_t line) {
    if (field.size() > MaxKeptField) {
        Refuse(line, "a field is longer than " + std::to_string(MaxKeptField) + " bytes");
    }
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Escape leaves no raw carriage return, so a field holding one was not written by it.
        if (field[i] == '\r') {
            Refuse(line, "a carriage return that is not written as \"\\r\"");
        }
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        // Steps past the escaped character as well. A backslash that ends the field yields '\0',
        // which no case takes, so it is refused like an unknown escape.
        const char next = i + 1 < field.size() ? field[++i] : '\0';
        switch (next) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                Refuse(line, "an unknown escape");
        }
    }
    return core::utf8_to_wide(out);
}

// With the start "/ann/", the id "/ann/x" passes, "/ann/" alone is refused because nothing follows
// it, and "/anna/x" differs at the fifth character, thanks to the closing slash.
void CheckGuid(const std::wstring& guid, const std::wstring& guidStart, std::size_t line) {
    if (guid.compare(0, guidStart.size(), guidStart) != 0 || guid.size() == guidStart.size()) {
        Refuse(line, "a photo's id is not one of the account's");
    }
}

// Gives at least one field even for an empty line, so ReadKeptBatch can look at fields[0]
// unchecked. Empty fields are kept: an empty title is still two fields, the second one empty.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? tab : tab - from));
        if (tab == std::string::npos) {
            return fields;
        }
        from = tab + 1;
    }
}

}  // namespace

// The title has to come second and "end" last, or ReadKeptBatch refuses the text.
std::string WriteKeptBatch(const KeptBatchText& batch) {
    std::string text = std::string(KeptBatchHeader) + "\ntitle\t" + Escape(batch.Title) + "\n";
    for (const KeptPhoto& photo : batch.Photos) {
        text += "photo\t" + Escape(photo.Guid) + "\t" + Escape(photo.Source) + "\n";
    }
    for (const std::wstring& guid : batch.Cancelled) {
        text += "cancelled\t" + Escape(guid) + "\n";
    }
    return text + "end\n";
}

KeptBatchText ReadKeptBatch(const std::string& text, const std::wstring& owner) {
    if (text.size() > MaxKeptBatchBytes) {
        Refuse(0, "longer than " + std::to_string(MaxKeptBatchBytes) + " bytes");
    }
    // One check covers the whole text: lines, fields and escapes are cut at ASCII bytes only, so
    // each piece that reaches utf8_to_wide is still valid UTF-8.
    if (!core::is_utf8(text.data(), text.data() + text.size())) {
        Refuse(0, "not UTF-8 text");
    }
    KeptBatchText batch;
    const std::wstring guidStart = L"/" + owner + L"/";
    std::size_t line = 0;
    std::size_t from = 0;
    bool titled = false;
    bool ended = false;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            Refuse(line + 1, "the last line has no end");
        }
        const std::string content = text.substr(from, end - from);
        from = end + 1;
        ++line;
        if (ended) {
            Refuse(line, "text after the end");
        }
        const auto fields = SplitFields(content);
        if (line == 1) {
            if (content != KeptBatchHeader) {
                Refuse(line, "not the header of a kept batch");
            }
        } else if (fields[0] == "title" && fields.size() == 2 && !titled && line == 2) {
            batch.Title = Unescape(fields[1], line);
            titled = true;
        } else if (fields[0] == "photo" && fields.size() == 3 && titled) {
            KeptPhoto photo{Unescape(fields[1], line), Unescape(fields[2], line)};
            CheckGuid(photo.Guid, guidStart, line);
            if (photo.Source.empty() || photo.Source.front() != L'/') {
                Refuse(line, "a photo's source is not an absolute path");
            }
            batch.Photos.push_back(std::move(photo));
        } else if (fields[0] == "cancelled" && fields.size() == 2 && titled) {
            batch.Cancelled.push_back(Unescape(fields[1], line));
            CheckGuid(batch.Cancelled.back(), guidStart, line);
        } else if (content == "end" && titled) {
            ended = true;
        } else {
            Refuse(line, "an unknown or misplaced line");
        }
    }
    if (!ended) {
        Refuse(line, "no end line");
    }
    return batch;
}

}  // namespace Logic
