#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/stop_signals.h"

namespace {

volatile sig_atomic_t pending = 0;

void note(int signal_number) { pending = signal_number; }

}  // namespace

void catch_stop_signals() {
  struct sigaction action = {};
  action.sa_handler = note;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  signal(SIGXFSZ, SIG_IGN);
}

bool stop_signal_pending() { return pending != 0; }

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
