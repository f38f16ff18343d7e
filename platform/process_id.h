// What makes a name no other running process makes: this process's id, and a
// random number from the system.
#ifndef KELP_PLATFORM_PROCESS_ID_H_
#define KELP_PLATFORM_PROCESS_ID_H_

unsigned long current_process_id();
// 64 random bits from the system's generator, for names alone (not for secrets).
unsigned long long system_random_number();

#endif  // KELP_PLATFORM_PROCESS_ID_H_
