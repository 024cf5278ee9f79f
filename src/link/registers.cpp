// Register blocks, single registers, request packets and the poll.
#include "link/registers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "link/link_state.h"
#include "link/usb_device.h"
#include "link/wire.h"
#include "platform/system.h"

namespace zolt::link {

namespace {
constexpr int64_t PollRegisterAddress = 0;
constexpr int64_t LastControlRegister = 31;  // a block of 0..31 sets every register in use
}  // namespace

void SendPacketsToInstrument(std::span<const uint8_t> packets, int tag, platform::SerialSendRule rule) {
  if (LinkState.Connected != 1 || packets.empty()) return;
  const std::vector<uint8_t> form = LandingForm(packets);
  platform::WriteSerialPort(InstrumentSerialPort, form.data(), static_cast<int>(form.size()), tag, rule);
}

namespace {

// One write on the chosen transport, its result not acted on: over the COM port one send,
// standing to the kept sends as `tag` and `rule` say.
void SendBytes(const uint8_t* bytes, int count, int32_t viaSerial, int tag, platform::SerialSendRule rule) {
  if (count <= 0) return;
  if (viaSerial == 0) {
    UsbWrite(bytes, static_cast<uint32_t>(count));
  } else {
    SendPacketsToInstrument(std::span<const uint8_t>(bytes, static_cast<size_t>(count)), tag, rule);
  }
}

}  // namespace

// The block is built in LinkState.TxBuffer and sent as one write, so only one block may be built
// at a time; request packets use their own buffer.
void WriteRegisterBlock(int32_t start, int32_t count, int32_t viaSerial) {
  if (LinkState.Connected != 1) return;
  // The magnitude is taken in 64 bits so that even the most negative count has one; for example
  // start 10, count -3 gives span 3 and addresses 12, 11, 10 in that order.
  const int64_t span = std::llabs(int64_t{count});
  const int64_t packets = std::min<int64_t>(span, MaxPacketsPerBlock);
  int position = 0;
  int64_t lowest = RegisterCount;
  int64_t highest = -1;
  // The loop runs over positions in the order, not over packets written, so skipped addresses
  // still use up the MaxPacketsPerBlock budget.
  for (int64_t i = 0; i < packets; ++i) {
    const int64_t address = count >= 1 ? int64_t{start} + i : int64_t{start} + span - 1 - i;
    // A skipped address leaves no gap: position only advances for packets built, so the buffer
    // always holds whole packets back to back.
    if (address < 0 || address >= RegisterCount) continue;
    const RegisterPacket packet =
        BuildRegisterPacket(static_cast<int32_t>(address), RegisterImage[address], true);
    std::memcpy(LinkState.TxBuffer + position, packet.data(), packet.size());
    position += RegisterPacketBytes;
    lowest = std::min(lowest, address);
    highest = std::max(highest, address);
  }
  // Every address of a block is written once, so its span says what it covers.
  const int written = position / RegisterPacketBytes;
  // A lone packet is tagged with its own address, so it replaces only an older write of that
  // register still kept.
  if (written == 1) {
    SendBytes(LinkState.TxBuffer, position, viaSerial, static_cast<int>(lowest),
              platform::SerialSendRule::ReplaceSameTag);
  } else if (lowest == PollRegisterAddress && highest == LastControlRegister && written == highest + 1) {
    SendBytes(LinkState.TxBuffer, position, viaSerial, ControlBlockSendTag, platform::SerialSendRule::ReplaceAll);
  } else {
    SendBytes(LinkState.TxBuffer, position, viaSerial, OtherSendTag, platform::SerialSendRule::Keep);
  }
}

// A single register always goes over the COM port.
void SendSingleRegister(int32_t address) { WriteRegisterBlock(address, 1, 1); }

void SendRequestPacket(int32_t address, int32_t viaSerial) {
  if (LinkState.Connected != 1) return;
  const RegisterPacket packet = BuildRegisterPacket(address, 0, false);
  // Each address has its own request tag, so a newer request for a register replaces an older kept
  // one.
  SendBytes(packet.data(), RegisterPacketBytes, viaSerial, RequestSendTag + address,
            platform::SerialSendRule::ReplaceSameTag);
}

void PollInstrumentIfDue(int32_t intervalMs, int32_t viaSerial) {
  PollInstrumentIfDue(intervalMs, viaSerial, platform::ElapsedMilliseconds());
}

void PollInstrumentIfDue(int32_t intervalMs, int32_t viaSerial, int64_t now) {
  if (LinkState.Connected != 1) return;
  // With LastPollTime 1000 and intervalMs 250, now 1249 sends nothing and now 1250 sends the poll.
  if (now < LinkState.LastPollTime + intervalMs) return;
  LinkState.LastPollTime = now;
  SendRequestPacket(0, viaSerial);
}

}  // namespace zolt::link
