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
// A reference to a function of another subsystem that may not be built yet:
// it resolves to NULL inside the library (never to a symbol of another
// object in the process).
#define KELTO_WEAK __attribute__((weak, visibility("hidden")))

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

// The library node with its one word of data: the segment list.
struct library_base {
    Library header;
    BPTR segment_list;
};
extern library_base *KeltoBase;
// The library's own main interface (filled by the first Open).
extern Interface *KeltoMainInterface;

// Writes a text to the system's debug output.
#define KELTO_DEBUG(...) IExec->DebugPrintF(IExec, __VA_ARGS__)
