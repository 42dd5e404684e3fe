// Reading a media listing reply of 10,000 media with meta-data into the protocol's values,
// beside a bare Expat parse of the same bytes (callbacks that only count).
#include <benchmark/benchmark.h>

#include "bench/raw_expat.h"

#include <memory>
#include <string>

#include "core/xml/expat_parser.h"
#include "interop/ops/media_reply.h"

namespace {

constexpr int kMedia = 10000;

// A get-user-media reply as the service writes it: one `media` per photo with four attributes.
std::string listing_reply(int count) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lv:get-user-media-response "
        "xmlns:lv=\"http://lumivale.com/protocol/1.0/client-server.xsd\">\n";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(100000000000LL + i);
        xml +=
            "  <lv:media mime-type=\"photo\" uid=\"friend@example.com\" "
            "guid=\"/friend@example.com/2026-12-12/photo/5f0c2a7e-1b7c-4c1e-9d0a-" +
            n +
            "\">\n    <lv:meta-data>\n"
            "      <lv:attribute name=\"original.name\">IMG_" +
            n +
            ".jpg</lv:attribute>\n"
            "      <lv:attribute name=\"hash.code\">9999999</lv:attribute>\n"
            "      <lv:attribute name=\"hash.type\">MD5</lv:attribute>\n"
            "      <lv:attribute name=\"title\">Caf\xc3\xa9 at the harbour</lv:attribute>\n"
            "    </lv:meta-data>\n  </lv:media>\n";
    }
    return xml + "</lv:get-user-media-response>\n";
}

const std::string& reply() {
    static const std::string text = listing_reply(kMedia);
    return text;
}

// The reply read as the exchange reads it; the caller then owns the values, so releasing them
// is timed apart (ListingReplyToValuesAndRelease).
void ListingReplyToValues(benchmark::State& state) {
    const std::string& xml = reply();
    for (auto _ : state) {
        auto handler = std::make_unique<Interop::MediaReplyHandler>(
            Interop::MediaReplies::UserMedia, Interop::MediaRequest::Collection());
        core::expat_parser().parse(xml, handler.get());
        benchmark::DoNotOptimize(handler->GetResult()->GetCount());
        state.PauseTiming();
        handler.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
    state.counters["media"] = kMedia;
}
BENCHMARK(ListingReplyToValues)->Unit(benchmark::kMillisecond);

void ListingReplyToValuesAndRelease(benchmark::State& state) {
    const std::string& xml = reply();
    for (auto _ : state) {
        Interop::MediaReplyHandler handler(Interop::MediaReplies::UserMedia, {});
        core::expat_parser().parse(xml, &handler);
        benchmark::DoNotOptimize(handler.GetResult()->GetCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(ListingReplyToValuesAndRelease)->Unit(benchmark::kMillisecond);

void ListingReplyBareExpat(benchmark::State& state) {
    const std::string& xml = reply();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::raw_expat_parse(xml));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(ListingReplyBareExpat)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
