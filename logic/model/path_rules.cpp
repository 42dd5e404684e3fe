/*
 * Does its work on texts alone and never touches the disk. MakeStoredFileName and PhotoFileName
 * both cut the original name after its last slash of either kind, and the second falls back on the
 * first when nothing is left. MakeDownloadPartName and IsDownloadPartName are a pair: the pattern
 * that one writes is parsed by the other, so they must change together.
 */
#include "logic/model/path_rules.h"

#include <algorithm>
#include <string_view>

#include "core/format.h"

namespace Logic {

namespace {

bool IsUnsafe(wchar_t c) {
    // As an unsigned value, a negative wchar_t becomes a huge number, which the last test catches.
    const auto code = static_cast<unsigned long>(c);
    return c == L'/' || c == L'\\' || code < 0x20 || code == 0x7f ||
           (code >= 0x80 && code < 0xa0) || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff;
}

// Folds ASCII letters by hand, so the result does not hang on the locale: ".JpG" passes, ".jpeg"
// fails on its length.
bool IsJpegExtension(const std::wstring& extension) {
    if (extension.size() != 4 || extension[0] != L'.') {
        return false;
    }
    static const wchar_t* const lower = L"jpg";
    for (std::size_t i = 0; i < 3; ++i) {
        const wchar_t c = extension[i + 1];
        const wchar_t folded = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
        if (folded != lower[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::wstring MakeSafeFileName(const std::wstring& name) {
    // The two dot names hold no character that the loop below would replace, so they need their
    // own cases.
    if (name == L".") {
        return L"_";
    }
    if (name == L"..") {
        return L"__";
    }
    std::wstring safe = name;
    for (wchar_t& c : safe) {
        if (IsUnsafe(c)) {
            c = L'_';
        }
    }
    return safe;
}

std::wstring ToGenericPath(const std::wstring& path) {
    std::wstring generic = path;
    for (wchar_t& c : generic) {
        if (c == L'\\') {
            c = L'/';
        }
    }
    return generic;
}

std::wstring JoinGenericPath(const std::wstring& path, const std::wstring& part) {
    if (part.empty()) {
        return ToGenericPath(path);
    }
    std::wstring joined = ToGenericPath(path);
    // The part is tested before its conversion, hence both slashes: "a" and "b" give "a/b", "C:"
    // and "b" give "C:b".
    const bool needsSeparator = !joined.empty() && joined.back() != L'/' && joined.back() != L':' &&
                                part.front() != L'/' && part.front() != L'\\';
    if (needsSeparator) {
        joined += L'/';
    }
    joined += ToGenericPath(part);
    return joined;
}

std::wstring MakeStoredFileName(const std::wstring& guid, const std::wstring& originalName) {
    if (guid.empty()) {
        return std::wstring();
    }
    // An id with no last part after a "/" ("m-0001", "a/b/") is named as a whole.
    const std::size_t slash = guid.rfind(L'/');
    // For "x/ab" the slash is at 1 and the base is "ab"; for "a/b/" nothing follows the slash at
    // 3, so the base is "a_b_".
    const bool hasLastPart = slash != std::wstring::npos && slash + 1 < guid.size();
    const std::wstring base = MakeSafeFileName(hasLastPart ? guid.substr(slash + 1) : guid);
    std::wstring extension = L".jpg";
    const std::size_t separator = originalName.find_last_of(L"/\\");
    const std::wstring component =
        separator == std::wstring::npos ? originalName : originalName.substr(separator + 1);
    const std::size_t dot = component.rfind(L'.');
    // The extension keeps the letter case it came with: "IMG.JPG" gives ".JPG", while "a.png"
    // stays with ".jpg".
    if (dot != std::wstring::npos && IsJpegExtension(component.substr(dot))) {
        extension = component.substr(dot);
    }
    return base + extension;
}

std::wstring MakeDownloadPartName(const std::wstring& path, unsigned process, unsigned counter) {
    return core::format(L"%s.part-%08x-%u", path, process, counter);
}

bool IsDownloadPartName(const std::wstring& name) {
    constexpr std::wstring_view transfer = L".part";
    // At least one character must stand between the leading dot and ".part": ".a.part" passes,
    // ".part" does not.
    if (name.size() > transfer.size() + 1 && name.front() == L'.' && name.ends_with(transfer)) {
        return true;
    }
    constexpr std::wstring_view mark = L".part-";
    // The last mark counts, as the path before it may hold ".part-" too. In
    // "a.jpg.part-0000002a-3" it is at 5 and the id text is "0000002a-3".
    const std::size_t at = name.rfind(mark);
    if (at == std::wstring::npos || at == 0) {
        return false;
    }
    const std::wstring_view id = std::wstring_view(name).substr(at + mark.size());
    const std::size_t dash = id.find(L'-');
    // Both halves must hold something, because all_of is true for an empty range.
    if (dash == std::wstring_view::npos || dash == 0 || dash + 1 == id.size()) {
        return false;
    }
    const auto all = [](std::wstring_view text, bool hex) {
        return std::all_of(text.begin(), text.end(), [hex](wchar_t c) {
            return (c >= L'0' && c <= L'9') || (hex && c >= L'a' && c <= L'f');
        });
    };
    return all(id.substr(0, dash), true) && all(id.substr(dash + 1), false);
}

std::wstring PhotoFileName(const std::wstring& guid, const std::wstring& originalName) {
    const std::size_t separator = originalName.find_last_of(L"/\\");
    const std::wstring component =
        separator == std::wstring::npos ? originalName : originalName.substr(separator + 1);
    return component.empty() ? MakeStoredFileName(guid, originalName) : component;
}

}  // namespace Logic
