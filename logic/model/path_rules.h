#pragma once
// How the account store names and places files: folder texts in the generic "/" form joined part
// by part, names from users or the service made safe to stand as one path component, and the
// stored-file name of a record. Pure functions of their arguments; safe from any thread; never
// throw except for memory exhaustion.
#include <string>

namespace Logic {

// The text as one path component: separators ("/", "\"), control characters and characters
// that cannot be encoded become "_", and "." or ".." become "_" and "__". Empty stays empty.
std::wstring MakeSafeFileName(const std::wstring& name);

// Every "\" becomes "/".
std::wstring ToGenericPath(const std::wstring& path);

// Appends part to path in the generic form: one "/" between them unless path is empty or ends in
// "/" or ":", or part starts with "/" or "\"; an empty part adds nothing.
std::wstring JoinGenericPath(const std::wstring& path, const std::wstring& part);

// The name of a record's stored files: the safe text after the guid's last "/" (the whole guid
// made safe when it has no "/" or ends in one), followed by the extension of originalName when it
// is ".jpg" in any letter case, else ".jpg". Empty only for an empty guid.
std::wstring MakeStoredFileName(const std::wstring& guid, const std::wstring& originalName);

// The name a download gives a stored file while it writes it, beside it: "<path>.part-<id>-<n>",
// id the downloading process's own (8 hexadecimal digits) and n its count of downloads.
std::wstring MakeDownloadPartName(const std::wstring& path, unsigned process, unsigned counter);

// Whether a file name in a stream-type folder is a download's while it is written: one that
// MakeDownloadPartName makes, or the transfer's own new file beside it (".<name>.<id>.part").
bool IsDownloadPartName(const std::wstring& name);

// The name a photo goes by in what the user is told: the last part of its original file name, or,
// without one, the name of its stored files (MakeStoredFileName).
std::wstring PhotoFileName(const std::wstring& guid, const std::wstring& originalName);

}  // namespace Logic
