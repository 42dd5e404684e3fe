/*
 * Keeps typed settings as lines of text in one file and serves lookups from a parsed copy in
 * memory. A lookup goes through Read and Load to an immutable snapshot, which Parse rebuilds only
 * when the file's Version differs from the cached one. An edit goes through Change, which loads
 * under the exclusive flock, lets a callback alter a private copy, and has Format write the result
 * back. Format and Parse must stay exact inverses, so a new value type or escape has to be added
 * on both sides. The flock is taken before the cache mutex, and both paths rely on that order.
 */
#include "logic/store/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <cstdlib>
#include <sstream>

#include "core/exceptions.h"
#include "core/text.h"
#include "logic/store/private_file.h"

namespace Logic {

namespace {

// Format writes this as the first line and Parse compares it exactly, so changing it makes
// existing files count as damaged.
constexpr char kHeader[] = "LumivaleRegistry 1";
constexpr char kHex[] = "0123456789ABCDEF";

// Gives the map key under which a name is found. Only A to Z change, independent of the locale:
// "Color" and "COLOR" both become "color", while a letter such as "Ä" stays as it is. The spelling
// the caller used is kept separately for the file.
std::wstring Fold(const std::wstring& name) {
    std::wstring folded = name;
    for (wchar_t& c : folded) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return folded;
}

// Being noreturn lets ParseValue and the digit checks end in a call to this without a return value
// or an else branch.
[[noreturn]] void Damaged(const std::string& reason) {
    throw core::invalid_operation_exception("The settings store is damaged: " + reason + ".");
}

[[noreturn]] void Unencodable(const char* what) {
    throw core::invalid_operation_exception(std::string("The settings ") + what +
                                            " holds a character that UTF-8 cannot carry.");
}

// A lone surrogate or a value past U+10FFFF has no UTF-8 form: such a name or text is refused
// before anything is written.
void RequireEncodable(const std::wstring& text, const char* what) {
    // An empty result for a text that isn't empty is how the conversion reports failure; an empty
    // text is valid and must not be mistaken for it.
    if (!text.empty() && core::wide_to_utf8(text).empty()) {
        Unencodable(what);
    }
}

// UTF-8 with "%", the control characters and DEL written as "%XX".
std::string Escape(const std::wstring& text) {
    // Tab and newline separate fields and lines in the file, so neither may appear raw in a name
    // or text. "a", tab, "b" becomes "a%09b", and "%" itself becomes "%25" so that Unescape can
    // tell it from an escape.
    const std::string utf8 = core::wide_to_utf8(text);
    if (utf8.empty() && !text.empty()) {
        Unencodable("text");
    }
    std::string escaped;
    for (const char c : utf8) {
        // Unsigned, because with a signed char the UTF-8 bytes from 0x80 up would be negative and
        // count as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '%' || byte < 0x20 || byte == 0x7F) {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 15];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Reverses Escape on bytes first and converts to wide text only at the end, since one character
// may be spread over several escapes: "%C3%A4" is a single "ä".
std::wstring Unescape(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Escape writes these bytes only as escapes, so a raw one means the file was altered, for
        // example by an editor that ended its lines with a carriage return.
        if (byte < 0x20 || byte == 0x7F) {
            Damaged("control character in a text");
        }
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        // Two digits must follow the percent sign. In "%41" i is 0 and the size 3, so 2 >= 3 is
        // false and it passes; "%4" has size 2 and is refused before text[i + 2] is read.
        if (i + 2 >= text.size()) {
            Damaged("bad escape in a text");
        }
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) {
            Damaged("bad escape in a text");
        }
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    std::wstring wide = core::utf8_to_wide(bytes);
    if (wide.empty() && !bytes.empty()) {
        Damaged("a text is not UTF-8");
    }
    return wide;
}

std::string FormatData(const RegistryValue& value) {
    switch (value.Type) {
        case RegistryValueType::String:
        case RegistryValueType::ExpandString:
            return Escape(value.Text);
        case RegistryValueType::Binary: {
            std::string hex;
            for (const std::uint8_t byte : value.Bytes) {
                hex += kHex[byte >> 4];
                hex += kHex[byte & 15];
            }
            return hex;
        }
        case RegistryValueType::Dword:
            return std::to_string(value.Number);
    }
    return std::string();
}

const char* TypeTag(RegistryValueType type) {
    switch (type) {
        case RegistryValueType::String:
            return "sz";
        case RegistryValueType::ExpandString:
            return "expand_sz";
        case RegistryValueType::Binary:
            return "binary";
        case RegistryValueType::Dword:
            return "dword";
    }
    return "sz";
}

// Takes the tags TypeTag writes and the data FormatData writes. An empty binary value is valid and
// gives no bytes; an empty number is damage.
RegistryValue ParseValue(const std::string& tag, const std::string& data) {
    if (tag == "sz" || tag == "expand_sz") {
        return RegistryValue::FromString(Unescape(data), tag == "sz"
                                                             ? RegistryValueType::String
                                                             : RegistryValueType::ExpandString);
    }
    if (tag == "binary") {
        if (data.size() % 2 != 0) {
            Damaged("odd binary value");
        }
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < data.size(); i += 2) {
            const int high = HexDigit(data[i]);
            const int low = HexDigit(data[i + 1]);
            if (high < 0 || low < 0) {
                Damaged("bad binary value");
            }
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
        return RegistryValue::FromBytes(std::move(bytes));
    }
    if (tag == "dword") {
        // The largest value, 4294967295, has ten digits, so this limit keeps strtoull far from
        // overflow, and the digit test rules out signs and blanks that strtoull would accept.
        // 4294967296 also has ten digits and is caught by the range check below.
        if (data.empty() || data.size() > 10 ||
            data.find_first_not_of("0123456789") != std::string::npos) {
            Damaged("bad number value");
        }
        const unsigned long long number = std::strtoull(data.c_str(), nullptr, 10);
        if (number > 0xFFFFFFFFULL) {
            Damaged("number value out of range");
        }
        return RegistryValue::FromNumber(static_cast<std::uint32_t>(number));
    }
    Damaged("unknown value type");
}

[[noreturn]] void CannotRead(const std::filesystem::path& file) {
    throw core::invalid_operation_exception("Cannot read the settings store '" + file.string() +
                                            "'.");
}

std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Keeps empty fields, also at the end: a V line for an empty text ends in a tab and still gives
// the four fields Parse asks for.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        // On the last field tab is npos; the length is then larger than the rest of the line and
        // substr cuts it at the end.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

}  // namespace

// Each factory fills just the member that belongs to its type and leaves the others at their
// defaults, which matters because operator== compares all members.
RegistryValue RegistryValue::FromString(std::wstring text, RegistryValueType type) {
    RegistryValue value;
    value.Type = type;
    value.Text = std::move(text);
    return value;
}

RegistryValue RegistryValue::FromBytes(std::vector<std::uint8_t> bytes) {
    RegistryValue value;
    value.Type = RegistryValueType::Binary;
    value.Bytes = std::move(bytes);
    return value;
}

RegistryValue RegistryValue::FromNumber(std::uint32_t number) {
    RegistryValue value;
    value.Type = RegistryValueType::Dword;
    value.Number = number;
    return value;
}

RegistryStore::Version RegistryStore::VersionOf(const struct stat& info) {
    return Version{static_cast<std::uint64_t>(info.st_ino), static_cast<std::int64_t>(info.st_size),
                   Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
}

// The lock_ initializer reads file_, so file_ must stay declared first in the class. The lock is a
// file of its own because a flock belongs to the opened file, and the settings file is replaced on
// every write.
RegistryStore::RegistryStore(std::filesystem::path file)
    : file_(std::move(file)), lock_(file_.string() + ".lock") {}

std::filesystem::path RegistryStore::GetDefaultPath() {
    return GetConfigHome() / "lumivale" / "registry";
}

// Writes a K line for each key, followed by the V lines of its values; a key without values is a K
// line alone. A number 5 named "Size" becomes "V", "Size", "dword", "5" with tabs between. Names
// are written in their original spelling, and the folded ones are rebuilt by Parse.
std::string RegistryStore::Format(const Contents& contents) {
    std::string text = std::string(kHeader) + "\n";
    for (const auto& [folded, key] : contents) {
        text += "K\t" + Escape(key.Name) + "\n";
        for (const auto& [folded_name, entry] : key.Values) {
            text += "V\t" + Escape(entry.first) + "\t" + TypeTag(entry.second.Type) + "\t" +
                    FormatData(entry.second) + "\n";
        }
    }
    return text;
}

RegistryStore::Contents RegistryStore::Parse(const std::string& text) {
    Contents contents;
    // An empty file counts as a store without keys, not as one with a missing header.
    if (text.empty()) {
        return contents;
    }
    // getline would return a cut-off last line without complaint, and a number 12345 cut to 123
    // would still parse. The final newline proves the line is whole.
    if (text.back() != '\n') {
        Damaged("the last line is cut off");
    }
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    if (line != kHeader) {
        Damaged("unknown header");
    }
    // Points into the map while more keys are added; std::map does not move its elements on
    // insertion, so the pointer stays valid. Null until the first K line, which makes a V line
    // before it damage.
    Key* current = nullptr;
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = SplitTabs(line);
        if (fields[0] == "K" && fields.size() == 2) {
            Key key;
            key.Name = Unescape(fields[1]);
            if (key.Name.empty()) {
                Damaged("empty key name");
            }
            // The move is only a cast at this point; Fold reads key.Name before emplace takes the
            // contents over.
            auto [it, added] = contents.emplace(Fold(key.Name), std::move(key));
            if (!added) {
                Damaged("key repeated");
            }
            current = &it->second;
        } else if (fields[0] == "V" && fields.size() == 4 && current != nullptr) {
            std::wstring name = Unescape(fields[1]);
            RegistryValue value = ParseValue(fields[2], fields[3]);
            const std::wstring folded = Fold(name);
            if (!current->Values.emplace(folded, std::make_pair(std::move(name), std::move(value)))
                     .second) {
                Damaged("value repeated");
            }
        } else {
            Damaged("unreadable line");
        }
    }
    return contents;
}

std::shared_ptr<const RegistryStore::Contents> RegistryStore::Read() const {
    std::error_code error;
    // The lock file lives in this folder as well, so without the folder there is nothing to lock,
    // and a mere lookup creates nothing.
    if (!std::filesystem::is_directory(file_.parent_path(), error)) {
        return std::make_shared<const Contents>();
    }
    FileLock lock(lock_, LOCK_SH);
    return Load();
}

std::shared_ptr<const RegistryStore::Contents> RegistryStore::Load() const {
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        return std::make_shared<const Contents>();
    }
    const std::unique_ptr<const int, void (*)(const int*)> closer(
        &fd, [](const int* open) { ::close(*open); });
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        CannotRead(file_);
    }
    // Taken from the open descriptor before reading, so the version belongs to the very file whose
    // bytes are parsed, even if the path is replaced meanwhile.
    const Version version = VersionOf(info);
    // Held through reading and parsing, so threads that find the cache outdated together parse the
    // file once. Change must not hold it while calling Load, as the mutex is not recursive.
    std::lock_guard<std::mutex> guard(cacheMutex_);
    if (cached_ && version == cachedVersion_) {
        return cached_;
    }
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (true) {
        // The size from fstat is only a first guess; the loop ends at a read of 0. A 100-byte file
        // fills the buffer, which then grows to 65636 so that the next read can report the end,
        // and the text is cut back to 100.
        if (done == text.size()) {
            text.resize(done + 65536);
        }
        const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
        if (got == 0) {
            break;
        }
        if (got < 0 && errno != EINTR) {
            CannotRead(file_);
        }
        done += static_cast<std::size_t>(std::max<ssize_t>(got, 0));
    }
    text.resize(done);
    // If Parse throws, both cache members keep their old values, so the next call reads the file
    // again and reports the damage again.
    cached_ = std::make_shared<const Contents>(Parse(text));
    cachedVersion_ = version;
    return cached_;
}

