#pragma once
// One account's settings record and its XML settings file ($XDG_DATA_HOME/Lumivale/<uid>.config,
// mode 0600 in a 0700 folder): the account and its slideshow settings. The file's "password"
// attribute holds the account's password hash, never the password, or is empty when the file keeps
// no credential; a file of an older version holding a password is read and written back with the
// hash (or without a credential) by the next Save. A uid that would
// put the file outside its folder is refused. Save replaces the file atomically. No lock: the
// record is changed on one thread at a time. Load and Save failures (refused uid, damaged or
// unreadable file, failed write) are logged once at severity 1 and thrown as
// core::invalid_operation_exception.
#include <cstdint>
#include <memory>
#include <stack>
#include <string>
#include <vector>

#include "core/xml/expat_parser.h"
#include "logic/store/user.h"

namespace Logic {

// One account's settings record and its file; one thread at a time.
class ConfigSection {
public:
    // Whether the file written keeps the account's credential (its password hash) or an empty
    // "password" attribute in its place.
    enum class Credential { Kept, Left };

    explicit ConfigSection(std::shared_ptr<Logic::User> user);

    // The settings of the account as read from its file; empty when there is no file or it holds
    // no "user" element.
    static std::shared_ptr<ConfigSection> Load(const std::wstring& uid);
    // Writes the file of the record's own account; nothing without a user or with an empty uid.
    void Save(Credential credential = Credential::Kept) const;
    // Empties the credential of the account's settings file and keeps its settings: true when the
    // file held one. No file, a file that keeps none, or one of another account (its "email" not
    // the uid) is left alone; a damaged or unwritable one throws as Load and Save do.
    static bool ForgetCredential(const std::wstring& uid);
    // The uids of the settings files in their folder (regular files named "<uid>.config" whose
    // uid is a safe file name), at most `limit` of them; empty when the folder cannot be read.
    static std::vector<std::wstring> ListAccounts(std::size_t limit);
    static std::wstring GetConfigFilePath(const std::wstring& uid);
    // Whether the account has a settings file, written by its first successful sign-in here; false
    // for an empty or refused uid.
    static bool Exists(const std::wstring& uid) noexcept;
    // The file's exact text for this record.
    std::string ToText(Credential credential = Credential::Kept) const;

    std::wstring GetMediaFolder() const { return MediaFolder; }
    // Same account (uid and password hash) and same settings; TransitionEffect is not compared.
    bool operator==(const ConfigSection& other) const;

    std::shared_ptr<Logic::User> User;
    std::uint32_t Delay = 20000;
    std::int32_t PlaylistOrder = 1;
    std::int32_t TransitionEffect = 2;
    std::int32_t PhotoFrequency = 1;
    bool PhotoFit = true;
    std::wstring MediaFolder;
};

// Reads a settings file for ConfigSection::Load. Values that come before the first "user"
// element have no record to go into and are ignored. A missing attribute or a value that is not
// a plain decimal number in range throws core::invalid_operation_exception.
class ConfigSectionHandler : public core::xml_content_handler {
public:
    void start_element(const std::wstring& name, const core::xml_attributes& attrs) override;
    void end_element(const std::wstring& name) override;
    void characters(const std::wstring& text) override;

    std::shared_ptr<ConfigSection> GetResult() const { return Result; }

private:
    void DoUserElementBegin(const core::xml_attributes& attrs);
    void DoMediaFolderElementBegin(const core::xml_attributes& attrs);

    std::shared_ptr<ConfigSection> Result;
    std::stack<std::wstring> ElementStack;
};

}  // namespace Logic
