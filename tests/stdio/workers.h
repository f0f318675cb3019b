/* Worker processes for the stream tests: processes of one program that
 * work on the program's context (its record is put on each of them), so
 * that they share its streams. */
#ifndef KELTO_TEST_STDIO_WORKERS_H
#define KELTO_TEST_STDIO_WORKERS_H

#include <stdint.h>

#include "platform/include/os/dos.h"
#include "platform/include/os/exec.h"
#include "shared_context.h"

extern "C" {
extern ExecIFace *__sdk_IExec;
void *get_runtime_context(void);
}

namespace workers {

inline void *program_context;
inline Library *dos_base;
inline DosIFace *idos;
inline int next_worker;
inline int done_count;
inline int go; /* the workers start together */

inline bool open_dos()
{
    dos_base = __sdk_IExec->OpenLibrary(__sdk_IExec, "dos.library", 0);
    if (dos_base)
        idos = reinterpret_cast<DosIFace *>(
            __sdk_IExec->GetInterface(__sdk_IExec, dos_base, "main", 1, nullptr));
    program_context = get_runtime_context();
    return idos != nullptr;
}

inline void close_dos()
{
    if (idos) __sdk_IExec->DropInterface(__sdk_IExec, reinterpret_cast<Interface *>(idos));
    if (dos_base) __sdk_IExec->CloseLibrary(__sdk_IExec, dos_base);
    idos = nullptr;
    dos_base = nullptr;
}

// Starts one process per name on `entry`; the count started.
inline int start(const char *const *names, int count, void (*entry)(void))
{
    int started = 0;
    kt_share_context(program_context, count);
    for (int i = 0; i < count; i++) {
        Process *p = idos->CreateNewProcTags(idos, NP_Entry, (uint32)(uintptr_t)entry, NP_Name,
                                             (uint32)(uintptr_t)names[i], TAG_DONE);
        if (p) started++;
    }
    return started;
}

// In a worker: its index, after it has taken the program's context and
// waited for the start. The saved record goes back with leave().
inline int enter(APTR *saved)
{
    int index = __atomic_fetch_add(&next_worker, 1, __ATOMIC_SEQ_CST);
    Process *self = reinterpret_cast<Process *>(__sdk_IExec->FindTask(__sdk_IExec, nullptr));
    *saved = self->library_context;
    self->library_context = program_context;
    while (!__atomic_load_n(&go, __ATOMIC_SEQ_CST)) idos->Delay(idos, 1);
    return index;
}

inline void leave(APTR saved)
{
    Process *self = reinterpret_cast<Process *>(__sdk_IExec->FindTask(__sdk_IExec, nullptr));
    self->library_context = saved;
    __atomic_add_fetch(&done_count, 1, __ATOMIC_SEQ_CST);
}

// Waits up to `ticks` fiftieths of a second for the workers; false when
// they did not finish (a stream lock was never given back).
inline bool wait(const char *const *names, int count, int started, int ticks)
{
    for (int tick = 0; tick < ticks; tick++) {
        if (__atomic_load_n(&done_count, __ATOMIC_SEQ_CST) >= started) break;
        idos->Delay(idos, 1);
    }
    if (__atomic_load_n(&done_count, __ATOMIC_SEQ_CST) < started) return false;
    for (int i = 0; i < count; i++)
        while (__sdk_IExec->FindTask(__sdk_IExec, names[i])) idos->Delay(idos, 1);
    return true;
}

} // namespace workers

#endif
