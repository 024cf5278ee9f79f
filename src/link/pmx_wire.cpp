// The power analyser's wire format: sample frames, read alignment, side channel.
#include "link/pmx_wire.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zolt::link {

namespace {

constexpr int CheckWords = 8;

// Byte offset of word n's low byte, which carries its flag in bit 0.
constexpr int FlagByte(int word) { return 3 * word + 2; }

}  // namespace

// ---- sample frames ----

int32_t PmxWordSample(uint8_t high, uint8_t middle, uint8_t low) {
  const int32_t raw = (int32_t{high} << 16) | (int32_t{middle} << 8) | (low & 0xFE);
  return raw >= 0x800000 ? raw - 0x1000000 : raw;
}

namespace {

// The decoding of one frame's 30 bytes, inlined where frames are taken so that the path
// of a good frame makes no call.
[[gnu::always_inline]] inline void DecodeFrameBytes(const uint8_t* b, PmxFrame& frame) {
  // One pass over the ten words: samples, the flag-free byte sum, and the flags (bit n
  // from word n).
  uint32_t sum = 0, flags = 0;
#pragma GCC unroll 5
  for (int i = 0; i < PmxFrameSamples; ++i) {
    const uint8_t* voltage = b + 6 * i;
    const uint8_t* current = voltage + 3;
    frame.Voltage[i] = PmxWordSample(voltage[0], voltage[1], voltage[2]);
    frame.Current[i] = PmxWordSample(current[0], current[1], current[2]);
    sum += voltage[0] + voltage[1] + (voltage[2] & 0xFEu) + current[0] + current[1] +
           (current[2] & 0xFEu);
    flags |= ((voltage[2] & 1u) | ((current[2] & 1u) << 1)) << (2 * i);
  }
  frame.CheckByte = static_cast<uint8_t>(flags & 0xFF);
  frame.ByteSum = static_cast<uint8_t>(sum & 0xFF);
  frame.SideData = (flags >> 8 & 1) != 0;
  frame.SideStart = (flags >> 9 & 1) != 0;
}

}  // namespace

bool DecodePmxFrame(std::span<const uint8_t> bytes, PmxFrame& frame) {
  if (bytes.size() < PmxFrameBytes) return false;
  DecodeFrameBytes(bytes.data(), frame);
  return true;
}

PmxFrameBytesArray EncodePmxFrame(const int32_t (&voltage)[PmxFrameSamples],
                                  const int32_t (&current)[PmxFrameSamples], bool sideData,
                                  bool sideStart) {
  PmxFrameBytesArray bytes{};
  uint32_t sum = 0;
  // Word 2i is voltage sample i, word 2i + 1 current sample i.
  for (int i = 0; i < PmxFrameSamples; ++i) {
    const int32_t samples[2] = {voltage[i], current[i]};
    for (int channel = 0; channel < 2; ++channel) {
      const int word = 2 * i + channel;
      const int32_t sample = std::clamp(samples[channel], PmxSampleMin, PmxSampleMax);
      const uint32_t raw = static_cast<uint32_t>(sample) & 0xFFFFFEu;
      for (int k = 0; k < 3; ++k) {
        bytes[3 * word + k] = static_cast<uint8_t>(raw >> (8 * (2 - k)));
        sum += bytes[3 * word + k];
      }
    }
  }
  const uint8_t check = static_cast<uint8_t>(sum & 0xFF);
  for (int word = 0; word < CheckWords; ++word) bytes[FlagByte(word)] |= (check >> word) & 1;
  bytes[FlagByte(8)] |= sideData ? 1 : 0;
  bytes[FlagByte(9)] |= sideStart ? 1 : 0;
  return bytes;
}

// ---- alignment on the stream ----

