// The link on a wire: the COM transport, register blocks and polls as bytes, status
// frames read from the port (resync, partial frames, hang-up) and the reader thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <mutex>

#include "frame/settings.h"
#include "link/control_block.h"
#include "link/link_state.h"
#include "link/registers.h"
#include "link/status_reader.h"
#include "platform/gui_headless.h"
#include "platform/system.h"
#include "support/frame_bytes.h"
#include "support/packets_taken.h"
#include "support/pty_link.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"
#include "tracer/run_state.h"

namespace zolt::link {
namespace {

using Bytes = std::vector<uint8_t>;
using zolt::testing::FrameBytes;
using zolt::testing::PtyLink;
using zolt::testing::WaitFor;

// The run-state code that FrameBytes puts into a frame; ReaderPollsAndDecodesFrames shows that a
// frame built with it decodes to RunState "Ramping".
constexpr int Ramping = 2;

// Bytes that have arrived on the instrument port but are not yet read; tests wait on this so that
// each ReadStatusFrames call sees exactly the bytes written so far, which keeps the part-frame
// cases independent of timing.
int Waiting() { return platform::SerialBytesWaiting(InstrumentSerialPort); }

// One send of `packets` packets as an instrument in step takes it.
std::vector<kvrsim::RegisterPacket> ReadSend(zolt::testing::PtyLink& pty, size_t packets) {
  // Reads the landing form's byte count for `packets` packets, waiting up to 300 ms, and keeps
  // what an in-step instrument would take; a short read gives fewer packets, which the callers'
  // size checks catch.
  return zolt::testing::PacketsTaken(pty.Read(LandingFormBytes(packets), 300));
}

// One poll request as it appears on the wire; callers use its size as the byte count to read and
// its content as the expected bytes.
Bytes PollSend() { return LandingForm(PollRequest); }

// Each test starts disconnected on COM3 with zeroed run control and register image; TearDown stops
// the reader thread and closes the port so that no thread or open port carries over into the next
// test.
class LinkIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::Reset();
    frame::AppSettings.ComPort = 3;
    LinkState.Connected = 0;
    LinkState.BadFrameCount = 0;
    tracer::RunControl = {};
    tracer::RunControl.StepIndex = -1;  // as at the start of a run
    tracer::RunControl.PointIndex = -1;
    // Zeroed so register values from an earlier test cannot appear in blocks sent here.
    std::fill(std::begin(RegisterImage), std::end(RegisterImage), 0);
  }
  void TearDown() override {
    // StopLinkThread reports failure when the reader does not stop, so a stuck reader fails the
    // test rather than the next one.
    ASSERT_TRUE(StopLinkThread());
    CloseInstrumentComPort();
  }
  // Opens COM<n> on a fresh pseudo-terminal.
  void Connect(PtyLink& pty) {
    ASSERT_TRUE(pty.Ok());
    std::lock_guard lock(InstrumentMutex);
    // Opened under InstrumentMutex, as the run phases do; 1 means the port opened and Connected
    // was set.
    ASSERT_EQ(OpenInstrumentComPort(), 1);
  }
  int NewFrame() {
    std::lock_guard lock(InstrumentMutex);
    // Read under the mutex because the reader thread sets NewFrame.
    return tracer::RunControl.NewFrame;
  }
  zolt::testing::TempFolder folder_;
};

// ---- the COM transport ----

TEST_F(LinkIoTest, OpensThePortNamedAfterTheSetting) {
  frame::AppSettings.ComPort = 12;
  // The port number comes from the setting: the pseudo-terminal is made for COM12, and the open
  // only succeeds if it follows ComPort.
  PtyLink pty(12);
  const int64_t before = platform::ElapsedMilliseconds();
  Connect(pty);
  EXPECT_EQ(LinkState.Connected.load(), 1);
  EXPECT_GE(LinkState.LastPollTime.load(), before);
  // Opening stamps both times with the same moment, so the silence timer counts from the open, not
  // from zero.
  EXPECT_EQ(LinkState.LastGoodFrameTime.load(), LinkState.LastPollTime.load());
  EXPECT_TRUE(platform::headless::MessagesShown().empty());
  CloseInstrumentComPort();
  EXPECT_EQ(LinkState.Connected.load(), 0);
  EXPECT_FALSE(platform::IsSerialPortOpen(InstrumentSerialPort));
}

