// Contacts against the local service: the list and its reply cache "contacts.xml" in the
// account's metadata folder, adding and removing in the caller's own contacts, the exact
// documents, the error codes and the replies that fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/exceptions.h"
#include "interop/ops/contacts.h"
#include "interop/reply_handler.h"
#include "tests/interop/ops_support.h"
#include "tests/support/log_capture.h"

namespace lumivale::test {
namespace {

using Interop::Contact;
using Interop::ContactStatus;

// Builds a contact to hand to a request. It starts as Unknown, so a status read from a reply is
// visible as a change, and it is shared because the requests write their outcome into the caller's
// own object.
std::shared_ptr<Contact> contact_of(const std::string& uid) {
    return std::make_shared<Contact>(core::utf8_to_wide(uid), ContactStatus::Unknown());
}

// Extends ProtocolTest with two more accounts, which alice can list, add and remove, and with a
// metadata folder for the cache. The ContactReplies tests below do without it and make their own
// scratch folders.
class Contacts : public ProtocolTest {
protected:
    void SetUp() override {
        // The base runs first because the lines below already use the service.
        ProtocolTest::SetUp();
        service.add_account("bob@example.org", "pw");
        service.add_account("carol@example.org", "pw");
        // The last part has to be "metadata": the cache is not written to a folder of another
        // name, as TheCacheIsWrittenInAMetadataFolderOnly shows.
        metadata = temp("store/alice/metadata");
    }

    std::filesystem::path metadata;
};

TEST_F(Contacts, ListIsSavedAsContactsXmlInTheMetadataFolder) {
    // Two different relations: alice and bob are connected, while carol has added alice without
    // alice adding her. The list therefore shows bob as Authorized and carol as NotInList.
    service.store().connect(alice.uid, "bob@example.org");
    service.store().add_contact("carol@example.org", alice.uid);

    const auto list = Interop::GetContactsRequest(token, core::from_path(metadata)).Invoke();
    ASSERT_EQ(list->GetCount(), 2u);
    // Invoke returns a base pointer; the cast checks which response type stands behind it.
    EXPECT_NE(std::dynamic_pointer_cast<Interop::GetContactsResponse>(list), nullptr);
    EXPECT_EQ(list->GetContactAt(0)->GetUid(), L"bob@example.org");
    EXPECT_EQ(list->GetContactAt(0)->GetContactStatus(), ContactStatus::Authorized());
    EXPECT_EQ(list->GetContactAt(1)->GetContactStatus(), ContactStatus::NotInList());
    // Failure beside a null error does not mean that the listing went wrong: for a listed contact
    // this status says nothing, and the contact status is the value to read.
    EXPECT_EQ(list->GetContactAt(1)->GetStatus(), Interop::Status::Failure());
    EXPECT_EQ(list->GetContactAt(1)->GetError(), nullptr);

    const auto sent = only_request("/getcontacts");
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.header("Authorization"), alice.authorization());

    const std::string saved = read_file(metadata / "contacts.xml");
    EXPECT_NE(saved.find("get-contacts-response"), std::string::npos) << saved;
    EXPECT_NE(saved.find("carol@example.org"), std::string::npos);
    // Exactly one entry in the folder, so writing the cache leaves no temporary file beside
    // contacts.xml.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(metadata),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(Contacts, AddAndRemoveUpdateTheCallersContacts) {
    // Bob has already added alice, so her adding him gives Authorized at once; carol has not, so
    // she ends as NonAuthorized.
    service.store().add_contact("bob@example.org", alice.uid);
    auto bob = contact_of("bob@example.org");
    // No account exists for this address. It stands between two known ones, so its error must not
    // spill over to carol.
    auto stranger = contact_of("zed@example.org");
    auto carol = contact_of("carol@example.org");

    const auto added = Interop::AddContactsRequest(token, {bob, stranger, carol}).Invoke();
    EXPECT_NE(std::dynamic_pointer_cast<Interop::AddContactsResponse>(added), nullptr);
    // The response holds the very objects passed in, which is why the checks below can read bob,
    // stranger and carol directly.
    EXPECT_EQ(added->GetContactAt(0), bob);
    EXPECT_EQ(bob->GetStatus(), Interop::Status::Success());
    EXPECT_EQ(bob->GetContactStatus(), ContactStatus::Authorized());
    EXPECT_EQ(bob->GetError(), nullptr);
    // An unknown address is invited by e-mail: failure with its own code, status untouched.
    EXPECT_EQ(stranger->GetStatus(), Interop::Status::Failure());
    ASSERT_NE(stranger->GetError(), nullptr);
    EXPECT_EQ(stranger->GetError()->GetCode(), Interop::MessageErrorCode::ContactToUnknownUid());
    EXPECT_EQ(stranger->GetContactStatus(), ContactStatus::Unknown());
    EXPECT_EQ(carol->GetContactStatus(), ContactStatus::NonAuthorized());
    EXPECT_EQ(carol->GetError(), nullptr);

