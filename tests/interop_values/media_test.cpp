// Media items, their tickets and meta-data, the media type registry and file names.
#include <gtest/gtest.h>

#include <memory>

#include "core/exceptions.h"
#include "interop/values/media.h"
#include "interop/values/media_manager.h"

namespace {

using Interop::Media;
using Interop::MediaMimeType;
using Interop::Ticket;

// A ticket counts as a duplicate by object, not by type: adding the same pointer twice keeps one
// entry, while two separate "thumb" tickets are both kept, in the order added.
TEST(Media, TicketsKeepIdentityAndOrder) {
    Media media(MediaMimeType::Photo());
    EXPECT_EQ(media.GetTicketTypesText(), L"");
    // With no tickets even index 0 is out of range, and the lookup throws instead of returning
    // null.
    EXPECT_THROW(media.GetTicketAt(0), core::argument_exception);

    auto original = std::make_shared<Ticket>(L"original");
    auto thumb = std::make_shared<Ticket>(L"thumb");
    auto thumb2 = std::make_shared<Ticket>(L"thumb");
    media.AddTicket(original);
    media.AddTicket(original);
    EXPECT_EQ(media.GetTickets().size(), 1u);
    EXPECT_EQ(media.GetTicketTypesText(), L"original");
    media.AddTicket(thumb);
    media.AddTicket(thumb2);
    EXPECT_EQ(media.GetTicketTypesText(), L"original,thumb,thumb");
    // Shared pointers compare by address, so this proves that the first "thumb" added wins over
    // thumb2.
    EXPECT_EQ(media.FindTicketByType(L"thumb"), thumb);
    // AddTicket also sets the ticket's link back to its media.
    EXPECT_EQ(thumb->GetOwner(), &media);
    EXPECT_EQ(media.GetTicketAt(2), thumb2);
    try {
        // Three tickets occupy indexes 0 to 2, so 3 is the first one past the end. The try block
        // is used because the exact message is checked too.
        media.GetTicketAt(3);
        ADD_FAILURE();
    } catch (const core::argument_exception& e) {
        EXPECT_STREQ(e.what(),
                     "There is no Ticket with the provided index exists in the Media "
                     "TicketCollection.");
    }
}

TEST(Media, FindTicketByTypeFailsNamingTheType) {
    Media media(MediaMimeType::Photo());
    media.AddTicket(std::make_shared<Ticket>(L"thumb"));
    try {
        media.FindTicketByType(L"original");
        ADD_FAILURE();
    } catch (const core::argument_exception& e) {
        EXPECT_STREQ(e.what(),
                     "There is no Ticket with the provided TicketType (original) exists in the "
                     "Media TicketCollection.");
    }
    // The Try variant reports the same miss with a null pointer, so its callers must test the
    // result.
    EXPECT_EQ(media.TryFindTicketByType(L"original"), nullptr);
}

TEST(Media, TicketTextAndOwnerLifetime) {
    auto ticket = std::make_shared<Ticket>(L"thumb");
    ticket->SetRemoteURL(L"https://s/x");
    ticket->SetLocalURL(L"/tmp/x.jpg");
    {
        // The inner scope destroys the media while the test still holds the ticket, which is
        // shared and outlives it.
        Media media(MediaMimeType::Photo());
        media.SetGuid(L"g1");
        media.AddTicket(ticket);
        EXPECT_EQ(
            ticket->ToString(),
            L"Ticket: [thumb ]Owner MediaGuid:g1 RemoteURL: https://s/x LocalURL: /tmp/x.jpg");
    }
    // The media is gone: the ticket no longer points at it.
    EXPECT_EQ(ticket->GetOwner(), nullptr);
    // Without an owner the label "Owner MediaGuid:" stays but its value is empty; the ticket's own
    // URLs are kept.
    EXPECT_EQ(ticket->ToString(),
              L"Ticket: [thumb ]Owner MediaGuid: RemoteURL: https://s/x LocalURL: /tmp/x.jpg");
}

TEST(Media, AttributesInKeyOrder) {
    Media media(MediaMimeType::Video());
    media.SetAttribute(L"b", L"2");
    media.SetAttribute(L"a", L"1");
    // Setting "b" again replaces "2" with "3" and adds no entry, so two attributes remain, and
    // index 0 is "a" although it was set second.
    media.SetAttribute(L"b", L"3");
    std::wstring name = L"x";
    std::wstring value = L"y";
    ASSERT_TRUE(media.GetAttributeAt(0, name, value));
    EXPECT_EQ(name + L"=" + value, L"a=1");
    ASSERT_TRUE(media.GetAttributeAt(1, name, value));
    EXPECT_EQ(name + L"=" + value, L"b=3");
    // Past the end the call returns false and leaves both output strings alone, so they still hold
    // "b=3" from the call before.
    EXPECT_FALSE(media.GetAttributeAt(2, name, value));
    EXPECT_EQ(name + L"=" + value, L"b=3");
    EXPECT_EQ(media.GetGrantedTicketTime(), 0);
    EXPECT_EQ(media.GetError(), nullptr);
}

TEST(MediaManager, OnlyJpgAndJpegArePhotos) {
    const auto& manager = Interop::MediaManager::instance();
    // The extension is compared without regard to case and needs its dot: "x.jpg" passes, a bare
    // "jpg" does not. A dot in a folder name, as in "my.photos", does not make the file a photo.
    const std::pair<std::wstring, bool> cases[] = {
        {L"C:\\Photos\\IMG_1.JPG", true},
        {L"x.jpg", true},
        {L"C:\\Photos\\IMG_1.jpeg", true},
        {L"/home/u/IMG_2.JPEG", true},
        {L"/home/u/IMG_3.jpe", false},
        {L"C:\\Photos\\noext", false},
        {L"C:\\my.photos\\noext", false},
        {L"/home/u/a.png", false},
        {L"jpg", false},
    };
    for (const auto& [path, supported] : cases) {
        EXPECT_EQ(manager->IsSupported(path), supported) << path;
    }
    EXPECT_EQ(manager->GetMediaMimeType(L"a/b.Jpg"), MediaMimeType::Photo());
    try {
        // An unsupported extension throws, and the message repeats the path exactly as given,
        // capitals included.
        manager->GetMediaMimeType(L"C:\\A\\B.PNG");
        ADD_FAILURE();
    } catch (const core::argument_exception& e) {
        EXPECT_STREQ(e.what(), "C:\\A\\B.PNG has the unknown mime-type.");
    }
}

TEST(MediaManager, ExtractFileNameTakesThePathsFileName) {
    EXPECT_EQ(Interop::ExtractFileName(L"/home/a/b.jpg"), L"b.jpg");
    EXPECT_EQ(Interop::ExtractFileName(L"b.jpg"), L"b.jpg");
    // Only the forward slash separates here, so the backslash stays part of the name.
    EXPECT_EQ(Interop::ExtractFileName(L"/home/a\\b.jpg"), L"a\\b.jpg");
    // A path ending in a slash has an empty file name; the last folder is not used in its place.
    EXPECT_EQ(Interop::ExtractFileName(L"/home/a/"), L"");
}

}  // namespace
