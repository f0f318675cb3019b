/* dos.library for the process tests that reach the system themselves
 * (through the SDK's exec interface). */
#pragma once

#include "../../platform/include/os/dos.h"
#include "../../platform/include/os/exec.h"

extern "C" ExecIFace *__sdk_IExec;

inline DosIFace *dos()
{
    static DosIFace *idos;
    if (!idos) {
        Library *base = __sdk_IExec->OpenLibrary(__sdk_IExec, "dos.library", 0);
        idos = reinterpret_cast<DosIFace *>(
            __sdk_IExec->GetInterface(__sdk_IExec, base, "main", 1, nullptr));
    }
    return idos;
}
