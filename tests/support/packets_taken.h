// Test support: the packets an instrument that never re-frames (the simulator's strict
// packet reader) takes from the bytes the program sent, starting in step: each group of
// eight bytes whose checksum holds, in order.
#pragma once

#include <vector>

#include "wire.h"  // the simulator's wire format

namespace zolt::testing {

inline std::vector<kvrsim::RegisterPacket> PacketsTaken(const std::vector<uint8_t>& bytes) {
  kvrsim::PacketReader reader{.strict = true};
  std::vector<kvrsim::RegisterPacket> packets;
  kvrsim::FeedPacketBytes(reader, bytes.data(), bytes.size(), packets);
  return packets;
}

}  // namespace zolt::testing
