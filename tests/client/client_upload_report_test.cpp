// The upload report's count of a run: every upload of the run counts, the one running now and
// those still waiting included, also when one ends while another runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "client/views/my/upload_report.h"
#include "logic/account/jobs/upload_journal.h"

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

// Failures of interleaved reasons: each reason once, in the order it first came, with its photos
// in the order they failed; a reason's group is never merged into, or split by, another's.
TEST(UploadReport, KeepsEveryFailureUnderItsReasonInOrder) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::wstring, std::wstring>> failures;  // file, reason
        std::wstring expected;
    };
    const std::vector<Case> cases = {
        {"interleaved reasons",
         {{L"a.jpg", L"R1"},
          {L"b.jpg", L"R2"},
          {L"c.jpg", L"R1"},
          {L"d.jpg", L"R3"},
          {L"e.jpg", L"R2"}},
         L"5 of 6 photos could not be uploaded: a.jpg, c.jpg (R1); b.jpg, e.jpg (R2); d.jpg (R3)"},
        {"one reason",
         {{L"a.jpg", L"R1"}, {L"b.jpg", L"R1"}},
         L"2 of 3 photos could not be uploaded: a.jpg, b.jpg (R1)"},
        {"reasons differing only in case",
         {{L"a.jpg", L"Refused"}, {L"b.jpg", L"refused"}, {L"c.jpg", L"Refused"}},
         L"3 of 4 photos could not be uploaded: a.jpg, c.jpg (Refused); b.jpg (refused)"},
    };
    for (const auto& c : cases) {
        Client::UploadReport report;
        report.Started(L"/p/last.jpg", c.failures.size());
        std::size_t waiting = c.failures.size();
        for (const auto& [file, reason] : c.failures) {
            report.Ended(L"/p/" + file, Outcome::Failed, reason, --waiting);
        }
        report.Ended(L"/p/last.jpg", Outcome::Uploaded, L"", 0);
        EXPECT_EQ(report.Text(), c.expected) << c.what;
    }
}

// A run of many failures over a few reasons lists every one of them under its own reason.
TEST(UploadReport, ManyFailuresAreAllListedUnderTheirReasons) {
    constexpr int kFailures = 3000;
    const std::vector<std::wstring> reasons = {L"R0", L"R1", L"R2", L"R3", L"R4"};
    std::vector<std::wstring> expectedNames(reasons.size());
    Client::UploadReport report;
    for (int i = 0; i < kFailures; ++i) {
        const std::wstring name = L"p" + std::to_wstring(i) + L".jpg";
        // Reasons come in an uneven pattern, so no group is a plain stride of the run.
        const std::size_t reason = static_cast<std::size_t>((i * i + i / 7) % 5);
        expectedNames[reason] += (expectedNames[reason].empty() ? L"" : L", ") + name;
        report.Ended(L"/p/" + name, Outcome::Failed, reasons[reason],
                     static_cast<std::size_t>(kFailures - 1 - i));
    }
    // The groups come in the order their reasons first came.
    std::vector<std::size_t> order;
    for (int i = 0; i < kFailures && order.size() < reasons.size(); ++i) {
        const std::size_t reason = static_cast<std::size_t>((i * i + i / 7) % 5);
        if (std::find(order.begin(), order.end(), reason) == order.end()) {
            order.push_back(reason);
        }
    }
    std::wstring groups;
    for (const std::size_t reason : order) {
        groups +=
            (groups.empty() ? L"" : L"; ") + expectedNames[reason] + L" (" + reasons[reason] + L")";
    }
    EXPECT_EQ(report.Text(), std::to_wstring(kFailures) + L" of " + std::to_wstring(kFailures) +
                                 L" photos could not be uploaded: " + groups);
}

// "Upload Photos Now" over many photos that may be on the service already (each upload stops
// with its own sentence, named or not): one note names them all with their number, beside the
// run's other failures; one alone keeps its own sentence; a new run starts without them.
TEST(UploadReport, PhotosThatMayBeOnTheServiceShareOneNote) {
    Client::UploadReport report;
    report.Started(L"", 5);
    report.Ended(L"", Outcome::Failed, Logic::MaybeOnServiceText(L"a.jpg"), 4);
    EXPECT_EQ(report.Text(), Logic::MaybeOnServiceText(L"a.jpg"));
    report.Ended(L"/p/x.jpg", Outcome::Failed, L"Media not found.", 3);
    std::size_t waiting = 3;
    for (const auto* name : {L"b.jpg", L"c.jpg", L"d.jpg"}) {
        report.Ended(L"", Outcome::Failed, Logic::MaybeOnServiceText(name), --waiting);
    }
    EXPECT_EQ(report.Text(),
              L"1 of 5 photos could not be uploaded: x.jpg (Media not found.)\n" +
                  Logic::MaybeOnServiceText({L"a.jpg", L"b.jpg", L"c.jpg", L"d.jpg"}));
    EXPECT_EQ(Logic::MaybeOnServiceName(Logic::MaybeOnServiceText(L"IMG 1.jpg")), L"IMG 1.jpg");
    EXPECT_FALSE(Logic::MaybeOnServiceName(
        Logic::MaybeOnServiceText(std::vector<std::wstring>{L"a.jpg", L"b.jpg"})));
    EXPECT_FALSE(Logic::MaybeOnServiceName(L"The photo a.jpg could not be read."));

    report.Started(L"/p/y.jpg", 0);
    EXPECT_EQ(report.Text(), L"Uploading y.jpg");
}

}  // namespace
