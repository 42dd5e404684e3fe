// The reader of a batch kept beside the store on arbitrary bytes: a text is read or refused with
// a core exception naming the line, and a batch read from it writes to a text that reads back as
// the same batch.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/exceptions.h"
#include "fuzz/fuzz_support.h"
#include "logic/account/jobs/upload_batch_file.h"

namespace {

const std::wstring kOwner = L"fuzz@example.com";

bool Same(const Logic::KeptBatchText& a, const Logic::KeptBatchText& b) {
    if (a.Title != b.Title || a.Photos.size() != b.Photos.size() || a.Cancelled != b.Cancelled) {
        return false;
    }
    for (std::size_t index = 0; index < a.Photos.size(); ++index) {
        if (a.Photos[index].Guid != b.Photos[index].Guid ||
            a.Photos[index].Source != b.Photos[index].Source) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Logic::KeptBatchText batch;
    try {
        batch =
            Logic::ReadKeptBatch(std::string(reinterpret_cast<const char*>(data), size), kOwner);
    } catch (const core::invalid_operation_exception&) {
        return 0;
    }
    Logic::KeptBatchText again;
    try {
        again = Logic::ReadKeptBatch(Logic::WriteKeptBatch(batch), kOwner);
    } catch (const core::invalid_operation_exception&) {
        fuzz::Require(false, "a batch read back from its own text");
    }
    fuzz::Require(Same(batch, again), "a batch written and read again is the same batch");
    return 0;
}
