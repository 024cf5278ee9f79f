// The block that leaves the curve tracer safe when the program lets go of it: built from
// the register image alone, sent in place of every send not yet begun, and kept by the
// platform layer, in its landing form, as the COM port's emergency block.
#include <cstring>
#include <vector>

#include "frame/bits.h"
#include "link/control_block.h"
#include "link/link_state.h"
#include "link/registers.h"
#include "link/wire.h"
#include "platform/system.h"

namespace zolt::link {

namespace {
constexpr int BlockRegisters = 32;  // registers 31 down to 0, as SendControlBlock sends them
}  // namespace

int64_t HighVoltageOffCommandBits(int64_t commandBits) {
  auto bits = static_cast<int32_t>(static_cast<uint32_t>(commandBits));
  for (const int bit : {int{RunSweepBit}, int{HighVoltageStartBit}, int{ClearStopCodeBit}, int{ConnectStartBit}, 15,
                        int{CommsEnableBit}}) {
    bits = frame::SetBitValue(bits, bit, 0);
  }
  for (const int bit : {StopSweepBit, HighVoltageStopBit}) bits = frame::SetBitValue(bits, bit, 1);
  return static_cast<int64_t>(static_cast<uint32_t>(bits));
}

std::vector<uint8_t> HighVoltageOffBlock(std::span<const int64_t> image) {
  std::vector<uint8_t> bytes(BlockRegisters * RegisterPacketBytes);
  for (int i = 0; i < BlockRegisters; ++i) {
    const int32_t address = BlockRegisters - 1 - i;
    const int64_t value = static_cast<size_t>(address) < image.size() ? image[address] : 0;
    const RegisterPacket packet =
        BuildRegisterPacket(address, address == CommandBits ? HighVoltageOffCommandBits(value) : value, true);
    std::memcpy(bytes.data() + i * RegisterPacketBytes, packet.data(), packet.size());
  }
  return bytes;
}

platform::SerialHandOver SendHighVoltageOffBlock() {
  if (LinkState.Connected != 1) return platform::SerialHandOver::NotTaken;
  SendPacketsToInstrument(HighVoltageOffBlock(std::span<const int64_t>(RegisterImage, BlockRegisters)),
                          ControlBlockSendTag, platform::SerialSendRule::ReplaceAll);
  return platform::HandSerialSendsToDriver(InstrumentSerialPort, LastBlockDrainMs);
}

void ArmHighVoltageOffBlock() {
  const std::vector<uint8_t> form =
      LandingForm(HighVoltageOffBlock(std::span<const int64_t>(RegisterImage, BlockRegisters)));
  platform::ArmEmergencyBlock(InstrumentSerialPort, form.data(), static_cast<int>(form.size()));
}

}  // namespace zolt::link
