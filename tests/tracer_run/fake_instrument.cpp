// The fake curve tracer on a pseudo-terminal.
#include "fake_instrument.h"

#include "support/frame_bytes.h"

namespace zolt::testing {

// Frames are built by FrameBytes with its second field always 0 and written whole to the
// pseudo-terminal, where the program's reader takes them.
void FakeInstrument::SendFrame(uint16_t statusWord, int32_t collectorVoltage,
                               int32_t collectorCurrent) {
  link_.Write(FrameBytes(statusWord, 0, collectorVoltage, collectorCurrent));
}

std::vector<ReceivedPacket> FakeInstrument::TakePackets() {
  const std::vector<uint8_t> bytes = link_.ReadWaiting();
  std::vector<kvrsim::RegisterPacket> taken;
  // reader_ lives across calls, so a packet whose bytes are split over two reads is held and
  // completed on the next call; InStep reports whether any bytes are held.
  kvrsim::FeedPacketBytes(reader_, bytes.data(), bytes.size(), taken);
  std::vector<ReceivedPacket> packets;
  for (const kvrsim::RegisterPacket& p : taken) packets.push_back({p.write, p.address, p.value});
  return packets;
}

std::vector<ReceivedPacket> FakeInstrument::TakeWrites() {
  std::vector<ReceivedPacket> writes;
  // Requests taken here are dropped for good, because TakePackets has already consumed their
  // bytes.
  for (const ReceivedPacket& p : TakePackets())
    if (p.Write) writes.push_back(p);
  return writes;
}

}  // namespace zolt::testing
