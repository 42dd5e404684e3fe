/*
 * Defines the record type constants, each the owner of one text.
 */
#include "logic/model/record_type.h"

namespace Logic {

RecordType::~RecordType() = default;

const RecordType RecordType::Empty(L"empty");
const RecordType RecordType::Photo(L"photo");
const RecordType RecordType::Video(L"video");

}  // namespace Logic
