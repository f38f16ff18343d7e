#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>

#include "platform/stop_signals.h"

namespace {

// Set by the handler, read by the run: a lock-free atomic, which a handler may
// safely touch.
std::atomic<int> pending{0};
std::atomic<bool> at_once{false};
static_assert(std::atomic<int>::is_always_lock_free, "a handler may only use lock-free atomics");
static_assert(std::atomic<bool>::is_always_lock_free, "a handler may only use lock-free atomics");

void note(int signal_number) {
  if (at_once) {
    // Delivered again, by default, once the handler returns and unblocks it.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
    return;
  }
  pending = signal_number;
}

}  // namespace

void catch_stop_signals() {
  struct sigaction action = {};
  action.sa_handler = note;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  signal(SIGXFSZ, SIG_IGN);
}

bool stop_signal_pending() { return pending != 0; }

void end_at_once_on_stop(bool on) { at_once = on; }

void end_by_pending_signal() {
  const int s = pending;
  signal(s, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, s);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(s);
  _exit(128 + s);  // not reached unless the default action is to go on
}
