// Module-wide values of the library: the operating-system interfaces the
// init routine obtains. One set for the whole library, shared by every
// opener and never changed after the init (the timer request aside, which
// only its own functions touch).
#pragma once

#include "../platform/include/os/dos.h"
#include "../platform/include/os/elf.h"
#include "../platform/include/os/exec.h"
#include "../platform/include/os/timer.h"
#include "../platform/include/os/utility.h"

#define KELTO_EXTERN extern "C"
#define KELTO_HIDDEN __attribute__((visibility("hidden")))

extern ExecBase *SysBase;
extern ExecIFace *IExec;
extern Library *DOSBase;
extern DosIFace *IDOS;
extern Library *UtilityBase;
extern UtilityIFace *IUtility;
extern Library *ElfBase;
extern ElfIFace *IElf;
extern TimeRequest *TimerRequest; // timer.device unit 0, for the system time
extern TimerIFace *ITimer;

// Writes a text to the system's debug output.
#define KELTO_DEBUG(...) IExec->DebugPrintF(IExec, __VA_ARGS__)
