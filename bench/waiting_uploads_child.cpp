// One start of the client's account over photos waiting to upload, for bench/waiting_uploads.sh:
// the sign-in through the process's job queue as the programs run it (its look-ups of waiting
// uploads queued behind it on the same worker), timed from queueing the sign-in job to
// AccountLogInSucceeded; then the look-ups are waited for, so that the next start finds what they
// kept. With --waiting=N (the first start) the account's store gets N waiting uploads before the
// sign-in: camera-style photos IMG_0001.jpg, IMG_0002.jpg, ..., untitled, each a picture of its own
// that the service does not hold, each with a reservation whose commit was never noted (a look-up
// must answer it). Against the service of LUMIVALE_SERVICE_URL (the load account,
// `--seed-load camera=N`); the store is in $HOME/media. Prints the sign-in's milliseconds.
//
//   bench_waiting_uploads [--waiting=N]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "bench/signin_run.h"
#include "interop/endpoints.h"
#include "interop/values/media.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/store/config_file.h"
#include "logic/store/user.h"
#include "tests/support/service_fixture.h"
#include "tools/service/load.h"

namespace {

namespace fs = std::filesystem;

std::shared_ptr<Logic::UserContext> NewContext(
    const std::shared_ptr<lumivale::test::RecordingProvider>& provider, const fs::path& media) {
    auto settings = std::make_shared<Logic::ConfigSection>(
        std::make_shared<Logic::User>(core::utf8_to_wide(lumivale::service::kLoadUser),
                                      core::utf8_to_wide(lumivale::service::kLoadPassword)));
    settings->MediaFolder = core::from_path(media);
    return std::make_shared<Logic::UserContext>(provider, settings);
}

// Keeps the waiting uploads in the account's store, as uploads killed after their reservation
// leave them.
void KeepWaitingUploads(Logic::UserContext& context, std::size_t count, const fs::path& pictures) {
    fs::create_directories(pictures);
    const std::wstring uid = core::utf8_to_wide(lumivale::service::kLoadUser);
    for (std::size_t i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04zu.jpg", i);
        const fs::path file = pictures / name;
        std::ofstream(file, std::ios::binary)
            << lumivale::test::Service::jpeg(160, 120, static_cast<unsigned>(90000 + i));
        Interop::Media media(Interop::MediaMimeType::Photo());
        media.SetLid(core::utf8_to_wide(name));
        media.SetOwnerUid(uid);
        media.SetAttribute(L"original.name", core::utf8_to_wide(name));
        for (const wchar_t* type : {L"original", L"thumb"}) {
            auto ticket = std::make_shared<Interop::Ticket>(type);
            ticket->SetLocalURL(core::from_path(file));
            media.AddTicket(ticket);
        }
        const auto trace = Logic::BeginUploadJournal(context, media);
        if (!trace) {
            throw std::runtime_error("a waiting upload could not be kept");
        }
        Logic::NoteReserved(context, trace,
                            L"/" + uid + L"/2026-01-01/photo/waiting-" + std::to_wstring(i));
    }
}

// Runs the work on the process's job worker behind what is queued, and waits for it.
void OnWorker(std::function<void()> work) {
    class Step : public Logic::IOReq {
    public:
        explicit Step(std::function<void()> w) : Work(std::move(w)) {}
        std::promise<void> Ran;

    protected:
        bool DoExecute() override {
            Work();
            Ran.set_value();
            return true;
        }

    private:
        std::function<void()> Work;
    };
    auto step = std::make_shared<Step>(std::move(work));
    auto ran = step->Ran.get_future();
    Logic::IOReqManager::instance()->Add(step);
    ran.wait();
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t waiting = 0;
    for (int index = 1; index < argc; ++index) {
        const std::string arg = argv[index];
        if (arg.rfind("--waiting=", 0) == 0) {
            waiting = std::strtoul(arg.c_str() + 10, nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: %s [--waiting=N]\n", argv[0]);
            return 2;
        }
    }
    try {
        Interop::ResetEndpoints();
        const fs::path home = std::getenv("HOME");
        const auto provider = lumivale::test::RecordingProvider::Create();
        bench::Outcome outcome;
        provider->Subscribe(&outcome);
        auto context = NewContext(provider, home / "media");
        if (waiting > 0) {
            KeepWaitingUploads(*context, waiting, home / "pictures");
        }
        provider->SetUserContext(context);
        const auto start = bench::Clock::now();
        Logic::IOReqManager::instance()->Add(
            std::make_shared<Logic::AccountLoginIOReq>(context, provider));
        const auto end = outcome.Wait();
        if (!end) {
            throw std::runtime_error("the sign-in failed");
        }
        const double ms = std::chrono::duration<double, std::milli>(*end - start).count();
        // The look-ups queued behind the sign-in, each queueing the next, until none is left.
        bool more = true;
        while (more) {
            OnWorker([&] { more = context->HasUnsureUploads(); });
        }
        std::printf("%.0f\n", ms);
        provider->ResetUserContext();
        provider->Unsubscribe(&outcome);
        context.reset();
        Logic::ShutdownJobThreads();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_waiting_uploads: %s\n", e.what());
        return 1;
    }
}
