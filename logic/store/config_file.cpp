/*
 * Keeps each account's settings in a small XML file of its own, named after the uid, in the
 * program's folder under the local application data. Saving builds the whole text in memory and
 * then replaces the file; loading runs an XML parser whose handler creates the section at the user
 * element and fills it from the elements after it, so the user element has to come first. The
 * writer and the handler share the element names and must change together. Load and Save log a
 * failure and throw, while Exists and ListAccounts answer with what they could find out.
 */
#include "logic/store/config_file.h"

#include <filesystem>
#include <system_error>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "core/process.h"
#include "core/text.h"
#include "core/xml/xml_escape.h"
#include "logic/store/app_folders.h"
#include "logic/store/guest_account.h"
#include "logic/store/private_file.h"

namespace Logic {

namespace {

constexpr wchar_t kProgramFolder[] = L"Lumivale";
// Added to the uid, not put in place of an extension: "ann.b" becomes "ann.b.config", and taking
// the stem in ListAccounts gives "ann.b" back.
constexpr wchar_t kSuffix[] = L".config";
// A larger file is no settings file of ours.
constexpr std::uintmax_t kLargestFile = 1 << 20;

// The uid as it may appear in a log line: control characters become "?".
std::wstring Printable(const std::wstring& text) {
    std::wstring printable = text;
    for (wchar_t& c : printable) {
        // A line break in a uid would otherwise split a log entry in two: "a", line feed, "b" is
        // shown as "a?b".
        if (c < 0x20 || c == 0x7F) {
            c = L'?';
        }
    }
    return printable;
}

// The same cleaned text in UTF-8, for exception messages, which are narrow strings.
std::string Narrow(const std::wstring& text) {
    return core::wide_to_utf8(Printable(text));
}

// "&", "<" and the double quote as entity references; tab, line feed and carriage return as
// character references so that they survive the reader's attribute normalisation.
std::wstring EscapeAttribute(const std::wstring& text) {
    return core::xml_escape(text, core::xml_escape_set::attribute, core::xml_invalid::refuse);
}

// Never returns, so the code after a failed check may rely on the check having held.
[[noreturn]] void Damaged(const std::string& reason) {
    throw core::invalid_operation_exception(reason);
}

// An optional sign and decimal digits, nothing else, within [low, high].
std::int64_t ParseNumber(const std::wstring& text, std::int64_t low, std::int64_t high) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == L'-';
    if (!text.empty() && (text[0] == L'-' || text[0] == L'+')) {
        i = 1;
    }
    // Catches both an empty text and a sign with nothing after it.
    if (i == text.size()) {
        Damaged("A setting is not a number.");
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') {
            Damaged("A setting is not a number.");
        }
        value = value * 10 + (text[i] - L'0');
        // Tested after each digit, so the value is at most 2^33 before the next multiplication and
        // cannot overflow 64 bits, however long the text. The limit lies above the largest bound a
        // caller passes, UINT32_MAX, so no permitted number is refused here.
        if (value > (std::int64_t{1} << 33)) {
            Damaged("A setting is out of range.");
        }
    }
    // The sign is applied before the range test: "-2147483648" passes as an INT32_MIN, and "-1"
    // fails where the lower bound is 0.
    value = negative ? -value : value;
    if (value < low || value > high) {
        Damaged("A setting is out of range.");
    }
    return value;
}

std::int32_t ParseInt(const std::wstring& text) {
    // The range given to ParseNumber is that of the target type, so the cast loses nothing.
    return static_cast<std::int32_t>(ParseNumber(text, INT32_MIN, INT32_MAX));
}

// Elements whose value is the text between their tags. start_element pushes and end_element pops
// by this same test, which keeps the stack balanced; a new setting of this kind needs a name here,
// a branch in characters and a line in ToText.
bool IsValueElement(const std::wstring& name) {
    return name == L"delay" || name == L"playlistOrder" || name == L"transitionEffect" ||
           name == L"photofreq" || name == L"photofit";
}

}  // namespace

