// Curve-tracer simulator, wire format: checksum, register packets, status frames.
#include "wire.h"

#include <algorithm>
#include <cstdio>

namespace zolt::kvrsim {

namespace {

// Big-endian: 0x1234 is written as 12 34.
void PutU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

// Shifts of 24, 16, 8 and 0 give 0x01020304 as 01 02 03 04.
void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint16_t GetU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

uint32_t GetU32(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

}  // namespace

// ---- checksum ----

uint16_t LinkChecksum(const uint8_t* bytes, size_t count) {
  // The sum is taken in 32 bits and truncated on return, giving modulo 65536. The loop ignores an
  // odd last byte. Example: 00 01 00 02 sums to 0x5555 + 1 + 2 = 0x5558.
  uint32_t sum = 0x5555;
  for (size_t i = 0; i + 1 < count; i += 2) sum += GetU16(bytes + i);
  return static_cast<uint16_t>(sum);
}

// ---- register packets ----

std::array<uint8_t, PacketBytes> EncodeRegisterPacket(const RegisterPacket& packet) {
  std::array<uint8_t, PacketBytes> bytes{};
  // The mask frees bit 7 of byte 0 for WriteFlag, so address 0x8001 goes out as 1.
  PutU16(bytes.data(), packet.address & 0x7FFF);
  if (packet.write) bytes[0] |= WriteFlag;
  PutU32(bytes.data() + 2, packet.value);
  // Computed after the flag is set, so the checksum covers the write bit too.
  PutU16(bytes.data() + 6, LinkChecksum(bytes.data(), 6));
  return bytes;
}

namespace {

bool HeldPacketIsGood(const PacketReader& reader) {
  return LinkChecksum(reader.held.data(), 6) == GetU16(reader.held.data() + 6);
}

// The held bytes read as a packet; missing bytes of a partial packet read as 0.
RegisterPacket HeldPacket(const PacketReader& reader) {
  // Zero-filled so that bytes past heldCount never show stale bytes left in `held` by an earlier
  // group.
  std::array<uint8_t, PacketBytes> bytes{};
  std::copy_n(reader.held.begin(), reader.heldCount, bytes.begin());
  RegisterPacket packet;
  packet.write = (bytes[0] & WriteFlag) != 0;
  packet.address = static_cast<uint16_t>(GetU16(bytes.data()) & 0x7FFF);
  packet.value = GetU32(bytes.data() + 2);
  return packet;
}

void Record(const PacketReader& reader, bool good, std::vector<ReceivedPacket>* received) {
  if (received == nullptr) return;
  ReceivedPacket entry{.packet = HeldPacket(reader), .good = good};
  entry.byteCount = reader.heldCount;
  std::copy_n(reader.held.begin(), reader.heldCount, entry.bytes.begin());
  received->push_back(entry);
}

}  // namespace

void FeedPacketBytes(PacketReader& reader, const uint8_t* bytes, size_t count,
                     std::vector<RegisterPacket>& out, std::vector<ReceivedPacket>* received) {
  for (size_t i = 0; i < count; ++i) {
    // heldCount is below 8 on entry, because every full group resets it to 0 or 7, so this write
    // stays in bounds.
    reader.held[reader.heldCount++] = bytes[i];
    if (reader.heldCount < PacketBytes) continue;
    if (HeldPacketIsGood(reader)) {
      out.push_back(HeldPacket(reader));
      Record(reader, true, received);
      reader.heldCount = 0;
      reader.slipping = false;
      ++reader.goodPackets;
      continue;
    }
    if (reader.strict) {
      ++reader.badPackets;
      Record(reader, false, received);
      reader.heldCount = 0;
      continue;
    }
    // Only the first failed group of a run is counted and recorded. The slides that follow it are
    // not.
    if (!reader.slipping) {
      ++reader.badPackets;
      Record(reader, false, received);
    }
    reader.slipping = true;
    // The first byte is dropped and seven are kept, so the next byte completes a new candidate
    // group. Example: one stray byte before a packet fails once, slides once, and the next byte
    // makes the packet good, giving 1 bad packet and 1 skipped byte.
    std::copy(reader.held.begin() + 1, reader.held.end(), reader.held.begin());
    reader.heldCount = PacketBytes - 1;
    ++reader.skippedBytes;
  }
}

void DropPartialPacket(PacketReader& reader, std::vector<ReceivedPacket>* received) {
  // A strict reader keeps its partial packet across pauses.
  if (reader.heldCount == 0 || reader.strict) return;
  if (!reader.slipping) {
    ++reader.badPackets;
    Record(reader, false, received);
  }
  // Clearing `slipping` makes the next failed group count as a new bad packet.
  reader.skippedBytes += reader.heldCount;
  reader.heldCount = 0;
  reader.slipping = false;
}

// ---- the packet log line ----

std::string PacketLogLine(double seconds, const ReceivedPacket& received) {
  char line[128];
  std::snprintf(line, sizeof line, "%.3f %s %u %lu %s", seconds,
                received.packet.write ? "write" : "request", unsigned{received.packet.address},
                static_cast<unsigned long>(received.packet.value), received.good ? "good" : "bad");
  std::string text = line;
  if (!received.good) {
    for (size_t i = 0; i < received.byteCount; ++i) {
      std::snprintf(line, sizeof line, " %02x", unsigned{received.bytes[i]});
      text += line;
    }
  }
  return text;
}

// ---- status frames ----

std::array<uint8_t, FrameBytes> EncodeStatusFrame(const StatusFrame& frame) {
  // Negative sums go out as two's complement (-1 becomes ff ff ff ff), and DecodeStatusFrame's
  // cast to int32_t reads them back.
  std::array<uint8_t, FrameBytes> bytes{};
  PutU16(bytes.data() + 0, frame.statusWord);
  PutU16(bytes.data() + 2, frame.calibrationWord);
  PutU32(bytes.data() + 4, static_cast<uint32_t>(frame.collectorCurrentSum));
  PutU32(bytes.data() + 8, static_cast<uint32_t>(frame.collectorVoltageSum));
  PutU32(bytes.data() + 12, static_cast<uint32_t>(frame.resistorVoltageSum));
  PutU32(bytes.data() + 16, static_cast<uint32_t>(frame.baseVoltageSum));
  // The checksum covers bytes 0 to 29, zero padding included.
  PutU16(bytes.data() + 30, LinkChecksum(bytes.data(), 30));
  return bytes;
}

bool DecodeStatusFrame(const uint8_t* bytes, StatusFrame& frame) {
  // A failed checksum leaves `frame` untouched.
  if (LinkChecksum(bytes, 30) != GetU16(bytes + 30)) return false;
  frame.statusWord = GetU16(bytes + 0);
  frame.calibrationWord = GetU16(bytes + 2);
  frame.collectorCurrentSum = static_cast<int32_t>(GetU32(bytes + 4));
  frame.collectorVoltageSum = static_cast<int32_t>(GetU32(bytes + 8));
  frame.resistorVoltageSum = static_cast<int32_t>(GetU32(bytes + 12));
  frame.baseVoltageSum = static_cast<int32_t>(GetU32(bytes + 16));
  return true;
}

}  // namespace zolt::kvrsim
