// What every object built with the SDK has, program or shared object: the
// interface pointer its stubs jump through, and exec's interface with the
// debug writer of the test harness.
#include "platform/include/os/exec.h"

extern "C" {

// The object's interface pointer: every stub jumps through it. The start
// code of a program sets it; the start-up entry of a shared object does.
__attribute__((visibility("hidden"))) Interface *IKelto;
// exec's interface, for the test harness and programs that talk to the
// system directly.
__attribute__((visibility("hidden"))) ExecIFace *__sdk_IExec;

__attribute__((visibility("hidden"))) void __sdk_debug_write(const char *text)
{
    if (__sdk_IExec) __sdk_IExec->DebugPrintF(__sdk_IExec, "%s", text);
}
}