TEST_F(LinkIoTest, AFailedOpenIsReported) {
  zolt::testing::MakeFolder("ports");
  platform::headless::Reset();
  // Set first so the test shows that a failed open clears it.
  LinkState.Connected = 1;
  // ports/COM3 leads nowhere.
  ASSERT_EQ(::symlink("/nonexistent/tty", "ports/COM3"), 0);
  EXPECT_EQ(OpenInstrumentComPort(), 0);
  EXPECT_EQ(LinkState.Connected.load(), 0);
  ASSERT_EQ(platform::headless::MessagesShown().size(), 1u);
  EXPECT_EQ(platform::headless::MessagesShown()[0].Title,
            "ERROR - USB/COM service unable to start");
  EXPECT_EQ(platform::headless::MessagesShown()[0].Text,
            "Check KVR820 instrument is connected via USB and COM port number is correct.");
  const std::string log = zolt::testing::ReadFile("log.txt");
  EXPECT_NE(log.find("] ERROR,USB/COM service unable to start,Check KVR820 instrument"),
            std::string::npos);
}

TEST_F(LinkIoTest, ClosingWithNoPortOpenStillClearsConnected) {
  LinkState.Connected = 1;
  CloseInstrumentComPort();
  EXPECT_EQ(LinkState.Connected.load(), 0);
}

// ---- blocks and polls on the wire ----

TEST_F(LinkIoTest, DescendingBlockIsOneWriteOf256Bytes) {
  PtyLink pty(3);
  Connect(pty);
  // Each register gets a distinct value, 1000 plus its number, so both the order and the content
  // of the packets can be checked.
  for (int reg = 0; reg < 32; ++reg) RegisterImage[reg] = 1000 + reg;
  WriteRegisterBlock(0, -32, 1);
  Bytes expected;
  for (int i = 0; i < 32; ++i) {
    const RegisterPacket packet = BuildRegisterPacket(31 - i, 1000 + 31 - i, true);
    expected.insert(expected.end(), packet.begin(), packet.end());
  }
  // One packet's worth more is asked for than was sent, so the equality also shows that nothing
  // follows the 32 packets within 300 ms.
  EXPECT_EQ(pty.Read(LandingFormBytes(33), 300), LandingForm(expected));
  // Ascending, and a single register.
  WriteRegisterBlock(5, 3, 1);
  const std::vector<kvrsim::RegisterPacket> ascending = ReadSend(pty, 3);
  ASSERT_EQ(ascending.size(), 3u);
  EXPECT_EQ(ascending[0].address, 5);
  EXPECT_EQ(ascending[2].address, 7);
  SendSingleRegister(5);
  const std::vector<kvrsim::RegisterPacket> single = ReadSend(pty, 1);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].address, 5);
  EXPECT_EQ(single[0].value, 1005u);
}

TEST_F(LinkIoTest, NothingIsSentWhileNotConnected) {
  PtyLink pty(3);
  Connect(pty);
  // The flag alone is cleared while the port stays open, which shows that the send functions check
  // Connected, not the port.
  LinkState.Connected = 0;
  WriteRegisterBlock(0, -32, 1);
  SendRequestPacket(0, 1);
  LinkState.LastPollTime = 100;
  // Although a poll is long overdue (now 100000, last poll 100), it neither goes out nor moves
  // LastPollTime.
  PollInstrumentIfDue(250, 1, 100000);
  EXPECT_EQ(LinkState.LastPollTime.load(), 100);
  EXPECT_TRUE(pty.Read(1, 100).empty());
}

