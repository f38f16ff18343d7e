// An open file of the operating system, under the buffered streams of real_disk: a
// descriptor on POSIX, a HANDLE on Windows. Each platform implements the calls.
#ifndef KELP_PLATFORM_SYSTEM_FILE_H_
#define KELP_PLATFORM_SYSTEM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/disk_interface.h"

using system_handle = std::intptr_t;

// The streams' buffer: reads and writes of 1 MiB, a sixth of a 100 MB run's time
// less than in 64 KiB (measured beside the floor in bench/run). A stream's buffer
// starts at 64 KiB and doubles each time it is filled, up to that: a small file
// then maps and unmaps no fresh memory of the system.
constexpr size_t system_stream_buffer = 1 << 20;
constexpr size_t system_stream_first_buffer = 1 << 16;

// Up to `size` bytes: how many came, 0 at the end of the file, -1 on an error.
std::ptrdiff_t read_system_file(system_handle file, char* data, size_t size);
// The file's size in bytes, or -1 where the system does not tell it (not a plain
// file): a hint of how much a reading will take, no more.
std::int64_t system_file_size(system_handle file);
// Back to the start of the file, for another reading of it through the same open.
bool rewind_system_file(system_handle file);
// All `size` bytes, or false.
bool write_system_file(system_handle file, const char* data, size_t size);
// Has the system put what was written on the disk.
bool flush_system_file(system_handle file);
// Asks the system to start writing what was written so far to the disk, and returns
// at once: a hint, so that the flush at the end waits less; what is durable when is
// the flush's alone. Where the system has no such call, nothing.
void start_write_back(system_handle file);
bool close_system_file(system_handle file);

// Why the system did not create a new file, from its error (errno on POSIX,
// GetLastError on Windows): a full disk must fail the run, never pass for a name
// the run may skip.
create_failure create_failure_of(long system_error);

// True where a text file's line end is CRLF (Windows): the output streams then
// write each '\n' as "\r\n".
extern const bool text_line_end_is_crlf;

// The streams of real_disk over an open file, which they own and close.
std::unique_ptr<input_file> make_system_input(system_handle file);
std::unique_ptr<output_file> make_system_output(system_handle file);

#endif  // KELP_PLATFORM_SYSTEM_FILE_H_
