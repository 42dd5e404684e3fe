// Throughput of text conversion and of the XML reader beside a raw Expat parse of the same bytes.
#include <benchmark/benchmark.h>

#include "bench/raw_expat.h"

#include <string>

#include "core/text.h"
#include "core/xml/expat_parser.h"

namespace {

// Appends whole units, so no multi-byte character is cut and the result can run past the request:
// a unit is 33 bytes, so 64 gives 66. The unit mixes UTF-8 sequences of one to four bytes.
std::string mixed_text(std::size_t bytes) {
    const std::string unit = "Photo caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7 summer 2026 ";
    std::string text;
    while (text.size() < bytes) {
        text += unit;
    }
    return text;
}

std::string listing(int items) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lv:response xmlns:lv=\"x\">";
    for (int i = 0; i < items; ++i) {
        // Counting from 100000000000 keeps the last group at twelve digits, so the items are
        // equally long.
        xml += "<lv:media guid=\"5f0c2a7e-1b7c-4c1e-9d0a-" + std::to_string(100000000000 + i) +
               "\" uid=\"friend@example.com\" mime=\"image/jpeg\" generation=\"3\">"
               "<lv:description>Beach at sunset, caf\xc3\xa9 </lv:description></lv:media>";
    }
    return xml + "</lv:response>";
}

void Utf8ToWide(benchmark::State& state) {
    const std::string text = mixed_text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::utf8_to_wide(text));
    }
    // Uses the real text size, since mixed_text may exceed the argument.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Utf8ToWide)->Arg(64)->Arg(64 << 10);

void WideToUtf8(benchmark::State& state) {
    const std::wstring text =
        core::utf8_to_wide(mixed_text(static_cast<std::size_t>(state.range(0))));
    // Throughput is counted in UTF-8 bytes, not wide characters, so the rate compares directly
    // with Utf8ToWide.
    const std::size_t bytes = core::wide_to_utf8(text).size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::wide_to_utf8(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(WideToUtf8)->Arg(64)->Arg(64 << 10);

class counting_handler : public core::xml_content_handler {
public:
    // listing(1000) holds 2001 elements: the root and two for each item.
    std::size_t elements = 0;
    void start_element(const std::wstring&, const core::xml_attributes&) override { ++elements; }
};

void XmlReader(benchmark::State& state) {
    const std::string xml = listing(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Handler and parser are new each round, so the count starts at zero and the parser's
        // construction is timed too.
        counting_handler handler;
        core::expat_parser().parse(xml, &handler);
        benchmark::DoNotOptimize(handler.elements);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(XmlReader)->Arg(1000);

// Parses the same listing as XmlReader; keep the two arguments equal, so that the gap between the
// rates shows the reader's cost over a plain parse.
void RawExpat(benchmark::State& state) {
    const std::string xml = listing(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::raw_expat_parse(xml));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(RawExpat)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
