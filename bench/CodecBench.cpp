// Frames built and checked per second by the codec the console sends and
// receives with. Figures only; nothing here is a pass or a fail.
#include "protocol/FrameCodec.h"

#include <benchmark/benchmark.h>

#include <utility>

namespace {

// The request of "读取CH1" to station 1 as hex text, the codec's text form.
constexpr const char* kReadCh1Text = "01 03 00 28 00 01";

// A "读取所有" reply: 8 temperatures of 25.0 °C, 21 bytes with its CRC.
ByteFrame ReadAllReply()
{
    ByteFrame reply{0x01, 0x03, 0x10};
    for (int channel = 0; channel < 8; ++channel) {
        reply.push_back(0x00);
        reply.push_back(0xFA);
    }
    return WithCrc16(std::move(reply));
}

void BM_BuildRequestFrame(benchmark::State& state)
{
    for ([[maybe_unused]] auto _ : state) {
        auto frame = BuildRequestFrame(kReadCh1Text);
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildRequestFrame);

void BM_CheckFrameCrc(benchmark::State& state)
{
    const ByteFrame reply = ReadAllReply();
    if (!CheckFrameCrc(reply, static_cast<std::int16_t>(reply.size()))) {
        state.SkipWithError("reply fixture has a wrong CRC");
        return;
    }
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(reply.data());
        bool ok = CheckFrameCrc(reply, static_cast<std::int16_t>(reply.size()));
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CheckFrameCrc);

void BM_BytesToHexText(benchmark::State& state)
{
    const ByteFrame reply = ReadAllReply();
    for ([[maybe_unused]] auto _ : state) {
        auto text = BytesToHexText(reply);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BytesToHexText);

} // namespace
