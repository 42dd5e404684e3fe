// One account's life at the local service, end to end through the protocol layer: register,
// sign in by token, put a photo (original and thumbnail), list it, fetch its ticket, download it
// byte for byte, title it, delete it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "interop/account.h"
#include "interop/ops/account_ops.h"
#include "interop/ops/media_changes.h"
#include "interop/ops/media_description.h"
#include "interop/ops/media_listing.h"
#include "interop/ops/media_upload.h"
#include "interop/ops/view_media.h"
#include "tests/interop/ops_support.h"

namespace lumivale::test {
namespace {

using Interop::Media;
using Interop::MediaMimeType;
using Interop::Ticket;
using Interop::TicketType;

// The test registers its own account and takes the token from it. The fixture adds only a helper
// that puts bytes into the service's temporary folder.
class RoundTrip : public ServiceEndpointsTest {
protected:
    std::wstring write_file(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = service.temp_dir() / name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned. Binary mode keeps the bytes exactly as given,
        // which the later comparison relies on.
        std::ofstream(path, std::ios::binary) << bytes;
        return core::from_path(path);
    }
};

TEST_F(RoundTrip, RegisterUploadListDownloadTitleDelete) {
    const std::wstring uid = L"erin@example.org";
    auto account = std::make_shared<Interop::Account>(uid, L"erin's secret");
    // ASSERT rather than EXPECT, since every later step needs the token of a registered account.
    ASSERT_EQ(Interop::RegisterAccountRequest(account).DoInvoke()->GetStatus(),
              Interop::Status::Success());
    const std::wstring token = account->GetToken();

    const auto profile = Interop::GetAccountProfileRequest(token).Invoke();
    EXPECT_EQ(profile->uid, uid);
    // The starting count; it is asked for again after the upload and must then be 1.
    EXPECT_EQ(profile->totalMedia, 0);

    // Put the photo: announce it, send both files to the granted URLs, commit.
    const std::string original = Service::jpeg(64, 48, 7);
    const std::string thumb = Service::jpeg(16, 12, 7);
    auto photo = std::make_shared<Media>(MediaMimeType::Photo());
    photo->SetLid(L"IMG_0001.jpg");
    // One media carries two tickets, one per file. The kind's text also forms the file name, so
    // the two files do not overwrite each other.
    for (const auto& [kind, bytes] :
         {std::pair{TicketType::Original(), original}, std::pair{TicketType::Thumb(), thumb}}) {
        auto ticket = std::make_shared<Ticket>(kind);
        ticket->SetLocalURL(write_file(core::wide_to_utf8(kind) + ".jpg", bytes));
        photo->AddTicket(ticket);
    }
    // The request is kept in a variable because the commit below takes it again. The order is
    // fixed: put announces the photo, upload sends the files, commit closes the transaction for
    // that same put.
    Interop::PutMediaRequest put(token);
    put.AddMedia(photo);
    ASSERT_EQ(put.Invoke()->GetError(), nullptr);
    // The photo was built without a guid, so a filled one shows that the put reply was written
    // into this object.
    ASSERT_FALSE(photo->GetGuid().empty());
    Interop::UploadMediaRequest({photo}).Invoke();
    Interop::CommitMediaRequest(put, token).Invoke();
    EXPECT_EQ(photo->GetStatus(), L"success");

    // List it.
    const std::filesystem::path metadata = service.temp_dir() / "erin" / "metadata";
    const auto owner = std::make_shared<Interop::Contact>(uid, Interop::ContactStatus::Unknown());
    // Besides returning the media, the listing leaves an XML file in the given folder, named after
    // the account; its presence is checked below.
    const auto listing =
        Interop::GetUserMediaRequest(owner, token, core::from_path(metadata)).Invoke();
    ASSERT_EQ(listing->GetCount(), 1u);
    const auto listed = listing->FindByGuid(photo->GetGuid());
    EXPECT_EQ(listed->GetOwnerUid(), uid);
    // The local id set before the upload comes back from the service as the attribute
    // "original.name".
    EXPECT_EQ(listed->GetAttributes().at(L"original.name"), L"IMG_0001.jpg");
    EXPECT_TRUE(std::filesystem::exists(metadata / "photos-erin@example.org.xml"));
    EXPECT_EQ(Interop::GetAccountProfileRequest(token).Invoke()->totalMedia, 1);

    // Fetch its ticket and download it.
    auto wanted = std::make_shared<Media>(MediaMimeType::Photo());
    wanted->SetGuid(listed->GetGuid());
    auto ticket = std::make_shared<Ticket>(TicketType::Original());
    wanted->AddTicket(ticket);
    Interop::ViewMediaRequest(token, {wanted}).Invoke();
    ASSERT_FALSE(ticket->GetRemoteURL().empty());
    const std::filesystem::path fetched = service.temp_dir() / "fetched.jpg";
    // The local URL named the source file for the upload; here it names the target, and must be
    // set before the download runs.
    ticket->SetLocalURL(core::from_path(fetched));
    Interop::DownloadMediaRequest({wanted}).Invoke();
    EXPECT_EQ(read_bytes(fetched), original);

    // Title it.
    listed->SetDescription(L"Harbour at dawn & <mist>");
    Interop::UpdateDescriptionRequest(token, {listed}).Invoke();
    EXPECT_EQ(listed->GetStatus(), L"success");
    // A separate object with only the guid: its description has to come from the service, whereas
    // listed already holds the text locally.
    auto asked = media_of(core::wide_to_utf8(listed->GetGuid()));
    Interop::GetDescriptionRequest(token, {asked}).Invoke();
    EXPECT_EQ(asked->GetDescription(), L"Harbour at dawn & <mist>");

    // Delete it.
    Interop::DeleteMediaRequest(token, {listed}).Invoke();
    EXPECT_EQ(listed->GetStatus(), L"success");
    EXPECT_EQ(listed->GetError(), nullptr);
    // A fresh listing confirms the deletion from the service's side; an account without media
    // gives an empty result, not a failure.
    EXPECT_EQ(
        Interop::GetUserMediaRequest(owner, token, core::from_path(metadata)).Invoke()->GetCount(),
        0u);
}

}  // namespace
}  // namespace lumivale::test
