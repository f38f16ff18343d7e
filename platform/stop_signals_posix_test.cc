// POSIX only: the signals that ask a run to stop are noted, not obeyed at once, and
// the run then ends as that signal ends a program. Each case in a child process of
// its own (a death test): a signal noted stays noted.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/stop_signals.h"

TEST(StopSignals, EachStopSignalIsNotedAndThenEndsTheRunAsItWould) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(s));
    // Noted: the run goes on to undo or finish.
    EXPECT_EXIT(
        {
          catch_stop_signals();
          raise(s);
          _exit(stop_signal_pending() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    // Then ended by that signal, as a shell or an installer expects to see it.
    EXPECT_EXIT(
        {
          catch_stop_signals();
          raise(s);
          end_by_pending_signal();
        },
        ::testing::KilledBySignal(s), "");
  }
}

TEST(StopSignals, AFileSizeLimitIsAFailedWriteNotADeath) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        catch_stop_signals();
        raise(SIGXFSZ);
        _exit(stop_signal_pending() ? 3 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// While a read of an old file may block without end, a stop signal ends the run at
// once, in the read itself: here a read of a pipe nothing is ever written to. Then
// signals are noted again.
TEST(StopSignals, WhileOnAStopSignalEndsEvenABlockedRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(s));
    EXPECT_EXIT(
        {
          catch_stop_signals();
          int ends[2];
          if (pipe(ends) != 0) _exit(4);
          alarm(5);  // a guard: SIGALRM, not the signal looked for, should it hang
          if (fork() == 0) {
            usleep(100000);  // by then the read blocks
            kill(getppid(), s);
            _exit(0);
          }
          end_at_once_on_stop(true);
          char byte;
          const ssize_t got = read(ends[0], &byte, 1);
          _exit(got < 0 ? 5 : 6);
        },
        ::testing::KilledBySignal(s), "");
    EXPECT_EXIT(
        {
          catch_stop_signals();
          end_at_once_on_stop(true);
          end_at_once_on_stop(false);
          raise(s);
          _exit(stop_signal_pending() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
  }
}