namespace {

// Keeps the bytes of a bad read as the newest of the bad reads in a row (the oldest
// dropped beyond PmxRecentBytes); the first of a row starts them afresh.
void RememberBadRead(PmxAlignment& a, std::span<const uint8_t> bytes) {
  const int count = static_cast<int>(std::min<size_t>(bytes.size(), PmxFrameBytes));
  const int kept = a.BadInARow == 0 ? 0 : std::min(a.RecentEnd, PmxRecentBytes - count);
  std::memmove(a.Recent, a.Recent + a.RecentEnd - kept, static_cast<size_t>(kept));
  std::memcpy(a.Recent + kept, bytes.data(), static_cast<size_t>(count));
  a.RecentEnd = kept + count;
}

// Where in Recent the first of PmxShiftFrames frames in a row begins that pass their check
// 1 to 29 bytes off the reads, the last of them ending 1 to 29 bytes before the end of
// Recent (so the frame after them begins in Recent); -1 when there are none.
int FramesOffTheReads(const PmxAlignment& a) {
  for (int skip = 1; skip < PmxFrameBytes; ++skip) {
    const int first = a.RecentEnd - PmxRecentBytes + skip;
    if (first < 0) continue;
    int passed = 0;
    PmxFrame frame;
    while (passed < PmxShiftFrames &&
           (DecodeFrameBytes(a.Recent + first + passed * PmxFrameBytes, frame), frame.Good())) {
      ++passed;
    }
    if (passed == PmxShiftFrames) return first;
  }
  return -1;
}

// A bad read: kept with the bad reads in a row, and from the fourth of them on, a shift
// when they show frames off the reads. Out of line, so that the path of good frames
// stays short.
[[gnu::noinline]] PmxReadOutcome TakeBadRead(PmxAlignment& a, std::span<const uint8_t> bytes) {
  RememberBadRead(a, bytes);
  a.FoundAt = -1;
  if (++a.BadInARow <= PmxShiftFrames) return PmxReadOutcome::Bad;
  const int found = FramesOffTheReads(a);
  if (found < 0) return PmxReadOutcome::Bad;
  a.BadInARow = 0;
  a.FoundAt = found;
  a.Kept = a.RecentEnd - found - PmxShiftFrames * PmxFrameBytes;
  return PmxReadOutcome::Bad;
}

// The read that completes the frame begun in the bad reads of a shift.
[[gnu::noinline]] PmxReadOutcome TakeCompletingRead(PmxAlignment& a, std::span<const uint8_t> bytes,
                                                    PmxFrame& frame) {
  uint8_t whole[PmxFrameBytes];
  const int kept = a.Kept;
  const int count = static_cast<int>(std::min<size_t>(bytes.size(), static_cast<size_t>(PmxFrameBytes - kept)));
  std::memcpy(whole, a.Recent + a.RecentEnd - kept, static_cast<size_t>(kept));
  std::memcpy(whole + kept, bytes.data(), static_cast<size_t>(count));
  a.Kept = 0;
  if (kept + count == PmxFrameBytes && (DecodeFrameBytes(whole, frame), frame.Good())) {
    return PmxReadOutcome::Good;
  }
  return TakeBadRead(a, std::span<const uint8_t>(whole, static_cast<size_t>(kept + count)));
}

}  // namespace

PmxReadOutcome TakePmxRead(std::span<const uint8_t> bytes, PmxAlignment& alignment, PmxFrame& frame) {
  PmxAlignment& a = alignment;
  if (a.Kept != 0) return TakeCompletingRead(a, bytes, frame);
  if (bytes.size() >= PmxFrameBytes && (DecodeFrameBytes(bytes.data(), frame), frame.Good())) {
    a.BadInARow = 0;
    return PmxReadOutcome::Good;
  }
  return TakeBadRead(a, bytes);
}

// ---- side channel ----

void CollectSideChannelBit(PmxSideChannel& channel, bool start, bool data) {
  if (channel.Complete) return;
  if (start) {
    channel.WordIndex = 0;
    channel.Mask = 1;
    channel.Collecting = true;
  }
  if (!channel.Collecting) return;
  uint16_t& word = channel.Words[channel.WordIndex];
  word = static_cast<uint16_t>(data ? (word | channel.Mask) : (word & ~channel.Mask));
  if (channel.Mask != 0x8000) {
    channel.Mask = static_cast<uint16_t>(channel.Mask << 1);
    return;
  }
  channel.Mask = 1;
  if (++channel.WordIndex == PmxSideChannelWords) {
    channel.WordIndex = 0;
    channel.Collecting = false;
    channel.Complete = true;
  }
}

// ---- blocks of frame-times ----

