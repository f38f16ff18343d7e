// This process's id, for names no other running process makes.
#ifndef KELP_PLATFORM_PROCESS_ID_H_
#define KELP_PLATFORM_PROCESS_ID_H_

unsigned long current_process_id();

#endif  // KELP_PLATFORM_PROCESS_ID_H_
