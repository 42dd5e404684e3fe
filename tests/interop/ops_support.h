#pragma once
// Helpers of the operation suites: media and galleries by id, the text of the core failure a call
// ends with, and a table runner for canned replies that must fail with a given text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "core/exceptions.h"
#include "core/text.h"
#include "interop/values/gallery.h"
#include "interop/values/media.h"
#include "tests/interop/protocol_service.h"

namespace lumivale::test {

// The XML declaration that opens every request body.
inline const std::string kProlog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

inline std::shared_ptr<Interop::Media> media_of(const std::string& guid) {
    auto media = std::make_shared<Interop::Media>(Interop::MediaMimeType::Photo());
    media->SetGuid(core::utf8_to_wide(guid));
    return media;
}

inline std::shared_ptr<Interop::Gallery> gallery_of(const std::string& glid) {
    return std::make_shared<Interop::Gallery>(core::utf8_to_wide(glid));
}

// The text of the core failure the call ends with, or "(no failure)".
inline std::string failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const core::core_exception& e) {
        return e.what();
    }
    return "(no failure)";
}

struct CannedFailure {
    std::wstring reply;
    std::string text;  // the failure's exact text
};

// The reply with its placeholder root "r" (`<r>`, `</r>`, `<r/>`) renamed to the given root.
inline std::wstring with_root(std::wstring reply, const std::wstring& root) {
    const std::pair<std::wstring, std::wstring> tags[] = {{L"<r>", L"<" + root + L">"},
                                                          {L"</r>", L"</" + root + L">"},
                                                          {L"<r/>", L"<" + root + L"/>"}};
    for (const auto& [from, to] : tags) {
        for (auto at = reply.find(from); at != std::wstring::npos;
             at = reply.find(from, at + to.size())) {
            reply.replace(at, from.size(), to);
        }
    }
    return reply;
}

// Runs the call once per canned reply and expects each to fail with its text; a strict reply
// names its root, which then stands in for the placeholder root "r".
template <std::size_t N>
void expect_failures(const CannedFailure (&table)[N], const std::function<void()>& call,
                     const std::wstring& root = std::wstring()) {
    for (const auto& row : table) {
        const std::wstring reply = root.empty() ? row.reply : with_root(row.reply, root);
        CannedReply canned(reply);
        EXPECT_EQ(failure_of(call), row.text) << core::wide_to_utf8(reply);
    }
}

// The whole content of a file ("" when it cannot be read).
inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of this test process under the temporary folder (not created).
inline std::filesystem::path scratch_dir(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("lumivale-ops-" + name + "-" + std::to_string(::getpid()));
}

// The reply error text of the framework for a code and a message.
inline std::string service_error(const std::string& code, const std::string& message) {
    return "The service reported an error (" + code + "): " + message;
}

}  // namespace lumivale::test
