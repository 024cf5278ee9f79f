// System part: files and folders.
//
// Text files are read whole and split by the program's line rule (CR, LF, CR LF or NUL
// ends a line). Files the user keeps are replaced in one step: written to a temporary
// file beside the target, flushed to disk, then renamed over it. New files that must
// never replace another are written the same way, then named only where no name is
// taken; where the file system can neither rename so nor link, the name is created
// exclusively and written in place. A part that a write cut short leaves under a name,
// where the folder stopped answering before it could be removed, is removed later.
//
// Sections: faults and errors; reading; temporary files; writing; parts left behind;
// files and folders.
#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/system.h"

namespace zolt::platform {

// ---- faults and errors ----

namespace {

// Why the last failed file call of this thread failed.
thread_local int FileErrno = 0;

// Notes errno as the cause of a failure; returns false for the caller to pass on.
bool Failed() {
  FileErrno = errno;
  return false;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A folder named without a trailing slash; the working folder as ".".
std::string PlainFolder(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? "." : folder;
}

std::atomic<unsigned> Faults{0};
std::mutex FaultLock;
std::condition_variable FaultsChanged;
std::string FaultFolder;
// Set once a cut write has dropped the faulty folder's link; cleared with the faults.
std::atomic<bool> LinkDropped{false};

// Whether a test made `fault` happen to files in the folder of `path`.
bool Faulty(const std::string& path, unsigned fault) {
  if ((Faults.load() & fault) == 0) return false;
  const std::lock_guard<std::mutex> lock(FaultLock);
  return PlainFolder(FolderOf(path)) == FaultFolder;
}

// Holds the calling thread while a test makes the folder of `path` (or `path` itself, a
// folder) stop answering, as a share whose link dropped does.
void StallIfFaulty(const std::string& path) {
  if ((Faults.load() & FaultStall) == 0) return;
  std::unique_lock<std::mutex> lock(FaultLock);
  FaultsChanged.wait(lock, [&path] {
    return (Faults.load() & FaultStall) == 0 ||
           (PlainFolder(FolderOf(path)) != FaultFolder && PlainFolder(path) != FaultFolder);
  });
}

std::atomic<uint64_t> BytesWritten{0};

}  // namespace

void SetFileFaults(const std::string& folder, unsigned faults) {
  {
    const std::lock_guard<std::mutex> lock(FaultLock);
    FaultFolder = PlainFolder(folder);
    Faults = faults;
    LinkDropped = false;
  }
  FaultsChanged.notify_all();
}

std::string LastFileError() {
  char buffer[256];
  return ::strerror_r(FileErrno, buffer, sizeof buffer);
}

uint64_t FileBytesWritten() { return BytesWritten.load(); }

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Bytes handed to the file system in one call: a long file goes in pieces, so that a
// slow share shows the write moving on.
constexpr size_t WritePiece = size_t{256} << 10;

// Writes every byte to the file `path` open as fd.
bool WriteAll(int fd, const std::string& path, const char* data, size_t length) {
  StallIfFaulty(path);
  if (length > 0 && Faulty(path, FaultDiskFull)) {
    errno = ENOSPC;
    return false;
  }
  // A test's dropped link cuts a write under a file's own name half-way.
  const bool cut = Faulty(path, FaultWriteCut) && !IsTemporaryFileName(BaseName(path));
  const size_t end = cut ? length / 2 : length;
  for (size_t done = 0; done < length;) {
    if (done >= end) {
      LinkDropped = true;
      errno = ENOTCONN;
      return false;
    }
    const ssize_t written = ::write(fd, data + done, std::min(end - done, WritePiece));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(written);
    BytesWritten += static_cast<uint64_t>(written);
  }
  return true;
}

// Removes a name; fails as a folder whose link a test dropped does.
int Unlink(const std::string& path) {
  StallIfFaulty(path);
  if (LinkDropped.load() && Faulty(path, FaultWriteCut)) {
    errno = ENOTCONN;
    return -1;
  }
  return ::unlink(path.c_str());
}

// Whether anything (a file, a folder, a link) holds the name.
bool NameHeld(const std::string& path) {
  StallIfFaulty(path);
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Flushes a folder's entry list, so that a rename in it survives a power cut.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// ---- reading ----

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  return ReadFileBytesUpTo(path, bytes, SIZE_MAX) == FileRead::Done;
}

FileRead ReadFileBytesUpTo(const std::string& path, std::string& bytes, size_t limit) {
  bytes.clear();
  StallIfFaulty(path);
  // Opened without waiting: a named pipe that nothing writes to reads as empty instead of
  // holding the program up (at start-up, say) until something does.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    Failed();
    return FileRead::CannotOpen;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    FileErrno = EISDIR;
    return FileRead::CannotOpen;
  }
  // A file too long is refused by its size, before anything is read.
  if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > limit) {
    ::close(fd);
    return FileRead::TooLarge;
  }
  // Room for the whole file at once: a long file read in growing steps would need
  // several times its size while it is read.
  if (S_ISREG(info.st_mode) && info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      Failed();
      ::close(fd);
      bytes.clear();
      return FileRead::CannotOpen;
    }
    if (got == 0) break;
    // A file that grows while it is read, or a device that never ends, stops at the limit.
    if (static_cast<size_t>(got) > limit - bytes.size()) {
      ::close(fd);
      bytes = std::string();
      return FileRead::TooLarge;
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return FileRead::Done;
}

std::vector<std::string_view> SplitTextLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t begin = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c != '\r' && c != '\n' && c != '\0') continue;
    lines.push_back(bytes.substr(begin, i - begin));
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    begin = i + 1;
  }
  if (begin < bytes.size()) lines.push_back(bytes.substr(begin));
  return lines;
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return false;
  SplitTextLines(bytes, lines);
  return true;
}

