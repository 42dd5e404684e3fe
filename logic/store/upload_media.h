#pragma once
// The media of one photo upload made from a file the user chose, the same for the client's
// upload job and the command-line tool: the media type from the file's extension, the local id
// and the "original.name" attribute from its file name, the owner and the title, and one ticket
// per copy (the scaled photo and the thumbnail of UploadCopies, made by the program's image
// scaler). The copies belong to the returned object and are removed with it. Runs on the calling
// thread; throws the media type's core::argument_exception for an unknown extension and the
// copies' core::invalid_operation_exception.
#include <memory>
#include <string>

#include "interop/values/media.h"
#include "logic/store/upload_copies.h"

namespace Logic {

struct UploadMedia {
    std::shared_ptr<Interop::Media> Media;
    std::unique_ptr<UploadCopies> Copies;
};

// The same media without its copies (its tickets name no file yet): what the upload will be,
// known before the slow scaling. Throws only for an unknown extension.
std::shared_ptr<Interop::Media> DescribeUploadMedia(const std::wstring& file,
                                                    const std::wstring& owner,
                                                    const std::wstring& description);
UploadMedia PrepareUploadMedia(const std::wstring& file, const std::wstring& owner,
                               const std::wstring& description);

}  // namespace Logic
