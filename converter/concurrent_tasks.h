// Tasks of the conversion that run on threads of their own: reading the pieces of a
// large old file and writing the entries of a long list. Each task's result, or the
// allocation failure that ended it, comes back through its future on the thread
// that asks for it, in the order the tasks were begun.
#ifndef KELP_CONVERTER_CONCURRENT_TASKS_H_
#define KELP_CONVERTER_CONCURRENT_TASKS_H_

#include <algorithm>
#include <future>
#include <system_error>
#include <thread>
#include <utility>

// How many tasks run at once: as many as the machine runs threads, up to 8 (12 read
// the 100 MB bench input in 36 ms against 41 ms, each one more at the cost of its
// piece's memory); 1 where it says nothing.
inline unsigned tasks_at_once() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

// Runs `task` on a thread of its own where one can be started, else on the thread
// that asks for its result, then: a process that has no thread to spare still
// converts, only slower.
template <class Task>
auto begin_task(Task task) -> std::future<decltype(task())> {
  try {
    return std::async(std::launch::async, task);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, std::move(task));
  }
}

#endif  // KELP_CONVERTER_CONCURRENT_TASKS_H_
