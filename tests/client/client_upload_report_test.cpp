// The upload report's count of a run: every upload of the run counts, the one running now and
// those still waiting included, also when one ends while another runs.
#include <gtest/gtest.h>

#include <string>

#include "client/views/my/upload_report.h"

namespace {

using Outcome = Client::UploadReport::Outcome;

bool Says(const Client::UploadReport& report, const std::wstring& text) {
    return report.Text().find(text) != std::wstring::npos;
}

TEST(UploadReport, TheTotalCountsEveryUploadOfTheRun) {
    const std::wstring refused = L"Media not found.";
    Client::UploadReport report;
    // a runs, b and c wait; b fails while a runs (as a dropped one does).
    report.Started(L"/p/a.jpg", 2);
    report.Ended(L"/p/b.jpg", Outcome::Failed, refused, 1);
    EXPECT_TRUE(report.IsBusy());
    EXPECT_TRUE(Says(report, L"Uploading a.jpg")) << report.Text();
    EXPECT_TRUE(Says(report, L"1 of 3 photos could not be uploaded: b.jpg (Media not found.)"))
        << report.Text();

    report.Ended(L"/p/a.jpg", Outcome::Uploaded, L"", 1);
    EXPECT_TRUE(Says(report, L"1 of 3 photos")) << report.Text();
    report.Started(L"/p/c.jpg", 0);
    EXPECT_TRUE(Says(report, L"1 of 3 photos")) << report.Text();
    report.Ended(L"/p/c.jpg", Outcome::Failed, refused, 0);
    EXPECT_FALSE(report.IsBusy());
    EXPECT_TRUE(
        Says(report, L"2 of 3 photos could not be uploaded: b.jpg, c.jpg (Media not found.)"))
        << report.Text();

    // The next run counts afresh.
    report.Started(L"/p/d.jpg", 1);
    report.Ended(L"/p/e.jpg", Outcome::Failed, refused, 0);
    EXPECT_TRUE(Says(report, L"1 of 2 photos could not be uploaded: e.jpg")) << report.Text();
}

}  // namespace
