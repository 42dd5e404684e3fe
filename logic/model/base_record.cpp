/*
 * Implements records as thin handles over a shared RecordImpl. The accessors test the data pointer
 * first, so a record without data ignores writes and reads as empty values. Owner, glid, folder
 * and attribute names are kept as shared texts, and the first three come back by reference; guid,
 * description and attribute values are packed when set and unpacked into a new string when read.
 * Attributes stay sorted by name, which the binary search behind SetAttribute and GetAttribute
 * depends on, while streams stay in the order they were added.
 */
#include "logic/model/base_record.h"

#include <algorithm>
#include <iterator>

#include "core/format.h"
#include "core/log/logger.h"
#include "logic/model/base_record_stream.h"
#include "logic/model/packed_text.h"
#include "logic/model/path_rules.h"

namespace Logic {

namespace {

// The getters that return a reference need a text that outlives the call when there is no data;
// this static one serves them all.
const std::wstring& NoText() {
    static const std::wstring empty;
    return empty;
}

// The attribute of that name, or where it would stand.
std::vector<RecordImpl::Attribute>::iterator PlaceOf(std::vector<RecordImpl::Attribute>& list,
                                                     const std::wstring& name) {
    // The result is the first name not below the key, so the caller must still compare: with the
    // names a and c, a search for b gives the place of c, and a search for d gives the end. The
    // order used here must be the one the list is kept in.
    return std::lower_bound(list.begin(), list.end(), name,
                            [](const RecordImpl::Attribute& attribute, const std::wstring& key) {
                                return Utf16Less()(*attribute.first, key);
                            });
}

// Up to this many attributes, a record's list grows one place at a time.
constexpr std::size_t kExactAttributes = 8;

}  // namespace

RecordImpl::~RecordImpl() = default;

void BaseRecord::CheckStreams() {
    if (Data) {
        for (const auto& stream : Data->Streams) {
            stream->Check();
        }
    }
}

void BaseRecord::RemoveStreamFiles() {
    if (Data) {
        for (const auto& stream : Data->Streams) {
            stream->Remove();
        }
    }
}

RecordType BaseRecord::GetType() const {
    return Data ? Data->Type : RecordType::Empty;
}

void BaseRecord::SetOwner(const std::wstring& owner) {
    if (Data) {
        Data->Owner = core::SharedTexts::Of(owner);
    }
}

const std::wstring& BaseRecord::GetOwner() const {
    return Data ? core::SharedTexts::Text(Data->Owner) : NoText();
}

void BaseRecord::SetGuid(const std::wstring& guid) {
    if (Data) {
        Data->Guid = PackText(guid);
    }
}

std::wstring BaseRecord::GetGuid() const {
    return Data ? UnpackText(Data->Guid) : std::wstring();
}

void BaseRecord::SetGlid(const std::wstring& glid) {
    if (Data) {
        Data->Glid = core::SharedTexts::Of(glid);
    }
}

const std::wstring& BaseRecord::GetGlid() const {
    return Data ? core::SharedTexts::Text(Data->Glid) : NoText();
}

void BaseRecord::SetFolder(const std::wstring& folder) {
    if (Data) {
        Data->Folder = core::SharedTexts::Of(folder);
    }
}

const std::wstring& BaseRecord::GetFolder() const {
    return Data ? core::SharedTexts::Text(Data->Folder) : NoText();
}

std::wstring BaseRecord::GetFileName() const {
    // Worked out anew on each call, so changing the guid or the original.name attribute also
    // changes the path at which the record's streams look for their files.
    return Data ? MakeStoredFileName(GetGuid(), GetAttribute(L"original.name")) : std::wstring();
}

void BaseRecord::SetGeneration(int generation) {
    if (Data) {
        Data->Generation = generation;
    }
}

int BaseRecord::GetGeneration() const {
    return Data ? Data->Generation.load() : 0;
}

std::wstring BaseRecord::GetDescription() const {
    return Data ? UnpackText(Data->Description) : std::wstring();
}

void BaseRecord::SetDescription(const std::wstring& description) {
    if (Data) {
        Data->Description = PackText(description);
    }
}

void BaseRecord::SetAttribute(const std::wstring& name, const std::wstring& value) {
    // Refusing an empty name here keeps the rule that attribute names are never empty.
    if (!Data || name.empty()) {
        return;
    }
    auto& list = Data->Attributes;
    const auto at = PlaceOf(list, name);
    // The name is already there: only its value is replaced, so the order and the size of the list
    // stay as they are.
    if (at != list.end() && *at->first == name) {
        at->second = PackText(value);
        return;
    }
    if (list.size() < kExactAttributes) {
        // A photo has a few attributes: its list takes exactly their room.
        const auto offset = at - list.begin();
        // The reserve may move the list and invalidate the iterator, so the place is carried over
        // as an offset. Adding b to a and c gives offset 1, room for 3, and b lands between the
        // two. The last growth of this kind goes from 7 attributes to 8.
        list.reserve(list.size() + 1);
        list.emplace(list.begin() + offset, core::SharedTexts::Of(name), PackText(value));
        return;
    }
    // From the ninth attribute on, the vector's own growth applies, which spares a reallocation
    // for each new name; nothing moves the list before this call, so the iterator is still good.
    list.emplace(at, core::SharedTexts::Of(name), PackText(value));
}

std::wstring BaseRecord::GetAttribute(const std::wstring& name) const {
    if (!Data) {
        return std::wstring();
    }
    const auto at = PlaceOf(Data->Attributes, name);
    return at != Data->Attributes.end() && *at->first == name ? UnpackText(at->second)
                                                              : std::wstring();
}

bool BaseRecord::GetAttributeAt(unsigned index, std::wstring& name, std::wstring& value) const {
    // On a bad index both output texts are left untouched. Indexes follow the order of names, not
    // of setting, so adding an attribute during a walk can shift the ones behind it.
    if (!Data || index >= Data->Attributes.size()) {
        return false;
    }
    const auto at = std::next(Data->Attributes.begin(), static_cast<std::ptrdiff_t>(index));
    name = *at->first;
    value = UnpackText(at->second);
    return true;
}

unsigned BaseRecord::GetAttributeCount() const {
    return Data ? static_cast<unsigned>(Data->Attributes.size()) : 0U;
}

bool BaseRecord::IsOwnedBy(const std::wstring& uid) const {
    // Without data the answer is false even for an empty uid, although GetOwner then returns an
    // empty text.
    return Data && core::SharedTexts::Text(Data->Owner) == uid;
}

bool BaseRecord::IsUploadPending() const {
    return Data && Data->UploadPending;
}

void BaseRecord::SetUploadPending(bool pending) {
    if (Data) {
        Data->UploadPending = pending;
    }
}

bool BaseRecord::AddStream(const std::shared_ptr<RecordStream>& stream) {
    if (!Data || !stream) {
        return false;
    }
    for (const auto& present : Data->Streams) {
        if (*stream == *present) {
            core::log::write(2,
                             core::format(L"RecordStream '%s' already exists in the '%s' Record.",
                                          stream->GetType().GetText(), GetGuid()));
            return false;
        }
    }
    // The parent is not set here: until SetParent is called on it, a BaseRecordStream answers with
    // an EmptyRecord as its record.
    Data->Streams.push_back(stream);
    return true;
}

std::shared_ptr<RecordStream> BaseRecord::GetStreamAt(unsigned index) const {
    if (!Data || index >= Data->Streams.size()) {
        // A miss gives a newly made stream, so two misses return different objects with different
        // ids.
        return std::make_shared<EmptyRecordStream>();
    }
    return Data->Streams[index];
}

std::shared_ptr<RecordStream> BaseRecord::GetStreamByType(const RecordStreamType& type) const {
    if (Data) {
        for (const auto& stream : Data->Streams) {
            if (stream->GetType().GetText() == type.GetText()) {
                return stream;
            }
        }
    }
    return std::make_shared<EmptyRecordStream>();
}

std::shared_ptr<RecordStream> BaseRecord::GetStream(const RecordStreamType& type) const {
    return GetStreamByType(type);
}

unsigned BaseRecord::GetStreamCount() const {
    return Data ? static_cast<unsigned>(Data->Streams.size()) : 0U;
}

bool BaseRecord::IsEmpty() const {
    return !Data || Data->Type == RecordType::Empty;
}

void BaseRecord::Clear() {
    if (Data) {
        // Only the type changes. GetType and IsEmpty now answer empty in every copy that shares
        // the data, while the texts, attributes and streams can still be read.
        Data->Type = RecordType::Empty;
    }
}

std::shared_ptr<RecordStream> PhotoRecord::CreateStream(const RecordStreamType& type) {
    return std::make_shared<PhotoRecordStream>(type);
}

std::shared_ptr<RecordStream> EmptyRecord::CreateStream(const RecordStreamType& /*type*/) {
    return std::make_shared<EmptyRecordStream>();
}

}  // namespace Logic
