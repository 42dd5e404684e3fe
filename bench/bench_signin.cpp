// One sign-in through the job queue until AccountLogInSucceeded, against the local service seeded
// with 200 authorised friends of 50 photos each (10,000 photos) and 5 subscribed galleries, with
// the photo lists read one by one and 8 at a time, on loopback and with 50 ms added to every
// reply. Beside it, bare clients that send the same 416 requests (one thread over one kept
// connection, and 8 threads) and store nothing: the floor each figure is read against.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "interop/endpoints.h"
#include "interop/ops/account_ops.h"
#include "interop/ops/contacts.h"
#include "interop/ops/galleries.h"
#include "logic/context/listing_fetch.h"
#include "logic/context/user_context.h"
#include "logic/jobs/account_login.h"
#include "logic/jobs/io_req_manager.h"
#include "logic/jobs/io_req_scheduler.h"
#include "tests/support/recording_provider.h"
#include "tools/service/service.h"

namespace {

namespace fs = std::filesystem;

constexpr int Friends = 200;
constexpr int PhotosEach = 50;
constexpr int Galleries = 5;
const std::string Uid = "bench@example.org";
const std::string Password = "secret";

fs::path Root() {
    static const fs::path root = [] {
        const fs::path folder =
            fs::temp_directory_path() / ("lv-bench-signin-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        return folder;
    }();
    return root;
}

lumivale::service::Service& TheService() {
    static lumivale::service::Service* service = [] {
        lumivale::service::Options options;
        options.data_dir = Root() / "certs";
        auto* made = new lumivale::service::Service(options);
        auto& store = made->store();
        store.add_account(Uid, Password);
        const std::string jpeg(300, 'j');
        for (int index = 0; index < Friends; ++index) {
            const std::string name = "friend" + std::to_string(index) + "@example.org";
            store.add_account(name, "pw");
            store.connect(Uid, name);
            for (int photo = 0; photo < PhotosEach; ++photo) {
                store.add_media(name, jpeg, jpeg, "photo " + std::to_string(photo),
                                {{"original.name", "IMG_" + std::to_string(photo) + ".JPG"}});
            }
        }
        for (int index = 0; index < Galleries; ++index) {
            const std::string glid = "g" + std::to_string(index);
            store.add_gallery(glid, "Gallery " + std::to_string(index), "about", jpeg);
            for (int photo = 0; photo < 4; ++photo) {
                store.add_gallery_media(glid, jpeg, jpeg, "gallery photo");
            }
            store.subscribe(Uid, glid);
        }
        made->start();
        ::setenv("LUMIVALE_SERVICE_URL", made->service_url().c_str(), 1);
        ::setenv("LUMIVALE_DOWNLOAD_URL", made->download_url().c_str(), 1);
        ::setenv("LUMIVALE_CA_FILE", made->ca_file().c_str(), 1);
        Interop::ResetEndpoints();
        return made;
    }();
    return *service;
}

// Waits for the end of one sign-in.
class Outcome : public Logic::IEventObserver {
public:
    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::AccountLogInSucceeded&) override { Finish(true); }
    void OnEvent(const Logic::Event::AccountLogInFailed&) override { Finish(false); }

    bool Wait() {
        std::unique_lock<std::mutex> lock(Lock);
        Done.wait(lock, [&] { return Ended; });
        Ended = false;
        return Succeeded;
    }

private:
    void Finish(bool succeeded) {
        std::lock_guard<std::mutex> guard(Lock);
        Ended = true;
        Succeeded = succeeded;
        Done.notify_all();
    }

    std::mutex Lock;
    std::condition_variable Done;
    bool Ended = false;
    bool Succeeded = false;
};

void BM_SignIn(benchmark::State& state) {
    auto& service = TheService();
    service.set_latency(std::chrono::milliseconds(state.range(0)));
    const auto provider = lumivale::test::RecordingProvider::Create();
    Outcome outcome;
    provider->Subscribe(&outcome);
    Logic::IOReqManager queue;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path media =
            Root() / ("media-" + std::to_string(state.range(1)) + "-" +
                      std::to_string(state.range(0)) + "-" + std::to_string(run++));
        auto settings = std::make_shared<Logic::ConfigSection>(
            std::make_shared<Logic::User>(core::utf8_to_wide(Uid), core::utf8_to_wide(Password)));
        settings->MediaFolder = core::from_path(media);
        auto context = std::make_shared<Logic::UserContext>(provider, settings);
        auto job = std::make_shared<Logic::AccountLoginIOReq>(context, provider);
        job->ReadAhead = static_cast<std::size_t>(state.range(1));
        state.ResumeTiming();

        queue.Add(job);
        if (!outcome.Wait()) {
            state.SkipWithError("the sign-in failed");
            break;
        }

        state.PauseTiming();
        provider->ResetUserContext();
        provider->ClearRecords();
        job.reset();
        context.reset();
        std::error_code ignored;
        fs::remove_all(media, ignored);
        state.ResumeTiming();
    }
    queue.Shutdown();
    provider->Unsubscribe(&outcome);
    service.set_latency(std::chrono::milliseconds(0));
}