// The pictures folder is the default and stays when a loaded file has no mediafolder element.
ConfigSection::ConfigSection(std::shared_ptr<Logic::User> user)
    : User(std::move(user)), MediaFolder(Application::instance()->PicturesFolder) {
    // The body reads the member, because the parameter has been moved from. The guest's order is
    // only a starting value: a playlistOrder in the file is read later and replaces it.
    if (User && User->GetUid() == GetGuestLogin()) {
        PlaylistOrder = 0;
    }
}

std::wstring ConfigSection::GetConfigFilePath(const std::wstring& uid) {
    // The uid becomes a file name, so it is tested before it is joined to the folder. A refused
    // uid throws; no empty path is returned for it.
    if (!IsSafePathElement(uid, kSuffix)) {
        core::log::write(
            1, core::format(L"ConfigSection::GetConfigFilePath - Cannot retreive the path to the "
                            L"config file for: %s.",
                            Printable(uid)));
        throw core::invalid_operation_exception(
            "Cannot retreive the path to the config file for: '" + Narrow(uid) + "'.");
    }
    const std::filesystem::path folder = core::to_path(core::get_local_app_data_path());
    return core::from_path(folder / kProgramFolder / core::to_path(uid + kSuffix));
}

bool ConfigSection::Exists(const std::wstring& uid) noexcept {
    // Tested here first so that a refused uid is answered quietly, without the log entry and
    // exception of GetConfigFilePath.
    if (uid.empty() || !IsSafePathElement(uid, kSuffix)) {
        return false;
    }
    try {
        std::error_code error;
        // With the error code, a file that cannot be examined counts as missing.
        return std::filesystem::exists(core::to_path(GetConfigFilePath(uid)), error);
    } catch (const std::exception&) {
        return false;
    }
}

std::string ConfigSection::ToText(Credential credential) const {
    const std::wstring uid = User ? User->GetUid() : std::wstring();
    // Without a user, or when the credential is to be left out, the password attribute is written
    // empty. It is not omitted, because DoUserElementBegin demands both attributes.
    const std::wstring hash =
        User && credential == Credential::Kept ? User->GetHash() : std::wstring();
    std::wstring text = L"<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<config>\n";
    // Comes before the settings because the handler ignores them until a user element has created
    // the section.
    text += L"  <user email=\"" + EscapeAttribute(uid) + L"\" password=\"" + EscapeAttribute(hash) +
            L"\" />\n";
    text += L"  <settings>\n";
    text += L"    <mediafolder path=\"" + EscapeAttribute(MediaFolder) + L"\" />\n";
    text += L"    <delay>" + std::to_wstring(Delay) + L"</delay>\n";
    text += L"    <playlistOrder>" + std::to_wstring(PlaylistOrder) + L"</playlistOrder>\n";
    text +=
        L"    <transitionEffect>" + std::to_wstring(TransitionEffect) + L"</transitionEffect>\n";
    text += L"    <photofreq>" + std::to_wstring(PhotoFrequency) + L"</photofreq>\n";
    text += L"    <photofit>" + std::wstring(PhotoFit ? L"1" : L"0") + L"</photofit>\n";
    text += L"  </settings>\n</config>\n";
    return core::wide_to_utf8(text);
}

void ConfigSection::Save(Credential credential) const {
    // Without a uid there is no file name, so a section that belongs to nobody is silently not
    // saved.
    if (!User || User->GetUid().empty()) {
        return;
    }
    try {
        const std::wstring path = GetConfigFilePath(User->GetUid());
        if (path.empty()) {
            return;
        }
        const std::filesystem::path file = core::to_path(path);
        // Built before the folder or the file is touched, so a failure while composing the text
        // leaves the stored file as it was.
        const std::string text = ToText(credential);
        CreatePrivateFolder(file.parent_path(), false);
        std::error_code ignored;
        // Narrows a folder that already existed as well. A failure here is ignored and does not
        // stop the save; the file gets its own mode below.
        std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ignored);
        // Octal 0600: the owner may read and write, nobody else has access.
        ReplaceFile(file, text, 0600);
    } catch (const std::filesystem::filesystem_error&) {
        core::log::write(
            1, L"ConfigSection::Save, Cannot save the config file. Boost::Filesystem error.");
        throw core::invalid_operation_exception("Boost::Filesystem error.");
    } catch (const std::exception& e) {
        core::log::write(1, L"ConfigSection::Save, Cannot save the config file. Filesystem error.");
        // The details go only to this log entry; the caller gets a general message.
        core::log::write(4, L"ConfigSection::Save, " + core::utf8_to_wide(e.what()));
        throw core::invalid_operation_exception("Filesystem error.");
    }
}