    const auto sent = only_request("/addcontacts");
    EXPECT_EQ(sent.header("Authorization"), alice.authorization());
    // Each contact is preceded by two blanks and has no blank before "/>", and there are no line
    // breaks; the order is that of the collection.
    EXPECT_EQ(sent.body, kProlog + "<lv:add-contacts-request " + ns() +
                             ">  <lv:contact uid=\"bob@example.org\"/>  <lv:contact "
                             "uid=\"zed@example.org\"/>  <lv:contact uid=\"carol@example.org\"/>"
                             "</lv:add-contacts-request>");

    // A fresh object, since bob still carries the success of the first call.
    auto again = contact_of("bob@example.org");
    Interop::AddContactsRequest(token, {again}).Invoke();
    ASSERT_NE(again->GetError(), nullptr);
    EXPECT_EQ(again->GetError()->GetCode(), Interop::MessageErrorCode::ContactAlreadyExists());

    auto nobody = contact_of("nobody@example.org");
    // One known and one unknown contact in a single request: each gets its own status, and the
    // call as a whole does not throw.
    const auto removed = Interop::RemoveContactsRequest(token, {carol, nobody}).Invoke();
    EXPECT_NE(std::dynamic_pointer_cast<Interop::RemoveContactsResponse>(removed), nullptr);
    EXPECT_EQ(carol->GetStatus(), Interop::Status::Success());
    EXPECT_EQ(carol->GetContactStatus(), ContactStatus::NonAuthorized());  // never changed
    EXPECT_EQ(nobody->GetStatus(), Interop::Status::Failure());
    ASSERT_NE(nobody->GetError(), nullptr);
    EXPECT_EQ(nobody->GetError()->GetCode(), Interop::MessageErrorCode::NoSuchContact());
    EXPECT_EQ(only_request("/removecontacts").body,
              kProlog + "<lv:remove-contacts-request " + ns() +
                  ">  <lv:contact uid=\"carol@example.org\"/>  <lv:contact "
                  "uid=\"nobody@example.org\"/></lv:remove-contacts-request>");
    // The removal is checked in the service's store as well, since carol's object alone shows only
    // what the reply said.
    EXPECT_EQ(service.store().contact_status(alice.uid, "carol@example.org"), "");
}

TEST_F(Contacts, NoContactsSendTheRootAlone) {
    // An empty collection is not a shortcut: the request is still sent, with a separate start and
    // end tag.
    EXPECT_EQ(Interop::AddContactsRequest(token, {}).Invoke()->GetCount(), 0u);
    EXPECT_EQ(only_request("/addcontacts").body,
              kProlog + "<lv:add-contacts-request " + ns() + "></lv:add-contacts-request>");
}

TEST(ContactReplies, TheCacheHoldsTheReplyBytesAndIsReplaced) {
    const std::filesystem::path root = scratch_dir("contacts");
    const std::filesystem::path metadata = root / "a" / "metadata";
    // The second status differs only in its capital letter, to show that the words are compared
    // exactly.
    const std::wstring first =
        L"<get-contacts-response><contact uid='u1' contact-status="
        L"'authorized'/><contact uid='u2' contact-status='Authorized'/>"
        L"</get-contacts-response>";
    {
        CannedReply canned(first);
        const auto list = Interop::GetContactsRequest(L"t", core::from_path(metadata)).Invoke();
        ASSERT_EQ(list->GetCount(), 2u);
        // A status word that is not recognised becomes Unknown and does not fail the list.
        EXPECT_EQ(list->GetContactAt(1)->GetContactStatus(), ContactStatus::Unknown());
        // The file holds the reply as received, with its single quotes and the unrecognised word,
        // not a document written anew from the parsed contacts.
        EXPECT_EQ(read_bytes(metadata / "contacts.xml"), core::wide_to_utf8(first));
        EXPECT_EQ(canned.server().paths.back(), L"/getcontacts");
    }
    {
        // An empty list replaces the file; an unreadable reply fails and leaves it.
        CannedReply canned(L"<get-contacts-response>\u00e9</get-contacts-response>");
        // The stray letter inside the root is ignored and the list is empty, but the letter still
        // belongs in the file.
        EXPECT_EQ(Interop::GetContactsRequest(L"t", core::from_path(metadata)).Invoke()->GetCount(),
                  0u);
    }
    const std::string kept = read_bytes(metadata / "contacts.xml");
    // U+00E9 is stored as the two UTF-8 bytes c3 a9, and nothing is left of the longer first
    // reply.
    EXPECT_EQ(kept, "<get-contacts-response>\xc3\xa9</get-contacts-response>");
    {
        CannedReply canned(L"");
        // An empty reply is no XML document and throws, so the old cache must survive; the
        // comparison after this block checks that.
        EXPECT_THROW(Interop::GetContactsRequest(L"t", core::from_path(metadata)).Invoke(),
                     core::expat_exception);
    }
    EXPECT_EQ(read_bytes(metadata / "contacts.xml"), kept);
    std::filesystem::remove_all(root);
}

// The kept list answers a reply of its very bytes, charged as that reply would be; any other
// reply, or a budget that cannot take the kept contacts, is read as it comes.
TEST(ContactReplies, AKeptListAnswersOnlyAReplyOfItsVeryBytes) {
    const std::filesystem::path root = scratch_dir("kept-contacts");
    const std::filesystem::path metadata = root / "a" / "metadata";
    const std::wstring folder = core::from_path(metadata);
    const std::wstring two =
        L"<get-contacts-response><contact uid='u1' contact-status='authorized'/>"
        L"<contact uid='u2' contact-status='invited'/></get-contacts-response>";
    EXPECT_FALSE(Interop::ReadKeptContacts(folder).contacts) << "nothing kept yet";
    // Held by pointer so that the canned server can be replaced part way through the test.
    auto canned = std::make_unique<CannedReply>(two);
    Interop::GetContactsRequest(L"t", folder).Invoke();
    // Reads the cache back from disk: the contacts, the exact bytes they came from, and what they
    // cost against a budget.
    const Interop::KeptContacts first = Interop::ReadKeptContacts(folder);
    ASSERT_TRUE(first.contacts);
    ASSERT_EQ(first.contacts->GetCount(), 2u);
    EXPECT_EQ(first.contacts->GetContactAt(1)->GetContactStatus(), ContactStatus::Invited());
    EXPECT_EQ(first.bytes, core::wide_to_utf8(two));
    // The charge must be above zero, because the test later subtracts 1 from it and an unsigned
    // zero would wrap to a huge budget.
    EXPECT_GT(first.charged, 0u);

    // Runs one listing that is offered the first kept list, whatever the file holds by then. A
    // budget of 0 installs no budget at all, so it stands for "no limit" and not for "nothing
    // allowed".
    const auto listed = [&](std::size_t budget) {
        Interop::GetContactsRequest request(L"t", folder);
        request.UseKept([&] { return first; });
        // The scope has to outlive Invoke, which runs while it is in force; on return it ends.
        const Interop::ValuesBudgetScope scope(
            budget == 0 ? nullptr : std::make_shared<Interop::ValuesBudget>(budget));
        return request.Invoke();
    };
    // Equal pointers show that the kept list itself was handed out and that no new one was built
    // from the reply.
    EXPECT_EQ(listed(0), first.contacts) << "the same bytes: the kept contacts";
    // The limit is inclusive: a budget of exactly the charged amount is enough.
    EXPECT_EQ(listed(first.charged), first.contacts) << "a budget that takes them";
    // One unit less and the kept list cannot be used. The reply is then read under the same budget
    // and does not fit either, so the caller sees the refusal.
    EXPECT_THROW(listed(first.charged - 1), Interop::ReplyRefusedException)
        << "a budget that cannot: the reply is read, and refused";

    // One more byte, or another status: the reply is read, and kept in the file's place.
    const std::wstring others[] = {
        two + L" ",
        L"<get-contacts-response><contact uid='u1' contact-status='authorized'/>"
        L"<contact uid='u2' contact-status='authorized'/></get-contacts-response>"};
    for (const std::wstring& other : others) {
        // The old server is destroyed first; with the assignment alone, the new one would be built
        // while the old one still exists.
        canned.reset();
        canned = std::make_unique<CannedReply>(other);
        const auto contacts = listed(0);
        // The first variant differs by a trailing blank alone and has the same contacts, yet it
        // must not be answered from the kept list.
        ASSERT_NE(contacts, first.contacts);
        ASSERT_EQ(contacts->GetCount(), 2u);
        EXPECT_EQ(read_bytes(metadata / "contacts.xml"), core::wide_to_utf8(other));
    }
    // The last of the replies is still being served, so u2 now has the status from it and not the
    // kept Invited.
    EXPECT_EQ(listed(0)->GetContactAt(1)->GetContactStatus(), ContactStatus::Authorized());

    // A kept file that cannot be read, or that is not a metadata folder's, keeps nothing.
    std::ofstream(metadata / "contacts.xml", std::ios::trunc) << "<get-contacts-response>";
    // The root element is never closed, so the file cannot be parsed; the result is an empty one,
    // not an exception.
    EXPECT_FALSE(Interop::ReadKeptContacts(folder).contacts);
    std::filesystem::create_directories(root / "b");
    std::filesystem::copy_file(metadata / "contacts.xml", root / "b" / "contacts.xml");
    canned.reset();
    canned = std::make_unique<CannedReply>(two);
    Interop::GetContactsRequest(L"t", folder).Invoke();
    // Folder "b" already has a contacts.xml, so the copy must be told to overwrite it.
    std::filesystem::copy_file(metadata / "contacts.xml", root / "b" / "contacts.xml",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(Interop::ReadKeptContacts(folder).contacts);
    // Both folders now hold the same readable file, so only the folder's name can explain the
    // different answers.
    EXPECT_FALSE(Interop::ReadKeptContacts(core::from_path(root / "b")).contacts);
    // A pipe in the file's place, with nobody writing to it, is refused at once.
    std::filesystem::remove(metadata / "contacts.xml");
    // Opening a pipe for reading normally blocks until a writer appears, so a reader that does not
    // guard against it would hang here instead of failing an expectation.
    ASSERT_EQ(::mkfifo((metadata / "contacts.xml").c_str(), 0600), 0);
    EXPECT_FALSE(Interop::ReadKeptContacts(folder).contacts);
    std::filesystem::remove_all(root);
}

TEST(ContactReplies, TheCacheIsWrittenInAMetadataFolderOnly) {
    const std::filesystem::path root = scratch_dir("contacts-refused");
    auto& log = lumivale_test::LogCapture::Instance();
    // In order: no folder, a folder of another name, a relative path, and a path with ".." in it.
    // The last two do end in "metadata", so the name alone is not enough.
    const std::wstring refused[] = {
        L"",
        core::from_path(root / "photos"),
        L"relative/metadata",
        core::from_path(root / "x" / ".." / "metadata"),
    };
    for (const auto& folder : refused) {
        // Emptied for each row, so that the count of 1 below belongs to this folder alone.
        log.Take();
        CannedReply canned(L"<get-contacts-response/>");
        // A refused folder does not fail the request; it only costs the cache and logs a warning.
        Interop::GetContactsRequest(L"t", folder).Invoke();
        const auto messages = log.Messages();
        EXPECT_EQ(std::count(messages.begin(), messages.end(),
                             L"GetContactsRequest::DoInvoke, Path Operation Failed."),
                  1)
            << core::wide_to_utf8(folder);
    }
    // Not even the scratch root may have been created, so the refusal comes before any directory
    // is made.
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_FALSE(std::filesystem::exists("relative"));
}

TEST(ContactReplies, ACacheFolderThatCannotBeMadeLogsExactlyTheWarningText) {
    const std::filesystem::path root = scratch_dir("contacts-blocked");
    std::filesystem::create_directories(root);
    // A plain file where the path needs a directory, so "file/metadata" cannot be created whatever
    // rights the test runs with.
    std::ofstream(root / "file") << "x";
    auto& log = lumivale_test::LogCapture::Instance();
    log.Take();
    {
        CannedReply canned(
            L"<get-contacts-response><contact uid='u1' contact-status='invited'/>"
            L"</get-contacts-response>");
        const auto list =
            Interop::GetContactsRequest(L"t", core::from_path(root / "file" / "metadata")).Invoke();
        // The contacts are still delivered when they cannot be cached.
        EXPECT_EQ(list->GetCount(), 1u);
    }
    // Records that the warning was seen at all; without it a silent log would pass the loop.
    bool warned = false;
    for (const auto& entry : log.Take()) {
        // The search is loose and the comparison after it exact, so a message with something
        // added, such as the path, is caught as a difference.
        if (entry.message.find(L"Path Operation Failed") != std::wstring::npos) {
            EXPECT_EQ(entry.message, L"GetContactsRequest::DoInvoke, Path Operation Failed.");
            EXPECT_EQ(entry.severity, core::log::severity_name(2));
            warned = true;
        }
    }
    EXPECT_TRUE(warned);
    std::filesystem::remove_all(root);
}

TEST(ContactReplies, FailingAddAndRemoveReplies) {
    // Replies that both adding and removing must refuse. An answer for a contact nobody asked
    // about fails, and so does leaving out one that was asked about. The last row is well formed
    // but has the root of another operation.
    const CannedFailure both[] = {
        {L"<r><contact uid='x' status='success'/></r>",
         "There's no contact with the provided Uid: 'x'."},
        {L"<r><contact uid='u1'/></r>",
         "The reply element 'contact' lacks the attribute 'status'."},
        {L"<r><contact uid='u1' status='done'/></r>", "Status: done is not supported."},
        {L"<r><contact uid='u1' status='failure'><note/></contact></r>",
         "Cannot parse the start element: note"},
        {L"<r/>", "The service did not answer for the contact 'u1'."},
        {L"<get-contacts-response><contact uid='u1' status='success'/></get-contacts-response>",
         "Cannot parse the start element: get-contacts-response"},
    };
    // The same table is run for both operations; the name passed last is the reply root that
    // belongs to each.
    expect_failures(
        both, [] { Interop::AddContactsRequest(L"t", {contact_of("u1")}).Invoke(); },
        L"add-contacts-response");
    expect_failures(
        both, [] { Interop::RemoveContactsRequest(L"t", {contact_of("u1")}).Invoke(); },
        L"remove-contacts-response");
    // Kept apart from the shared table because 'contact-status' is demanded when adding: a success
    // without it says nothing about the new relation.
    const CannedFailure add_only[] = {
        {L"<r><contact uid='u1' status='success'/></r>",
         "The reply element 'contact' lacks the attribute 'contact-status'."},
    };
    expect_failures(
        add_only, [] { Interop::AddContactsRequest(L"t", {contact_of("u1")}).Invoke(); },
        L"add-contacts-response");
}

TEST(ContactReplies, EachContactKeepsItsOwnError) {
    auto u1 = contact_of("u1");
    auto u2 = contact_of("u2");
    // Set to something other than the reply's 'authorized', so that an overwritten status would
    // show.
    u2->SetContactStatus(ContactStatus::Invited());
    // The failing contact comes first, so an error carried over from it would turn up on u2.
    CannedReply canned(
        L"<remove-contacts-response><contact uid='u1' status='failure'><error><code>"
        L"NoSuchContact</code><message>m</message></error></contact>"
        L"<contact uid='u2' status='success' contact-status='authorized'/>"
        L"</remove-contacts-response>");
    Interop::RemoveContactsRequest(L"t", {u1, u2}).Invoke();
    ASSERT_NE(u1->GetError(), nullptr);
    EXPECT_EQ(u1->GetError()->GetMessage(), L"m");
    EXPECT_EQ(u2->GetError(), nullptr);
    EXPECT_EQ(u2->GetStatus(), Interop::Status::Success());
    // Removal ignores the contact status in the reply; u2 stays Invited although the reply says
    // 'authorized'.
    EXPECT_EQ(u2->GetContactStatus(), ContactStatus::Invited());
}

TEST(ContactCollections, LookupsAndResults) {
    const Interop::AddContactsRequest request(L"t", {contact_of("a"), contact_of("b")});
    EXPECT_EQ(request.GetContactAt(1)->GetUid(), L"b");
    // Valid indexes for two contacts are 0 and 1, so 2 is the first one refused, and the message
    // names the range.
    EXPECT_EQ(failure_of([&] { request.GetContactAt(2); }),
              "index argument of out of range: (0 <= '2' < 2).");
    // A response offers the same Invoke as a request but has nothing to send, so calling it
    // throws.
    Interop::GetContactsResponse result(Interop::ContactRequest::Collection{});
    EXPECT_EQ(failure_of([&] { result.Invoke(); }),
              "Request type is not implemented for the current object.");
}

}  // namespace
}  // namespace lumivale::test
