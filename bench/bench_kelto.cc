// The system side of the benchmark harness in the kelto build: the clock is
// timer.device's up time (monotonic, microseconds), the output is the
// process's output handle through dos.library.
#include "../platform/include/os/dos.h"
#include "../platform/include/os/exec.h"
#include "../platform/include/os/timer.h"

// Opens the clock and the output on first use: the first bench_now_ns call opens the timer, the
// first bench_write call opens dos.library, and both keep the interface in a file-wide pointer for
// later calls. A null pointer means not open, so bench_close releases only what is open and clears
// the pointers.
extern "C" ExecIFace *__sdk_IExec;

namespace {

TimeRequest timer_request;
TimerIFace *itimer;
Library *dos_base;
DosIFace *idos;

void open_timer()
{
    if (__sdk_IExec->OpenDevice(__sdk_IExec, "timer.device", UNIT_MICROHZ,
                                &timer_request.request, 0) != 0)
        return;
    itimer = reinterpret_cast<TimerIFace *>(__sdk_IExec->GetInterface(
        __sdk_IExec, &timer_request.request.device->lib, "main", 1, nullptr));
}

void open_dos()
{
    dos_base = __sdk_IExec->OpenLibrary(__sdk_IExec, "dos.library", 0);
    if (dos_base)
        idos = reinterpret_cast<DosIFace *>(
            __sdk_IExec->GetInterface(__sdk_IExec, dos_base, "main", 1, nullptr));
}

}  // namespace

extern "C" uint64 bench_now_ns(void)
{
    if (!itimer) open_timer();
    // 0 tells bench_main that there is no clock, and it then ends the run with a failure status.
    if (!itimer) return 0;
    TimeVal now;
    itimer->GetUpTime(itimer, &now);
    // Widened before the multiplication: 5 seconds are already 5,000,000,000 ns, more than 32 bits
    // hold.
    return (uint64)now.seconds * 1000000000u + (uint64)now.microseconds * 1000u;
}

extern "C" void bench_write(const char *text)
{
    if (!idos) open_dos();
    if (!idos) {
        __sdk_IExec->DebugPrintF(__sdk_IExec, "%s", text);
        return;
    }
    int32 n = 0;
    while (text[n]) n++;
    idos->Write(idos, idos->Output(idos), text, n);
}

extern "C" void bench_close(void)
{
    if (itimer) {
        // The interface is dropped before the device it came from is closed.
        __sdk_IExec->DropInterface(__sdk_IExec, reinterpret_cast<Interface *>(itimer));
        __sdk_IExec->CloseDevice(__sdk_IExec, &timer_request.request);
        itimer = nullptr;
    }
    if (idos) {
        __sdk_IExec->DropInterface(__sdk_IExec, reinterpret_cast<Interface *>(idos));
        __sdk_IExec->CloseLibrary(__sdk_IExec, dos_base);
        idos = nullptr;
    }
}
