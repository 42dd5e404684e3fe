#pragma once
// The kind of a record's file: one wide text ("empty", "original", "thumb"). A small immutable
// value, compared by its exact text; the constants exist from program start to exit and are only
// read, so any thread may use them. Nothing here fails except for memory exhaustion.
#include <memory>
#include <string>

namespace Logic {

class RecordStreamType {
public:
    explicit RecordStreamType(std::wstring text)
        : text_(std::make_shared<const std::wstring>(std::move(text))) {}
    RecordStreamType(const RecordStreamType&) = default;
    RecordStreamType& operator=(const RecordStreamType&) = default;
    virtual ~RecordStreamType();

    std::wstring ToString() const { return *text_; }
    const std::wstring& GetText() const { return *text_; }

    bool operator==(const RecordStreamType& other) const {
        return text_ == other.text_ || *text_ == *other.text_;
    }
    bool operator!=(const RecordStreamType& other) const { return !(*this == other); }

    // "original" and "thumb" (exact case) give their constants; every other text gives Empty.
    static const RecordStreamType& FromName(const std::wstring& name);

    static const RecordStreamType Empty;
    static const RecordStreamType Original;
    static const RecordStreamType Thumb;

private:
    // Shared by the copies: every record and stream holds a copy of one of the constants.
    std::shared_ptr<const std::wstring> text_;
};

}  // namespace Logic