TEST_F(LinkIoTest, PollFallsDueAfterTheInterval) {
  PtyLink pty(3);
  Connect(pty);
  LinkState.LastPollTime = 1000;
  // Boundary of the 250 ms interval: at 1249 the poll is 249 ms old and not due; at 1250 it is due
  // and the new time is stamped.
  PollInstrumentIfDue(250, 1, 1249);
  EXPECT_EQ(LinkState.LastPollTime.load(), 1000);
  EXPECT_TRUE(pty.Read(1, 50).empty());
  PollInstrumentIfDue(250, 1, 1250);
  EXPECT_EQ(LinkState.LastPollTime.load(), 1250);
  EXPECT_EQ(pty.Read(PollSend().size(), 200), PollSend());
  // 1499 is only 249 ms after the poll stamped at 1250, so nothing is sent.
  PollInstrumentIfDue(250, 1, 1499);
  EXPECT_TRUE(pty.Read(1, 50).empty());
}

TEST_F(LinkIoTest, ControlBlockCarriesItsCommandOnce) {
  PtyLink pty(3);
  Connect(pty);
  tracer::RunControl.SweepCommand = "Run";
  SendControlBlock(0);
  const std::vector<kvrsim::RegisterPacket> first = ReadSend(pty, 32);
  ASSERT_EQ(first.size(), 32u);
  // Register 1 is the 31st packet (registers 31 down to 0).
  EXPECT_EQ(first[30].address, 1);
  // A Run command shows as 01 in the two low bits of register 1; the next block carries 00, so the
  // command is sent once.
  EXPECT_EQ(first[30].value & 0x03, 0x01u);
  SendControlBlock(0);
  const std::vector<kvrsim::RegisterPacket> second = ReadSend(pty, 32);
  ASSERT_EQ(second.size(), 32u);
  EXPECT_EQ(second[30].value & 0x03, 0x00u);
}

// ---- frames from the port ----

TEST_F(LinkIoTest, APartFrameWaitsForItsRest) {
  PtyLink pty(3);
  Connect(pty);
  const Bytes frame = FrameBytes(Ramping);
  pty.Write(Bytes(frame.begin(), frame.begin() + 31));
  ASSERT_TRUE(WaitFor([] { return Waiting() == 31; }, 1000));
  // The argument is the current time in milliseconds; the 31 bytes are held by the reader, not
  // dropped.
  ReadStatusFrames(5000);
  EXPECT_EQ(tracer::RunControl.NewFrame, 0);
  EXPECT_EQ(LinkState.CtHeldBytes, 31);
  pty.Write(Bytes(frame.begin() + 31, frame.end()));
  ASSERT_TRUE(WaitFor([] { return Waiting() == 1; }, 1000));
  ReadStatusFrames(5000);
  EXPECT_EQ(tracer::RunControl.NewFrame, 1);
  // The frame was completed in the read stamped 5000, so that time becomes the last good frame
  // time.
  EXPECT_EQ(LinkState.LastGoodFrameTime.load(), 5000);
  EXPECT_EQ(LinkState.CtHeldBytes, 0);
}

