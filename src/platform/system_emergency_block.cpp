// System part: the emergency block, kept for an open serial port and written to it by
// the handlers that run when the program is about to end without leaving the
// instrument safe itself.
//
// Parts in reading order: the two copies of the block, arming and disarming, taking the
// published copy, and the writes (before an end, and before a stop).
//
// Arming happens in the program's ordinary run; the write may come from a signal handler,
// in any thread, at any moment, the arming thread included. So the block is kept twice:
// arming fills the copy that is not published and then publishes it by its index, and the
// write reads the published copy. Each copy carries a sequence number, odd while the copy
// is filled: a read that sees it change (a second arming began to refill that copy) reads
// again. Every word of a copy is an atomic, so a read beside a refill is no data race.
//
// With the port's descriptor the copy keeps the identity of the device it leads to (as
// fstat gives it): the block goes out only while the descriptor still leads there, so a
// port closed meanwhile, its descriptor number taken by another file, never receives it.
//
// The block is the last word to the instrument: once its write begins, the serial ports
// take nothing more (see SerialPortsSealed), so that sends kept for a device slow to read,
// or a block another thread sends while the crash report waits, never follow it. No part
// of a packet is left before it: the rest of a send whose head the driver has taken goes
// first, read from the port once no thread is inside a write to it (the port's gate).
// Before a stop the same write leaves the ports open, holding other threads' writes back
// only while it goes out.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/serial_names.h"
#include "platform/system.h"

