// Start-up and finalising entries of a shared object built with the SDK.
//
// The system's loader (elf.library) maps the object for dlopen and then
// calls __shlib_init on the opening process, once per mapping; it calls
// __shlib_fini once before the mapping goes (the last dlclose, or the
// opening program's finalisers when it ends with the object still open).
//
// The object's stubs jump through its own interface pointer. kelto.library
// has one main interface for all its openers (each program's state is found
// from its process), so the object takes the interface of the library that
// its opener already has open, without opening it again: an open would give
// the opening process a second, empty program state.
#include "platform/include/os/exec.h"

typedef void (*list_fn)(void);

extern "C" {
__attribute__((visibility("hidden"))) extern Interface *IKelto;
__attribute__((visibility("hidden"))) extern ExecIFace *__sdk_IExec;

__attribute__((visibility("hidden"))) extern list_fn __kelto_ctors_start[];
__attribute__((visibility("hidden"))) extern list_fn __kelto_ctors_end[];
__attribute__((visibility("hidden"))) extern list_fn __kelto_dtors_start[];
__attribute__((visibility("hidden"))) extern list_fn __kelto_dtors_end[];

// Returns 1 when the object is ready, 0 when it cannot be used (no
// kelto.library is loaded); the loader then refuses the open.
__attribute__((visibility("default"))) int32 __shlib_init(ExecBase *sysbase)
{
    ExecIFace *iexec = sysbase->main_interface;
    __sdk_IExec = iexec;
    Library *kelto = iexec->FindLibrary(iexec, "kelto.library");
    Interface *iface = kelto ? iexec->GetInterface(iexec, kelto, "main", 1, nullptr) : nullptr;
    if (!iface) return 0;
    IKelto = iface;
    // Constructors in section order, as the program's own run.
    for (list_fn *f = __kelto_ctors_start; f < __kelto_ctors_end; f++) (*f)();
    return 1;
}

__attribute__((visibility("default"))) void __shlib_fini(void)
{
    for (list_fn *f = __kelto_dtors_end; f > __kelto_dtors_start;) (*--f)();
    // The pointer stays: the interface lives as long as the library, and a
    // finalised object that is still mapped must not jump through NULL.
    if (IKelto) __sdk_IExec->DropInterface(__sdk_IExec, IKelto);
}
}
