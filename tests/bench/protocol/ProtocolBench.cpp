// Throughput of the table-driven CRC-16 and of the phrase conversion of a plate.
#include <benchmark/benchmark.h>

#include <random>

#include "protocol/ICESDK.h"
#include "protocol/UnitCRC16.h"

namespace {

// Fills state.range(0) bytes from a fixed seed (16), so every run hashes the same input; bytes
// processed turn the time into throughput.
void BM_Crc16(benchmark::State& state) {
    tavo::Bytes input(static_cast<std::size_t>(state.range(0)), '\0');
    std::mt19937 random(16);
    for (char& c : input)
        c = static_cast<char>(random() & 0xFF);
    for (auto _ : state)
        benchmark::DoNotOptimize(tavo::Crc16(input));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// 32 bytes, 4 KiB and 1 MiB set the per-call cost beside the rate on long input.
BENCHMARK(BM_Crc16)->Arg(32)->Arg(4 << 10)->Arg(1 << 20);

void BM_ConvertPlateToPhrases(benchmark::State& state) {
    const tavo::GbkView plate = tavo::AsGbk("\xC3\xF6\x41R2346"); // 闽AR2346
    // DoNotOptimize keeps each result, so the conversion is not dropped.
    for (auto _ : state)
        benchmark::DoNotOptimize(tavo::ConvertTextToPhrases(plate));
}
BENCHMARK(BM_ConvertPlateToPhrases);

} // namespace