namespace {

// A frame of the block that counts from now on; one at no frame-time gives nothing.
inline void CountFrame(PmxBlockAssembly& block, const PmxWaitingFrame& waiting, PmxSideChannel& side) {
  if (waiting.Time < 0) return;
  block.Taken[waiting.Time] = true;
  CollectSideChannelBit(side, (waiting.Side & 1) != 0, (waiting.Side & 2) != 0);
}

inline uint8_t SideBits(const PmxFrame& frame) {
  return static_cast<uint8_t>((frame.SideStart ? 1 : 0) | (frame.SideData ? 2 : 0));
}

inline void PlaceSamples(PmxBlockAssembly& block, int time, const PmxFrame& frame, const PmxConversion& conversion) {
  // Taken into locals: the stores below could otherwise alias the conversion's fields.
  const PmxConversion c = conversion;
  double* voltage = block.Voltage + time * PmxFrameSamples;
  double* current = block.Current + time * PmxFrameSamples;
#pragma GCC unroll 5
  for (int i = 0; i < PmxFrameSamples; ++i) {
    voltage[i] = frame.Voltage[i] * c.VoltageGain + c.VoltageOffset;
    current[i] = frame.Current[i] * c.CurrentGain + c.CurrentOffset;
  }
}

// Whether a waiting frame is due at the evidence gathered.
inline bool Due(const PmxWaitingFrame& waiting, uint32_t evidence) {
  return static_cast<int32_t>(waiting.Due - evidence) <= 0;
}

// A bad read after one that passed: every frame waiting needs a little more evidence. A
// run of bad reads long enough for a shift that found none: the frames waiting that it
// may have put in doubt wait no more (PmxWaitingFrame). A shift: the frames waiting are
// dropped (the slip may lie in any of them), the reads are put on the start of the frame
// the next read completes, and the last of the frames found off the old reads waits to
// count as a frame read there. The two found before it may hold the slip: the bad reads
// that showed it may have been bad frames, the slip lying just after them. The last one
// could hold it only if those two passed by chance. Out of line: the path of good frames
// stays short.
[[gnu::noinline]] void TakeBadBlockRead(PmxBlockAssembly& block, const PmxAlignment& a,
                                        const PmxConversion& conversion) {
  if (a.BadInARow == 1) {
    // The read before passed: it waits no more when it came right after a long run of bad
    // reads or a shift found it.
    if (block.Head != block.Tail && block.Waiting[(block.Tail - 1) % PmxWaitingSlots].After == PmxAfterLongBad) {
      --block.Tail;
    }
    for (uint32_t i = block.Head; i != block.Tail; ++i) block.Waiting[i % PmxWaitingSlots].Due += PmxGapEvidence;
  }
  if (a.BadInARow == PmxShiftFrames + 1) {
    uint32_t i = block.Head;
    while (i != block.Tail && block.Waiting[i % PmxWaitingSlots].After == PmxAfterGood) ++i;
    block.Tail = i == block.Head ? i : i - 1;
  }
  if (a.FoundAt < 0) return;
  block.Head = block.Tail;
  // The first frame found, in the block's bytes; its frame start is taken as the one that
  // leaves the frame-times nearest where they stood when the stream was last in step (of
  // two as near, the one that counts bytes as lost, the likelier fault).
  const int32_t found = block.Bytes - a.RecentEnd + a.FoundAt;
  const int32_t past = ((found % PmxFrameBytes) + PmxFrameBytes) % PmxFrameBytes;
  const int32_t back = -past, ahead = PmxFrameBytes - past;
  const int32_t move = std::abs(block.Moved + ahead) <= std::abs(block.Moved + back) ? ahead : back;
  block.Moved += move;
  block.Bytes += move - a.Kept;  // the kept bytes count with the read that completes their frame
  const int first = (found + move) / PmxFrameBytes;
  if (std::abs(block.Moved) >= PmxMovedInDoubt) block.Break[std::clamp(first, 0, PmxAssemblyFrames - 1)] = true;
  // The last frame found: at a frame-time of the block not taken already, or nowhere.
  constexpr int Last = PmxShiftFrames - 1;
  const int time = first + Last;
  PmxFrame frame;
  DecodeFrameBytes(a.Recent + a.FoundAt + Last * PmxFrameBytes, frame);
  const bool placed = time >= 0 && time < PmxAssemblyFrames && !block.Taken[time];
  if (placed) PlaceSamples(block, time, frame, conversion);
  block.Waiting[block.Tail++ % PmxWaitingSlots] = {placed ? time : -1, block.Evidence + PmxCountingEvidence,
                                                   SideBits(frame), PmxAfterLongBad};
}

}  // namespace

