#include "logic/model/path_rules.h"

namespace Logic {

namespace {

bool IsUnsafe(wchar_t c) {
    const auto code = static_cast<unsigned long>(c);
    return c == L'/' || c == L'\\' || code < 0x20 || code == 0x7f ||
           (code >= 0x80 && code < 0xa0) || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff;
}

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
    const bool hasLastPart = slash != std::wstring::npos && slash + 1 < guid.size();
    const std::wstring base = MakeSafeFileName(hasLastPart ? guid.substr(slash + 1) : guid);
    std::wstring extension = L".jpg";
    const std::size_t separator = originalName.find_last_of(L"/\\");
    const std::wstring component =
        separator == std::wstring::npos ? originalName : originalName.substr(separator + 1);
    const std::size_t dot = component.rfind(L'.');
    if (dot != std::wstring::npos && IsJpegExtension(component.substr(dot))) {
        extension = component.substr(dot);
    }
    return base + extension;
}

std::wstring PhotoFileName(const std::wstring& guid, const std::wstring& originalName) {
    const std::size_t separator = originalName.find_last_of(L"/\\");
    const std::wstring component =
        separator == std::wstring::npos ? originalName : originalName.substr(separator + 1);
    return component.empty() ? MakeStoredFileName(guid, originalName) : component;
}

}  // namespace Logic
