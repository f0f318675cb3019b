// The operating-system interfaces of the whole library: set by the init
// routine, never changed afterwards (the timer request aside, which only its
// own functions touch).
#include "os.h"

ExecBase *SysBase;
ExecIFace *IExec;
Library *DOSBase;
DosIFace *IDOS;
Library *UtilityBase;
UtilityIFace *IUtility;
Library *ElfBase;
ElfIFace *IElf;
TimeRequest *TimerRequest;
TimerIFace *ITimer;
