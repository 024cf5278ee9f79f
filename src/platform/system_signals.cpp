// System part: the termination signals, turned into a request to end; the other signals
// that end the program at once, which leave the instrument safe first; the signals that
// stop the program, which leave it safe before the stop; and ending the process at once.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/system.h"

namespace zolt::platform {

namespace {

std::atomic<int> StopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// Signals whose default action ends the program and which the program itself never
// raises nor handles otherwise (the stop signals and the faults have handlers of their
// own; SIGXFSZ is ignored). The real-time signals are added to these.
const int EndingSignals[] = {SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGVTALRM,
                             SIGPROF, SIGIO,     SIGPWR,  SIGSYS,  SIGTRAP, SIGSTKFLT};

// Raises `signal` again with its default action, unblocked: the program ends (or stops)
// as it would have without a handler.
void RaiseWithDefaultAction(int signal) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

// The emergency block goes out, then the signal ends the program as it would have without
// a handler: the same exit status for the parent, and a core file where it makes one.
void OnEndingSignal(int signal) {
  const int savedErrno = errno;
  WriteEmergencyBlock();
  RaiseWithDefaultAction(signal);
  errno = savedErrno;  // only reached when something else keeps the program alive
}

struct sigaction EndingAction() {
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  action.sa_flags = SA_RESTART;
  // While one ending signal is served, the others wait: the block goes out once, whole.
  sigemptyset(&action.sa_mask);
  for (const int signal : EndingSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, signal);
  return action;
}

// The first stop signal asks the program to end; the same signal again ends it at once.
void OnStopSignal(int signal) {
  StopSignal.store(signal);
  const struct sigaction ending = EndingAction();
  ::sigaction(signal, &ending, nullptr);
}

// Handles `signal` with OnEndingSignal unless someone else handles or ignores it.
void WatchEndingSignal(int signal) {
  struct sigaction current {};
  if (::sigaction(signal, nullptr, &current) != 0) return;
  if (current.sa_handler != SIG_DFL && current.sa_handler != OnEndingSignal) return;
  const struct sigaction ending = EndingAction();
  ::sigaction(signal, &ending, nullptr);
}

// The signals that stop the program (Ctrl-Z at its terminal, a background read or write).
const int TerminalStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

void OnTerminalStop(int signal);

struct sigaction TerminalStopAction() {
  struct sigaction action {};
  action.sa_handler = OnTerminalStop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int other : TerminalStopSignals) sigaddset(&action.sa_mask, other);
  return action;
}

// The instrument is left safe (the ports stay open), then the program stops as the
// signal does by default; once it is continued, the handler is put back.
void OnTerminalStop(int signal) {
  const int savedErrno = errno;
  WriteEmergencyBlockBeforeStop();
  RaiseWithDefaultAction(signal);  // the program stops here until it is continued
  const struct sigaction ours = TerminalStopAction();
  ::sigaction(signal, &ours, nullptr);
  errno = savedErrno;
}

}  // namespace

void WatchStopSignals() {
  StopSignal.store(0);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
  for (const int signal : EndingSignals) WatchEndingSignal(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) WatchEndingSignal(signal);
  for (const int signal : TerminalStopSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    if (current.sa_handler != SIG_DFL && current.sa_handler != OnTerminalStop) continue;
    const struct sigaction stop = TerminalStopAction();
    ::sigaction(signal, &stop, nullptr);
  }
}

int StopSignalReceived() { return StopSignal.load(); }

void EndProcessAtOnce(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace zolt::platform
