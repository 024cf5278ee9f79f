// Test support: what an instrument that never re-frames (the simulator's strict packet
// reader) takes from the bytes the program sent, starting in step with them.
#pragma once

#include <cstdint>
#include <vector>

#include "wire.h"  // the simulator's wire format

namespace zolt::testing {

// The packets whose checksum holds, in order, among the groups of eight bytes of `bytes`.
std::vector<kvrsim::RegisterPacket> PacketsTaken(const std::vector<uint8_t>& bytes);

}  // namespace zolt::testing