// Returns null when the account has no file yet and throws when there is one that cannot be read,
// so callers can tell a new account from a damaged file.
std::shared_ptr<ConfigSection> ConfigSection::Load(const std::wstring& uid) {
    std::wstring path;
    try {
        path = GetConfigFilePath(uid);
    } catch (const core::invalid_operation_exception& e) {
        core::log::write(
            1, core::format(
                   L"ConfigSection::Load, Cannot get the path to the config file for: '%s' (%s)",
                   Printable(uid), e.what()));
        throw core::invalid_operation_exception("Cannot get the path to the config file for: '" +
                                                Narrow(uid) + "'.");
    }
    const std::filesystem::path file = core::to_path(path);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    // A missing file is an ordinary answer, handled below; other errors, such as a denied access,
    // must not pass for one.
    if (error && error != std::errc::no_such_file_or_directory) {
        core::log::write(1, L"ConfigSection::Load, Filesystem error.");
        throw core::invalid_operation_exception("Filesystem error.");
    }
    if (!std::filesystem::exists(status)) {
        return nullptr;
    }
    try {
        // Checked before parsing, so that a folder or an oversized file is never handed to the
        // parser. A file of exactly 1048576 bytes is still accepted.
        if (!std::filesystem::is_regular_file(status) ||
            std::filesystem::file_size(file) > kLargestFile) {
            throw core::xml_exception("The file is no settings file.");
        }
        // Lives to the end of the try block and so spans the whole parse; the cast only keeps the
        // compiler from reporting an unused variable.
        const core::com_context com;
        static_cast<void>(com);
        core::expat_parser parser;
        ConfigSectionHandler handler;
        parser.parse_file(path, &handler);
        return handler.GetResult();
    } catch (const std::filesystem::filesystem_error&) {
        core::log::write(1, L"ConfigSection::Load, Filesystem error.");
        throw core::invalid_operation_exception("Filesystem error.");
    } catch (const std::exception& e) {
        // Malformed XML, a missing attribute, a value that is no number, an unreadable file.
        core::log::write(1, core::format(L"ConfigSection::Load, Cannot Load the config file: '%s' "
                                         L"for the following reason: %s",
                                         path, e.what()));
        throw core::invalid_operation_exception("Cannot load the config file: " +
                                                core::wide_to_utf8(path));
    }
}

// True only when the file was rewritten without its credential. A missing file or an already empty
// hash gives false, and errors of Load and Save reach the caller.
bool ConfigSection::ForgetCredential(const std::wstring& uid) {
    const std::shared_ptr<ConfigSection> stored = Load(uid);
    // Save chooses the file by the uid stored inside it. Were that uid a different one, another
    // account's file would be overwritten, so it has to equal the one asked for.
    if (!stored || !stored->User || stored->User->GetUid() != uid ||
        stored->User->GetHash().empty()) {
        return false;
    }
    stored->Save(Credential::Left);
    return true;
}

// The accounts come in the order the system lists the folder, which is not sorted, and at most
// `limit` of them.
std::vector<std::wstring> ConfigSection::ListAccounts(std::size_t limit) {
    std::vector<std::wstring> uids;
    try {
        const std::filesystem::path folder =
            core::to_path(core::get_local_app_data_path()) / kProgramFolder;
        std::error_code error;
        // A folder that does not exist sets the error and ends the loop at once, giving an empty
        // list. An error while advancing ends it too and keeps the uids found so far.
        for (std::filesystem::directory_iterator entry(folder, error), end;
             !error && entry != end && uids.size() < limit; entry.increment(error)) {
            const std::filesystem::path& name = entry->path();
            // An entry that cannot be examined is skipped; the listing goes on.
            std::error_code unexamined;
            // is_regular_file follows links, so a link to a regular file would pass it; is_symlink
            // is asked separately to leave links out.
            if (name.extension() != core::to_path(kSuffix) || !entry->is_regular_file(unexamined) ||
                entry->is_symlink(unexamined)) {
                continue;
            }
            const std::wstring uid = core::from_path(name.stem());
            // The name must lead back to the very same path, so each uid listed is one that Load
            // would look for in this file.
            if (IsSafePathElement(uid, kSuffix) && core::to_path(GetConfigFilePath(uid)) == name) {
                uids.push_back(uid);
            }
        }
    } catch (const std::exception& e) {
        core::log::write(1, L"ConfigSection::ListAccounts, " + core::utf8_to_wide(e.what()));
    }
    return uids;
}

