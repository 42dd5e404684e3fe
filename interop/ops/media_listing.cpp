/*
 * Lists an owner's media, and looks after the replies kept in the cache folder.
 * GetUserMediaRequest parses the reply and has it saved under the owner's file name, while
 * GetUnshownUserMediaRequest only parses. RemoveUserListingsBut later clears out the listings of
 * owners who are no longer wanted, and it relies on the same naming function to recognise those to
 * keep.
 */
#include "interop/ops/media_listing.h"

#include <filesystem>
#include <system_error>

#include "core/exceptions.h"
#include "core/keyed_hash.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "interop/cached_reply.h"
#include "interop/exchange.h"
#include "interop/ops/media_reply.h"
#include "interop/ops/operations.h"
#include "interop/protocol.h"

namespace Interop {

// Saving and clean-up must both take the name from here; if they differed, the clean-up would
// delete listings that should stay.
std::wstring UserListingFileName(const std::wstring& uid) {
    return SafeFileName(L"photos-" + uid + L".xml");
}

std::size_t RemoveUserListingsBut(const std::wstring& cache_folder,
                                  const std::vector<std::wstring_view>& uids) {
    // The kept listings first: the folder holds one for each owner whose list was read, often
    // far fewer than the contacts, so only they are looked for among the owners' names.
    const std::wstring prefix = L"photos-";
    const std::wstring suffix = L".xml";
    core::TextMap<std::filesystem::path> listings;
    std::error_code error;
    // A folder that cannot be opened sets the error and ends the loop before the first entry.
    // Files are gathered first and removed later, so the folder does not change while it is being
    // read.
    for (std::filesystem::directory_iterator it(core::to_path(cache_folder), error), end;
         !error && it != end; it.increment(error)) {
        std::wstring name = core::from_path(it->path().filename());
        // The length test requires at least one character between prefix and suffix: "photos-.xml"
        // has 11 characters, exactly 7 + 4, and is passed over, while "photos-7.xml" has 12 and
        // goes on to the other tests.
        if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 ||
            !it->is_regular_file(error)) {
            // Forgets a failed file check, which would otherwise end the whole scan through the
            // loop condition.
            error.clear();
            continue;
        }
        listings.emplace(std::move(name), it->path());
    }
    // What remains in the map after this belongs to none of the given owners. The loop stops early
    // once no listing is left to remove.
    for (auto uid = uids.begin(); uid != uids.end() && !listings.empty(); ++uid) {
        listings.erase(UserListingFileName(std::wstring(*uid)));
    }
    std::size_t removed = 0;
    for (const auto& [name, path] : listings) {
        std::error_code failed;
        // A file that has vanished in the meantime gives false without an error, so it is neither
        // counted nor logged.
        if (std::filesystem::remove(path, failed)) {
            ++removed;
        } else if (failed) {
            core::log::write(2, L"The kept photo list '" + name + L"' cannot be removed: " +
                                    core::utf8_to_wide(failed.message()));
        }
    }
    return removed;
}

std::shared_ptr<MediaResponse> GetUserMediaRequest::DoInvoke() {
    if (!owner_) {
        throw core::argument_exception("GetUserMediaRequest: no owner was given.");
    }
    const std::wstring& uid = owner_->GetUid();
    const std::wstring doc = std::wstring(kXmlProlog) + L"\r\n" +
                             RootStart(L"get-user-media-request") + Attr(L"uid", uid) +
                             L" >\r\n</lv:get-user-media-request>\r\n";
    MediaReplyHandler handler(MediaReplies::UserMedia, {});
    // Both settings must be in place before SendParsed, which fills the handler from the reply.
    handler.KeepAttributes(kept_attributes_);
    handler.CountMediaAt(media_cost_);
    KeptReplyFile kept(
        cache_folder_, UserListingFileName(uid),
        L"GetUserMediaRequest: the cache folder cannot be made: '" + cache_folder_ + L"'.",
        L"GetUserMediaRequest: the reply cannot be saved:");
    SendParsed(Operations::GetUserMedia, GetToken(), core::wide_to_utf8_bytes(doc), handler, &kept);
    return handler.GetResult();
}

std::shared_ptr<MediaResponse> GetUnshownUserMediaRequest::DoInvoke() {
    const std::wstring doc = std::wstring(kXmlProlog) + L"\r\n" +
                             RootStart(L"get-unshown-user-media-request") + Attr(L"uid", uid_) +
                             L" />\r\n";
    MediaReplyHandler handler(MediaReplies::UserMedia, {});
    // No reply file is passed here, so this listing leaves the cache folder untouched.
    SendParsed(Operations::GetUnshownUserMedia, GetToken(), core::wide_to_utf8_bytes(doc), handler);
    return handler.GetResult();
}

}  // namespace Interop
