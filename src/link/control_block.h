// The curve tracer's control block: registers 1 to 30 built from one step's set-up, the
// run's sample rate, the pending commands and the calibration, sent as registers 31 down
// to 0 in one write.
//
// Main thread, with the InstrumentMutex held (like every writer of the registers).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/system.h"

namespace zolt::link {

// Register addresses of the block.
enum ControlRegister : int32_t {
  PollRegister = 0,
  CommandBits = 1,
  SampleIntervalTicks = 2,
  FirstDurationSamples = 3,
  BaseReadWindowEnd = 4,
  SecondDurationSamples = 5,
  TimingSlot6 = 6,
  TimingSlot7 = 7,
  TimingSlot8 = 8,
  TimingSlot9 = 9,
  ReadWindowStart = 10,
  ReadWindowEnd = 11,
  CollectorVoltageLimitLow = 12,
  CollectorVoltageLimitHigh = 13,
  CollectorCurrentLimitLow = 14,
  CollectorCurrentLimitHigh = 15,
  BaseGateOffsetCode = 16,
  BaseGateActiveCode = 17,
  TimingSlot18 = 18,
  TimingSlot19 = 19,
  TimingSlot20 = 20,
  TimingSlot21 = 21,
  TimingSlot22 = 22,
  CollectorRangeSelect = 23,
  BaseGateRangeSelect = 24,
  CollectorNegative = 25,
  BaseGateCurrentMode = 26,
  TimingSlot27 = 27,
  TimingSlot28 = 28,
  BaseReadWindowStart = 29,
  Register30 = 30,
  ReservedRegister31 = 31,
};

// Bits of the CommandBits register.
enum CommandBit : int32_t {
  RunSweepBit = 0,
  StopSweepBit = 1,
  HighVoltageStartBit = 2,
  HighVoltageStopBit = 3,
  ClearStopCodeBit = 4,
  BaseGatePulsedBit = 7,
  ClampForceOnBit = 8,
  ClampForceOffBit = 9,
  ClampOnIdleBit = 10,
  CollectorPulsedBit = 11,
  ConnectStartBit = 13,
  CommsEnableBit = 16,
};

// Largest magnitude of a collector limit code.
constexpr double LimitCodeMagnitude = 8388607.0;

// Sample counts of the read windows of the last block built (1 for the 80 us pulse class,
// 5 otherwise; VrWindowCount always 1). The run phases hand them to the reader.
inline int32_t VcWindowCount = 1;
inline int32_t IcWindowCount = 1;
inline int32_t VrWindowCount = 1;
inline int32_t VbWindowCount = 1;

// Builds registers 1 to 30 of the image from set-up entry `entry` (0..24; others are
// taken as the nearest) and empties the commands it uses.
void BuildControlBlock(int32_t entry);

// BuildControlBlock, then registers 31 down to 0 over the COM port, then bits 0-3 and 15
// of CommandBits cleared in the image so that a command goes out in one block only. A
// block the instrument has not begun to take is superseded by this one, which then also
// carries the commands of that block that it does not override itself (CarryCommands).
void SendControlBlock(int32_t entry);

// The command bits of a block superseded before it went out, carried into the newer
// block's: a sweep command (run or stop) and a high-voltage command (start or stop) when
// the newer one has none of its own, and the connect bit.
int32_t CarryCommands(int32_t older, int32_t newer);

// ---- the block that leaves the instrument safe ----
//
// Every way the program lets go of the instrument (a disconnect, the program's end, a
// lost link, the port scan, a crash, a signal) sends one block: registers 31 down to 0
// as the image holds them (the set-up of the last block sent), with register 1 asking
// for the sweep stopped and the high voltage off, the link bit off, and no other
// command. It is built from the image alone and changes nothing.

// The block's register 1, from register 1 as it stands.
int64_t HighVoltageOffCommandBits(int64_t commandBits);
// The block's 32 packets (256 bytes), from registers 0 to 31 of `image`.
std::vector<uint8_t> HighVoltageOffBlock(std::span<const int64_t> image);

// Sends the block over the COM port in place of every send not yet begun, then waits at
// most LastBlockDrainMs for the port's driver to take it (see HandSerialSendsToDriver).
// InstrumentMutex held; nothing while not connected (NotTaken).
platform::SerialHandOver SendHighVoltageOffBlock();

// Hands the platform layer the block, in its landing form, as the emergency block of the
// COM port: a crash, a signal that ends or stops the program, or the display's end then
// leaves the instrument safe. SendControlBlock (before the block goes out) and the
// port's opening call it.
void ArmHighVoltageOffBlock();

}  // namespace zolt::link