void RegistryStore::Change(const std::function<bool(Contents&)>& change) {
    CreatePrivateFolder(file_.parent_path(), true);
    FileLock lock(lock_, LOCK_EX);
    // A copy, because the cached map is shared with readers that may still hold it. If the
    // callback throws, only this copy is lost and the file stays as it was.
    Contents contents = *Load();
    if (!change(contents)) {
        return;
    }
    ReplaceFile(file_, Format(contents));
    // The written content is the file's new version: the next read need not parse it.
    struct stat info {};
    std::lock_guard<std::mutex> guard(cacheMutex_);
    // Dropped before the stat, so that a failed stat leaves no outdated content behind and the
    // next Load parses the file.
    cached_.reset();
    if (::stat(file_.c_str(), &info) == 0) {
        cached_ = std::make_shared<const Contents>(std::move(contents));
        cachedVersion_ = VersionOf(info);
    }
}

bool RegistryStore::KeyExists(const std::wstring& key) const {
    return Read()->count(Fold(key)) != 0;
}

void RegistryStore::CreateKey(const std::wstring& key) {
    // Parse refuses an empty key name, so writing one would make the whole store unreadable. Value
    // names may be empty.
    if (key.empty()) {
        throw core::invalid_operation_exception("A settings key needs a name.");
    }
    RequireEncodable(key, "key name");
    Change([&](Contents& contents) {
        if (contents.count(Fold(key)) != 0) {
            return false;
        }
        contents[Fold(key)].Name = key;
        return true;
    });
}

