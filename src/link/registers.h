// The register image and how registers reach the instrument: blocks of write packets,
// single registers, request packets and the periodic poll.
//
// On the COM port every send goes in the landing form (wire.h), which an instrument
// takes whole and in step whatever part of a packet it holds, and stands to the sends
// the port still keeps for an instrument slow to read as what it carries says: a block of
// every register 0 to 31 supersedes them all, a single register an older write of the
// same register, a request an older request for the same register (polls never pile
// up). So the instrument always gets the newest request next, and no more than it can
// use is kept.
//
// RegisterImage is written by the control-block builders in the main thread (the curve
// tracer's under the InstrumentMutex). Blocks are built in LinkState.TxBuffer by the main
// thread, except the last block of a lost curve-tracer link, which its reader builds and
// sends under the same mutex; request packets (the poll, sent by the reader threads) are
// built in a buffer of their own, so a poll never interleaves with a block being built.
#pragma once

#include <cstdint>
#include <span>

#include "platform/system.h"

namespace zolt::link {

constexpr int RegisterCount = 65537;  // addresses 0..65536
inline int64_t RegisterImage[RegisterCount] = {};

constexpr int PollIntervalMs = 250;
constexpr int MaxPacketsPerBlock = 2048;  // what the transmit buffer holds

// Sends registers as write packets in one transport write. count >= 1: start, start + 1,
// ..., start + count - 1; count <= 0: the |count| addresses from start + |count| - 1 down
// to start. viaSerial 0 writes to the USB device, any other value to serial port 27.
// Nothing is built or sent while not connected; addresses outside the image are skipped
// and at most the first MaxPacketsPerBlock packets of the order go out.
void WriteRegisterBlock(int32_t start, int32_t count, int32_t viaSerial);

// One register over the COM port.
void SendSingleRegister(int32_t address);

// Tags of the sends on the COM port (platform::WriteSerialPort): a single register's is
// its address, a request's RequestSendTag plus its address.
constexpr int ControlBlockSendTag = -1;  // a block of every register 0 to 31
constexpr int OtherSendTag = -2;         // any other block: replaces nothing
constexpr int RequestSendTag = 1 << 16;

// Whole packets (8 bytes each) over the COM port as one send in the landing form, with
// the given tag and rule. Nothing while not connected.
void SendPacketsToInstrument(std::span<const uint8_t> packets, int tag, platform::SerialSendRule rule);

// A request packet (write flag 0, value 0) for the address; nothing while not connected.
void SendRequestPacket(int32_t address, int32_t viaSerial);

// Sends the poll request when connected and now >= LastPollTime + intervalMs, setting
// LastPollTime to now first. While not connected nothing happens and LastPollTime keeps
// its value.
void PollInstrumentIfDue(int32_t intervalMs, int32_t viaSerial);
void PollInstrumentIfDue(int32_t intervalMs, int32_t viaSerial, int64_t now);

}  // namespace zolt::link
