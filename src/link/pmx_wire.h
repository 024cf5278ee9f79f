// The power analyser's wire format, as pure functions over bytes: the 30-byte sample
// frame (decoder and encoder), the alignment of reads on the frame stream, the
// side-channel collector, and the assembly of a block of 320 frame-times. Nothing here
// does I/O or touches a global record.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zolt::link {

// ---- sample frames (instrument to host) ----
//
// Ten 24-bit words, most significant byte first: word n (0..9) in bytes 3n .. 3n + 2.
// Even words are voltage samples 0..4, odd words current samples 0..4. Bit 0 of each word
// is a flag, not data:
//   words 0..7  the CheckByte, word 0 = bit 0: the sum of all 30 bytes with the ten flag
//               bits cleared, modulo 256;
//   word 8      the side channel's data bit;
//   word 9      the side channel's start bit.
// A sample is the word with bit 0 cleared, read as 24-bit two's complement, so it is
// always even: 80 00 01 is -8,388,608 and 7F FF FF is 8,388,606.

constexpr int PmxFrameBytes = 30;
constexpr int PmxFrameSamples = 5;  // per channel
constexpr int32_t PmxSampleMin = -8388608;
constexpr int32_t PmxSampleMax = 8388606;

using PmxFrameBytesArray = std::array<uint8_t, PmxFrameBytes>;

struct PmxFrame {
  int32_t Voltage[PmxFrameSamples] = {};
  int32_t Current[PmxFrameSamples] = {};
  uint8_t CheckByte = 0;  // flag bits of words 0..7 as sent
  uint8_t ByteSum = 0;    // sum of the bytes with the flags cleared, modulo 256
  bool SideData = false;
  bool SideStart = false;
  bool Good() const { return CheckByte == ByteSum; }
};

// The sample of one word's three bytes.
int32_t PmxWordSample(uint8_t high, uint8_t middle, uint8_t low);

// Decodes the first 30 bytes; false (frame untouched) when fewer are given.
bool DecodePmxFrame(std::span<const uint8_t> bytes, PmxFrame& frame);

// Builds a good frame. Samples are clamped to PmxSampleMin..PmxSampleMax and bit 0 is
// dropped (they are sent even).
PmxFrameBytesArray EncodePmxFrame(const int32_t (&voltage)[PmxFrameSamples],
                                  const int32_t (&current)[PmxFrameSamples], bool sideData,
                                  bool sideStart);

// ---- alignment on the stream ----
//
// Each read normally takes one frame. A bad frame costs only itself, and so does a burst
// of them: the reads leave their place only where the stream proves that it slipped (a
// byte lost on the link, or a stray one). From the fourth bad read in a row on, the last
// four bad reads are searched for PmxShiftFrames frames in a row that pass their check 1
// to 29 bytes off where the reads stand. A read off the frames passes by chance one time
// in 256, so three in a row at one of the 29 offsets are one chance in 580,000 a search;
// two, which bursts of bad frames show every few thousand reads, prove nothing. When
// there are such frames, the reads go on in step with them: the next read takes the rest
// of the frame whose first bytes end the bad reads (so a shift drops no frame), and where
// the frames found begin is handed on (FoundAt). A burst of bad frames in step shows no
// such frames and moves nothing.

enum class PmxReadOutcome {
  Good,       // passed its check; from TakePmxBlockRead: and proved frames in step, which count now
  OutOfStep,  // from TakePmxBlockRead: passed, but nothing proves the stream in step yet
  Bad
};

constexpr int PmxShiftFrames = 3;
constexpr int PmxRecentBytes = (PmxShiftFrames + 1) * PmxFrameBytes;  // the last four bad reads

struct PmxAlignment {
  int32_t BadInARow = 0;  // bad reads in a row
  int32_t Kept = 0;       // bytes of a frame the next read completes (the last of Recent); 0: none
  // After the read that found frames off the reads: where in Recent the first of them
  // begins; -1 after any other bad read.
  int32_t FoundAt = -1;
  uint8_t Recent[PmxRecentBytes] = {};  // the bad reads in a row, oldest first, up to RecentEnd
  int32_t RecentEnd = 0;
};

// Bytes the next read takes: 30, or the rest of a frame begun in the bad reads.
inline int PmxNextReadBytes(const PmxAlignment& alignment) { return PmxFrameBytes - alignment.Kept; }

// Takes the bytes of one read (PmxNextReadBytes long) and updates the alignment. A short
// read counts as a bad frame. `frame` holds the decoded frame when the outcome is Good;
// otherwise its contents are not to be used.
PmxReadOutcome TakePmxRead(std::span<const uint8_t> bytes, PmxAlignment& alignment, PmxFrame& frame);

