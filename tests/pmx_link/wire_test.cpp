// The power analyser's sample frames: words and flags, the check byte, the side channel,
// and how reads find the frames again after bad frames and a lost byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <numbers>
#include <random>
#include <vector>

#include "link/pmx_wire.h"

namespace zolt::link {
namespace {

// Bytes 0-2 80 00 01 (flag 1), 3-5 7F FF FF (flag 1), 7 = 07, 26 = 01 (side data): the
// flag-free bytes sum to 0x303, so the check bits of words 0 and 1 are the ones set.
std::vector<uint8_t> HandBuiltFrame() {
  std::vector<uint8_t> bytes(PmxFrameBytes, 0);
  bytes[0] = 0x80, bytes[2] = 0x01;
  bytes[3] = 0x7F, bytes[4] = 0xFF, bytes[5] = 0xFF;
  bytes[7] = 0x07;
  bytes[26] = 0x01;
  return bytes;
}

TEST(PmxFrameTest, WordsFlagsAndCheckByte) {
  PmxFrame frame;
  ASSERT_TRUE(DecodePmxFrame(HandBuiltFrame(), frame));
  EXPECT_TRUE(frame.Good());
  EXPECT_EQ(frame.Voltage[0], -8388608);
  EXPECT_EQ(frame.Current[0], 8388606);
  EXPECT_EQ(frame.Voltage[1], 0x700);
  EXPECT_TRUE(frame.SideData);
  EXPECT_FALSE(frame.SideStart);

  const int32_t voltage[5] = {-8388608, 0x700, 0, 0, 0};
  const int32_t current[5] = {8388606, 0, 0, 0, 0};
  const PmxFrameBytesArray encoded = EncodePmxFrame(voltage, current, true, false);
  EXPECT_EQ(std::vector<uint8_t>(encoded.begin(), encoded.end()), HandBuiltFrame());

  // The check covers the data bytes and the eight check flags, not the side channel.
  const struct { int byte; uint8_t flip; bool good; } damage[] = {
      {2, 0x01, false}, {23, 0x01, false}, {4, 0x10, false}, {29, 0x80, false},
      {26, 0x01, true}, {29, 0x01, true}};
  for (const auto& d : damage) {
    std::vector<uint8_t> bytes = HandBuiltFrame();
    bytes[d.byte] ^= d.flip;
    ASSERT_TRUE(DecodePmxFrame(bytes, frame));
    EXPECT_EQ(frame.Good(), d.good) << "byte " << d.byte;
  }
  const std::vector<uint8_t> bytes = HandBuiltFrame();
  EXPECT_FALSE(DecodePmxFrame(std::span(bytes).first(29), frame));
}

// A stream of numbered frames (voltage sample 0 = 2 x number), with faults.
std::vector<uint8_t> Stream(int frames, int badEvery, int dropAt) {
  std::vector<uint8_t> stream;
  for (int k = 0; k < frames; ++k) {
    const int32_t voltage[5] = {2 * k, 0, 0, 0, 0};
    const int32_t current[5] = {};
    PmxFrameBytesArray frame = EncodePmxFrame(voltage, current, false, false);
    if (badEvery > 0 && (k + 1) % badEvery == 0) frame[2] ^= 1;
    stream.insert(stream.end(), frame.begin(), frame.end());
    if (k == dropAt) stream.erase(stream.end() - 20);
  }
  return stream;
}

// The numbers of the frames that come through, read as the comms thread reads.
std::vector<int> Received(const std::vector<uint8_t>& stream) {
  std::vector<int> numbers;
  PmxAlignment alignment;
  for (size_t at = 0;;) {
    const size_t want = static_cast<size_t>(PmxNextReadBytes(alignment));
    if (at + want > stream.size()) break;
    PmxFrame frame;
    if (TakePmxRead(std::span(stream).subspan(at, want), alignment, frame) ==
        PmxReadOutcome::Good) {
      numbers.push_back(frame.Voltage[0] / 2);
    }
    at += want;
  }
  return numbers;
}

TEST(PmxFrameTest, BadFramesCostOnlyThemselvesAndALostByteIsFoundAgain) {
  const struct { int badEvery, dropAt, lost; } cases[] = {
      {50, -1, 20},  // 1000 frames, every 50th bad: only those 20 are lost
      {2, -1, 500},  // every other frame bad: never two in a row, no shift
      {0, 100, 4},   // a byte lost in frame 100: 101 to 103 show it, the next read completes 104 in step
      {7, 300, 142 + 3},  // the byte lost in bad frame 300 costs 301 to 303 as well
  };
  for (const auto& c : cases) {
    const std::vector<int> numbers = Received(Stream(1000, c.badEvery, c.dropAt));
    EXPECT_EQ(static_cast<int>(numbers.size()), 1000 - c.lost) << c.badEvery << "/" << c.dropAt;
    for (size_t i = 1; i < numbers.size(); ++i) EXPECT_GT(numbers[i], numbers[i - 1]);
    if (c.dropAt >= 0) {
      EXPECT_EQ(numbers.back(), c.badEvery > 0 && 1000 % c.badEvery == 0 ? 998 : 999);
    }
  }
}

// Blocks assembled from a stream whose voltage runs up two counts a sample-time: each
// block holds 1,600 sample-times whichever frames were bad or lost to a shift, however
// many bytes were lost (one in every dropEvery-th frame; with every 44th, reads out of
// step pass their check by chance), a gap inside a block is filled on the ramp, and a gap
// at either end of a block holds that block's nearest sample (block 1 below begins and
// ends with a bad frame; a byte lost in each block's last frame ends each with a gap). A
// bad frame costs only itself; a burst costs its frames and one on either side; a lost
// byte six frames: the three before it, which passed while the slip was not yet seen, the
// one it fell in and the next two. A block with no good frame reads 0.
TEST(PmxFrameTest, ABlockAlwaysSpans320FrameTimes) {
  std::vector<int> burst(40);
  std::iota(burst.begin(), burst.end(), 100);
  const struct {
    int badEvery;
    std::vector<int> bad;
    int dropEvery;
    int lost;  // frame-times of the three blocks that receive nothing
  } cases[] = {{7, {}, 0, 137}, {0, {}, 100, 9 * 6}, {0, {318, 320, 639}, 0, 3}, {0, {}, 44, -1},
               {0, {}, 320, 6 + 6 + 4}, {0, burst, 0, 1 + 40 + 1}};
  static PmxBlockAssembly block;  // static: it is large
  for (const auto& c : cases) {
    std::vector<uint8_t> stream;
    for (int k = 0; k < 3 * PmxFramesPerBlock + 8; ++k) {  // and the frames that prove the last ones
      int32_t voltage[5], current[5] = {};
      for (int i = 0; i < 5; ++i) voltage[i] = 2 * (5 * k + i);
      PmxFrameBytesArray frame = EncodePmxFrame(voltage, current, false, false);
      const bool bad = (c.badEvery > 0 && (k + 1) % c.badEvery == 0) ||
                       std::find(c.bad.begin(), c.bad.end(), k) != c.bad.end();
      if (bad) frame[2] ^= 1;
      stream.insert(stream.end(), frame.begin(), frame.end());
      if (c.dropEvery > 0 && (k + 1) % c.dropEvery == 0) stream.erase(stream.end() - 20);
    }
    block = {};
    PmxAlignment alignment;
    PmxSideChannel side;
    int complete = 0, lost = 0;
    for (size_t at = 0; at + PmxNextReadBytes(alignment) <= stream.size();) {
      const size_t want = static_cast<size_t>(PmxNextReadBytes(alignment));
      TakePmxBlockRead(block, alignment, std::span(stream).subspan(at, want), {}, side);
      at += want;
      if (!PmxBlockComplete(block)) continue;
      FillMissingPmxSamples(block);
      int first = PmxBlockSamples, last = 0;
      for (int t = 0; t < PmxFramesPerBlock; ++t)
        if (block.Taken[t]) first = std::min(first, 5 * t), last = 5 * t + 4;
      lost += std::count(block.Taken, block.Taken + PmxFramesPerBlock, false);
      for (int p = 0; p < PmxBlockSamples; ++p) {
        const double ramp = 2.0 * (PmxBlockSamples * complete + std::clamp(p, first, last));
        ASSERT_EQ(block.Voltage[p], ramp) << c.badEvery << "/" << c.dropEvery << " block " << complete << " @" << p;
      }
      StartNextPmxBlock(block);
      ++complete;
    }
    EXPECT_EQ(complete, 3);
    EXPECT_TRUE(c.lost < 0 || lost == c.lost) << c.dropEvery << ": " << lost;
  }
  block = {};
  block.Voltage[7] = 5.0;  // left from an earlier block
  FillMissingPmxSamples(block);
  EXPECT_EQ(block.Voltage[7], 0.0);
}

// Minutes of an off-grid mains sine read as the comms thread reads them, with tens of
// thousands of bytes lost at random places (one frame in 20 or 25, so now and then two
// close together), alone, among bursts of bad frames, or on a block's last frames: every
// sample that counts is the one sent at its time, and a slip costs six frames at most.
// Where so many bytes are lost in a burst that the time is in doubt, the time breaks and
// the samples after may lie a frame off; where so many that the stream may slip back in
// step unseen (a whole frame's bytes), only the samples are told, not their time.
TEST(PmxFrameTest, TensOfThousandsOfSlipsLetNoWrongSampleThrough) {
  const struct {
    double Hz;
    int Bad, Every;         // the last Bad frames of every Every are bad
    int DropEvery, DropAt;  // frame k loses a byte when k % DropEvery == DropAt (-1: one in DropEvery at random)
    bool Timed;             // every sample at its time, but for a frame's move where the time breaks
  } cases[] = {{52.5129, 0, 1, 20, -1, true},
               {49.9871, 40, 1600, 25, -1, true},
               {60.0417, 10, 2000, 320, 317, true},
               {49.9871, 40, 1600, 8, -1, true},
               {49.9871, 200, 1600, 6, -1, false}};
  static PmxBlockAssembly block;
  std::mt19937 random(5);
  int slips = 0;
  for (const auto& c : cases) {
    const auto sample = [&c](int k, int i, int channel) {
      const double s = std::sin(2 * std::numbers::pi * c.Hz * (5 * k + i) / 16000.0 - 0.5 * channel);
      return static_cast<int32_t>(s * (channel == 0 ? 6.5e6 : 1.2e6)) & ~1;
    };
    const int frames = 1280 * PmxFramesPerBlock;  // 2 min 8 s
    std::vector<uint8_t> stream;
    for (int k = 0; k < frames; ++k) {
      int32_t v[5], a[5];
      for (int i = 0; i < 5; ++i) v[i] = sample(k, i, 0), a[i] = sample(k, i, 1);
      PmxFrameBytesArray frame = EncodePmxFrame(v, a, k % 7 == 0, k % 8192 == 0);
      if (k % c.Every >= c.Every - c.Bad) frame[2] ^= 1;
      const bool drop = c.DropAt >= 0 ? k % c.DropEvery == c.DropAt : random() % c.DropEvery == 0;
      const unsigned lost = drop ? random() % PmxFrameBytes : PmxFrameBytes;
      slips += drop;
      for (unsigned i = 0; i < frame.size(); ++i)
        if (i != lost) stream.push_back(frame[i]);
    }
    block = {};
    PmxAlignment alignment;
    PmxSideChannel side;
    int wrong = 0, lost = 0, b = 0, late = 0;  // the frames the samples lie after those sent at their time
    bool broken = false;
    for (size_t at = 0, want; at + (want = PmxNextReadBytes(alignment)) <= stream.size(); at += want) {
      TakePmxBlockRead(block, alignment, std::span(stream).subspan(at, want), {}, side);
      if (!PmxBlockComplete(block)) continue;
      for (int t = 0; t < PmxFramesPerBlock; ++t) {
        lost += !block.Taken[t];
        broken = broken || block.Break[t];
        const auto sent = [&](int k) {
          for (int i = 0; i < 5; ++i)
            if (block.Voltage[5 * t + i] != sample(k, i, 0) || block.Current[5 * t + i] != sample(k, i, 1)) return false;
          return true;
        };
        if (!block.Taken[t] || sent(b * 320 + t + late)) continue;
        int move = -2;
        while (move <= 2 && !sent(b * 320 + t + late + move)) ++move;
        if (move > 2 || (c.Timed && !broken)) { int m = -40; while (m <= 40 && !sent(b * 320 + t + late + m)) ++m; printf("row %d/%d move %d (%d) at %d late %d\n", c.DropEvery, c.Bad, move, m, b * 320 + t, late); }
        wrong += move > 2 || (c.Timed && !broken);
        late += move <= 2 ? move : 0;
        broken = false;
      }
      StartNextPmxBlock(block);
      ++b;
    }
    EXPECT_EQ(wrong, 0) << c.Hz;
    EXPECT_LE(lost, frames * c.Bad / c.Every + 6 * frames / c.DropEvery * 11 / 10) << c.Hz;
  }
  EXPECT_GT(slips, 30000);
}

TEST(PmxFrameTest, SideChannelKeepsTheFirstWholeBlock) {
  std::vector<uint16_t> words(PmxSideChannelWords);
  for (int i = 0; i < PmxSideChannelWords; ++i) words[i] = static_cast<uint16_t>(i * 0x0101 + 7);
  PmxSideChannel channel;
  CollectSideChannelBit(channel, false, true);  // before any start: ignored
  CollectSideChannelBit(channel, true, true);   // a start cut short by another
  CollectSideChannelBit(channel, false, false);
  for (int bit = 0; bit < PmxSideChannelWords * 16; ++bit) {
    CollectSideChannelBit(channel, bit == 0, ((words[bit / 16] >> (bit % 16)) & 1) != 0);
  }
  ASSERT_TRUE(channel.Complete);
  EXPECT_EQ(std::vector<uint16_t>(channel.Words, channel.Words + PmxSideChannelWords), words);
  CollectSideChannelBit(channel, true, false);  // a later block changes nothing
  EXPECT_EQ(channel.Words[0], words[0]);
}

}  // namespace
}  // namespace zolt::link
