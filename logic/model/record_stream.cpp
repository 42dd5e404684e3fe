/*
 * Compares two streams by type and then link, through their virtual getters.
 */
#include "logic/model/record_stream.h"

namespace Logic {

RecordStream::~RecordStream() = default;

bool operator==(RecordStream& left, RecordStream& right) {
    return left.GetType() == right.GetType() && left.GetLink() == right.GetLink();
}

}  // namespace Logic
