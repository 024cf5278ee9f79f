// File work: the writes into the run and copy folders and the calibration file, and the
// reads of stored runs, made by one thread of their own, one job at a time in the order
// given. A file system that is slow or stops answering (a share whose link dropped, a
// stalled FUSE process) holds only that thread: the window, the high-voltage controls,
// HALT, a close and the ending signals go on acting at once.
//
// A job's Work runs on the file-work thread and must touch nothing the main thread owns
// (it works on what it was given and keeps what it finds for Done). Its Done runs on the
// main thread, in the order the jobs were given, when ServeFileWork finds the job ended:
// there it tells the user and updates what the screen shows. A part of a file that a cut
// write left behind (platform::RemoveLeftPartialFiles) is removed by the same thread once
// its folder answers again, and the log told.
//
// Every procedure here: main thread only.
#pragma once

#include <functional>
#include <string>

namespace zolt::frame {

struct FileJob {
  // What the job keeps, for the log when the program ends before it is done ("the run
  // completed at 14:02:33").
  std::string What;
  std::function<void()> Work;  // on the file-work thread
  std::function<void()> Done;  // on the main thread, after Work
};

void QueueFileWork(FileJob job);

// Runs the Done of every job ended since the last call, in order. Once a turn.
void ServeFileWork();

// Whether a job is queued, under way, or ended and not yet served.
bool FileWorkPending();

// Waits until every job given so far has ended, at most `timeoutMs`, and serves them;
// true when all ended. For tests, which give the work time instead of turns.
bool FinishFileWork(int timeoutMs);

// At the program's end, once the instrument is safe: waits for the jobs still queued
// while the work moves on (a slow share still takes its saves), giving up once nothing
// has been written for `stalledMs` or another ending signal has come; serves the jobs
// that ended, with message boxes off (a box would hold the end up), and tells the log
// of each job that was not done. False when a job is still held up in the file system:
// the program must then end at once rather than tear down what that job may touch.
bool EndFileWork(int stalledMs);

}  // namespace zolt::frame
