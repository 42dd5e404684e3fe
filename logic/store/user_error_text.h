#pragma once
// The sentences the user reads for the service's error codes (Interop::MessageErrorCode), one
// table for every view and the status strip. Stateless and free of any toolkit; any thread.
#include <string>

#include "interop/values/coded_values.h"

namespace Logic {

// The sentence for the code; the general problem sentence for "undefined".
std::wstring UserTextForError(const Interop::MessageErrorCode& code);
// A failure text as events carry it: the sentence when the text is exactly a known code's wire
// text (such as "MediaLimitExceeded"), the text itself otherwise.
std::wstring UserTextForError(const std::wstring& message);

}  // namespace Logic
