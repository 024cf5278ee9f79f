// Power-analyser simulator, the instrument: converter, calibration, registers, stream.
#include "instrument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "link/pmx_wire.h"

namespace zolt::pmxsim {

// ---- converter and calibration ----

const double VoltageRanges[RangeCount] = {300.0, 150.0, 80.0, 40.0, 20.0, 10.0};
const double CurrentRanges[RangeCount] = {10.0, 5.0, 2.0, 1.0, 0.5, 0.25};

namespace {

// Any index outside 0..5 is pinned to the nearer end, so a register field of 6 or 7 selects range
// 5 and a negative argument selects range 0.
int ClampRange(int range) { return std::clamp(range, 0, RangeCount - 1); }

// Counts scale with the fraction of the range, then take the range's gain and offset; halving,
// rounding and doubling gives the nearest even count before the clip, with ties going to the even
// half in the default rounding mode.
int32_t Reading(double fraction, double gain, double offsetCounts) {
  const double counts = fraction * CountsAtFullScale * gain + offsetCounts;
  const double even = 2.0 * std::nearbyint(counts / 2.0);
  return static_cast<int32_t>(std::clamp(even, double{link::PmxSampleMin}, double{link::PmxSampleMax}));
}

// The key prints the value in shortest %g form, so full scale on range 0 gives
// "300V=300.000V,6003250" and CR LF; snprintf cuts off any text longer than the buffers.
std::string FormatPoint(double value, const char* unit, int32_t reading) {
  char key[32];
  std::snprintf(key, sizeof key, "%g%s", value, unit);
  char line[96];
  std::snprintf(line, sizeof line, "%s=%.3f%s,%d\r\n", key, value, unit, reading);
  return line;
}

}  // namespace

int32_t VoltageReading(double volts, int range) {
  range = ClampRange(range);
  // Range r has gain 1 + 0.0005(r+1) and an offset of 250(r+1) counts, so full scale on range 0
  // reads 6000000 × 1.0005 + 250 = 6003250.
  return Reading(volts / VoltageRanges[range], 1.0 + 0.0005 * (range + 1), 250.0 * (range + 1));
}

int32_t CurrentReading(double amperes, int range) {
  range = ClampRange(range);
  // Here the gain falls with the range and the offset is negative: 5 A on range 0 reads 0.5 ×
  // 6000000 × 0.9996 − 180 = 2998620.
  return Reading(amperes / CurrentRanges[range], 1.0 - 0.0004 * (range + 1), -180.0 * (range + 1));
}

std::string DefaultCalibrationFile() {
  std::string file = "01/01/2025 12:00:00\r\n";
  // Voltage points come first for ranges 0 to 5, positive full scale before negative; the current
  // points follow in the same order.
  for (int range = 0; range < RangeCount; ++range) {
    const double full = VoltageRanges[range];
    file += FormatPoint(full, "V", VoltageReading(full, range));
    file += FormatPoint(-full, "V", VoltageReading(-full, range));
  }
  for (int range = 0; range < RangeCount; ++range) {
    const double full = CurrentRanges[range];
    file += FormatPoint(full, "A", CurrentReading(full, range));
    file += FormatPoint(-full, "A", CurrentReading(-full, range));
  }
  return file;
}

uint16_t SideChannelWord(int index) {
  // Only the low 16 bits of the product plus constant are kept, so an index gives the same word on
  // every run.
  return static_cast<uint16_t>((static_cast<uint32_t>(index) * 40503u + 0x2545u) & 0xFFFFu);
}

// ---- registers and packets ----

void TakeHostBytes(Registers& registers, const uint8_t* bytes, size_t count) {
  std::vector<uint8_t>& pending = registers.pending;
  pending.insert(pending.end(), bytes, bytes + count);
  size_t at = 0;
  auto word = [&pending](size_t i) { return (uint32_t{pending[i]} << 8) | pending[i + 1]; };
  while (pending.size() - at >= 8) {
    // A packet is four big-endian words, and the fourth must equal 0x5555 plus the other three,
    // modulo 65536; for 81 01 00 01 00 00 the check word is 0xD657.
    const uint32_t sum = (0x5555u + word(at) + word(at + 2) + word(at + 4)) & 0xFFFFu;
    if (sum != word(at + 6)) {
      ++registers.badPackets;
      ++at;  // slide on until packets line up again
      continue;
    }
    // The top bit of the first byte marks a write and the other 15 bits are the address; the
    // example packet writes 0x00010000 to register 1, setting the stream-enable bit.
    const uint32_t address = ((pending[at] & 0x7Fu) << 8) | pending[at + 1];
    const uint32_t value = (word(at + 2) << 16) | word(at + 4);
    if ((pending[at] & 0x80) != 0) {
      // A write to address 32 or above is counted but changes nothing; a read packet for any
      // address but 0 is consumed without effect.
      if (address < RegisterCount) registers.value[address] = value;
      ++registers.writes;
    } else if (address == 0) {
      ++registers.polls;
    }
    at += 8;
  }
  // Bytes too few for a whole packet stay in pending and are joined by the next call's bytes.
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
}

bool StreamEnabled(const Registers& registers) { return (registers.value[1] & (1u << 16)) != 0; }
int VoltageRangeIndex(const Registers& registers) {
  // The voltage index is bits 3 to 5 and the current index bits 0 to 2: 211 (192 + 2 × 8 + 3)
  // selects 80 V and 1 A.
  return ClampRange(static_cast<int>((registers.value[2] >> 3) & 7));
}
int CurrentRangeIndex(const Registers& registers) {
  return ClampRange(static_cast<int>(registers.value[2] & 7));
}

// ---- the stream ----

std::vector<uint8_t> FrameBytes(uint64_t index, const Options& options, int voltageRange,
                                int currentRange) {
  int32_t voltage[link::PmxFrameSamples];
  int32_t current[link::PmxFrameSamples];
  const double omega = 2.0 * std::numbers::pi * options.frequencyHz;
  const double lag = options.phaseDegrees * std::numbers::pi / 180.0;
  for (int i = 0; i < link::PmxFrameSamples; ++i) {
    // Time counts samples from the stream's start, so the sine runs on across frames: sample 3 of
    // frame 2 is sample 13, at 13/16000 s.
    const double t = static_cast<double>(index * link::PmxFrameSamples + i) / SamplesPerSecond;
    voltage[i] = VoltageReading(options.voltageOffset + options.voltagePeak * std::sin(omega * t), voltageRange);
    current[i] = CurrentReading(options.currentPeak * std::sin(omega * t - lag), currentRange);
  }
  // The position wraps once per block; index 8210 gives position 18, bit 2 of word 1, counted from
  // the low bit.
  const int bit = static_cast<int>(index % (link::PmxSideChannelWords * 16));
  const bool data = ((SideChannelWord(bit / 16) >> (bit % 16)) & 1) != 0;
  const link::PmxFrameBytesArray frame = link::EncodePmxFrame(voltage, current, data, bit == 0);
  return std::vector<uint8_t>(frame.begin(), frame.end());
}

void FollowStreamEnable(Stream& stream, const Registers& registers, int64_t nowUs) {
  const bool enabled = StreamEnabled(registers);
  // Only a rising edge restarts; a fresh start sets the frame count back to 0, which also restarts
  // the side-channel block.
  if (enabled && !stream.running) {
    stream.running = true;
    stream.startUs = nowUs;
    stream.framesMade = 0;
  } else if (!enabled) {
    stream.running = false;  // frames already made stay queued
  }
}

size_t QueuedBytes(const Stream& stream) { return stream.queue.size() - stream.head; }

namespace {

// A random number of frame `index` of a stream, the same at every run with the same seed
// however the host reads (splitmix64 of the two).
uint64_t RandomOfFrame(uint64_t seed, uint64_t index) {
  uint64_t z = seed * 0x9E3779B97F4A7C15u + index + 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

}  // namespace

void MakeDueFrames(Stream& stream, const Registers& registers, const Options& options,
                   int64_t nowUs) {
  if (!stream.running) return;
  int64_t elapsedUs = nowUs - stream.startUs;
  // The cap stops new frames falling due, although the stream still counts as running.
  if (options.silentAfterMs >= 0) elapsedUs = std::min(elapsedUs, options.silentAfterMs * 1000);
  // Division rounds down: 1000 µs after the start 3.2 frames are due, so 3; a clock before the
  // start gives 0.
  const uint64_t due = static_cast<uint64_t>(std::max<int64_t>(elapsedUs, 0)) * FramesPerSecond / 1000000;
  if (due <= stream.framesMade) return;
  // A host that falls behind loses the frames that no longer fit, whole.
  const uint64_t room = (QueueLimitBytes - std::min(QueueLimitBytes, QueuedBytes(stream))) /
                        link::PmxFrameBytes;
  // With 60000 bytes queued, room is 5536 / 30 = 184 frames; if more are due the count jumps so
  // only the newest 184 are built.
  if (due - stream.framesMade > room) stream.framesMade = due - room;
  // Read once, so every frame made in one call uses register 2 as it stands now.
  const int voltageRange = VoltageRangeIndex(registers);
  const int currentRange = CurrentRangeIndex(registers);
  for (; stream.framesMade < due; ++stream.framesMade) {
    const uint64_t index = stream.framesMade;
    std::vector<uint8_t> frame = FrameBytes(index, options, voltageRange, currentRange);
    // Counted from 1: badEvery 3 spoils indices 2, 5, 8 and on.
    if (options.badEvery > 0 && (index + 1) % static_cast<uint64_t>(options.badEvery) == 0) {
      frame[2] ^= 1;  // the check byte's bit 0 no longer matches the sum
    }
    const uint64_t burstEvery = static_cast<uint64_t>(options.burstEvery);
    // With burstBad 3 and burstEvery 10, indices 7 to 9, 17 to 19 and so on are spoiled.
    if (burstEvery > 0 && index % burstEvery >= burstEvery - static_cast<uint64_t>(options.burstBad)) {
      frame[2] ^= 1;  // a burst: the last burstBad frames of every burstEvery
    }
    const uint64_t dropEvery = static_cast<uint64_t>(options.dropByteEvery);
    if ((options.dropByteAt >= 0 && index == static_cast<uint64_t>(options.dropByteAt)) ||
        (dropEvery > 0 && (index + 1) % dropEvery == 0)) {
      // dropByteAt counts frames from the stream's start; removing byte 7 leaves 29 bytes.
      frame.erase(frame.begin() + 7);
    }
    const uint64_t random = RandomOfFrame(static_cast<uint64_t>(options.seed), index);
    // The low bits decide whether the frame loses a byte and the high 32 bits where, over its
    // current length, so a frame already shortened can lose a second byte.
    if (options.dropByteRandom > 0 && random % static_cast<uint64_t>(options.dropByteRandom) == 0) {
      frame.erase(frame.begin() + static_cast<std::ptrdiff_t>((random >> 32) % frame.size()));
    }
    stream.queue.insert(stream.queue.end(), frame.begin(), frame.end());
  }
}

size_t TakeQueuedBytes(Stream& stream, uint8_t* out, size_t count) {
  const size_t taken = std::min(count, QueuedBytes(stream));
  std::copy_n(stream.queue.begin() + static_cast<std::ptrdiff_t>(stream.head), taken, out);
  stream.head += taken;
  // Once all is read the vector is emptied; otherwise, past QueueLimitBytes read, the read front
  // is erased so the vector stops growing.
  if (stream.head == stream.queue.size()) {
    stream.queue.clear();
    stream.head = 0;
  } else if (stream.head > QueueLimitBytes) {
    stream.queue.erase(stream.queue.begin(), stream.queue.begin() + static_cast<std::ptrdiff_t>(stream.head));
    stream.head = 0;
  }
  return taken;
}

}  // namespace zolt::pmxsim
