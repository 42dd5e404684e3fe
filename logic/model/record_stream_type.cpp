/*
 * Defines the stream type constants and finds one by its text.
 */
#include "logic/model/record_stream_type.h"

namespace Logic {

RecordStreamType::~RecordStreamType() = default;

const RecordStreamType RecordStreamType::Empty(L"empty");
const RecordStreamType RecordStreamType::Original(L"original");
const RecordStreamType RecordStreamType::Thumb(L"thumb");

// The reference is to a constant, so it stays valid; "Thumb" with a capital gives Empty.
const RecordStreamType& RecordStreamType::FromName(const std::wstring& name) {
    if (name == Original.GetText()) {
        return Original;
    }
    if (name == Thumb.GetText()) {
        return Thumb;
    }
    return Empty;
}

}  // namespace Logic
