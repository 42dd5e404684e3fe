// The update manifest from the download endpoint: the GET without "Authorization", the entries
// and their mandatory flag, the lookup by file name, and the replies that fail without a log line.
#include <gtest/gtest.h>

#include "core/exceptions.h"
#include "interop/ops/manifest.h"
#include "tests/interop/ops_support.h"
#include "tests/support/log_capture.h"

namespace lumivale::test {
namespace {

// Puts a canned transport in the download endpoint's place for the length of a scope.
class CannedDownload {
public:
    // The same server object goes to the endpoint and stays in server_, so a test can read the
    // recorded paths and headers through server() after a request has run.
    explicit CannedDownload(std::wstring reply)
        : server_(std::make_shared<CannedServer>(std::move(reply))) {
        Interop::SetEndpoint(Interop::EndpointKind::Download, server_);
    }
    // Hands the endpoint a null transport rather than the one set before it. Two of these scopes
    // must therefore not overlap: the inner one's end would also take away the outer one's server.
    ~CannedDownload() { Interop::SetEndpoint(Interop::EndpointKind::Download, nullptr); }
    // A copy's destructor would clear the endpoint while the first object still counts on it, so
    // copying is ruled out.
    CannedDownload(const CannedDownload&) = delete;
    CannedDownload& operator=(const CannedDownload&) = delete;
    CannedServer& server() { return *server_; }

private:
    std::shared_ptr<CannedServer> server_;
};

// The canned endpoint lasts only until this returns. That is enough, because Invoke has finished
// by then and the manifest it returns is held by its own shared pointer.
std::shared_ptr<Interop::Manifest> manifest_of(const std::wstring& reply) {
    CannedDownload canned(reply);
    return Interop::GetManifestRequest().Invoke();
}

// Gives the tests against the local service their own suite. The ManifestReplies tests below need
// no service and feed literal replies through CannedDownload instead.
class Manifest : public ProtocolTest {};

TEST_F(Manifest, FetchedFromTheDownloadEndpointWithoutAuthorization) {
    service.store().set_manifest("1.2.0.5", true, "package bytes");
    const auto manifest = Interop::GetManifestRequest().Invoke();
    ASSERT_EQ(manifest->items.size(), 1u);
    const auto item = manifest->FindItem(L"Lumivale.exe");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->version, L"1.2.0.5");
    EXPECT_TRUE(item->mandatory);
    // The lookup is case-sensitive: only the first letter differs from the name found above, and
    // the result is null, not an exception.
    EXPECT_EQ(manifest->FindItem(L"lumivale.exe"), nullptr);

    // The log is asked with the short path, while the recorded request carries the endpoint's
    // "/Download" prefix as well.
    const auto sent = service.requests_to("/manifest.xml");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].scheme, "http");
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].path, "/Download/manifest.xml");
    EXPECT_FALSE(sent[0].has_header("Authorization"));
}

TEST_F(Manifest, HttpFailuresReachTheCaller) {
    service::Fault fault;
    fault.kind = FaultKind::status;
    fault.path = "/Download/manifest.xml";
    fault.status = 404;
    service.add_fault(fault);
    // A try block instead of EXPECT_THROW, because the status inside the exception is checked too.
    // ADD_FAILURE covers the case where the call returns normally.
    try {
        Interop::GetManifestRequest().Invoke();
        ADD_FAILURE() << "no failure";
    } catch (const core::http_exception& e) {
        EXPECT_EQ(e.status(), 404);
    }
}

TEST(ManifestReplies, MandatoryIsTrueAfterTrimmingAndLowerCasing) {
    // Each attribute text is pasted behind file='a', so the last row stands for an entry without
    // the attribute. ' TRUE ' is trimmed to TRUE, lowered to true and matches; 'truely' shows that
    // the whole word must match. The tab is written as &#9; because XML turns a literal tab in an
    // attribute into a space, while the reference reaches the trimming as a real tab.
    const struct {
        const wchar_t* attribute;
        bool mandatory;
    } rows[] = {
        {L" mandatory=' TRUE '", true},  {L" mandatory='True&#9;'", true},
        {L" mandatory='true'", true},    {L" mandatory='yes'", false},
        {L" mandatory='1'", false},      {L" mandatory=''", false},
        {L" mandatory='truely'", false}, {L"", false},
    };
    for (const auto& row : rows) {
        const auto manifest = manifest_of(std::wstring(L"<manifest><application file='a'") +
                                          row.attribute + L"/></manifest>");
        EXPECT_EQ(manifest->items.at(0)->mandatory, row.mandatory)
            << core::wide_to_utf8(row.attribute);
    }
}

TEST(ManifestReplies, EntriesAndLookups) {
    // Of the five entries three remain. 'early' stands outside a manifest element, and 'old' is
    // dropped because the second manifest element replaces what the first one gave. The entry
    // inside <list> still counts, so depth within the manifest does not matter.
    const auto manifest = manifest_of(
        L"<r><application file='early'/><manifest><application file='old'/></manifest>"
        L"<manifest><list><application file='Lumivale.exe' version='2'/></list>"
        L"<application file='Lumivale.exe' version='3'/><application/></manifest></r>");
    ASSERT_EQ(manifest->items.size(), 3u);
    // Two entries share this file name, with versions 2 and 3; the lookup returns the first in
    // document order.
    EXPECT_EQ(manifest->FindItem(L"Lumivale.exe")->version, L"2");
    EXPECT_EQ(manifest->FindItem(L"old"), nullptr);
    EXPECT_EQ(manifest->FindItem(L"early"), nullptr);
    // An entry without attributes is kept, with empty texts and a false flag, rather than skipped
    // or refused.
    EXPECT_EQ(manifest->items[2]->file, L"");
    EXPECT_EQ(manifest->items[2]->version, L"");
    EXPECT_FALSE(manifest->items[2]->mandatory);
}

TEST(ManifestReplies, RepliesWithoutEntriesFailUnlogged) {
    auto& log = lumivale_test::LogCapture::Instance();
    // Empties the capture first, so that the check after the loop speaks only of the calls made
    // here.
    log.Take();
    // The first row lacks the manifest element, the second has one whose child is not named
    // 'application'. The third is cut off: <manifest> is ten characters long and the column counts
    // from 0, so the parser reports column 10.
    const struct {
        std::wstring reply;
        std::string text;
    } failures[] = {
        {L"<html/>", "The update manifest holds no 'manifest' element."},
        {L"<manifest><app file='x'/></manifest>",
         "The update manifest holds no 'application' entry."},
        {L"<manifest>", "ExpatParser XML Parsing error: no element found at line: 1, column: 10"},
    };
    for (const auto& row : failures) {
        CannedDownload canned(row.reply);
        EXPECT_EQ(failure_of([] { Interop::GetManifestRequest().Invoke(); }), row.text);
        // The transport sees the path relative to its endpoint, without "/Download". Its header
        // list must be wholly empty, which is stricter than lacking "Authorization".
        EXPECT_EQ(canned.server().paths.back(), L"/manifest.xml");
        EXPECT_TRUE(canned.server().headers.back().empty());
    }
    EXPECT_TRUE(log.Messages().empty());
}

}  // namespace
}  // namespace lumivale::test
