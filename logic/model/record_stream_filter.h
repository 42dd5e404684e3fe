#pragma once
// A selection of record streams for the playlist: one owner (empty for every shown owner), one
// stream type and one generation (0 for every generation). The fields are set at construction
// and read directly; GetRecords, which lists the matching streams, belongs to the derived
// filters. No lock: a filter is built on one thread and only read afterwards.
#include <memory>
#include <string>
#include <vector>

#include "logic/model/record_stream_type.h"

namespace Logic {

class RecordStream;

class RecordStreamFilter {
public:
    RecordStreamFilter(std::wstring owner, RecordStreamType type, int generation)
        : Owner(std::move(owner)), Type(std::move(type)), Generation(generation) {}
    // The owner's original photos, generation 0.
    explicit RecordStreamFilter(std::wstring owner)
        : RecordStreamFilter(std::move(owner), RecordStreamType::Original, 0) {}
    RecordStreamFilter(const RecordStreamFilter&) = default;
    RecordStreamFilter& operator=(const RecordStreamFilter&) = default;
    virtual ~RecordStreamFilter();

    virtual std::vector<std::shared_ptr<RecordStream>> GetRecords() = 0;

    RecordStreamType GetType() const { return Type; }

    std::wstring Owner;
    RecordStreamType Type;
    int Generation;
};

}  // namespace Logic
