// The library frame: resident tag, creation tags, the manager and main
// interfaces, the library initialisation and the manager's Open, Close and
// Expunge.
#include <kelto/library.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "core_internal.h"
#include "../files/files_internal.h"
#include "../locale/locale_internal.h"
#include "../math/math_internal.h"
#include "../memory/memory_internal.h"
#include "../net/net_internal.h"
#include "../process/process_internal.h"
#include "../stdio/stdio_internal.h"
#include "../string/string_internal.h"

// Programs reach their environment through the `environ` macro of
// <unistd.h> (an accessor slot); here the name is the context's field.
#undef environ

// The library node and its main interface, set by the init and the first
// Open and never changed afterwards.
library_base *KeltoBase;
Interface *KeltoMainInterface;

// The main vector, generated from the slot table.
extern "C" void *const library_vectors_main[];

namespace {

constexpr char library_name[] = "kelto.library";
constexpr char library_id[] = "kelto.library 2.0.0 (16.08.2025)\r\n";
constexpr uint16 library_version = 2;
constexpr uint16 library_revision = 0;

// A tag whose value is an address: the same layout as TagItem, written so
// that the tables below are constant data with relocations.
struct address_tag {
    uint32 tag;
    const void *data;
};
static_assert(sizeof(address_tag) == sizeof(TagItem), "tag layout");

uint32 manager_obtain(Interface *self)
{
    return __atomic_add_fetch(&self->data.ref_count, 1, __ATOMIC_SEQ_CST);
}

uint32 manager_release(Interface *self)
{
    return __atomic_sub_fetch(&self->data.ref_count, 1, __ATOMIC_SEQ_CST);
}

} // namespace

extern "C" {

uint32 Obtain(Interface *self)
{
    return __atomic_add_fetch(&self->data.ref_count, 1, __ATOMIC_SEQ_CST);
}

uint32 Release(Interface *self)
{
    return __atomic_sub_fetch(&self->data.ref_count, 1, __ATOMIC_SEQ_CST);
}

Library *__lib_init(Library *base, BPTR segment_list, ExecIFace *iexec);
Library *__lib_open(LibraryManagerInterface *self, uint32 version);
BPTR __lib_close(LibraryManagerInterface *self);
BPTR __lib_expunge(LibraryManagerInterface *self);

} // extern "C"

namespace {

const void *const library_vectors_manager[] = {
    reinterpret_cast<const void *>(&manager_obtain),
    reinterpret_cast<const void *>(&manager_release),
    nullptr,
    nullptr,
    reinterpret_cast<const void *>(&__lib_open),
    reinterpret_cast<const void *>(&__lib_close),
    reinterpret_cast<const void *>(&__lib_expunge),
    nullptr,
    reinterpret_cast<const void *>(-1),
};

const address_tag manager_interface_tags[] = {
    {MIT_Name, "__library"},
    {MIT_VectorTable, library_vectors_manager},
    {MIT_Version, reinterpret_cast<const void *>(1)},
    {MIT_Flags, nullptr},
    {TAG_DONE, nullptr},
};

const address_tag main_interface_tags[] = {
    {MIT_Name, "main"},
    {MIT_VectorTable, library_vectors_main},
    {MIT_Version, reinterpret_cast<const void *>(1)},
    {MIT_Flags, nullptr},
    {TAG_DONE, nullptr},
};

const void *const library_interfaces[] = {manager_interface_tags, main_interface_tags, nullptr};

const address_tag library_creation_tags[] = {
    {CLT_DataSize, reinterpret_cast<const void *>(sizeof(library_base) - sizeof(Library))},
    {CLT_Interfaces, library_interfaces},
    {CLT_InitFunc, reinterpret_cast<const void *>(&__lib_init)},
    {TAG_DONE, nullptr},
};

} // namespace

// The resident tag the system's loader looks for.
extern "C" __attribute__((visibility("default"), used)) const Resident __resident = {
    RTC_MATCHWORD,
    0,
    &__resident,
    const_cast<Resident *>(&__resident + 1),
    RTF_AUTOINIT | RTF_NATIVE,
    library_version,
    NT_LIBRARY,
    0,
    library_name,
    library_id,
    const_cast<address_tag *>(library_creation_tags),
};

// Running the library file as a command does nothing and fails harmlessly.
extern "C" __attribute__((visibility("default"))) int32 _start(void)
{
    return RETURN_FAIL;
}

// ---------------------------------------------------------------------------
// Constructor and destructor lists: each subsystem's constructors and
// destructors, declared in its internal header.