// Damaged streams: after a bad frame the reader finds the next frame by its checksum, so
// only the damaged frames are lost, and it counts them (stray bytes are no frames). Each
// stream is read in two parts.
TEST_F(LinkIoTest, DamagedFramesCostOnlyThemselvesAndAreCounted) {
  auto good = [](int vc) { return FrameBytes(Ramping, 0, vc); };
  auto bad = [&](int vc) {
    Bytes b = good(vc);
    // One bit of a payload byte is flipped, so the frame keeps its 32 bytes but fails its
    // checksum.
    b[9] ^= 0x40;
    return b;
  };
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  auto shortened = [&](int vc) {
    Bytes b = good(vc);
    // Dropping byte 12 leaves 31 bytes, so the next frame's first byte would complete this one and
    // the checksum catches it.
    b.erase(b.begin() + 12);
    return b;
  };
  const Bytes shortFrame = shortened(2);
  // 101 frames, every 25th followed by a stray byte or short of a byte.
  struct Series {
    Bytes Stream;
    std::vector<double> Decoded;
  };
  auto series = [&](bool stray) {
    Series out;
    for (int vc = 1; vc <= 101; ++vc) {
      const bool hit = vc % 25 == 0;
      const Bytes frame = hit && !stray ? shortened(vc) : good(vc);
      out.Stream.insert(out.Stream.end(), frame.begin(), frame.end());
      if (hit && stray) out.Stream.push_back(0x55);
      // A frame followed by a stray byte still decodes, while a shortened one is lost; with hits
      // at 25, 50, 75 and 100, the short series loses 4 frames.
      if (!hit || stray) out.Decoded.push_back(vc);
    }
    return out;
  };
  const Series strayEvery25 = series(true), shortEvery25 = series(false);
  // Frames are 32 bytes, so Split places the cut: 128, 127 and 97 take the whole stream in one
  // read; 70 ends 5 bytes into good(3); 80 ends mid shortened(3); 64 ends after bad(2), leaving
  // good(3) to the second read.
  const struct {
    const char* Name;
    Bytes Stream;
    size_t Split;  // bytes written before the first read
    std::vector<double> Decoded;
    int Lost;
  } cases[] = {
      {"bad checksum among queued frames", join({good(1), bad(2), good(3), good(4)}), 128, {1, 3, 4}, 1},
      {"a byte lost", join({good(1), shortFrame, good(3), good(4)}), 127, {1, 3, 4}, 1},
      {"a stray byte", join({good(1), {0xEE}, good(2), good(3)}), 97, {1, 2, 3}, 0},
      {"a bad frame and a stray byte", join({good(1), bad(2), {0xEE}, good(3)}), 70, {1, 3}, 1},
      {"two frames short of a byte", join({good(1), shortFrame, shortened(3), good(4)}), 80, {1, 4}, 2},
      {"stray bytes after every 25th frame", strayEvery25.Stream, 1700, strayEvery25.Decoded, 0},
      {"every 25th frame short of a byte", shortEvery25.Stream, 1700, shortEvery25.Decoded, 4},
      {"two bad frames", join({good(1), bad(2), bad(3), good(4)}), 128, {1, 4}, 2},
      {"the next frame arrives later", join({good(1), bad(2), good(3)}), 64, {1, 3}, 1},
      {"frames split mid-way", join({good(1), good(2), good(3)}), 45, {1, 2, 3}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PtyLink pty(3);
    Connect(pty);
    // Ramping as the previous state and no point yet, so each decoded frame is stored as the next
    // point of curve 0 and read back through VC_V.
    tracer::RunControl.PreviousRunState = "Ramping";
    tracer::RunControl.PointIndex = -1;
    tracer::RunControl.LostFrames = 0;
    LinkState.BadFrameCount = 0;
    for (const Bytes& part : {Bytes(c.Stream.begin(), c.Stream.begin() + c.Split),
                              Bytes(c.Stream.begin() + c.Split, c.Stream.end())}) {
      pty.Write(part);
      ASSERT_TRUE(WaitFor([&] { return Waiting() == static_cast<int>(part.size()); }, 1000));
      ReadStatusFrames(1);
    }
    std::vector<double> decoded;
    for (int p = 0; p <= tracer::RunControl.PointIndex; ++p)
      decoded.push_back(tracer::AcquiredSweeps.Point[0][p].VC_V);
    EXPECT_EQ(decoded, c.Decoded);
    EXPECT_EQ(tracer::RunControl.LostFrames, c.Lost);
    // Stray bytes count in neither counter; only damaged frames add to LostFrames and
    // BadFrameCount.
    EXPECT_EQ(LinkState.BadFrameCount, c.Lost);
    CloseInstrumentComPort();
  }
}

TEST_F(LinkIoTest, AHungUpPortClearsConnected) {
  PtyLink pty(3);
  Connect(pty);
  pty.HangUp();
  // A single read on the hung-up port is enough to clear Connected.
  ReadStatusFrames(1);
  EXPECT_EQ(LinkState.Connected.load(), 0);
}

// ---- the reader thread ----

TEST_F(LinkIoTest, ReaderPollsAndDecodesFrames) {
  PtyLink pty(3);
  Connect(pty);
  ASSERT_EQ(StartSerialReaderThread(), 1);
  EXPECT_EQ(StartSerialReaderThread(), 1);  // the running reader is kept
  // With no help from the test, the reader sends its first poll within 2000 ms of starting.
  EXPECT_EQ(pty.Read(PollSend().size(), 2000), PollSend());
  pty.Write(FrameBytes(Ramping, 0, 42));
  ASSERT_TRUE(WaitFor([&] { return NewFrame() == 1; }, 2000));
  std::lock_guard lock(InstrumentMutex);
  EXPECT_EQ(tracer::RunControl.RunState, "Ramping");
  // The reading carries the collector voltage that was put into the frame, 42.
  EXPECT_EQ(StatusReadings.LiveVc, 42.0);
}

TEST_F(LinkIoTest, AConnectRightAfterADisconnectGetsAWorkingReader) {
  // Ten rounds, because a stop request followed at once by the next start may only sometimes leave
  // no working reader.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    PtyLink pty(3);
    {
      // As the run phases do it: everything under the mutex, in consecutive turns.
      std::lock_guard lock(InstrumentMutex);
      ASSERT_EQ(StartSerialReaderThread(), 1);
      ASSERT_EQ(OpenInstrumentComPort(), 1);
      tracer::RunControl.NewFrame = 0;
    }
    pty.Write(FrameBytes(0));
    ASSERT_TRUE(WaitFor([&] { return NewFrame() == 1; }, 2000));
    {
      std::lock_guard lock(InstrumentMutex);
      CloseInstrumentComPort();
      // The stop is only requested under the mutex; the next round's start must still end with a
      // reader that decodes frames.
      LinkState.StopThreads = 1;
    }
  }
  EXPECT_TRUE(StopLinkThread());
  EXPECT_FALSE(LinkThreadRunning());
}

