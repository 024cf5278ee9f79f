// Assembling the power analyser's stream into blocks as the comms thread does
// (TakePmxBlockRead, FillMissingPmxSamples): a clean stream, 320 frames a block, each
// checked and its ten samples converted to volts and amperes; and a stream that loses a
// byte every 20 frames at random places and bursts of 40 bad frames twice a second,
// which also counts the samples taken that are not the ones sent at their time (the
// counter `wrong`, to stay 0 however long it runs; where the time breaks, `breaks`, the
// samples after may lie a frame off) and the bytes lost (`slips`).
// Target: at most 20 us per block.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "link/pmx_ring.h"
#include "link/pmx_wire.h"

namespace {

using namespace zolt::link;

constexpr double VoltageGain = 5e-5, CurrentGain = 1.6e-6;

int32_t Sine(double hz, int64_t sample, double peak, double phase) {
  return static_cast<int32_t>(peak * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(sample) / 16000.0 - phase)) &
         ~1;
}

PmxFrameBytesArray SineFrame(double hz, int64_t frame) {
  int32_t voltage[PmxFrameSamples], current[PmxFrameSamples];
  for (int i = 0; i < PmxFrameSamples; ++i) {
    voltage[i] = Sine(hz, frame * PmxFrameSamples + i, 6.5e6, 0.0);
    current[i] = Sine(hz, frame * PmxFrameSamples + i, 3.0e6, 0.5);
  }
  return EncodePmxFrame(voltage, current, frame % 3 == 0, frame % 8192 == 0);
}

// 50 Hz repeats every 64 frames, so one block read round and round is a seamless stream.
void BM_DecodePmxBlock(benchmark::State& state) {
  std::vector<uint8_t> block;
  for (int frame = 0; frame < PmxFramesPerBlock; ++frame) {
    const PmxFrameBytesArray encoded = SineFrame(50.0, frame);
    block.insert(block.end(), encoded.begin(), encoded.end());
  }
  const PmxConversion conversion{VoltageGain, 0.01, CurrentGain, -0.002};
  static PmxBlockAssembly assembly;
  PmxAlignment alignment;
  PmxSideChannel side;
  size_t at = 0;
  for (auto _ : state) {
    for (; !PmxBlockComplete(assembly); at = (at + PmxFrameBytes) % block.size()) {
      TakePmxBlockRead(assembly, alignment, std::span(block).subspan(at, PmxFrameBytes), conversion, side);
    }
    FillMissingPmxSamples(assembly);
    benchmark::DoNotOptimize(assembly.Voltage);
    benchmark::DoNotOptimize(assembly.Current);
    StartNextPmxBlock(assembly);
  }
}
BENCHMARK(BM_DecodePmxBlock)->Unit(benchmark::kMicrosecond);

// 52.5129 Hz with a byte lost every 20 frames on average and 40 bad frames in every 1,600:
// a new stretch of stream is made whenever the last is read, outside the timing.
void BM_DecodePmxBlockWithSlips(benchmark::State& state) {
  constexpr double Hz = 52.5129;
  constexpr int StretchFrames = 64 * PmxFramesPerBlock;
  std::mt19937 random(5);
  std::vector<uint8_t> stretch;
  int64_t made = 0, slips = 0, wrong = 0, lost = 0, blocks = 0, breaks = 0, late = 0;
  bool broken = false;
  size_t at = 0;
  const auto makeStretch = [&] {
    stretch.clear();
    for (int k = 0; k < StretchFrames; ++k, ++made) {
      PmxFrameBytesArray frame = SineFrame(Hz, made);
      if (made % 1600 >= 1560) frame[2] ^= 1;
      const int drop = random() % 20 == 0 ? static_cast<int>(random() % PmxFrameBytes) : -1;
      slips += drop >= 0;
      for (int i = 0; i < PmxFrameBytes; ++i)
        if (i != drop) stretch.push_back(frame[i]);
    }
    at = 0;
  };
  const PmxConversion conversion{VoltageGain, 0.0, CurrentGain, 0.0};
  static PmxBlockAssembly assembly;
  assembly = {};
  PmxAlignment alignment;
  PmxSideChannel side;
  makeStretch();
  for (auto _ : state) {
    while (!PmxBlockComplete(assembly)) {
      const size_t want = static_cast<size_t>(PmxNextReadBytes(alignment));
      if (at + want > stretch.size()) {
        state.PauseTiming();
        stretch.erase(stretch.begin(), stretch.begin() + static_cast<std::ptrdiff_t>(at));
        const std::vector<uint8_t> rest = stretch;
        makeStretch();
        stretch.insert(stretch.begin(), rest.begin(), rest.end());
        state.ResumeTiming();
      }
      TakePmxBlockRead(assembly, alignment, std::span(stretch).subspan(at, want), conversion, side);
      at += want;
    }
    state.PauseTiming();
    for (int t = 0; t < PmxFramesPerBlock; ++t) {
      lost += !assembly.Taken[t];
      broken = broken || assembly.Break[t];
      breaks += assembly.Break[t];
      // Whether the frame-time holds frame k as sent; where the time broke, it may lie a
      // frame off.
      const auto sent = [&](int64_t k) {
        for (int i = 0; i < PmxFrameSamples; ++i) {
          const int64_t sample = k * PmxFrameSamples + i;
          if (assembly.Voltage[t * PmxFrameSamples + i] != Sine(Hz, sample, 6.5e6, 0.0) * VoltageGain ||
              assembly.Current[t * PmxFrameSamples + i] != Sine(Hz, sample, 3.0e6, 0.5) * CurrentGain)
            return false;
        }
        return true;
      };
      const int64_t k = blocks * PmxFramesPerBlock + t + late;
      if (!assembly.Taken[t] || sent(k)) continue;
      int move = broken ? -1 : 2;
      while (move <= 1 && !sent(k + move)) ++move;
      if (move <= 1) late += move; else wrong += PmxFrameSamples;
      broken = false;
    }
    ++blocks;
    state.ResumeTiming();
    FillMissingPmxSamples(assembly);
    benchmark::DoNotOptimize(assembly.Voltage);
    StartNextPmxBlock(assembly);
  }
  state.counters["slips"] = static_cast<double>(slips);
  state.counters["wrong"] = static_cast<double>(wrong);
  state.counters["breaks"] = static_cast<double>(breaks);
  state.counters["lost_per_slip"] = slips > 0 ? static_cast<double>(lost - blocks * PmxFramesPerBlock / 40) / slips : 0.0;
}
BENCHMARK(BM_DecodePmxBlockWithSlips)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
