#pragma once
// The kind of a record: one wide text ("empty", "photo", "video"). A small immutable value,
// compared by its exact text; the constants exist from program start to exit and are only read,
// so any thread may use them. Nothing here fails except for memory exhaustion.
#include <memory>
#include <string>

namespace Logic {

class RecordType {
public:
    explicit RecordType(std::wstring text)
        : text_(std::make_shared<const std::wstring>(std::move(text))) {}
    RecordType(const RecordType&) = default;
    RecordType& operator=(const RecordType&) = default;
    virtual ~RecordType();

    std::wstring ToString() const { return *text_; }
    const std::wstring& GetText() const { return *text_; }

    bool operator==(const RecordType& other) const {
        return text_ == other.text_ || *text_ == *other.text_;
    }
    bool operator!=(const RecordType& other) const { return !(*this == other); }

    static const RecordType Empty;
    static const RecordType Photo;
    static const RecordType Video;

private:
    // Shared by the copies: every record and stream holds a copy of one of the constants.
    std::shared_ptr<const std::wstring> text_;
};

}  // namespace Logic