TEST_F(LinkIoTest, StoppingWhileHoldingTheMutexDoesNotWaitForTheReader) {
  ASSERT_EQ(StartSerialReaderThread(), 1);
  std::lock_guard lock(InstrumentMutex);
  // The reader needs the mutex for its turn, so if StopLinkThread waited for the reader to finish,
  // it would wait on the lock that this test holds.
  platform::Delay(20);  // the reader is now waiting for the mutex
  const int64_t start = platform::ElapsedMilliseconds();
  EXPECT_TRUE(StopLinkThread());
  EXPECT_LT(platform::ElapsedMilliseconds() - start, 500);
}

TEST_F(LinkIoTest, HangUpAndSilenceCloseTheLinkUnderTheReader) {
  {
    PtyLink pty(3);
    Connect(pty);
    ASSERT_EQ(StartSerialReaderThread(), 1);
    pty.HangUp();
    // With the reader running, the hang-up is noticed by the thread itself; the test makes no
    // read.
    EXPECT_TRUE(WaitFor([] { return LinkState.Connected == 0; }, 1000));
  }
  PtyLink pty(3);
  Connect(pty);
  const int64_t opened = platform::ElapsedMilliseconds();
  // No frame is ever written to this port, so the reader closes it once 2000 ms have passed since
  // the open stamped LastGoodFrameTime.
  ASSERT_TRUE(WaitFor([] { return LinkState.Connected == 0; }, 4000));
  EXPECT_GE(platform::ElapsedMilliseconds() - opened, 2000);
  EXPECT_TRUE(LinkThreadRunning());  // the reader idles on
}

}  // namespace
}  // namespace zolt::link
