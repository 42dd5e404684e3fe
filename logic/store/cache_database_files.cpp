// Which stored files' names the rows of the cache database name, asked name by name through the
// index of the guids' last parts, for the storage folder's clean-up.
#include <stdexcept>

#include "logic/model/path_rules.h"
#include "logic/store/cache_database.h"
#include "logic/store/cache_database_impl.h"
#include "logic/store/cache_database_sql.h"

namespace Logic {

namespace {

// The guids' last parts in [From, To): their rows may name a file.
struct Span {
    std::string From;
    std::string To;
};

// No UTF-8 text holds the byte 0xFF: every text that starts with a prefix sorts before the prefix
// followed by it. A text followed by the byte 0 is the next text after it.
constexpr char PastEvery = '\xFF';

std::string Next(std::string text) {
    text.push_back('\0');
    return text;
}

// The spans of the last parts whose rows may name a file whose name is `base` and an extension
// (MakeStoredFileName): the base itself when it holds no "_". A "_" may stand for a character made
// safe, and a guid that ends in "/" is named whole: then every last part that begins as the base
// does up to its first "_", with the empty one; or, for a base that begins with "_", those that
// begin with a character made safe, with "." and ".." (named "_" and "__").
std::vector<Span> SpansOf(const std::wstring& base) {
    const std::size_t mark = base.find(L'_');
    if (mark == std::wstring::npos) {
        std::string exact = core::wide_to_utf8(base);
        return {{exact, Next(exact)}};
    }
    if (mark != 0) {
        std::string prefix = core::wide_to_utf8(base.substr(0, mark));
        std::string past = prefix + PastEvery;
        return {{std::move(prefix), std::move(past)}, {std::string(), Next(std::string())}};
    }
    // The empty part and the control characters, "\", "_", DEL and the C1 controls (U+0080 to
    // U+009F, two bytes each).
    return {{std::string(), " "}, {"\\", "]"},      {"_", "`"},
            {"\x7f", "\xc2\xa0"}, {".", Next(".")}, {"..", Next("..")}};
}

}  // namespace

bool CacheDB::NamesFile(const std::wstring& name) {
    constexpr std::size_t extension = 4;  // ".jpg" in any letter case
    if (name.size() <= extension) {
        return false;
    }
    for (const Span& span : SpansOf(name.substr(0, name.size() - extension))) {
        Use use(Statement(CacheSql::SelectRowsByGuidLastPart));
        CacheBind::BindAll(use.Stmt, span.From, span.To);
        for (core::db::query rows(use.Stmt); rows.has_row(); rows.next()) {
            try {
                const std::wstring guid = core::utf8_to_wide(use.Stmt.column_text(0));
                const std::wstring original = use.Stmt.column_is_null(1)
                                                  ? std::wstring()
                                                  : core::utf8_to_wide(use.Stmt.column_text(1));
                if (MakeStoredFileName(guid, original) == name) {
                    return true;
                }
            } catch (const std::overflow_error&) {
                return true;  // a row whose texts cannot be read may name it: it is kept
            }
        }
    }
    return false;
}

std::vector<bool> CacheDB::LookUpNamedFiles(const std::vector<std::wstring>& names) {
    std::vector<bool> named(names.size(), false);
    for (std::size_t at = 0; at < names.size(); ++at) {
        named[at] = NamesFile(names[at]);
    }
    return named;
}

std::optional<std::vector<bool>> CacheDB::NamedFiles(const std::vector<std::wstring>& names) {
    std::vector<bool> named;
    if (!Run(Access::Read, [&] { named = LookUpNamedFiles(names); })) {
        return std::nullopt;
    }
    return named;
}

bool CacheDB::WithNamedFiles(const std::vector<std::wstring>& names, const NamedFilesWork& work) {
    // A write transaction: another program's new record waits until the work is done, so what
    // the work deletes cannot be named by a record written meanwhile.
    return Run(Access::Write, [&] { work(LookUpNamedFiles(names)); });
}

}  // namespace Logic
