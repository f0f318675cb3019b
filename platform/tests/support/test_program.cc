// A small program file for the platform tests. It records what it was
// started with in the resource "testprog.resource" that the test publishes
// and returns its own run count, so that two loads can be told apart.
#include "include/os/dos.h"

namespace {

struct ProgramReport {
    Library header;       // node name "testprog.resource"
    char args[256];       // the argument string _start was given
    int32 length;         // its length
    char arg_str[256];    // GetArgStr
    char program_name[256];
    char progdir[256];    // NameFromLock of GetProgramDir
    int32 runs;           // times any copy ran
    int32 end_early;      // non-zero: return with Forbid held
    Hook *callback;       // called before the program returns, when set
};

int32 run_count; // per loaded copy

void copy(char *dst, const char *src, int n)
{
    int i = 0;
    if (src)
        for (; i < n - 1 && src[i]; i++) dst[i] = src[i];
    dst[i] = 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32 _start(const char *args, int32 length,
                                                               ExecBase *sysbase)
{
    ExecIFace *iexec = sysbase->main_interface;
    ProgramReport *r = static_cast<ProgramReport *>(iexec->OpenResource(iexec, "testprog.resource"));
    run_count++;
    if (!r) return 100 + run_count;
    Library *dos = iexec->OpenLibrary(iexec, "dos.library", 52);
    DosIFace *idos = reinterpret_cast<DosIFace *>(iexec->GetInterface(iexec, dos, "main", 1, nullptr));
    copy(r->args, args, sizeof r->args);
    r->length = length;
    copy(r->arg_str, idos->GetArgStr(idos), sizeof r->arg_str);
    if (!idos->GetProgramName(idos, r->program_name, sizeof r->program_name)) r->program_name[0] = 0;
    if (!idos->NameFromLock(idos, idos->GetProgramDir(idos), r->progdir, sizeof r->progdir))
        r->progdir[0] = 0;
    r->runs++;
    iexec->DropInterface(iexec, reinterpret_cast<Interface *>(idos));
    iexec->CloseLibrary(iexec, dos);
    if (r->end_early) iexec->Forbid(iexec); // returns with Forbid held
    if (r->callback) r->callback->entry(r->callback, nullptr, nullptr);
    return run_count;
}
