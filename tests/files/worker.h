/* Worker processes for the descriptor tests: a process of its own (its own
 * process id) that works on the program's context, so that it shares the
 * program's descriptors. */
#pragma once

#include <stdint.h>

#include "platform/include/os/dos.h"
#include "platform/include/os/exec.h"
#include "shared_context.h"

extern "C" {
extern ExecIFace *__sdk_IExec;
void *get_runtime_context(void);
}

namespace worker {

inline DosIFace *dos()
{
    static DosIFace *idos;
    if (!idos) {
        Library *base = __sdk_IExec->OpenLibrary(__sdk_IExec, "dos.library", 0);
        if (base)
            idos = reinterpret_cast<DosIFace *>(
                __sdk_IExec->GetInterface(__sdk_IExec, base, "main", 1, nullptr));
    }
    return idos;
}

struct job {
    void (*body)(job *);
    void *context;
    volatile int done;
    int result;
    long long value;
    const char *name;
};

inline int32 entry(APTR data)
{
    Process *self = reinterpret_cast<Process *>(__sdk_IExec->FindTask(__sdk_IExec, nullptr));
    job *j = reinterpret_cast<job *>(data);
    APTR saved = self->library_context;
    self->library_context = j->context;
    j->body(j);
    self->library_context = saved;
    __atomic_store_n(&j->done, 1, __ATOMIC_SEQ_CST);
    return 0;
}

/* Starts `body` on a new process; false when it could not be made. */
inline bool start(job *j, void (*body)(job *), const char *name)
{
    j->body = body;
    j->context = get_runtime_context();
    kt_share_context(j->context, 1);
    j->done = 0;
    j->name = name;
    Process *p = dos()->CreateNewProcTags(dos(), NP_Entry, (uint32)(uintptr_t)entry,
                                          NP_EntryData, (uint32)(uintptr_t)j, NP_Name,
                                          (uint32)(uintptr_t)name, TAG_DONE);
    return p != nullptr;
}

/* Waits up to `ticks` fiftieths of a second; false when the job is not done. */
inline bool wait(job *j, int ticks = 500)
{
    for (int t = 0; t < ticks && !__atomic_load_n(&j->done, __ATOMIC_SEQ_CST); t++)
        dos()->Delay(dos(), 1);
    if (!__atomic_load_n(&j->done, __ATOMIC_SEQ_CST)) return false;
    while (__sdk_IExec->FindTask(__sdk_IExec, j->name)) dos()->Delay(dos(), 1);
    return true;
}

} // namespace worker
