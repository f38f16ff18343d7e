// Why the runtime ends a program with std::terminate, as the programs' entries ask
// it on every platform.
#ifndef KELP_PLATFORM_WANT_OF_MEMORY_H_
#define KELP_PLATFORM_WANT_OF_MEMORY_H_

#include <exception>
#include <new>

// True with no exception at all (the runtime had no memory to make one) or with a
// bad_alloc that escaped: memory ran out. Anything else is a fault, for an abort.
inline bool terminated_for_want_of_memory() {
  if (const std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
    } catch (...) {
      return false;
    }
  }
  return true;
}

#endif  // KELP_PLATFORM_WANT_OF_MEMORY_H_