void SplitTextLines(std::string_view bytes, std::vector<std::string>& lines) {
  lines.clear();
  for (std::string_view line : SplitTextLines(bytes)) lines.emplace_back(line);
}

// ---- temporary files ----

namespace {
constexpr char TemporaryPrefix[] = ".zolt-";
constexpr char TemporarySuffix[] = ".tmp";
// A temporary file not written to for this long belongs to no running program: each write
// renews its time, and a program names it a moment after its last write.
constexpr time_t StaleTemporarySeconds = 3600;
}  // namespace

bool IsTemporaryFileName(const std::string& name) {
  const size_t prefix = sizeof TemporaryPrefix - 1, suffix = sizeof TemporarySuffix - 1;
  if (name.size() != prefix + 6 + suffix) return false;
  if (name.compare(0, prefix, TemporaryPrefix) != 0) return false;
  if (name.compare(prefix + 6, suffix, TemporarySuffix) != 0) return false;
  for (size_t i = prefix; i < prefix + 6; ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

void RemoveLeftoverTemporaries(const std::string& folder) {
  const time_t now = ::time(nullptr);
  for (const FolderEntry& entry : ListFolder(folder)) {
    if (entry.IsFolder || !IsTemporaryFileName(entry.Name)) continue;
    const std::string path = folder + "/" + entry.Name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && now - info.st_mtime >= StaleTemporarySeconds)
      DeleteFile(path);
  }
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".") return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// ---- parts left behind ----
//
// A write cut short removes what it wrote; where the folder stopped answering (a share
// whose link dropped) that fails too, and the part is kept in this list, with how long
// the whole was and how it began, until a later try finds the folder answering.

namespace {

struct LeftPart {
  std::string Path;
  size_t WholeSize = 0;
  std::string Head;  // the first bytes of the whole
};

constexpr size_t LeftPartHeadBytes = 65536;

struct LeftPartList {
  std::mutex Lock;
  std::vector<LeftPart> Parts;
};

// Never destroyed: the thread that removes the parts may outlive the program's exit.
LeftPartList& LeftParts() {
  static LeftPartList* list = new LeftPartList;
  return *list;
}

void NoteLeftPart(const std::string& path, std::string_view whole) {
  LeftPartList& list = LeftParts();
  const std::lock_guard<std::mutex> lock(list.Lock);
  list.Parts.push_back({path, whole.size(), std::string(whole.substr(0, LeftPartHeadBytes))});
}

enum class PartState { Held, Removed, Gone };

// Removes the part when the name still holds no more than a beginning of the whole.
PartState RemovePart(const LeftPart& part) {
  StallIfFaulty(part.Path);
  const int fd = ::open(part.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT || errno == ELOOP ? PartState::Gone : PartState::Held;
  struct stat info {};
  std::string head(LeftPartHeadBytes, '\0');
  ssize_t got = -1;
  if (::fstat(fd, &info) == 0) got = ::read(fd, head.data(), head.size());
  ::close(fd);
  if (got < 0) return PartState::Held;
  head.resize(static_cast<size_t>(got));
  const bool beginning = S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) < part.WholeSize &&
                         part.Head.compare(0, head.size(), head) == 0;
  if (!beginning) return PartState::Gone;  // the whole after all, or another program's file
  return Unlink(part.Path) == 0 || errno == ENOENT ? PartState::Removed : PartState::Held;
}

}  // namespace

bool LeftPartialFilesRemain() {
  LeftPartList& list = LeftParts();
  const std::lock_guard<std::mutex> lock(list.Lock);
  return !list.Parts.empty();
}

std::vector<std::string> RemoveLeftPartialFiles() {
  LeftPartList& list = LeftParts();
  std::vector<LeftPart> parts;
  {
    const std::lock_guard<std::mutex> lock(list.Lock);
    parts = list.Parts;
  }
  // Tried without the lock: a folder that still does not answer holds only this thread.
  std::vector<std::string> removed, done;
  for (const LeftPart& part : parts) {
    const PartState state = RemovePart(part);
    if (state == PartState::Removed) removed.push_back(part.Path);
    if (state != PartState::Held) done.push_back(part.Path);
  }
  const std::lock_guard<std::mutex> lock(list.Lock);
  std::erase_if(list.Parts, [&done](const LeftPart& part) {
    return std::find(done.begin(), done.end(), part.Path) != done.end();
  });
  return removed;
}

// ---- temporary files and the ways of naming ----

namespace {

// The mode a new file gets.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Writes the bytes to a new temporary file in the folder, flushed to disk, with `mode`
// where the file system keeps modes (on FAT through FUSE, say, fchmod fails and the file
// is taken without one); its path goes to `temporary`. On failure nothing is left behind,
// or, where the folder no longer answers, the part is left to RemoveLeftPartialFiles.
bool WriteTemporaryFile(const std::string& folder, std::string_view bytes, mode_t mode, std::string& temporary) {
  temporary = PathInFolder(folder, std::string(TemporaryPrefix) + "XXXXXX" + TemporarySuffix);
  StallIfFaulty(temporary);
  if (Faulty(temporary, FaultReadOnly)) {
    errno = EROFS;
    return Failed();
  }
  const int fd = ::mkstemps(temporary.data(), sizeof TemporarySuffix - 1);
  if (fd < 0) return Failed();
  bool ok = WriteAll(fd, temporary, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  if (!ok) Failed();
  // mkstemp creates the file readable by its owner only.
  if (ok && !Faulty(temporary, FaultNoFileMode)) ::fchmod(fd, mode);
  if (::close(fd) != 0 && ok) ok = Failed();
  if (!ok && Unlink(temporary) != 0 && errno != ENOENT) NoteLeftPart(temporary, bytes);
  return ok;
}

enum class Naming { Named, Taken, Vanished, Unsupported, Failed, PartLeft };

// Gives the temporary file the name `path` only when nothing holds that name: a rename
// that never replaces, or on a file system without one a hard link, which never replaces
// either, and the temporary name removed. A name held is passed over however the link
// tells it; a link that fails for any other reason (none on FAT, EIO on some cloud
// mounts) leaves the next way: Unsupported.
Naming NameWithoutReplacing(const std::string& temporary, const std::string& path) {
  StallIfFaulty(path);
  int result = -1;
  if (Faulty(path, FaultNoRenameNoReplace))
    errno = EINVAL;
  else
    result = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  if (result == 0) return Naming::Named;
  if (errno == EEXIST) return Naming::Taken;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    Failed();
    return errno == ENOENT ? Naming::Vanished : Naming::Failed;
  }
  if (Faulty(path, FaultNoHardLink))
    errno = EPERM;
  else if (Faulty(path, FaultLinkFails))
    errno = EIO;
  else
    result = ::link(temporary.c_str(), path.c_str());
  if (result == 0) {
    Unlink(temporary);
    return Naming::Named;
  }
  const int cause = errno;
  if (cause == EEXIST || NameHeld(path)) return Naming::Taken;
  if (cause == ENOENT) {
    FileErrno = cause;
    return Naming::Vanished;
  }
  return Naming::Unsupported;
}

// The last way that never replaces: the name created exclusively and the bytes written
// into it, the file removed again when they cannot all be written. A name held is passed
// over however the create tells it (over SFTP, a create of a name another computer holds
// fails with EPERM, its failure of any kind). A part that cannot be removed either (the
// folder stopped answering) is left to RemoveLeftPartialFiles: PartLeft.
Naming WriteInPlace(const std::string& path, std::string_view bytes) {
  StallIfFaulty(path);
  int fd = -1;
  if (Faulty(path, FaultReadOnly))
    errno = EROFS;
  else
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST && Faulty(path, FaultTakenNameRefused)) errno = EPERM;
    const int cause = errno;
    if (cause == EEXIST || NameHeld(path)) return Naming::Taken;
    FileErrno = cause;
    return Naming::Failed;
  }
  bool ok = WriteAll(fd, path, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  if (!ok) Failed();
  if (::close(fd) != 0 && ok) ok = Failed();
  if (ok) return Naming::Named;
  if (Unlink(path) == 0 || errno == ENOENT) return Naming::Failed;
  NoteLeftPart(path, bytes);
  return Naming::PartLeft;
}

// The first of the names that nothing holds: the name a file would have taken.
std::string FirstFreeName(const std::string& folder, const std::function<std::string(int)>& nameFor) {
  std::string candidate;
  for (int k = 0; !(candidate = nameFor(k)).empty(); ++k)
    if (!NameHeld(PathInFolder(folder, candidate))) return candidate;
  return nameFor(0);
}

}  // namespace