std::optional<RegistryValue> RegistryStore::QueryValue(const std::wstring& key,
                                                       const std::wstring& name) const {
    // Holding the snapshot keeps the iterators below valid when another thread replaces the cached
    // content.
    const std::shared_ptr<const Contents> contents = Read();
    const auto k = contents->find(Fold(key));
    if (k == contents->end()) {
        return std::nullopt;
    }
    const auto v = k->second.Values.find(Fold(name));
    if (v == k->second.Values.end()) {
        return std::nullopt;
    }
    return v->second.second;
}

void RegistryStore::SetValue(const std::wstring& key, const std::wstring& name,
                             const RegistryValue& value) {
    RequireEncodable(key, "key name");
    RequireEncodable(name, "value name");
    RequireEncodable(value.Text, "value");
    Change([&](Contents& contents) {
        const auto k = contents.find(Fold(key));
        if (k == contents.end()) {
            throw core::invalid_operation_exception("The settings key '" + core::wide_to_utf8(key) +
                                                    "' does not exist.");
        }
        // Replaces the stored spelling along with the value: setting "COLOR" over "color" leaves
        // one entry, written as "COLOR". CreateKey, in contrast, keeps a key's first spelling.
        k->second.Values.insert_or_assign(Fold(name), std::make_pair(name, value));
        return true;
    });
}

bool RegistryStore::DeleteValue(const std::wstring& key, const std::wstring& name) {
    bool deleted = false;
    Change([&](Contents& contents) {
        const auto k = contents.find(Fold(key));
        // A missing key and a missing value both give false, and Change then skips writing the
        // file.
        deleted = k != contents.end() && k->second.Values.erase(Fold(name)) != 0;
        return deleted;
    });
    return deleted;
}

}  // namespace Logic
