// File work: the jobs in order, the thread that does them one at a time, their Done on
// the main thread, and the end of the program with work still under way.
//
// Sections: the jobs; the file-work thread; serving; the end.
#include "frame/file_work.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frame/log.h"
#include "platform/system.h"

namespace zolt::frame {

// ---- the jobs ----

namespace {

enum class JobState { Queued, UnderWay, Ended };

struct Job {
  FileJob Given;
  JobState State = JobState::Queued;
};

// Every job given and not yet served, in order: those ended, the one under way, those
// queued. Shared with the file-work thread under Lock. Never destroyed: at the program's
// end the thread may still be held in a file system, and must not meet this torn down.
struct FileWorkRecord {
  std::mutex Lock;
  std::condition_variable WorkGiven;  // to the file-work thread
  std::condition_variable JobEnded;   // to the main thread
  std::deque<std::shared_ptr<Job>> Jobs;
  bool ThreadStarted = false;
};

FileWorkRecord& FileWork() {
  static FileWorkRecord* record = new FileWorkRecord;
  return *record;
}

// The first job queued; nullptr when none is. Lock held.
std::shared_ptr<Job> NextJob(const FileWorkRecord& work) {
  for (const std::shared_ptr<Job>& job : work.Jobs)
    if (job->State == JobState::Queued) return job;
  return nullptr;
}

// Lock held.
bool AllEnded(const FileWorkRecord& work) {
  return std::all_of(work.Jobs.begin(), work.Jobs.end(),
                     [](const std::shared_ptr<Job>& job) { return job->State == JobState::Ended; });
}

// ---- the file-work thread ----

// How often the parts left behind by cut writes are tried again while nothing else is to
// be done.
constexpr int LeftPartRetryMs = 5000;

// Tries to remove the parts left behind; the log names each one removed.
void RemoveLeftParts(FileWorkRecord& work) {
  if (!platform::LeftPartialFilesRemain()) return;
  for (const std::string& path : platform::RemoveLeftPartialFiles()) {
    auto told = std::make_shared<Job>();
    told->State = JobState::Ended;
    told->Given.Done = [path] {
      ReportMessage("File", path,
                    "The part of a file that a write cut short left under this name was removed, now that its "
                    "folder answers again.");
    };
    const std::lock_guard<std::mutex> lock(work.Lock);
    work.Jobs.push_back(told);
  }
}

void DoFileWork() {
  platform::PrepareThreadForFaults();
  FileWorkRecord& work = FileWork();
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(work.Lock);
      const auto given = [&work] { return NextJob(work) != nullptr; };
      if (platform::LeftPartialFilesRemain())
        work.WorkGiven.wait_for(lock, std::chrono::milliseconds(LeftPartRetryMs), given);
      else
        work.WorkGiven.wait(lock, given);
      job = NextJob(work);
      if (job) job->State = JobState::UnderWay;
    }
    // Parts left behind are tried only while nothing waits: their folder may still hold
    // whoever calls it.
    if (!job) {
      RemoveLeftParts(work);
      continue;
    }
    if (job->Given.Work) job->Given.Work();
    {
      const std::lock_guard<std::mutex> lock(work.Lock);
      job->State = JobState::Ended;
    }
    work.JobEnded.notify_all();
  }
}

}  // namespace

void QueueFileWork(FileJob given) {
  FileWorkRecord& work = FileWork();
  {
    const std::lock_guard<std::mutex> lock(work.Lock);
    auto job = std::make_shared<Job>();
    job->Given = std::move(given);
    work.Jobs.push_back(std::move(job));
    if (!work.ThreadStarted) {
      work.ThreadStarted = true;
      // Detached: it touches only this record, which is never destroyed, and what its
      // jobs were given; at the program's end it may be held in a file system for good.
      std::thread(DoFileWork).detach();
    }
  }
  work.WorkGiven.notify_one();
}

// ---- serving ----

void ServeFileWork() {
  FileWorkRecord& work = FileWork();
  std::vector<std::shared_ptr<Job>> ended;
  {
    const std::lock_guard<std::mutex> lock(work.Lock);
    while (!work.Jobs.empty() && work.Jobs.front()->State == JobState::Ended) {
      ended.push_back(work.Jobs.front());
      work.Jobs.pop_front();
    }
  }
  for (const std::shared_ptr<Job>& job : ended)
    if (job->Given.Done) job->Given.Done();
}

bool FileWorkPending() {
  FileWorkRecord& work = FileWork();
  const std::lock_guard<std::mutex> lock(work.Lock);
  return !work.Jobs.empty();
}

bool FinishFileWork(int timeoutMs) {
  FileWorkRecord& work = FileWork();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (FileWorkPending()) {
    {
      std::unique_lock<std::mutex> lock(work.Lock);
      if (!work.JobEnded.wait_until(lock, deadline, [&work] { return AllEnded(work); })) return false;
    }
    ServeFileWork();  // a Done may give more work
  }
  return true;
}

// ---- the end ----

bool EndFileWork(int stalledMs) {
  FileWorkRecord& work = FileWork();
  const int signalBefore = platform::StopSignalReceived();
  uint64_t written = platform::FileBytesWritten();
  size_t left = SIZE_MAX;
  int64_t lastMove = platform::ElapsedMilliseconds();
  for (;;) {
    size_t notEnded = 0;
    {
      std::unique_lock<std::mutex> lock(work.Lock);
      work.JobEnded.wait_for(lock, std::chrono::milliseconds(20), [&work] { return AllEnded(work); });
      for (const std::shared_ptr<Job>& job : work.Jobs) notEnded += job->State != JobState::Ended;
    }
    if (notEnded == 0) break;
    // The work moves on while bytes are written or jobs end.
    const int64_t now = platform::ElapsedMilliseconds();
    if (platform::FileBytesWritten() != written || notEnded != left) lastMove = now;
    written = platform::FileBytesWritten();
    left = notEnded;
    if (now - lastMove > stalledMs || platform::StopSignalReceived() != signalBefore) break;
  }
  const bool boxesOff = std::exchange(MessageBoxesOff, true);
  ServeFileWork();
  MessageBoxesOff = boxesOff;
  std::vector<std::string> notDone;
  bool heldUp = false;
  {
    const std::lock_guard<std::mutex> lock(work.Lock);
    for (const std::shared_ptr<Job>& job : work.Jobs) {
      if (job->State == JobState::Ended) continue;
      notDone.push_back(job->Given.What);
      heldUp = heldUp || job->State == JobState::UnderWay;
    }
  }
  const std::string why = platform::StopSignalReceived() != signalBefore ? "another ending signal came"
                                                                          : "a folder it goes to did not answer";
  for (const std::string& what : notDone) AppendLogLine("The program ended before " + what + " was done: " + why + ".");
  return !heldUp;
}

}  // namespace zolt::frame
