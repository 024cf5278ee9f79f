// System part: serial ports on termios.
//
// Parts in reading order: port names ("COM<n>" to a device path), the port table with
// one mutex per port, opening (raw 8N1, non-blocking, exclusive), closing, the checks
// for a vanished device, reading and the wait for bytes, writing with the sends kept for
// a device that does not read, and what the emergency block's writer needs of a port.
//
// Every call on a port holds that port's mutex while it uses the descriptor, so a close
// from another thread waits until the call is done and no call ever sees a closed or
// reused descriptor. No call waits for the device with the mutex held: a write hands
// the driver what it takes at once and keeps the rest in the port's slot, send by send,
// for later calls to send on, so a device that stops reading holds no caller up. A send
// whose head the driver took is finished before any other; one not begun may be replaced
// by a newer send that supersedes it. The wait for bytes polls the descriptor without
// the mutex and never uses it otherwise: a close meanwhile leaves the wait holding the
// closed port (locked against other openers) until it ends, and a new file given the
// same number only ends it early.
//
// Once the emergency block has been written no port takes another byte: a write fails
// and the kept sends are dropped, so that nothing can follow the block.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/serial_names.h"
#include "platform/system.h"

namespace zolt::platform {

// ---- port names ----

namespace {

// The number after `prefix` when `name` is the prefix followed by digits only, without
// a leading zero; -1 otherwise.
long NumberAfter(const std::string& name, const char* prefix) {
  const size_t length = std::strlen(prefix);
  if (name.size() <= length || name.compare(0, length, prefix) != 0) return -1;
  if (name[length] == '0' && name.size() > length + 1) return -1;
  if (name.size() - length > 9) return -1;
  long number = 0;
  for (size_t i = length; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

}  // namespace

int ComPortNumber(const std::string& name) {
  const long number = NumberAfter(name, "COM");
  return number >= 1 ? static_cast<int>(number) : 0;
}

std::vector<std::string> OrderUsbSerialDevices(const std::vector<std::string>& names) {
  std::vector<std::string> ordered;
  for (const char* prefix : {"ttyACM", "ttyUSB"}) {
    std::vector<std::pair<long, std::string>> found;
    for (const std::string& name : names) {
      const long number = NumberAfter(name, prefix);
      if (number >= 0) found.emplace_back(number, name);
    }
    std::sort(found.begin(), found.end());
    for (const auto& entry : found) ordered.push_back("/dev/" + entry.second);
  }
  return ordered;
}

std::string ResolveSerialPortName(const std::string& name) {
  const int number = ComPortNumber(name);
  if (number == 0) return "";
  // The working folder's own entry wins, even when it is a link that leads nowhere:
  // opening it then fails instead of silently taking another device.
  const std::string entry = "ports/" + name;
  struct stat info {};
  if (::lstat(entry.c_str(), &info) == 0) return entry;

  std::vector<std::string> names;
  if (DIR* folder = ::opendir("/dev")) {
    while (const dirent* item = ::readdir(folder)) names.emplace_back(item->d_name);
    ::closedir(folder);
  }
  const std::vector<std::string> devices = OrderUsbSerialDevices(names);
  if (static_cast<size_t>(number) > devices.size()) return "";
  return devices[static_cast<size_t>(number) - 1];
}

// ---- the port table ----

namespace {

const sigset_t AsynchronousSignalSet = [] {
  sigset_t all;
  sigfillset(&all);
  for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&all, fault);
  return all;
}();

}  // namespace

const sigset_t& AsynchronousSignals() { return AsynchronousSignalSet; }

namespace {

// A send the port keeps until the driver takes it.
struct KeptSend {
  std::vector<uint8_t> Bytes;
  int Tag = 0;
};

struct SerialSlot {
  std::mutex Lock;
  std::atomic<int> Fd{-1};  // -1 while closed
  // The send whose head the driver has taken, whole, and how much of it the driver took:
  // it is finished before anything else goes. Changed only inside an open WriteGate, so
  // that the emergency block's writer can read it once no thread is inside one.
  std::vector<uint8_t> Started;
  std::atomic<size_t> StartedTaken{0};
  std::deque<KeptSend> Waiting;    // whole sends not yet begun, in order
  std::atomic<bool> Using{false};  // a thread is inside an open WriteGate of this port
};

SerialSlot SerialSlots[MaxSerialPorts];

thread_local std::string SerialErrorText;

void NoteSerialError(int error) {
  char buffer[256];
  SerialErrorText = ::strerror_r(error, buffer, sizeof buffer);
}

bool ValidPort(int port) { return port >= 0 && port < MaxSerialPorts; }

// Errors after which the device is gone for good (unplugged, or the far end of a
// pseudo-terminal closed).
bool MeansVanished(int error) {
  return error == EIO || error == ENXIO || error == ENODEV;
}

// Held while a thread hands bytes to a port and records what the driver took, or changes
// the started send: the emergency block's writer never finds the two apart. In this
// thread the signals that could run it wait meanwhile; in another thread it waits until
// no gate is open. A gate does not open (Open false) while writes are not allowed.
class WriteGate {
 public:
  explicit WriteGate(SerialSlot& slot) : slot_(slot) {
    ::pthread_sigmask(SIG_BLOCK, &AsynchronousSignals(), &saved_);
    slot_.Using.store(true);
    open_ = SerialWritesAllowed();
    if (!open_) slot_.Using.store(false);
  }
  ~WriteGate() {
    if (open_) slot_.Using.store(false);
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  WriteGate(const WriteGate&) = delete;
  WriteGate& operator=(const WriteGate&) = delete;
  bool Open() const { return open_; }

 private:
  SerialSlot& slot_;
  sigset_t saved_{};
  bool open_ = false;
};

size_t StartedRest(const SerialSlot& slot) {
  const size_t taken = slot.StartedTaken.load();
  return taken < slot.Started.size() ? slot.Started.size() - taken : 0;
}

size_t KeptBytes(const SerialSlot& slot) {
  size_t bytes = StartedRest(slot);
  for (const KeptSend& send : slot.Waiting) bytes += send.Bytes.size();
  return bytes;
}

// Closes under way on threads of their own: until one ends, its device stays locked
// against every opener.
std::atomic<int> ClosesAside{0};

// Closes a descriptor whose driver still holds bytes for the device on a thread of its
// own: a terminal's close waits (up to the port's closing wait) for them to leave.
void CloseAside(int fd) {
  int queued = 0;
  if (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
    try {
      ClosesAside.fetch_add(1);
      std::thread([fd] {
        ::close(fd);
        ClosesAside.fetch_sub(1);
      }).detach();
      return;
    } catch (const std::system_error&) {
      ClosesAside.fetch_sub(1);  // no thread to spare: close here
    }
  }
  ::close(fd);
}

// A port this program has just let go is opened again at once (the port scan tries the
// link's own port right after releasing it), while the close may still be under way on
// its thread: a close that needs no more than this to end is waited for.
constexpr int64_t CloseAsideWaitMs = 300;

// Closes the slot's descriptor. What the driver holds for the device stays with it (see
// CloseSerialPort); the sends the slot keeps are dropped, and unread bytes. The slot's
// mutex is held.
void CloseLocked(SerialSlot& slot) {
  const int fd = slot.Fd.load();
  if (fd < 0) return;
  ::tcflush(fd, TCIFLUSH);
  slot.Waiting.clear();
  {
    WriteGate gate(slot);
    if (gate.Open()) {
      slot.Started.clear();
      slot.StartedTaken.store(0);
    }
  }
  // The exclusive mark lives with the terminal, not with this descriptor: clear it, or
  // a pseudo-terminal could not be opened again while its other end stays open.
  ::ioctl(fd, TIOCNXCL);
  slot.Fd.store(-1);
  CloseAside(fd);
}

// True (and the port closed) when the device has hung up. The slot's mutex is held.
bool VanishedLocked(SerialSlot& slot) {
  if (slot.Fd < 0) return true;
  pollfd check{slot.Fd, 0, 0};
  if (::poll(&check, 1, 0) > 0 && (check.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    CloseLocked(slot);
    return true;
  }
  return false;
}

bool BaudSpeed(int baud, speed_t& speed) {
  static const std::pair<int, speed_t> Speeds[] = {
      {50, B50},           {75, B75},           {110, B110},         {134, B134},
      {150, B150},         {200, B200},         {300, B300},         {600, B600},
      {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
      {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
      {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
      {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
      {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
      {3500000, B3500000}, {4000000, B4000000}};
  for (const auto& row : Speeds) {
    if (row.first == baud) {
      speed = row.second;
      return true;
    }
  }
  return false;
}

// Opens and sets up the device; returns the descriptor, or -1 with errno set.
int OpenDevice(const std::string& path, speed_t speed) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int error = 0;
  termios settings {};
  if (!::isatty(fd)) {
    error = ENOTTY;
  } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Held by another descriptor: this program's other port, or another program.
    error = EBUSY;
  } else if (::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &settings) != 0) {
    error = errno;
  } else {
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~(CSIZE | CSTOPB | PARENB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &settings) != 0) {
      error = errno;
    }
  }
  if (error != 0) {
    // Only clear the exclusive mark when this descriptor holds the port.
    if (error != EBUSY) ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    errno = error;
    return -1;
  }
  // Input from before is dropped; output an earlier holder left for the device is not.
  ::tcflush(fd, TCIFLUSH);
  return fd;
}

}  // namespace

// ---- open and close ----

bool OpenSerialPort(int port, const std::string& name, int baud) {
  if (!ValidPort(port)) {
    NoteSerialError(EINVAL);
    return false;
  }
  SerialSlot& slot = SerialSlots[port];
  std::lock_guard lock(slot.Lock);
  CloseLocked(slot);
  {
    WriteGate gate(slot);  // a send started on a port closed while writes were held
    if (gate.Open()) {
      slot.Started.clear();
      slot.StartedTaken.store(0);
    }
  }
  const std::string path = (!name.empty() && name[0] == '/') ? name : ResolveSerialPortName(name);
  if (path.empty()) {
    NoteSerialError(ENOENT);
    return false;
  }
  speed_t speed = B0;
  if (!BaudSpeed(baud, speed)) {
    NoteSerialError(EINVAL);
    return false;
  }
  const int64_t deadline = ElapsedMilliseconds() + CloseAsideWaitMs;
  int fd = OpenDevice(path, speed);
  while (fd < 0 && errno == EBUSY && ClosesAside.load() > 0 && ElapsedMilliseconds() < deadline) {
    Delay(5);
    fd = OpenDevice(path, speed);
  }
  if (fd < 0) {
    NoteSerialError(errno);
    return false;
  }
  slot.Fd = fd;
  return true;
}

void CloseSerialPort(int port) {
  if (!ValidPort(port)) return;
  SerialSlot& slot = SerialSlots[port];
  std::lock_guard lock(slot.Lock);
  CloseLocked(slot);
}

int SerialPortDescriptor(int port) {
  if (!ValidPort(port)) return -1;
  SerialSlot& slot = SerialSlots[port];
  std::lock_guard lock(slot.Lock);
  return slot.Fd;
}

bool IsSerialPortOpen(int port) {
  if (!ValidPort(port)) return false;
  SerialSlot& slot = SerialSlots[port];
  std::lock_guard lock(slot.Lock);
  return !VanishedLocked(slot);
}

// ---- reading ----

int SerialBytesWaiting(int port) {
  if (!ValidPort(port)) return 0;
  SerialSlot& slot = SerialSlots[port];
  std::lock_guard lock(slot.Lock);
  if (slot.Fd < 0) return 0;
  int waiting = 0;
  if (::ioctl(slot.Fd, FIONREAD, &waiting) != 0) {
    const int error = errno;
    NoteSerialError(error);
    if (MeansVanished(error)) CloseLocked(slot);
    return 0;
  }
  return waiting;
}

int ReadSerialPort(int port, void* buffer, int count) {
  if (!ValidPort(port) || buffer == nullptr || count <= 0) return 0;
  SerialSlot& slot = SerialSlots[port];
  std::lock_guard lock(slot.Lock);
  if (slot.Fd < 0) return 0;
  for (;;) {
    const ssize_t got = ::read(slot.Fd, buffer, static_cast<size_t>(count));
    if (got > 0) return static_cast<int>(got);
    const int error = got < 0 ? errno : 0;
    if (error == EINTR) continue;
    if (error != 0 && error != EAGAIN) {
      NoteSerialError(error);
      if (MeansVanished(error)) CloseLocked(slot);
      return 0;
    }
    // Nothing to read: either nothing came, or the device hung up (a hung-up terminal
    // reads as empty).
    if (VanishedLocked(slot)) NoteSerialError(EIO);
    return 0;
  }
}

bool WaitSerialReadable(int port, int timeoutMs) {
  if (!ValidPort(port)) return false;
  SerialSlot& slot = SerialSlots[port];
  // The slot's mutex is not held while waiting, so a close from another thread never
  // has to wait (see the top of the file).
  int fd = -1;
  {
    std::lock_guard lock(slot.Lock);
    if (slot.Fd < 0) return false;
    fd = slot.Fd;
  }
  pollfd ready{fd, POLLIN, 0};
  const int64_t deadline = ElapsedMilliseconds() + std::max(timeoutMs, 0);
  int result = 0;
  for (;;) {
    const int64_t left = std::max<int64_t>(deadline - ElapsedMilliseconds(), 0);
    result = ::poll(&ready, 1, static_cast<int>(left));
    if (result >= 0 || errno != EINTR) break;
  }
  return result > 0 && (ready.revents & POLLIN) != 0;
}

// ---- writing, and the sends kept for a device that does not read ----

namespace {

// Writes what the driver takes of `count` bytes now; the count written, or -1 when the
// port failed (`vanished` set when its device is gone). Inside an open WriteGate.
int WriteNowGated(SerialSlot& slot, const uint8_t* bytes, size_t count, bool& vanished) {
  size_t written = 0;
  while (written < count) {
    const ssize_t put = ::write(slot.Fd, bytes + written, count - written);
    if (put > 0) {
      written += static_cast<size_t>(put);
      continue;
    }
    const int error = put < 0 ? errno : EAGAIN;
    if (error == EINTR) continue;
    if (error == EAGAIN) break;
    NoteSerialError(error);
    vanished = MeansVanished(error);
    return -1;
  }
  return static_cast<int>(written);
}

// Hands the driver what it takes now: the rest of the started send, then the waiting
// sends in order, a send counting as started once the driver has taken its head. False
// when the port failed. Inside an open WriteGate.
bool SendOnGated(SerialSlot& slot, bool& vanished) {
  for (;;) {
    if (const size_t rest = StartedRest(slot); rest > 0) {
      const int put = WriteNowGated(slot, slot.Started.data() + slot.StartedTaken.load(), rest, vanished);
      if (put < 0) return false;
      slot.StartedTaken.fetch_add(static_cast<size_t>(put));
      if (StartedRest(slot) > 0) return true;  // the driver is full
    }
    slot.Started.clear();
    slot.StartedTaken.store(0);
    if (slot.Waiting.empty()) return true;
    std::vector<uint8_t>& next = slot.Waiting.front().Bytes;
    const int put = WriteNowGated(slot, next.data(), next.size(), vanished);
    if (put < 0) return false;
    if (put == 0) return true;  // not begun: it may still be replaced
    slot.Started = std::move(next);
    slot.StartedTaken.store(static_cast<size_t>(put));
    slot.Waiting.pop_front();
  }
}

// Sends on what the driver takes of the kept sends (drops those not begun once the ports
// are sealed); false when the port failed (closed when its device vanished). The slot's
// mutex is held.
bool SendOnLocked(SerialSlot& slot) {
  if (SerialPortsSealed()) slot.Waiting.clear();
  bool failed = false;
  bool vanished = false;
  {
    WriteGate gate(slot);
    if (gate.Open()) failed = !SendOnGated(slot, vanished);
  }
  if (vanished) CloseLocked(slot);
  return !failed;
}

}  // namespace

int WriteSerialPort(int port, const void* data, int count, int tag, SerialSendRule rule) {
  if (!ValidPort(port) || data == nullptr || count <= 0) return 0;
  SerialSlot& slot = SerialSlots[port];
  std::lock_guard lock(slot.Lock);
  if (slot.Fd < 0) {
    NoteSerialError(EBADF);
    return 0;
  }
  if (SerialPortsSealed()) {
    NoteSerialError(ECANCELED);
    return 0;
  }
  if (!SendOnLocked(slot)) return 0;
  std::deque<KeptSend>& waiting = slot.Waiting;
  if (rule == SerialSendRule::ReplaceAll) waiting.clear();
  if (rule == SerialSendRule::ReplaceSameTag) {
    std::erase_if(waiting, [tag](const KeptSend& send) { return send.Tag == tag; });
  }
  if (rule == SerialSendRule::Keep && KeptBytes(slot) + static_cast<size_t>(count) > MaxKeptSerialBytes) {
    NoteSerialError(ENOBUFS);
    return 0;
  }
  // New bytes go behind the kept ones, never past them.
  const auto* bytes = static_cast<const uint8_t*>(data);
  waiting.push_back(KeptSend{std::vector<uint8_t>(bytes, bytes + count), tag});
  return SendOnLocked(slot) ? count : 0;
}

bool SerialSendWaiting(int port, int tag) {
  if (!ValidPort(port)) return false;
  SerialSlot& slot = SerialSlots[port];
  std::lock_guard lock(slot.Lock);
  return std::any_of(slot.Waiting.begin(), slot.Waiting.end(), [tag](const KeptSend& s) { return s.Tag == tag; });
}

int SendKeptSerialBytes(int port) {
  if (!ValidPort(port)) return 0;
  SerialSlot& slot = SerialSlots[port];
  std::lock_guard lock(slot.Lock);
  if (slot.Fd < 0) return 0;
  SendOnLocked(slot);
  return static_cast<int>(KeptBytes(slot));
}

bool DrainSerialOutput(int port, int timeoutMs) {
  if (!ValidPort(port)) return false;
  SerialSlot& slot = SerialSlots[port];
  const int64_t deadline = ElapsedMilliseconds() + std::max(timeoutMs, 0);
  for (;;) {
    {
      std::lock_guard lock(slot.Lock);
      if (slot.Fd < 0 || !SendOnLocked(slot)) return false;
      int queued = 0;
      if (KeptBytes(slot) == 0 && (::ioctl(slot.Fd, TIOCOUTQ, &queued) != 0 || queued == 0)) return true;
    }
    if (ElapsedMilliseconds() >= deadline) return false;
    Delay(2);
  }
}

namespace {

// Waits until the deadline for the driver to take every kept byte: 1 when it did, 0 when
// the deadline passed, -1 when the port failed.
int WaitUntilTaken(SerialSlot& slot, int64_t deadline) {
  for (;;) {
    {
      std::lock_guard lock(slot.Lock);
      if (slot.Fd < 0 || !SendOnLocked(slot)) return -1;
      if (KeptBytes(slot) == 0) return 1;
    }
    if (ElapsedMilliseconds() >= deadline) return 0;
    Delay(2);
  }
}

}  // namespace

SerialHandOver HandSerialSendsToDriver(int port, int timeoutMs) {
  if (!ValidPort(port)) return SerialHandOver::NotTaken;
  SerialSlot& slot = SerialSlots[port];
  const int first = WaitUntilTaken(slot, ElapsedMilliseconds() + std::max(timeoutMs, 0));
  if (first != 0) return first > 0 ? SerialHandOver::Taken : SerialHandOver::NotTaken;
  {
    // The device has not read for the whole wait. What its driver holds, and the sends
    // kept before the last, are older than the last send: they give way to it.
    std::lock_guard lock(slot.Lock);
    WriteGate gate(slot);
    if (slot.Fd < 0 || !gate.Open()) return SerialHandOver::NotTaken;
    if (KeptBytes(slot) == 0) return SerialHandOver::Taken;  // it took the last bytes just now
    std::vector<uint8_t> last = slot.Waiting.empty() ? slot.Started : slot.Waiting.back().Bytes;
    const int tag = slot.Waiting.empty() ? 0 : slot.Waiting.back().Tag;
    ::tcflush(slot.Fd, TCOFLUSH);
    slot.Started.clear();
    slot.StartedTaken.store(0);
    slot.Waiting.clear();
    slot.Waiting.push_back(KeptSend{std::move(last), tag});
  }
  const int again = WaitUntilTaken(slot, ElapsedMilliseconds() + SerialRewriteWaitMs);
  return again > 0 ? SerialHandOver::TakenAfterFlush : SerialHandOver::NotTaken;
}

std::string LastSerialError() { return SerialErrorText; }

// ---- for the emergency block's writer ----

void StartedSerialSendRest(int port, int fd, int waitMs, const uint8_t*& bytes, int& count) {
  bytes = nullptr;
  count = 0;
  if (!ValidPort(port)) return;
  SerialSlot& slot = SerialSlots[port];
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += waitMs / 1000;
  deadline.tv_nsec += static_cast<long>(waitMs % 1000) * 1000000;
  if (deadline.tv_nsec >= 1000000000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000;
  }
  // A thread inside a gate of this port finishes its write and its record within
  // microseconds; one that faulted there never does, and is not waited for past the bound.
  for (timespec now{}; slot.Using.load();) {
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec)) return;
    const timespec pause{0, 200000};
    ::nanosleep(&pause, nullptr);
  }
  if (slot.Fd.load() != fd) return;
  const size_t rest = StartedRest(slot);
  bytes = slot.Started.data() + slot.StartedTaken.load();
  count = static_cast<int>(rest);
}

void FinishStartedSerialSend(int port) {
  if (!ValidPort(port)) return;
  SerialSlot& slot = SerialSlots[port];
  slot.StartedTaken.store(slot.Started.size());
}

}  // namespace zolt::platform
