#pragma once
// The update manifest of the download endpoint ("/manifest.xml", no "Authorization"): the
// program files of a release, each with its version text and whether installing it is
// mandatory. A reply without a `manifest` element or without any `application` entry fails with
// core::xml_exception, so callers always get entries. Nothing is logged here; transport and parse
// failures reach the caller unchanged. One Invoke per object, on the caller's thread.
#include <memory>
#include <string>
#include <vector>

#include "core/xml/expat_parser.h"

namespace Interop {

// One entry of the manifest: a file, its version text and whether it must be installed.
class ManifestItem {
public:
    ManifestItem(std::wstring file_, std::wstring version_, bool mandatory_)
        : file(std::move(file_)), version(std::move(version_)), mandatory(mandatory_) {}

    std::wstring file;
    std::wstring version;  // as written, not parsed
    bool mandatory;
};

// The entries of the manifest in reply order.
class Manifest {
public:
    // The first entry whose file equals the name exactly; empty when none does.
    std::shared_ptr<ManifestItem> FindItem(const std::wstring& file) const;

    std::vector<std::shared_ptr<ManifestItem>> items;
};

// Reads `manifest` and its `application` entries; a second `manifest` starts the list again and
// an entry before any `manifest` is ignored.
class ManifestHandler : public core::xml_content_handler {
public:
    void start_element(const std::wstring& name, const core::xml_attributes& attrs) override;

    std::shared_ptr<Manifest> GetResult() const { return result_; }

private:
    std::shared_ptr<Manifest> result_;
};

// Fetches and reads the manifest; holds nothing between calls.
class GetManifestRequest {
public:
    std::shared_ptr<Manifest> Invoke();
};

// "true" after trimming white space and lower-casing.
bool IsMandatoryText(const std::wstring& text);

}  // namespace Interop