// ---- side channel ----
//
// One bit per frame that counts, least significant first: a frame with the start bit begins a
// block of 512 sixteen-bit words, its data bit being bit 0 of word 0. The first complete
// block is kept; nothing is collected after it.

constexpr int PmxSideChannelWords = 512;

struct PmxSideChannel {
  uint16_t Words[PmxSideChannelWords] = {};
  int32_t WordIndex = 0;
  uint16_t Mask = 1;
  bool Collecting = false;
  bool Complete = false;
};

void CollectSideChannelBit(PmxSideChannel& channel, bool start, bool data);

// ---- blocks of frame-times ----
//
// A block spans 320 frame-times of the stream, 9,600 bytes, whatever came in them, so that
// its 1,600 sample positions are always 1,600 sample-times. A read stands at the
// frame-time its first byte falls in, rounded to the nearest. A shift puts the reads on
// the frames of the stream again; the bytes taken are then put on a frame's start, the one
// that leaves the frame-times where they were before the shifts made since the stream was
// last proven in step (Moved): so the bytes a slip lost (or the stray ones it brought)
// count as the time they took, however many slips there are, and a false shift and the
// shift back move no frame-time. Only while fewer than PmxMovedInDoubt bytes have been
// lost or gained since can their number be told from a frame's worth more or less; beyond,
// the time breaks (PmxTimeBreak).
//
// A frame that passes its check counts only once the stream is known to be in step around
// it. A read out of step passes by chance one time in 256, and after a slip every read is
// out of step until the shift; a read that passes just before the slip is seen may hold
// the slip itself. So a frame waits for evidence from the reads after it at its alignment:
// each that passes gives PmxPassEvidence, each run of bad reads takes PmxGapEvidence, and
// the frame counts once PmxCountingEvidence is gathered: three passes in a row (with its
// own, four chance passes in a row out of step: one in 4 billion), or more of them among
// bad frames (six between single bad frames), so that chance passes scattered among bad
// reads never add up. A shift drops every frame still waiting, as the slip may lie in it;
// of the frames it found, the last waits to count as any other (the two before it may
// hold the slip, when the bad reads before them were bad frames). So a slip costs six
// frames: the three before it, the one it fell in and the next two.
//
// The block is complete once the next read would stand at frame-time 320 and none of its
// frames waits any more: reads beyond its end go on into PmxCarryFrames frame-times of
// the next block meanwhile; a frame still waiting when they are full is a gap. Frames that
// count place their samples at their frame-time; every other frame-time's five positions
// are filled from the block's own samples when it is complete. Which frame-times were
// received goes on with the block (PmxFrameTimeFlags).

constexpr int PmxFramesPerBlock = 320;
constexpr int PmxBlockSamples = PmxFramesPerBlock * PmxFrameSamples;  // 1,600
constexpr int PmxBlockBytes = PmxFramesPerBlock * PmxFrameBytes;      // 9,600
constexpr uint32_t PmxPassEvidence = 2;
constexpr uint32_t PmxGapEvidence = 1;
constexpr uint32_t PmxCountingEvidence = 3 * PmxPassEvidence;
constexpr int PmxCarryFrames = 64;
constexpr int PmxAssemblyFrames = PmxFramesPerBlock + PmxCarryFrames;

// Readings to volts and amperes: reading x gain + offset.
struct PmxConversion {
  double VoltageGain = 1.0, VoltageOffset = 0.0;
  double CurrentGain = 1.0, CurrentOffset = 0.0;
};

// What a frame-time holds beyond its samples: PmxReceivedFrame when its five samples
// were received, 0 when they were filled in; PmxTimeBreak when the frame-times from it on
// may lie a frame off those before it: a shift left the reads PmxMovedInDoubt bytes or
// more off the frame-times they stood at when the stream was last proven in step.
constexpr uint8_t PmxReceivedFrame = 1;
constexpr uint8_t PmxTimeBreak = 2;
constexpr int32_t PmxMovedInDoubt = 10;
// A reading this close to PmxSampleMin or PmxSampleMax is at the largest a frame can
// carry: the converter clips there.
constexpr int32_t PmxLimitCounts = 2;

// What a waiting frame was read right after: a pass, a bad read, or more than
// PmxShiftFrames bad reads in a row (or it was found by a shift).
enum : uint8_t { PmxAfterGood, PmxAfterBad, PmxAfterLongBad };

