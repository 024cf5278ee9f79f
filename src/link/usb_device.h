// The power analyser's USB device as the main thread and the comms thread share it.
//
// Every call on the open device is made under UsbDeviceMutex: a close in one thread never
// takes the handle from under a call in the other, and each write (a poll, a control
// register) goes out whole, never interleaved with another. Reads, writes and EEPROM
// calls check Connected inside the lock; the close looks at the handle alone, so a device
// whose link was declared lost while a call was still running is still released.
//
// The main thread makes no device call: every call, from the open to the close, is made
// by a link thread (one at a time), so the window never waits on a call the device holds
// up (the main thread only loads the library, before the first link thread starts).
// While the device is open, a write from any thread but the link thread that makes the
// writes (the control registers from the main thread) is handed over: queued in order
// and made by that thread at its next pass, or, between two link threads, by the next
// (the EEPROM reader, then the comms thread); the queue is dropped when the device is
// closed. It takes LinkBufferBytes in at most MaxHandedWrites writes.
//
// The device is opened by a link thread of its own, and a device that no thread holds
// any longer is closed by one. EEPROM words are read and written word by word by a
// thread that holds the device: the area read at connection by a link thread of its
// own, words written (a save) handed to the comms thread, which writes each and reads it
// back between its other work. The main thread watches the runs' records, and judges a
// call held up from the call's own stamp (d2xx.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zolt::link {

inline std::mutex UsbDeviceMutex;

// Closes the device when it is open and clears Connected (the writes handed over are
// dropped); false when it was not open.
bool CloseUsbDevice();
// A device opened (OpenUsbDevice of link_state.h) becomes the link's: Connected 1, one
// more opening, the watchdog's time counted from now.
void TakeUsbDevice(void* handle);
// The number of the device's present opening (each open counts one more).
uint32_t UsbOpening();
// Closes the device only while it is still the opening `opening`, so a thread that held
// an earlier opening never closes a later one.
bool CloseUsbDevice(uint32_t opening);

// Bytes waiting to be read; 0 when not connected.
uint32_t UsbBytesWaiting();
// Reads `count` bytes that are waiting; the number read, 0 when not connected.
uint32_t UsbRead(void* bytes, uint32_t count);
// One write of the bytes, made at once by the link thread that makes the writes and
// handed over from any other; false when not connected or when it could not be queued.
bool UsbWrite(const void* bytes, uint32_t count);
// One EEPROM word through LinkState.EepromWordBuffer: the library's status (FtOk when the
// word was read), or FtDeviceNotOpened when not connected.
uint32_t UsbReadEepromWord(uint32_t address, uint16_t& word);
// One EEPROM word written: the library's status, or FtDeviceNotOpened when not connected.
uint32_t UsbWriteEepromWord(uint32_t address, uint16_t word);

// ---- writes handed over ----

constexpr int MaxHandedWrites = 64;

// A link thread: from now on it makes the writes, its own at once and the other
// threads' handed to it (true), or no longer (false: the writes still queued wait for
// the next link thread, or are dropped with the device's close).
void UsbTakeHandedWrites(bool on);
// Comms thread: makes the writes handed to it, in the order they were queued, and a
// part of the EEPROM words handed to it.
void UsbMakeHandedWrites();
// Comms thread: sleeps up to `ms`, waking as soon as a write is handed to it; not at
// all while EEPROM words handed to it are still to be written.
void UsbAwaitHandedWrites(int ms);

// ---- EEPROM runs ----

constexpr int MaxEepromRunWords = 1024;

enum class EepromRunState : int32_t { Idle, Running, Done, Failed, Abandoned };

// One run of EEPROM words. The main thread fills it and sets Running; the thread making
// the run sets Done or Failed (after the fields it fills); the main thread may set
// Abandoned instead, after which the thread leaves the run at its next word.
struct UsbEepromRunRecord {
  std::atomic<EepromRunState> State{EepromRunState::Idle};
  uint32_t FirstAddress = 0;
  int32_t Count = 0;
  uint16_t Words[MaxEepromRunWords] = {};  // read: filled word by word; written: the words to write
  std::atomic<int32_t> WordsDone{0};       // words read, or written and read back alike
  uint32_t FailedStatus = 0;  // the failing call's status (FtOk: a word read back otherwise)
  bool FailedOnWrite = false; // the failing call was the write, not its read-back
  uint16_t ReadBack = 0;      // the word read back
};

inline UsbEepromRunRecord UsbEepromRead;   // the area read at connection
inline UsbEepromRunRecord UsbEepromWrite;  // a save

// Main thread, with no link thread there: reads `count` words from `first` into
// UsbEepromRead in a link thread of its own, which takes the handed writes meanwhile
// and ends with the run; when the run was abandoned it closes the device first. False
// when the thread could not be started.
bool UsbStartEepromRead(uint32_t first, int32_t count);
// Main thread, while the comms thread holds the device: writes `count` words from
// `first` and reads each back, through UsbEepromWrite, handed to the comms thread. Should
// the thread end first, the run stays running until the main thread abandons it.
void UsbWriteEeprom(uint32_t first, const uint16_t* words, int32_t count);
// True while the run is running and a call of its thread has been held up for longer
// than `ms`.
bool UsbEepromRunHeldUp(const UsbEepromRunRecord& run, int64_t now, int ms);
// Main thread: abandons a run that is still running; true when it was running.
bool UsbAbandonEepromRun(UsbEepromRunRecord& run);

// ---- the open and the close ----

// How an open made by its link thread stands.
enum class UsbOpenState : int32_t {
  Idle,
  Running,
  Opened,      // the device is open: Connected is 1
  NoLibrary,   // libftd2xx.so could not be loaded
  NotOpened,   // no device to open, or it refused the open
  Abandoned    // given up by the main thread: the thread lets the device go again
};

inline std::atomic<UsbOpenState> UsbOpenRun{UsbOpenState::Idle};

// Main thread, with no link thread there: loads the D2XX library when it is not loaded
// (NoLibrary at once when it cannot be), then opens the device at `baud` in a link thread
// of its own (OpenUsbDevice of link_state.h), which ends with the open. UsbOpenRun tells
// how it stands; NotOpened at once when the thread could not be started.
void UsbStartOpen(int32_t baud);
// Main thread: abandons an open still under way; true when it was.
bool UsbAbandonOpen();
// Main thread, with no link thread there: whether the device is open.
bool UsbDeviceOpen();
// Main thread, with no link thread there: closes the device in a link thread of its own;
// false when the thread could not be started (the device stays open).
bool UsbCloseOnLinkThread();

}  // namespace zolt::link
