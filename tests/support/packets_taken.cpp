// Test support: the packets a strict instrument takes.
#include "support/packets_taken.h"

namespace zolt::testing {

std::vector<kvrsim::RegisterPacket> PacketsTaken(const std::vector<uint8_t>& bytes) {
  kvrsim::PacketReader reader{.strict = true};
  std::vector<kvrsim::RegisterPacket> packets;
  kvrsim::FeedPacketBytes(reader, bytes.data(), bytes.size(), packets);
  return packets;
}

}  // namespace zolt::testing