// A frame that passed and waits to count: its frame-time (-1: it gives nothing when it
// counts, as a frame of a block handed over), the evidence at which it counts, its
// side-channel start (bit 0) and data (bit 1) bits, and what it was read after.
//
// Within a burst of bad frames no shift can be found, so bytes lost there go unseen, and
// should they add up to whole frames the stream comes back in step by itself: the reads
// after the burst then pass and would seem to prove frames read out of step before it.
// So once PmxShiftFrames + 1 bad reads in a row show nothing in step, the frames waiting
// that were read right after a bad read (a read out of step may have passed by chance),
// every frame after them and the last frame before the run (it may hold the slip that
// took the stream out of step) wait no more; the frame read right after such a run gives
// no samples (it may hold the slip that brought the stream back); and the frame found by
// a shift waits no more when the read after it is bad. A burst so costs its frames and
// one on either side.
struct PmxWaitingFrame {
  int32_t Time = -1;
  uint32_t Due = 0;
  uint8_t Side = 0;
  uint8_t After = PmxAfterGood;
};
// A power of two above the frames that may wait at once: one with the passes it waits
// for between single bad frames (each pass and gap gains it PmxPassEvidence - PmxGapEvidence).
constexpr uint32_t PmxWaitingSlots = 8;
static_assert(PmxWaitingSlots > 1 + PmxCountingEvidence / (PmxPassEvidence - PmxGapEvidence));

struct PmxBlockAssembly {
  int32_t Bytes = 0;   // stream bytes since the block began
  int32_t Moved = 0;   // bytes the shifts since the stream was last proven in step moved it by
  uint32_t Evidence = 0;  // gathered since the start (modulo 2^32)
  // The frames waiting, in stream order: slots Head .. Tail - 1, modulo PmxWaitingSlots.
  uint32_t Head = 0, Tail = 0;
  PmxWaitingFrame Waiting[PmxWaitingSlots];
  bool Taken[PmxAssemblyFrames] = {};  // frame-times whose samples count
  bool Break[PmxAssemblyFrames] = {};  // frame-times at which the time breaks (PmxTimeBreak)
  double Voltage[PmxAssemblyFrames * PmxFrameSamples] = {};
  double Current[PmxAssemblyFrames * PmxFrameSamples] = {};
};

// The frame-time (0 .. PmxAssemblyFrames) the next read stands at. Bytes carried into a
// block lie beyond its start, so it is never below 0; held within bounds all the same.
inline int PmxNextFrameTime(const PmxBlockAssembly& block) {
  const int time = (block.Bytes + PmxFrameBytes / 2) / PmxFrameBytes;
  return time < 0 ? 0 : (time > PmxAssemblyFrames ? PmxAssemblyFrames : time);
}
// True while a frame of the block (frame-time below 320) waits to count.
bool PmxBlockFramesWait(const PmxBlockAssembly& block);
inline bool PmxBlockComplete(const PmxBlockAssembly& block) {
  const int time = PmxNextFrameTime(block);
  return time >= PmxFramesPerBlock && (time >= PmxAssemblyFrames || !PmxBlockFramesWait(block));
}
// Reads the block needs at least before it can be complete (0 once it is).
inline int PmxFramesAwaited(const PmxBlockAssembly& block) {
  if (PmxBlockComplete(block)) return 0;
  const int awaited = PmxFramesPerBlock + int{PmxCountingEvidence / PmxPassEvidence} - PmxNextFrameTime(block);
  return awaited < 1 ? 1 : awaited;
}

// Takes one read into an incomplete block: aligns it (TakePmxRead), counts its bytes,
// places the converted samples of a frame that passed, and counts the frames that the
// read proves in step, handing their side-channel bits on in stream order.
PmxReadOutcome TakePmxBlockRead(PmxBlockAssembly& block, PmxAlignment& alignment,
                                std::span<const uint8_t> bytes, const PmxConversion& conversion,
                                PmxSideChannel& side);

// Fills the five positions of every frame-time not taken from the block's own samples: a
// gap between taken frame-times by the straight line between the samples on either side,
// a gap at either end by the nearest sample, a block with none by 0. So a filled sample
// never lies outside the samples received, and never comes from another block.
void FillMissingPmxSamples(PmxBlockAssembly& block);

// The flags of frame-time 0..319 of a complete block.
inline uint8_t PmxFrameTimeFlags(const PmxBlockAssembly& block, int time) {
  return (block.Taken[time] ? PmxReceivedFrame : 0) | (block.Break[time] ? PmxTimeBreak : 0);
}

// Begins the next block after a complete one, with the reads taken beyond its end; its
// frames still waiting will not count.
void StartNextPmxBlock(PmxBlockAssembly& block);

}  // namespace zolt::link
