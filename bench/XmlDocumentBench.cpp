// Writing and reading back a document of about 1 MiB: many small valued
// elements, as settings and key records have them, with some texts that need
// escaping.
#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// The stopping point for FillDocument's running estimate: 1 << 20 is 1,048,576 bytes.
constexpr size_t kTargetBytes = 1 << 20;

void FillDocument(CGoXmlDocument& document)
{
    CGoXmlTag* body = document.GetBody();
    size_t approximate = 0;
    // With 110 added per record, the loop stops once 110 × n reaches 1,048,576, which first
    // happens at n = 9,533 records (ids 0 to 9532).
    for (int i = 0; approximate < kTargetBytes; ++i) {
        CGoXmlTag* record = body->AddChild("Record");
        record->SetAttribute("id", std::to_string(i).c_str());
        GoXmlWriteInt(record, "Port", 6000 + i);
        GoXmlWriteString(record, "Name", "entry \"quoted\" <tagged> line\nbreak");
        GoXmlWriteDouble(record, "Ratio", i / 7.0);
        approximate += 110;  // a little less than a record takes, so the text passes 1 MiB
    }
}

std::string Serialize(const CGoXmlDocument& document)
{
    BYTE* buffer = nullptr;
    DWORD length = 0;
    GoWriteXmlDocumentToMem(document, &buffer, &length, false);
    // Holding the writer's buffer in unique_ptr<BYTE[]> releases it with delete[] once its bytes
    // are copied into the returned string.
    std::unique_ptr<BYTE[]> owned(buffer);
    return std::string(reinterpret_cast<const char*>(buffer), length);
}

void BM_WriteDocument(benchmark::State& state)
{
    CGoXmlDocument document;
    FillDocument(document);
    size_t bytes = 0;
    for (auto _ : state) {
        BYTE* buffer = nullptr;
        DWORD length = 0;
        // The two registered runs, Arg(0) and Arg(1), differ only in the writer's last argument,
        // false or true.
        if (GoWriteXmlDocumentToMem(document, &buffer, &length, state.range(0) != 0) != S_OK) {
            state.SkipWithError("write failed");
        }
        std::unique_ptr<BYTE[]> owned(buffer);
        // Only the last length is kept: the document does not change between iterations, so every
        // write is taken to give the same size.
        bytes = length;
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadDocument(benchmark::State& state)
{
    CGoXmlDocument source;
    FillDocument(source);
    // Written once before timing, so the loop measures parsing alone.
    const std::string bytes = Serialize(source);
    for (auto _ : state) {
        // A fresh document each iteration, so every parse starts from an empty tree.
        CGoXmlDocument document;
        if (GoReadXmlDocumentFromMem(document, bytes.data(), static_cast<int>(bytes.size())) != S_OK) {
            state.SkipWithError("read failed");
        }
        benchmark::DoNotOptimize(document.GetBody());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    // Reports the size actually parsed, since the fill only estimates it.
    state.counters["document_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
