// The USB device's calls, each under UsbDeviceMutex, the writes handed over, the EEPROM
// runs, and the open and the close on link threads of their own (see usb_device.h).
#include "link/usb_device.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <vector>

#include "frame/log.h"
#include "link/d2xx.h"
#include "link/link_state.h"
#include "platform/system.h"

namespace zolt::link {

namespace {

// Writes queued for the link thread that makes the writes. Its lock is held only to
// queue, take or drop writes, never across a device call; it may be taken with
// UsbDeviceMutex held, never the other way round.
struct HandedWritesRecord {
  std::mutex Lock;
  std::condition_variable Queued;
  uint8_t Bytes[LinkBufferBytes] = {};
  uint32_t Ends[MaxHandedWrites] = {};  // end of each write in Bytes
  int Count = 0;
};

HandedWritesRecord HandedWrites;

// True in the link thread that makes the writes.
thread_local bool TakesHandedWrites = false;

bool WriteNow(const void* bytes, uint32_t count) {
  std::lock_guard lock(UsbDeviceMutex);
  if (LinkState.Connected != 1) return false;
  uint32_t written = 0;
  FtWrite(LinkState.UsbHandle, bytes, count, &written);
  return true;
}

// False when the queue is full.
bool HandOver(const void* bytes, uint32_t count) {
  HandedWritesRecord& h = HandedWrites;
  std::lock_guard lock(h.Lock);
  const uint32_t used = h.Count > 0 ? h.Ends[h.Count - 1] : 0;
  if (h.Count == MaxHandedWrites || count > LinkBufferBytes - used) return false;
  std::memcpy(h.Bytes + used, bytes, count);
  h.Ends[h.Count++] = used + count;
  h.Queued.notify_one();
  return true;
}

// The writes handed over and not yet made go with the device they were meant for.
void DropHandedWrites() {
  std::lock_guard lock(HandedWrites.Lock);
  HandedWrites.Count = 0;
}

// Under UsbDeviceMutex.
bool CloseHeld() {
  if (LinkState.UsbHandle == nullptr) return false;
  FtClose(LinkState.UsbHandle);
  LinkState.UsbHandle = nullptr;
  LinkState.Connected = 0;
  DropHandedWrites();
  return true;
}

}  // namespace

bool CloseUsbDevice() {
  std::lock_guard lock(UsbDeviceMutex);
  return CloseHeld();
}

uint32_t UsbOpening() {
  std::lock_guard lock(UsbDeviceMutex);
  return LinkState.UsbOpening;
}

bool CloseUsbDevice(uint32_t opening) {
  std::lock_guard lock(UsbDeviceMutex);
  return LinkState.UsbOpening == opening && CloseHeld();
}

uint32_t UsbBytesWaiting() {
  std::lock_guard lock(UsbDeviceMutex);
  if (LinkState.Connected != 1) return 0;
  uint32_t rx = 0, tx = 0, events = 0;
  FtGetStatus(LinkState.UsbHandle, &rx, &tx, &events);
  return rx;
}

uint32_t UsbRead(void* bytes, uint32_t count) {
  std::lock_guard lock(UsbDeviceMutex);
  if (LinkState.Connected != 1) return 0;
  uint32_t got = 0;
  FtRead(LinkState.UsbHandle, bytes, count, &got);
  return got;
}

bool UsbWrite(const void* bytes, uint32_t count) {
  if (LinkState.Connected != 1) return false;
  if (TakesHandedWrites) return WriteNow(bytes, count);
  if (HandOver(bytes, count)) return true;
  frame::ReportMessage("Link", "USB write dropped", "The link thread has not taken the writes handed to it.");
  return false;
}

void TakeUsbDevice(void* handle) {
  std::lock_guard lock(UsbDeviceMutex);
  DropHandedWrites();  // any meant for an earlier opening
  LinkState.UsbHandle = handle;
  ++LinkState.UsbOpening;
  LinkState.Connected = 1;
  LinkState.LastGoodFrameTime = platform::ElapsedMilliseconds();
}

uint32_t UsbReadEepromWord(uint32_t address, uint16_t& word) {
  std::lock_guard lock(UsbDeviceMutex);
  if (LinkState.Connected != 1) return FtDeviceNotOpened;
  LinkState.EepromWordBuffer[0] = 0;
  const uint32_t status = FtReadEE(LinkState.UsbHandle, address, &LinkState.EepromWordBuffer[0]);
  word = LinkState.EepromWordBuffer[0];
  return status;
}

uint32_t UsbWriteEepromWord(uint32_t address, uint16_t word) {
  std::lock_guard lock(UsbDeviceMutex);
  if (LinkState.Connected != 1) return FtDeviceNotOpened;
  return FtWriteEE(LinkState.UsbHandle, address, word);
}

namespace {

// Ends a run that is still running as `end`; a run the main thread abandoned stays so.
void FinishRun(UsbEepromRunRecord& run, EepromRunState end) {
  EepromRunState running = EepromRunState::Running;
  run.State.compare_exchange_strong(running, end);
}

// The words of UsbEepromWrite still to be written, each read back, until the run ends or
// `budgetMs` has been spent, so the comms thread's frames keep coming.
void MakeEepromWrites(int budgetMs) {
  UsbEepromRunRecord& run = UsbEepromWrite;
  const int64_t start = platform::ElapsedMilliseconds();
  while (run.State == EepromRunState::Running) {
    const int32_t i = run.WordsDone;
    if (i >= run.Count) {
      FinishRun(run, EepromRunState::Done);
      return;
    }
    if (platform::ElapsedMilliseconds() - start > budgetMs) return;
    const uint32_t address = run.FirstAddress + static_cast<uint32_t>(i);
    uint16_t back = 0;
    const uint32_t written = UsbWriteEepromWord(address, run.Words[i]);
    const uint32_t read = written == FtOk ? UsbReadEepromWord(address, back) : FtOk;
    if (written != FtOk || read != FtOk || back != run.Words[i]) {
      run.FailedStatus = written != FtOk ? written : read;
      run.FailedOnWrite = written != FtOk;
      run.ReadBack = back;
      FinishRun(run, EepromRunState::Failed);
      return;
    }
    run.WordsDone = i + 1;
  }
}

// Each pass of the comms thread spends at most this on handed EEPROM words.
constexpr int EepromWritesPerPassMs = 10;

}  // namespace

// ---- writes handed over ----

void UsbTakeHandedWrites(bool on) { TakesHandedWrites = on; }

namespace {

// The writes queued, in order.
void MakeQueuedWrites() {
  HandedWritesRecord& h = HandedWrites;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> ends;
  {
    std::lock_guard lock(h.Lock);
    if (h.Count == 0) return;
    bytes.assign(h.Bytes, h.Bytes + h.Ends[h.Count - 1]);
    ends.assign(h.Ends, h.Ends + h.Count);
    h.Count = 0;
  }
  uint32_t start = 0;
  for (const uint32_t end : ends) {
    WriteNow(bytes.data() + start, end - start);
    start = end;
  }
}

}  // namespace

void UsbMakeHandedWrites() {
  MakeEepromWrites(EepromWritesPerPassMs);
  MakeQueuedWrites();
}

void UsbAwaitHandedWrites(int ms) {
  std::unique_lock lock(HandedWrites.Lock);
  HandedWrites.Queued.wait_for(lock, std::chrono::milliseconds(ms), [] {
    return HandedWrites.Count > 0 || UsbEepromWrite.State == EepromRunState::Running;
  });
}

// ---- EEPROM runs ----

namespace {

void StartRun(UsbEepromRunRecord& run, uint32_t first, int32_t count) {
  run.FirstAddress = first;
  run.Count = count < MaxEepromRunWords ? count : MaxEepromRunWords;
  run.WordsDone = 0;
  run.FailedStatus = FtOk;
  run.FailedOnWrite = false;
  run.ReadBack = 0;
}

int EepromReadThread(void*) {
  UsbEepromRunRecord& run = UsbEepromRead;
  const uint32_t opening = UsbOpening();
  UsbTakeHandedWrites(true);
  for (int32_t i = 0; i < run.Count && run.State == EepromRunState::Running; ++i) {
    uint16_t word = 0;
    const uint32_t status = UsbReadEepromWord(run.FirstAddress + static_cast<uint32_t>(i), word);
    if (status != FtOk) {
      run.FailedStatus = status;
      FinishRun(run, EepromRunState::Failed);
      break;
    }
    run.Words[i] = word;
    run.WordsDone = i + 1;
    MakeQueuedWrites();  // never a save's words: they would mix with the words read
  }
  FinishRun(run, EepromRunState::Done);
  // Writes handed after the last word wait for the comms thread: no device call follows
  // the run's end, so the thread ends as soon as the run does.
  UsbTakeHandedWrites(false);
  // The connection gave up on a call held up in the device: the device is released here,
  // once that call has returned.
  if (run.State == EepromRunState::Abandoned) CloseUsbDevice(opening);
  return 0;
}

}  // namespace

bool UsbStartEepromRead(uint32_t first, int32_t count) {
  UsbEepromRunRecord& run = UsbEepromRead;
  StartRun(run, first, count);
  run.State = EepromRunState::Running;
  if (StartLinkThread(EepromReadThread)) return true;
  run.State = EepromRunState::Idle;
  return false;
}

void UsbWriteEeprom(uint32_t first, const uint16_t* words, int32_t count) {
  UsbEepromRunRecord& run = UsbEepromWrite;
  StartRun(run, first, count);
  std::copy(words, words + run.Count, run.Words);
  std::lock_guard lock(HandedWrites.Lock);
  run.State = EepromRunState::Running;
  HandedWrites.Queued.notify_one();
}

bool UsbEepromRunHeldUp(const UsbEepromRunRecord& run, int64_t now, int ms) {
  return run.State == EepromRunState::Running && FtCallHeldUp(now, ms);
}

bool UsbAbandonEepromRun(UsbEepromRunRecord& run) {
  EepromRunState running = EepromRunState::Running;
  return run.State.compare_exchange_strong(running, EepromRunState::Abandoned);
}

// ---- the open and the close ----

namespace {

int32_t OpenBaud = 0;  // set before the open's thread starts

int OpenThread(void*) {
  void* handle = nullptr;
  const UsbOpenResult result = OpenUsbDevice(OpenBaud, handle);
  UsbOpenState running = UsbOpenState::Running;
  const UsbOpenState outcome = result == UsbOpenResult::Opened      ? UsbOpenState::Opened
                               : result == UsbOpenResult::NoLibrary ? UsbOpenState::NoLibrary
                                                                    : UsbOpenState::NotOpened;
  // The main thread looks at the outcome once this thread has ended.
  if (UsbOpenRun.compare_exchange_strong(running, outcome)) {
    if (result == UsbOpenResult::Opened) TakeUsbDevice(handle);
  } else if (result == UsbOpenResult::Opened) {
    FtClose(handle);  // given up while a call was held up: the device is let go again
  }
  return 0;
}

int CloseThread(void*) {
  CloseUsbDevice();
  return 0;
}

}  // namespace

void UsbStartOpen(int32_t baud) {
  // The library is loaded before a link thread first starts, which makes the link
  // threads' stop run at the program's end (atexit, link_thread.cpp): the library's own
  // objects are destroyed only after that stop, as for every library loaded before it
  // was registered, so a thread still in the library never finds them gone.
  if (!LoadUsbLibrary()) {
    UsbOpenRun = UsbOpenState::NoLibrary;
    return;
  }
  OpenBaud = baud;
  UsbOpenRun = UsbOpenState::Running;
  if (!StartLinkThread(OpenThread)) UsbOpenRun = UsbOpenState::NotOpened;
}

bool UsbAbandonOpen() {
  UsbOpenState running = UsbOpenState::Running;
  return UsbOpenRun.compare_exchange_strong(running, UsbOpenState::Abandoned);
}

bool UsbDeviceOpen() {
  std::lock_guard lock(UsbDeviceMutex);  // no link thread holds it
  return LinkState.UsbHandle != nullptr;
}

bool UsbCloseOnLinkThread() { return StartLinkThread(CloseThread); }

}  // namespace zolt::link