namespace zolt::platform {

namespace {

// ---- the two copies ----

constexpr int BlockWords = MaxEmergencyBlockBytes / 8;

struct BlockCopy {
  std::atomic<uint32_t> Sequence{0};  // odd while the copy is filled
  std::atomic<int> Port{-1};
  std::atomic<int> Fd{-1};
  std::atomic<uint64_t> Device{0};  // st_dev, st_ino and st_rdev of the port's device
  std::atomic<uint64_t> Inode{0};
  std::atomic<uint64_t> Special{0};
  std::atomic<int> Count{0};
  std::atomic<uint64_t> Words[BlockWords] = {};
};

BlockCopy Copies[2];
std::atomic<int> Published{-1};  // index of the copy in force, -1 none
std::mutex ArmingLock;           // one arming at a time (never taken by the write)
std::atomic<bool> Writing{false};
std::atomic<bool> Sealed{false};
std::atomic<bool> Held{false};  // other threads' writes wait while the block goes out
std::atomic<bool> LastWordSent{false};  // the block has gone out for an end

// The block as it goes out, copied from the published copy by the one write under way.
char OutgoingBytes[MaxEmergencyBlockBytes];

static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read inside a signal handler");

constexpr int WriteWaitMs = 500;
constexpr int RewriteWaitMs = 100;  // for the block again, once the driver's queue is dropped
constexpr int GateWaitMs = 100;     // for a thread inside a write to the port to finish it

bool SameDevice(const BlockCopy& copy, const struct stat& info) {
  return copy.Device.load() == static_cast<uint64_t>(info.st_dev) &&
         copy.Inode.load() == static_cast<uint64_t>(info.st_ino) &&
         copy.Special.load() == static_cast<uint64_t>(info.st_rdev);
}

}  // namespace

// ---- arming and disarming ----

void ArmEmergencyBlock(int port, const void* bytes, int count) {
  std::lock_guard lock(ArmingLock);
  const int fd = SerialPortDescriptor(port);
  struct stat info {};
  if (bytes == nullptr || count <= 0 || count > MaxEmergencyBlockBytes || fd < 0 || ::fstat(fd, &info) != 0) {
    Published.store(-1);
    return;
  }
  const int next = Published.load() == 0 ? 1 : 0;
  BlockCopy& copy = Copies[next];
  copy.Sequence.fetch_add(1);
  copy.Fd.store(fd);
  copy.Device.store(static_cast<uint64_t>(info.st_dev));
  copy.Inode.store(static_cast<uint64_t>(info.st_ino));
  copy.Special.store(static_cast<uint64_t>(info.st_rdev));
  copy.Count.store(count);
  copy.Port.store(port);
  for (int w = 0; w * 8 < count; ++w) {
    uint64_t word = 0;
    const int length = count - w * 8 < 8 ? count - w * 8 : 8;
    std::memcpy(&word, static_cast<const char*>(bytes) + w * 8, static_cast<size_t>(length));
    copy.Words[w].store(word);
  }
  copy.Sequence.fetch_add(1);
  Published.store(next);
}

void DisarmEmergencyBlock() {
  std::lock_guard lock(ArmingLock);
  Published.store(-1);
}

namespace {

// ---- taking the published copy ----

// The published block, whole, into `bytes`; false when none is kept or its port no
// longer leads to the device it was armed for.
bool TakePublished(char (&bytes)[MaxEmergencyBlockBytes], int& count, int& fd, int& port) {
  // A copy changes under the read only when two armings begin meanwhile: a few tries do.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int index = Published.load();
    if (index < 0) return false;
    const BlockCopy& copy = Copies[index];
    const uint32_t before = copy.Sequence.load();
    if ((before & 1) != 0) continue;
    fd = copy.Fd.load();
    port = copy.Port.load();
    count = copy.Count.load();
    for (int w = 0; w * 8 < count; ++w) {
      const uint64_t word = copy.Words[w].load();
      std::memcpy(bytes + w * 8, &word, static_cast<size_t>(count - w * 8 < 8 ? count - w * 8 : 8));
    }
    struct stat info {};
    const bool same = ::fstat(fd, &info) == 0 && SameDevice(copy, info);
    if (copy.Sequence.load() == before) return same;
  }
  return false;
}

int64_t NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Writes all the bytes to the non-blocking descriptor, waiting for room until the
// deadline. True when the deadline passed before the device took them all (false when
// it took them, or the port failed).
bool WriteUntil(int fd, const char* bytes, int count, int64_t deadline) {
  while (count > 0) {
    const ssize_t put = ::write(fd, bytes, static_cast<size_t>(count));
    if (put > 0) {
      bytes += put;
      count -= static_cast<int>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno != EAGAIN) return false;
    const int64_t left = deadline - NowMs();
    if (left <= 0) return true;
    pollfd room{fd, POLLOUT, 0};
    if (::poll(&room, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
    if ((room.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return false;
  }
  return false;
}

}  // namespace

// ---- the writes ----

bool SerialPortsSealed() { return Sealed.load(); }

bool SerialWritesAllowed() { return !Sealed.load() && !Held.load(); }

namespace {

// The rest of a started send, then the published block; when the device does not take
// them within WriteWaitMs, the driver's queue is dropped and the block written again on
// its own. Writes are not allowed meanwhile.
void WritePublished() {
  int count = 0;
  int fd = -1;
  int port = -1;
  if (!TakePublished(OutgoingBytes, count, fd, port)) return;
  const uint8_t* rest = nullptr;
  int restCount = 0;
  StartedSerialSendRest(port, fd, GateWaitMs, rest, restCount);
  const int64_t deadline = NowMs() + WriteWaitMs;
  bool late = restCount > 0 && WriteUntil(fd, reinterpret_cast<const char*>(rest), restCount, deadline);
  if (!late) {
    FinishStartedSerialSend(port);
    late = WriteUntil(fd, OutgoingBytes, count, deadline);
  }
  if (late) {
    // The device has not read for half a second. What its driver still holds was written
    // before the block, which holds every register as it stands now: it gives way to it.
    ::tcflush(fd, TCOFLUSH);
    FinishStartedSerialSend(port);
    WriteUntil(fd, OutgoingBytes, count, NowMs() + RewriteWaitMs);
  }
}

// Waits (bounded) while another thread, or this one interrupted, writes the block.
void WaitForOtherWrite(int64_t deadline) {
  while (Writing.load() && NowMs() < deadline + RewriteWaitMs + GateWaitMs + 100) {
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
}

// Holds the asynchronous signals back in this thread while the block goes out, so that no
// other handler cuts its write short here.
class SignalsHeld {
 public:
  SignalsHeld() { ::pthread_sigmask(SIG_BLOCK, &AsynchronousSignals(), &saved_); }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_{};
};

}  // namespace

void WriteEmergencyBlock() {
  const int savedErrno = errno;
  const SignalsHeld held;
  Sealed.store(true);
  const int64_t deadline = NowMs() + WriteWaitMs;
  if (Writing.exchange(true)) {
    // Another thread writes it (or this one, interrupted): let that write finish first.
    WaitForOtherWrite(deadline);
    errno = savedErrno;
    return;
  }
  if (!LastWordSent.load()) WritePublished();
  LastWordSent.store(true);
  Writing.store(false);
  errno = savedErrno;
}

void WriteEmergencyBlockBeforeStop() {
  const int savedErrno = errno;
  const SignalsHeld signalsHeld;
  Held.store(true);
  if (Writing.exchange(true)) {
    WaitForOtherWrite(NowMs() + WriteWaitMs);
  } else {
    if (!Sealed.load()) WritePublished();
    Writing.store(false);
  }
  Held.store(false);
  errno = savedErrno;
}

}  // namespace zolt::platform