// ---- writing ----

bool WriteFileReplacing(const std::string& path, std::string_view bytes) {
  StallIfFaulty(path);
  struct stat info {};
  const mode_t mode = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_mode & 07777 : NewFileMode();
  std::string temporary;
  if (!WriteTemporaryFile(FolderOf(path), bytes, mode, temporary)) return false;
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    Failed();
    Unlink(temporary);
    return false;
  }
  SyncFolder(FolderOf(path));
  return true;
}

bool RewriteFile(const std::string& path, std::string_view bytes) {
  StallIfFaulty(path);
  // A rename would take no notice of the file's own permissions, and one running with
  // every right would find every file writable: a file nobody may write is protected.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || ::access(path.c_str(), W_OK) != 0) return Failed();
  if ((info.st_mode & 0222) == 0) {
    errno = EACCES;
    return Failed();
  }
  return WriteFileReplacing(path, bytes);
}

NewFileResult WriteNewFile(const std::string& folder, std::string_view bytes,
                           const std::function<std::string(int)>& nameFor, std::string& name) {
  name.clear();
  // Another program starting on a shared folder removes the stale temporary files it
  // finds there; a temporary file removed so before it was named is written once more.
  Naming naming = Naming::Vanished;
  std::string candidate;
  for (int attempt = 0; attempt < 2 && naming == Naming::Vanished; ++attempt) {
    std::string temporary;
    if (!WriteTemporaryFile(folder, bytes, NewFileMode(), temporary)) {
      const int cause = FileErrno;
      name = FirstFreeName(folder, nameFor);
      FileErrno = cause;
      return NewFileResult::Failed;
    }
    // Each name in turn until one is free.
    int k = 0;
    naming = Naming::Taken;
    while (naming == Naming::Taken && !(candidate = nameFor(k)).empty()) {
      naming = NameWithoutReplacing(temporary, PathInFolder(folder, candidate));
      if (naming == Naming::Taken) ++k;
    }
    if (naming != Naming::Named) Unlink(temporary);
    // The temporary file went first, so that a disk with room for one copy of the bytes
    // still takes them.
    if (naming == Naming::Unsupported) {
      for (naming = Naming::Taken; naming == Naming::Taken && !(candidate = nameFor(k)).empty(); ++k)
        naming = WriteInPlace(PathInFolder(folder, candidate), bytes);
    }
    if (naming == Naming::Named) {
      SyncFolder(folder.empty() ? "." : folder);
      name = candidate;
      return NewFileResult::Written;
    }
  }
  name = candidate;
  if (naming == Naming::PartLeft) return NewFileResult::PartLeft;
  if (naming != Naming::Taken) return NewFileResult::Failed;
  FileErrno = EEXIST;
  return NewFileResult::NoNameFree;
}

void ReleaseFreedMemory() { ::malloc_trim(0); }

bool AppendToFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, path, bytes.data(), bytes.size());
  return (::close(fd) == 0) && ok;
}

// ---- files and folders ----

std::string FileVersion(const std::string& path) {
  StallIfFaulty(path);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
         std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

bool FileExists(const std::string& path) {
  StallIfFaulty(path);
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool FolderExists(const std::string& path) {
  StallIfFaulty(path);
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool SamePlace(const std::string& a, const std::string& b) {
  StallIfFaulty(a);
  StallIfFaulty(b);
  struct stat first {}, second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool MakeFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return FolderExists(path);
}

bool DeleteFile(const std::string& path) { return Unlink(path) == 0; }

bool RenameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::vector<FolderEntry> ListFolder(const std::string& path) {
  std::vector<FolderEntry> entries;
  StallIfFaulty(path);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    FolderEntry entry;
    entry.Name = it->path().filename().string();
    entry.IsFolder = it->is_directory(ec);
    entries.push_back(entry);
  }
  return entries;
}

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "./";
  std::string path(buffer, static_cast<size_t>(length));
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace zolt::platform