// The same 416 requests without storing anything, the owners' lists spread over `threads`.
void BM_BareClient(benchmark::State& state) {
    auto& service = TheService();
    service.set_latency(std::chrono::milliseconds(state.range(0)));
    const auto threads = static_cast<std::size_t>(state.range(1));
    const std::wstring uid = core::utf8_to_wide(Uid);
    const auto account = std::make_shared<Interop::Account>(uid, core::utf8_to_wide(Password));
    const std::wstring token = account->GetToken();
    const std::wstring folder = core::from_path(Root() / "bare" / "metadata");
    fs::create_directories(Root() / "bare" / "metadata");
    std::vector<std::wstring> owners;
    for (int index = 0; index < Friends; ++index) {
        owners.push_back(core::utf8_to_wide("friend" + std::to_string(index) + "@example.org"));
    }
    owners.push_back(uid);
    for (auto _ : state) {
        Interop::GetAccountProfileRequest(token).Invoke();
        Interop::GetContactsRequest(token, folder).Invoke();
        Interop::GetAllGalleriesRequest(token).Invoke();
        {
            Logic::ListingPrefetch lists(
                owners,
                [&](const std::wstring& owner) {
                    return Logic::FetchUserListing(owner, token, folder);
                },
                threads);
            for (const auto& owner : owners) {
                benchmark::DoNotOptimize(lists.Get(owner).get().size());
            }
        }
        const auto subscribed = Interop::GetSubscribedGalleriesRequest(token).Invoke();
        for (const auto& gallery : subscribed) {
            benchmark::DoNotOptimize(
                Logic::FetchGalleryListing(gallery->GetGlid(), token, folder).size());
        }
    }
    service.set_latency(std::chrono::milliseconds(0));
}

// One timed sign-in per repetition; the loopback runs are repeated more often.
void LoopbackRuns(benchmark::internal::Benchmark* bench) {
    bench->Iterations(1)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
}

void SlowRuns(benchmark::internal::Benchmark* bench) {
    bench->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
}

// {added latency in ms, photo lists read at once} and {added latency in ms, threads}.
BENCHMARK(BM_SignIn)
    ->ArgNames({"latency_ms", "read_ahead"})
    ->Args({0, 1})
    ->Args({0, 8})
    ->Apply(LoopbackRuns);
BENCHMARK(BM_BareClient)->ArgNames({"latency_ms", "threads"})->Args({0, 1})->Apply(LoopbackRuns);
BENCHMARK(BM_SignIn)
    ->ArgNames({"latency_ms", "read_ahead"})
    ->Args({50, 1})
    ->Args({50, 8})
    ->Apply(SlowRuns);
BENCHMARK(BM_BareClient)
    ->ArgNames({"latency_ms", "threads"})
    ->Args({50, 1})
    ->Args({50, 8})
    ->Apply(SlowRuns);

}  // namespace

int main(int argc, char** argv) {
    Root();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Logic::ShutdownJobThreads();
    std::error_code ignored;
    fs::remove_all(Root(), ignored);
    return 0;
}