namespace {

typedef void (*list_entry)(void);

// Open runs the constructor list from its last entry to its first, so the
// list holds them in the opposite order of their running.
list_entry constructor_list[] = {
    reinterpret_cast<list_entry>(12), // header word
    __dirent_init,
    __locale_constructor,
    __time_ctor,
    __timezone_ctor,
    __unlink_queue_init,
    __timer_device_setup,
    __usergroup_init,
    __socket_init,
    __math_context_init,
    __init_std_descriptors,
    __stdio_constructor,
    __allocator_constructor,
    nullptr,
};

list_entry destructor_list[] = {
    reinterpret_cast<list_entry>(12), // header word
    __dirent_exit,
    __gettext_destructor,
    __locale_destructor,
    __timezone_dtor,
    __restore_first_cwd,
    __unlink_queue_flush,
    __timer_device_teardown,
    __free_wildcard_anchor,
    __usergroup_exit,
    __socket_exit,
    __stdio_destructor,
    __allocator_destructor,
    nullptr,
};

constexpr uint32 list_length = 12;

} // namespace

// The runners skip entry 0 (the header) and stop at the end of the list.
extern "C" void __run_constructors(void (**list)(void))
{
    uint32 n = 0;
    while (list[1 + n]) n++;
    while (n > 0) {
        list[n]();
        n--;
    }
}

extern "C" void __run_destructors(void (**list)(void))
{
    for (uint32 i = 1; list[i]; i++) list[i]();
}

