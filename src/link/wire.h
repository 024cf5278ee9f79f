// The curve tracer's wire format, as pure functions over bytes: bounds-checked big-endian
// readers, the packet checksum, register and request packets, the landing form every
// send of packets takes on the COM port, and status frames.
// Nothing here does I/O or touches a global record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zolt::link {

// ---- byte readers: false (and the value untouched) when the field lies past the end ----

bool ReadU16Be(std::span<const uint8_t> bytes, size_t offset, uint16_t& value);
bool ReadI32Be(std::span<const uint8_t> bytes, size_t offset, int32_t& value);

// ---- checksum ----

constexpr uint16_t ChecksumSeed = 0x5555;

// 0x5555 plus the big-endian 16-bit words of the bytes (an odd last byte is left out),
// modulo 65536.
uint16_t PacketChecksum(std::span<const uint8_t> bytes);

// ---- register packets (host to instrument) ----

constexpr int RegisterPacketBytes = 8;
using RegisterPacket = std::array<uint8_t, RegisterPacketBytes>;

// Address bits 15..8 with bit 7 replaced by the write flag, address bits 7..0, four value
// bytes, checksum. Value byte k is the value divided by 2^(8k) truncating toward zero,
// modulo 256: a negative value is not sent in two's complement (-300 is 00 00 FF D4).
RegisterPacket BuildRegisterPacket(int32_t address, int64_t value, bool write);

// The poll request: a request packet for register 0.
constexpr RegisterPacket PollRequest = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x55, 0x55};

// True when the eight bytes at `at` hold a packet whose checksum holds (false when fewer
// than eight bytes are there).
bool PacketChecksumHoldsAt(std::span<const uint8_t> bytes, size_t at);

// ---- the landing form ----
//
// An instrument that reads fixed 8-byte packets and never re-frames keeps for good the
// phase it has against the host's bytes. After bytes were lost on the way (a flush of
// the port's output, which a pseudo-terminal does not report) and at every opening of
// the port (an earlier holder, this program or another, may have left part of a packet
// with it) that phase is unknown, and no field of the status frame tells it. So every
// send of packets on the COM port takes a form that lands at any phase:
//
//   head (7 fixed bytes) | per packet, 8 x (filler byte, packet) | last filler byte
//
// The copies of a packet stand 9 bytes apart, so at each of the eight phases exactly one
// copy meets the instrument's packet boundaries. Every other group of eight bytes holds
// one filler, chosen so that no eight bytes holding it pass the checksum: an instrument in
// any phase takes each packet exactly once, in order, and nothing else. The last filler
// is chosen against the head of the next send, so nothing passes across the join of two
// sends either. A send is 8 + 72 bytes per packet (a multiple of eight). An instrument
// that re-frames after a bad packet takes every copy, which changes nothing: a register
// written again with the same value stays as it was.
constexpr int LandingCopies = 8;
constexpr int LandingHeadBytes = 7;
constexpr uint8_t LandingHead[LandingHeadBytes] = {0, 0, 0, 0, 0, 0, 0};

constexpr size_t LandingFormBytes(size_t packets) {
  return LandingHeadBytes + packets * LandingCopies * (1 + RegisterPacketBytes) + 1;
}

// The landing form of the whole packets in `packets` (8 bytes each, in order).
std::vector<uint8_t> LandingForm(std::span<const uint8_t> packets);

// ---- status frames (instrument to host) ----

constexpr int StatusFrameBytes = 32;

struct StatusFrame {
  uint16_t StatusWord = 0;       // bits 0-1 run state, 2 high voltage, 4-7 stop code, 15 marker
  uint16_t CalibrationWord = 0;  // two bytes of the calibration image
  int32_t CollectorCurrent = 0;  // sums of samples over the read windows
  int32_t CollectorVoltage = 0;
  int32_t ResistorVoltage = 0;
  int32_t BaseGateVoltage = 0;
  uint16_t Checksum = 0;         // as sent (bytes 30-31)
};

constexpr uint16_t HighVoltageOnBit = 1u << 2;
constexpr uint16_t CalibrationMarkerBit = 1u << 15;

inline int RunStateBits(uint16_t statusWord) { return statusWord & 0x3; }
inline int StopCodeBits(uint16_t statusWord) { return (statusWord >> 4) & 0xF; }

// "Idling", "Pre-ramp", "Ramping", "Stopping" for run-state bits 0..3.
const char* RunStateText(int runStateBits);

// Decodes the fields of the first 32 bytes; false when fewer than 32 bytes are given.
bool DecodeStatusFrame(std::span<const uint8_t> bytes, StatusFrame& frame);

// True when bytes 30-31 hold the checksum of bytes 0-29 (false for a short frame).
bool StatusFrameChecksumHolds(std::span<const uint8_t> bytes);

// Where the next status frame starts in a stream: the first offset from `from` on whose
// 32 bytes pass the checksum. When none does, the first offset at which a frame may yet
// complete as more bytes arrive (the last 31 bytes are kept).
size_t NextStatusFrame(std::span<const uint8_t> bytes, size_t from);

}  // namespace zolt::link
