// A fake curve tracer for the run-phase tests, on a pseudo-terminal link at
// "ports/COM<n>" in the working folder, which the program opens as its COM port. The
// test writes status frames into it and reads back the register packets the program sent,
// as an instrument that takes fixed groups of eight bytes and never re-frames does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/pty_link.h"
#include "wire.h"  // the simulator's packet reader

namespace zolt::testing {

struct ReceivedPacket {
  bool Write = false;  // false: a request packet (the poll)
  int32_t Address = 0;
  uint32_t Value = 0;
};

// Status-word pieces of a frame.
enum FakeRunState : uint16_t { FakeIdling = 0, FakePreRamp = 1, FakeRamping = 2, FakeStopping = 3 };
constexpr uint16_t FakeHighVoltageOn = 1u << 2;
inline uint16_t FakeStopCode(int code) { return static_cast<uint16_t>((code & 0xF) << 4); }

class FakeInstrument {
 public:
  // Opens the pseudo-terminal and links it at ports/COM<comPort>.
  explicit FakeInstrument(int comPort) : link_(comPort) {}

  bool Ready() const { return link_.Ok(); }

  // Writes one 32-byte status frame (collector voltage and current as sample sums).
  void SendFrame(uint16_t statusWord, int32_t collectorVoltage = 0, int32_t collectorCurrent = 0);

  // Reads every byte the program has sent so far and returns the packets taken among
  // them (each group of eight whose checksum holds), in order.
  std::vector<ReceivedPacket> TakePackets();
  // True when no part of a packet is held: the program's sends arrived whole.
  bool InStep() const { return reader_.heldCount == 0; }
  // The same, without the poll requests.
  std::vector<ReceivedPacket> TakeWrites();
  // The instrument goes away: the program's port hangs up.
  void HangUp() { link_.HangUp(); }

 private:
  PtyLink link_;
  kvrsim::PacketReader reader_{.strict = true};
};

}  // namespace zolt::testing