// Users are compared by uid and hash, not by pointer. A section without a user equals nothing, not
// even itself.
bool ConfigSection::operator==(const ConfigSection& other) const {
    return User && other.User && User->GetUid() == other.User->GetUid() &&
           User->GetHash() == other.User->GetHash() && Delay == other.Delay &&
           MediaFolder == other.MediaFolder && PlaylistOrder == other.PlaylistOrder &&
           PhotoFrequency == other.PhotoFrequency && PhotoFit == other.PhotoFit;
}

// Elements with other names are passed over, so a file holding unknown settings still loads. The
// position in the tree is not checked, only the name.
void ConfigSectionHandler::start_element(const std::wstring& name,
                                         const core::xml_attributes& attrs) {
    if (name == L"user") {
        DoUserElementBegin(attrs);
    } else if (name == L"mediafolder") {
        DoMediaFolderElementBegin(attrs);
    } else if (IsValueElement(name)) {
        ElementStack.push(name);
    }
}

void ConfigSectionHandler::end_element(const std::wstring& name) {
    // The same test as for the push: the end of an element that was never pushed, such as
    // settings, must not remove an entry.
    if (IsValueElement(name) && !ElementStack.empty()) {
        ElementStack.pop();
    }
}

void ConfigSectionHandler::characters(const std::wstring& text) {
    // Line breaks and indentation between the elements arrive here as well, with nothing on the
    // stack, and are dropped. Values that precede the user element have no section to go to.
    if (ElementStack.empty() || !Result) {
        return;
    }
    const std::wstring& name = ElementStack.top();
    if (name == L"delay") {
        // Delay is unsigned, so its range is given here: "-1" is refused and does not wrap round
        // to 4294967295.
        Result->Delay = static_cast<std::uint32_t>(ParseNumber(text, 0, UINT32_MAX));
    } else if (name == L"playlistOrder") {
        Result->PlaylistOrder = ParseInt(text);
    } else if (name == L"transitionEffect") {
        Result->TransitionEffect = ParseInt(text);
    } else if (name == L"photofreq") {
        Result->PhotoFrequency = ParseInt(text);
    } else if (name == L"photofit") {
        // Numbers other than 1 mean false; a text that is no number still fails the load.
        Result->PhotoFit = ParseInt(text) == 1;
    }
}

void ConfigSectionHandler::DoUserElementBegin(const core::xml_attributes& attrs) {
    try {
        const auto email = attrs.find(L"email");
        const auto password = attrs.find(L"password");
        // An empty password attribute is accepted at this point, a missing one ends the load. The
        // exception is no core_exception, so it passes the handler below and is logged by Load.
        if (email == attrs.end() || password == attrs.end()) {
            throw std::out_of_range("Cannot get the value of the attribute. Name not found.");
        }
        // A file of an older version keeps the password itself: it is hashed here, and the
        // next Save writes the hash in its place.
        std::shared_ptr<Logic::User> user =
            IsPasswordHash(password->second)
                ? Logic::User::FromHash(email->second, password->second)
                : std::make_shared<Logic::User>(email->second, password->second);
        // Starts from the constructor's defaults, which the elements that follow replace one by
        // one. A second user element would start over and drop the values read before it.
        Result = std::make_shared<ConfigSection>(std::move(user));
    } catch (const core::core_exception& e) {
        core::log::write(2,
                         core::format(L"ConfigSectionHandler::DoUserElementBegin '%s'", e.what()));
        throw;
    }
}

void ConfigSectionHandler::DoMediaFolderElementBegin(const core::xml_attributes& attrs) {
    // A media folder named before the user element is ignored, as there is no section yet to hold
    // it.
    if (!Result) {
        return;
    }
    Result->MediaFolder = core::get_attribute(attrs, L"path");
}

}  // namespace Logic