bool PmxBlockFramesWait(const PmxBlockAssembly& block) {
  for (uint32_t i = block.Head; i != block.Tail; ++i) {
    const int32_t time = block.Waiting[i % PmxWaitingSlots].Time;
    if (time >= 0 && time < PmxFramesPerBlock) return true;
  }
  return false;
}

PmxReadOutcome TakePmxBlockRead(PmxBlockAssembly& block, PmxAlignment& alignment,
                                std::span<const uint8_t> bytes, const PmxConversion& conversion,
                                PmxSideChannel& side) {
  const int time = PmxNextFrameTime(block);
  const int kept = alignment.Kept;
  const uint8_t after = alignment.BadInARow > PmxShiftFrames ? PmxAfterLongBad
                        : alignment.BadInARow > 0            ? PmxAfterBad
                                                              : PmxAfterGood;
  block.Bytes += static_cast<int32_t>(std::min<size_t>(bytes.size(), static_cast<size_t>(PmxFrameBytes - kept))) + kept;
  PmxFrame frame;
  if (TakePmxRead(bytes, alignment, frame) != PmxReadOutcome::Good) {
    TakeBadBlockRead(block, alignment, conversion);
    return PmxReadOutcome::Bad;
  }
  // The first frame after a long run of bad reads gives no samples: the stream may have
  // slipped back in step unseen within the run, the last slip lying in that very frame.
  const bool placed = time < PmxAssemblyFrames && after != PmxAfterLongBad;
  if (placed) PlaceSamples(block, time, frame, conversion);
  const uint32_t evidence = block.Evidence += PmxPassEvidence;
  block.Waiting[block.Tail++ % PmxWaitingSlots] = {placed ? time : -1, evidence + PmxCountingEvidence, SideBits(frame),
                                                   after};
  if (!Due(block.Waiting[block.Head % PmxWaitingSlots], evidence)) return PmxReadOutcome::OutOfStep;
  // The stream is proven in step up to this read: the frames due count.
  do {
    CountFrame(block, block.Waiting[block.Head++ % PmxWaitingSlots], side);
  } while (block.Head != block.Tail && Due(block.Waiting[block.Head % PmxWaitingSlots], evidence));
  block.Moved = 0;
  return PmxReadOutcome::Good;
}

namespace {

// Positions first .. end - 1 of one channel, between the taken samples at first - 1 and
// end (either may be outside the block: then the other is held; with neither, 0).
void FillGap(double* samples, int first, int end) {
  const bool before = first > 0, after = end < PmxBlockSamples;
  const double left = before ? samples[first - 1] : (after ? samples[end] : 0.0);
  const double right = after ? samples[end] : left;
  const double span = end - first + 1;
  for (int p = first; p < end; ++p) {
    samples[p] = before && after ? left + (right - left) * ((p - first + 1) / span) : left;
  }
}

}  // namespace

void FillMissingPmxSamples(PmxBlockAssembly& block) {
  const bool* const taken = block.Taken;
  const bool* const end = taken + PmxFramesPerBlock;
  for (const bool* gap = std::find(taken, end, false); gap != end;) {
    const bool* const next = std::find(gap, end, true);
    const int first = static_cast<int>(gap - taken) * PmxFrameSamples;
    const int last = static_cast<int>(next - taken) * PmxFrameSamples;
    FillGap(block.Voltage, first, last);
    FillGap(block.Current, first, last);
    gap = std::find(next, end, false);
  }
}

void StartNextPmxBlock(PmxBlockAssembly& block) {
  const int carried = std::max(PmxNextFrameTime(block) - PmxFramesPerBlock, 0);
  block.Bytes -= PmxBlockBytes;
  const int samples = carried * PmxFrameSamples;
  std::copy_n(block.Taken + PmxFramesPerBlock, carried, block.Taken);
  std::fill(block.Taken + carried, std::end(block.Taken), false);
  std::copy_n(block.Break + PmxFramesPerBlock, carried, block.Break);
  std::fill(block.Break + carried, std::end(block.Break), false);
  std::copy_n(block.Voltage + PmxBlockSamples, samples, block.Voltage);
  std::copy_n(block.Current + PmxBlockSamples, samples, block.Current);
  // The frames waiting move with their reads; those of the block handed over count no more.
  for (uint32_t i = block.Head; i != block.Tail; ++i) {
    int32_t& time = block.Waiting[i % PmxWaitingSlots].Time;
    time = time >= PmxFramesPerBlock ? time - PmxFramesPerBlock : -1;
  }
}

}  // namespace zolt::link
