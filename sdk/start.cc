// Program start code. The system's loader calls _start on the program's
// process; it opens kelto.library, obtains its main interface and hands main
// and the program's constructor and destructor lists to the start-up slot,
// whose result is the program's exit status.
#include "platform/include/os/dos.h"
#include "platform/include/os/exec.h"

typedef int (*main_fn)(int, char **);
typedef void (*list_fn)(void);

extern "C" {
int main(int, char **);

// The interface pointer and exec's interface (sdk/interface.cc).
__attribute__((visibility("hidden"))) extern Interface *IKelto;
__attribute__((visibility("hidden"))) extern ExecIFace *__sdk_IExec;

__attribute__((visibility("hidden"))) extern list_fn __kelto_ctors_start[];
__attribute__((visibility("hidden"))) extern list_fn __kelto_ctors_end[];
__attribute__((visibility("hidden"))) extern list_fn __kelto_dtors_start[];
__attribute__((visibility("hidden"))) extern list_fn __kelto_dtors_end[];

}

namespace {

typedef int32 (*program_start_fn)(uint32, uint32, main_fn, list_fn *, list_fn *, Message *);

// Slot 4 of the main interface.
program_start_fn program_start_slot(Interface *iface)
{
    return reinterpret_cast<program_start_fn *>(reinterpret_cast<uint8 *>(iface) +
                                                INTERFACE_METHOD_OFFSET(4))[0];
}

void report_no_library(ExecIFace *iexec)
{
    Library *dos = iexec->OpenLibrary(iexec, "dos.library", 0);
    if (!dos) return;
    DosIFace *idos = reinterpret_cast<DosIFace *>(iexec->GetInterface(iexec, dos, "main", 1, nullptr));
    if (idos) {
        BPTR out = idos->ErrorOutput(idos);
        if (!out) out = idos->Output(idos);
        if (out) {
            static const char msg[] = "kelto.library version 2 could not be opened.\n";
            idos->Write(idos, out, msg, sizeof msg - 1);
        }
        iexec->DropInterface(iexec, reinterpret_cast<Interface *>(idos));
    }
    iexec->CloseLibrary(iexec, dos);
}

} // namespace

// args is the argument string of a shell start; NULL marks a Workbench start,
// whose start-up message waits at the process's own port.
extern "C" __attribute__((visibility("default"))) int32 _start(const char *args, int32 length,
                                                               ExecBase *sysbase)
{
    (void)length;
    ExecIFace *iexec = sysbase->main_interface;
    __sdk_IExec = iexec;

    Message *wb_message = nullptr;
    if (!args) {
        Process *self = reinterpret_cast<Process *>(iexec->FindTask(iexec, nullptr));
        iexec->WaitPort(iexec, self->msg_port);
        wb_message = iexec->GetMsg(iexec, self->msg_port);
    }

    Library *kelto = iexec->OpenLibrary(iexec, "kelto.library", 2);
    if (!kelto) {
        report_no_library(iexec);
        if (wb_message) {
            iexec->Forbid(iexec);
            iexec->ReplyMsg(iexec, wb_message);
        }
        return RETURN_FAIL;
    }
    IKelto = iexec->GetInterface(iexec, kelto, "main", 1, nullptr);
    if (!IKelto) {
        iexec->CloseLibrary(iexec, kelto);
        if (wb_message) {
            iexec->Forbid(iexec);
            iexec->ReplyMsg(iexec, wb_message);
        }
        return RETURN_FAIL;
    }

    // The library runs the constructor list from its last entry to its first
    // and the destructor list from its first entry on; the program's
    // constructors must run in section order and its destructors in reverse.
    const uint32 nctors = static_cast<uint32>(__kelto_ctors_end - __kelto_ctors_start);
    const uint32 ndtors = static_cast<uint32>(__kelto_dtors_end - __kelto_dtors_start);
    list_fn ctors[nctors + 2];
    list_fn dtors[ndtors + 2];
    ctors[0] = reinterpret_cast<list_fn>(static_cast<uintptr>(nctors));
    for (uint32 i = 0; i < nctors; i++) ctors[1 + i] = __kelto_ctors_start[nctors - 1 - i];
    ctors[nctors + 1] = nullptr;
    dtors[0] = reinterpret_cast<list_fn>(static_cast<uintptr>(ndtors));
    for (uint32 i = 0; i < ndtors; i++) dtors[1 + i] = __kelto_dtors_start[ndtors - 1 - i];
    dtors[ndtors + 1] = nullptr;

    int32 status = program_start_slot(IKelto)(0, 0, main, ctors, dtors, wb_message);

    iexec->DropInterface(iexec, IKelto);
    IKelto = nullptr;
    iexec->CloseLibrary(iexec, kelto);
    return status;
}
