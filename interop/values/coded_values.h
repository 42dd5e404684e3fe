#pragma once
// The coded values of the protocol: each holds exactly its wire text and compares by it
// (case-sensitive, exact). The constants are process-wide objects created on first use and only
// read afterwards, so any thread may use them. Parse of MediaMimeType, Status and TicketType
// throws core::argument_exception for an unknown text; ContactStatus and MessageErrorCode never
// fail and fall back to their default.
#include <string>

namespace Interop {

// Base of the coded value classes: one wire text. Only the constants make a text; every value is
// a copy of a constant and refers to the constant's text, which lives as long as the process, so a
// copy allocates nothing.
class CodedValue {
public:
    virtual ~CodedValue() = default;
    std::wstring ToString() const { return *text_; }
    const std::wstring& Text() const noexcept { return *text_; }

protected:
    explicit CodedValue(const wchar_t* text) : text_(new std::wstring(text)) {}
    CodedValue(const CodedValue&) = default;
    CodedValue& operator=(const CodedValue&) = default;

private:
    const std::wstring* text_;
};

// The kind of a media, "photo" or "video"; Parse refuses other texts.
class MediaMimeType : public CodedValue {
public:
    static const MediaMimeType& Photo();
    static const MediaMimeType& Video();
    // The constant whose text equals the argument; throws "MediaMimeType not supported.".
    static const MediaMimeType& Parse(const std::wstring& text);
    bool operator==(const MediaMimeType& other) const { return Text() == other.Text(); }

private:
    using CodedValue::CodedValue;
};

// The result of an operation on one item, "success" or "failure".
class Status : public CodedValue {
public:
    static const Status& Success();
    static const Status& Failure();
    // Throws "Status: <text> is not supported.".
    static const Status& Parse(const std::wstring& text);
    bool operator==(const Status& other) const { return Text() == other.Text(); }

private:
    using CodedValue::CodedValue;
};

// The state of a contact; an unknown text parses as "unknown".
class ContactStatus : public CodedValue {
public:
    static const ContactStatus& Unknown();
    static const ContactStatus& Authorized();
    static const ContactStatus& NonAuthorized();
    static const ContactStatus& Invited();
    static const ContactStatus& NotInList();
    // One of the four named states, otherwise "unknown".
    static ContactStatus Parse(const std::wstring& text);
    bool operator==(const ContactStatus& other) const { return Text() == other.Text(); }

private:
    using CodedValue::CodedValue;
};

// The code of a service error; an unknown text parses as "undefined".
class MessageErrorCode : public CodedValue {
public:
    static const MessageErrorCode& Undefined();
    static const MessageErrorCode& UnknownMediaGuid();
    static const MessageErrorCode& InternalServerError();
    static const MessageErrorCode& ContactAlreadyExists();
    static const MessageErrorCode& TicketReservationProblem();
    static const MessageErrorCode& AccountAlreadyExists();
    static const MessageErrorCode& NoSuchContact();
    static const MessageErrorCode& ContactToUnknownUid();
    static const MessageErrorCode& MediaLimitExceeded();
    static const MessageErrorCode& InvalidDataFormat();
    static const MessageErrorCode& UnknownGallery();
    // Exists as a value but is never produced by Parse.
    static const MessageErrorCode& Forbidden();
    // One of the ten parsed codes, otherwise "undefined".
    static MessageErrorCode Parse(const std::wstring& text);
    bool operator==(const MessageErrorCode& other) const { return Text() == other.Text(); }

private:
    using CodedValue::CodedValue;
};

// The kind of file a ticket moves; a plain text ("original" or "thumb").
struct TicketType {
    static const std::wstring& Original();
    static const std::wstring& Thumb();
    // Throws "TicketType: <text> is not supported.".
    static const std::wstring& Parse(const std::wstring& text);
};

}  // namespace Interop