namespace {

void run_library_list(list_entry *list, bool backwards)
{
    if (backwards) {
        for (uint32 i = list_length; i >= 1; i--) list[i]();
    } else {
        for (uint32 i = 1; i <= list_length; i++) list[i]();
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The library-wide timer and the system bases.

extern "C" TimeRequest *__open_timer_device(uint32 unit)
{
    MsgPort *port = static_cast<MsgPort *>(IExec->AllocSysObjectTags(
        IExec, ASOT_PORT, ASOPORT_AllocSig, FALSE, ASOPORT_Signal, 4, TAG_DONE));
    if (!port) return nullptr;
    TimeRequest *req = static_cast<TimeRequest *>(IExec->AllocSysObjectTags(
        IExec, ASOT_IOREQUEST, ASOIOR_ReplyPort, port, ASOIOR_Size, sizeof(TimeRequest),
        TAG_DONE));
    if (!req) {
        IExec->FreeSysObject(IExec, ASOT_PORT, port);
        return nullptr;
    }
    if (IExec->OpenDevice(IExec, "timer.device", unit, &req->request, 0) != 0) {
        IExec->FreeSysObject(IExec, ASOT_IOREQUEST, req);
        IExec->FreeSysObject(IExec, ASOT_PORT, port);
        return nullptr;
    }
    return req;
}

extern "C" void __close_timer_device(TimeRequest *req)
{
    if (!req) return;
    MsgPort *port = req->request.message.reply_port;
    IExec->CloseDevice(IExec, &req->request);
    IExec->FreeSysObject(IExec, ASOT_IOREQUEST, req);
    IExec->FreeSysObject(IExec, ASOT_PORT, port);
}

namespace {

template <typename T> void drop(T *&iface)
{
    if (iface) IExec->DropInterface(IExec, reinterpret_cast<Interface *>(iface));
    iface = nullptr;
}

void close_library(Library *&base)
{
    if (base) IExec->CloseLibrary(IExec, base);
    base = nullptr;
}

template <typename T> bool open_with_interface(const char *name, uint32 version, Library *&base,
                                               T *&iface)
{
    base = IExec->OpenLibrary(IExec, name, version);
    if (!base) return false;
    iface = reinterpret_cast<T *>(IExec->GetInterface(IExec, base, "main", 1, nullptr));
    return iface != nullptr;
}

} // namespace

extern "C" void __close_system_bases(void)
{
    if (TimerRequest) {
        __close_timer_device(TimerRequest);
        TimerRequest = nullptr;
    }
    drop(ITimer);
    close_library(UtilityBase);
    drop(IUtility);
    close_library(ElfBase);
    drop(IElf);
    close_library(DOSBase);
    drop(IDOS);
}

// ---------------------------------------------------------------------------
// Processor variants.

KELTO_EXTERN void __setjmp_altivec(void);
KELTO_EXTERN void __longjmp_altivec(void);

void kelto::core::set_main_slot(uint32 slot, void *function)
{
    void **vector = reinterpret_cast<void **>(reinterpret_cast<uint8 *>(KeltoMainInterface) +
                                              INTERFACE_METHOD_OFFSET(0));
    vector[slot] = function;
}

void kelto::core::install_variants(const runtime_resource *resource)
{
    if (!resource) return;
    // The same answer for every opener (the processor does not change).
    kelto::core::lock_release_swaps = resource->cpu_family == CPUFAMILY_4XX;
    if (!KeltoMainInterface) return;
    const kelto_variant *table = nullptr;
    if (resource->cpu_family == CPUFAMILY_4XX) {
        table = __string_variants_4xx;
    } else if (resource->vector_unit != VECTORTYPE_NONE) {
        set_main_slot(432, reinterpret_cast<void *>(&__setjmp_altivec));
        set_main_slot(435, reinterpret_cast<void *>(&__longjmp_altivec));
        table = __string_variants_altivec;
    }
    if (!table) return;
    for (; table->function; table++) set_main_slot(table->slot, table->function);
}

// ---------------------------------------------------------------------------
// Initialisation, once per load.

extern "C" Library *__lib_init(Library *base, BPTR segment_list, ExecIFace *iexec)
{
    KeltoBase = reinterpret_cast<library_base *>(base);
    base->node.type = NT_LIBRARY;
    base->node.pri = 0;
    base->node.name = library_name;
    base->flags = LIBF_CHANGED | LIBF_SUMUSED;
    base->version = library_version;
    base->revision = library_revision;
    base->id_string = library_id;
    KeltoBase->segment_list = segment_list;
    IExec = iexec;
    SysBase = reinterpret_cast<ExecBase *>(iexec->data.lib_base);

    bool ok = open_with_interface("dos.library", 52, DOSBase, IDOS);
    if (ok) {
        TimerRequest = __open_timer_device(UNIT_MICROHZ);
        ok = TimerRequest != nullptr;
        if (ok) {
            ITimer = reinterpret_cast<TimerIFace *>(IExec->GetInterface(
                IExec, &TimerRequest->request.device->lib, "main", 1, nullptr));
            ok = ITimer != nullptr;
        }
    }
    if (ok) {
        ElfBase = IExec->OpenLibrary(IExec, "elf.library", 52);
        // elf.library 52.1 is known to be faulty.
        ok = ElfBase && !(ElfBase->version == 52 && ElfBase->revision == 1);
        if (ok) {
            IElf = reinterpret_cast<ElfIFace *>(
                IExec->GetInterface(IExec, ElfBase, "main", 1, nullptr));
            ok = IElf != nullptr;
        }
    }
    if (ok) ok = open_with_interface("utility.library", 52, UtilityBase, IUtility);
    // The ground's calls into the roof, before the resource and its shared
    // record exist.
    __ground_upcalls.raise = raise;
    if (ok && !kelto::core::find_resource()) {
        runtime_resource *resource = __resource_create(IExec);
        ok = resource != nullptr;
        if (ok) resource->shared_context->random_state = __random_table + 1;
    }
    if (!ok) {
        __close_system_bases();
        return nullptr;
    }
    return base;
}

// ---------------------------------------------------------------------------
// Open, once per program, on the program's process.

namespace {

char *empty_environment[1] = {nullptr};

// A constructor that cannot set up its part ends the program through exit;
// before program_start has its anchor, _exit comes back here and the program
// ends with that status before main.
__attribute__((noinline)) void run_constructors_guarded(runtime_context *ctx)
{
    kelto::core::context_extension *ext = kelto::core::extension(ctx);
    ext->anchor = static_cast<int32>(kelto::core::anchor_state::open);
    if (__core_setjmp(ctx->exit_anchor) == 0) {
        run_library_list(constructor_list, true);
    } else {
        ext->open_failed = 1;
    }
    ext->anchor = static_cast<int32>(kelto::core::anchor_state::none);
}

int16 allocator_kind_from_variable()
{
    char value[257];
    if (IDOS->GetVar(IDOS, "KELTO_MEMORY_ALLOCATOR", value, sizeof value, 0) < 0) return 1;
    static const char *const kinds[] = {"1", "2", "3", "4"};
    for (int16 k = 0; k < 4; k++)
        if (IUtility->Stricmp(IUtility, value, kinds[k]) == 0) return k;
    return 1;
}

} // namespace

extern "C" Library *__lib_open(LibraryManagerInterface *self, uint32 version)
{
    if (version > library_version) return nullptr;
    Library *base = self->data.lib_base;
    if (!KeltoMainInterface) {
        KeltoMainInterface = IExec->GetInterface(IExec, base, "main", 1, nullptr);
        if (KeltoMainInterface) IExec->DropInterface(IExec, KeltoMainInterface);
    }
    base->open_count++;
    base->flags &= ~LIBF_DELEXP;

    runtime_resource *resource = kelto::core::find_resource();
    if (!resource) return base;

    Process *process = reinterpret_cast<Process *>(IExec->FindTask(IExec, nullptr));
    int32 pid = static_cast<int32>(IDOS->GetPID(IDOS, nullptr, GPID_PROCESS));
    int32 parent = static_cast<int32>(IDOS->GetPID(IDOS, nullptr, GPID_PARENT));
    char uuid[37];
    __register_opener(pid, parent, uuid);

    kelto::core::install_variants(resource);

    runtime_context *ctx = static_cast<runtime_context *>(IExec->AllocVecTags(
        IExec, RUNTIME_CONTEXT_SIZE, AVT_Type, MEMF_SHARED, AVT_ClearWithValue, 0, TAG_DONE));
    if (!ctx) return base;
    if (!kelto::core::init_context(ctx)) return base;
    ctx->random_state = __random_table + 1;

    ctx->opener_pid = pid;
    ctx->owner_process = process;
    for (int i = 0; i < 37; i++) ctx->process_key[i] = uuid[i];
    ctx->saved_task_priority = process->task.node.pri;
    ctx->previous_context = static_cast<runtime_context *>(process->library_context);
    process->library_context = ctx;

    ctx->allocator_kind = allocator_kind_from_variable();

    kelto::core::context_extension *ext = kelto::core::extension(ctx);
    run_constructors_guarded(ctx);

    if (!ext->open_failed) {
        __env_import(ctx);
        if (!ctx->environ) {
            ctx->environ = empty_environment;
            ctx->environ_owned = 0;
        } else {
            ctx->environ_owned = 1;
        }
        if (!getenv("TERM")) {
            char term[256] = "amiga-kelto";
            setenv("TERM", term, 1);
        }
        char cwd[256];
        BPTR lock = IDOS->GetCurrentDir(IDOS);
        if (lock && IDOS->NameFromLock(IDOS, lock, cwd, sizeof cwd))
            __record_unix_cwd(ctx, cwd);
    }

    TimeVal now;
    ITimer->GetSysTime(ITimer, &now);
    ctx->start_time[0] = now.seconds;
    ctx->start_time[1] = now.microseconds;
    return base;
}

// ---------------------------------------------------------------------------
// Close, once per program.

extern "C" BPTR __lib_close(LibraryManagerInterface *self)
{
    Library *base = self->data.lib_base;
    runtime_resource *resource = kelto::core::find_resource();
    if (resource) {
        Process *process = reinterpret_cast<Process *>(IExec->FindTask(IExec, nullptr));
        runtime_context *ctx = nullptr;
        if (process->task.node.type == NT_PROCESS)
            ctx = static_cast<runtime_context *>(process->library_context);
        if (ctx && ctx != resource->shared_context) {
            IExec->SetTaskPri(IExec, &process->task, ctx->saved_task_priority);
            __sem_undo_exit(ctx);
            if (ctx->environ_owned) __env_free(ctx);
            for (int i = 0; i < 2; i++)
                if (ctx->random_device_fd[i] >= 0) close(ctx->random_device_fd[i]);
            run_library_list(destructor_list, false);
            process->library_context = ctx->previous_context;
            __free_context(ctx);
        }
        __unregister_opener(static_cast<int32>(IDOS->GetPID(IDOS, nullptr, GPID_PROCESS)));
    }
    base->open_count--;
    if (base->open_count == 0 && (base->flags & LIBF_DELEXP)) return __lib_expunge(self);
    return 0;
}

// ---------------------------------------------------------------------------
// Expunge.

extern "C" BPTR __lib_expunge(LibraryManagerInterface *self)
{
    Library *base = self->data.lib_base;
    if (base->open_count != 0) {
        base->flags |= LIBF_DELEXP;
        return 0;
    }
    if (runtime_resource *resource = kelto::core::find_resource()) {
        // The IPC objects go first, then the tables that held them.
        __ipc_release_all(resource);
        __resource_destroy(resource);
    }
    __lock_registry_release();
    __close_system_bases();
    BPTR segment_list = reinterpret_cast<library_base *>(base)->segment_list;
    // DeleteLibrary takes the node off the system's list and frees it.
    IExec->DeleteLibrary(IExec, base);
    KeltoBase = nullptr;
    KeltoMainInterface = nullptr;
    return segment_list;
}

// ---------------------------------------------------------------------------
// The reserved slots.

extern "C" int32 __return_zero_stub(void)
{
    return 0;
}

extern "C" int __return_argument_stub(int argument)
{
    return argument;
}

extern "C" int32 __not_implemented(void)
{
    __set_errno(78); // ENOSYS
    return -1;
}

// The target of every slot whose function is not built yet: says so through
// the debug output and ends the program with a status of its own.
#define KELTO_UNBUILT_STATUS 117
extern "C" const char *const __slot_names[];
extern "C" void __slot_not_built(uint32 slot) __attribute__((noreturn));
extern "C" void __slot_not_built(uint32 slot)
{
    KELTO_DEBUG("slot %lu (%s) is not built\n", static_cast<unsigned long>(slot), __slot_names[slot]);
    runtime_context *ctx = get_runtime_context();
    if (ctx && kelto::core::extension(ctx)->anchor != 0) _exit(KELTO_UNBUILT_STATUS);
    IExec->Alert(IExec, AT_DeadEnd | 0x0117);
    for (;;) IExec->RemTask(IExec, nullptr);
}
