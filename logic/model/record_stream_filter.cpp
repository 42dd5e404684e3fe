/*
 * Defines the virtual destructor that the derived filters build on.
 */
#include "logic/model/record_stream_filter.h"

namespace Logic {

RecordStreamFilter::~RecordStreamFilter() = default;

}  // namespace Logic
