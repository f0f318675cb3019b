// Library constructors and destructors of the processes-and-time subsystem:
// the program's users-and-groups library, its timer (timer.device unit 1)
// and its time zone.
#include "../ground/ground.h"
#include "../memory/memory_internal.h"
#include "../platform/include/os/timezone.h"
#include "../platform/include/os/usergroup.h"

KELTO_EXTERN void __report_error(const char *message);

namespace {

// Ends the program and never returns, so the code after a failed check may use the pointer it
// tested. A null message skips the report and exits silently.
[[noreturn]] void fail(const char *message)
{
    if (message) __report_error(message);
    exit(RETURN_FAIL);
}

} // namespace

// ---------------------------------------------------------------------------
// users and groups

extern "C" void __usergroup_init(void)
{
    runtime_context *ctx = get_runtime_context();
    ctx->usergroup_base = IExec->OpenLibrary(IExec, "usergroup.library", 0);
    if (ctx->usergroup_base)
        ctx->iusergroup = IExec->GetInterface(IExec, ctx->usergroup_base, "main", 1, nullptr);
    // One test covers both failures, a library that did not open and an interface that was not
    // found. When the open fails nothing is assigned to iusergroup, so it has to be null on entry.
    if (!ctx->iusergroup) {
        if (ctx->usergroup_base) IExec->CloseLibrary(IExec, ctx->usergroup_base);
        ctx->usergroup_base = nullptr;
        fail("\"usergroup.library\" could not be opened.");
    }
    UserGroupIFace *iug = reinterpret_cast<UserGroupIFace *>(ctx->iusergroup);
    // The library gets the address of the context's own errno_value to store its error codes in,
    // so the context must outlive the library's use.
    TagItem tags[] = {{UGT_ERRNOLPTR, reinterpret_cast<uint32>(&ctx->errno_value)}, {TAG_DONE, 0}};
    if (iug->ug_SetupContextTagList(iug, ctx->program_name, tags) != 0)
        fail("\"usergroup.library\" could not be initialized.");
}

// The interface belongs to the open library and is dropped before the library is closed. Clearing
// both fields makes a second call do nothing.
extern "C" void __usergroup_exit(void)
{
    runtime_context *ctx = get_runtime_context();
    if (ctx->iusergroup) IExec->DropInterface(IExec, ctx->iusergroup);
    if (ctx->usergroup_base) IExec->CloseLibrary(IExec, ctx->usergroup_base);
    ctx->iusergroup = nullptr;
    ctx->usergroup_base = nullptr;
}

// ---------------------------------------------------------------------------
// the program's timer

extern "C" void __timer_device_setup(void)
{
    // Each step needs the one before it: the request replies to the port, the device is opened
    // through the request, and the interface comes from the device. What was made is stored in the
    // context at once, where __timer_device_teardown finds it even if a later step fails.
    runtime_context *ctx = get_runtime_context();
    ctx->timer_lock = __create_semaphore();
    if (!ctx->timer_lock) fail(nullptr);
    // The port signals owner_process, whichever task runs this code.
    ctx->timer_port = static_cast<MsgPort *>(IExec->AllocSysObjectTags(
        IExec, ASOT_PORT, ASOPORT_Target, ctx->owner_process, TAG_DONE));
    if (!ctx->timer_port) fail("The timer message port could not be created.");
    ctx->timer_request = static_cast<TimeRequest *>(IExec->AllocSysObjectTags(
        IExec, ASOT_IOREQUEST, ASOIOR_ReplyPort, ctx->timer_port, ASOIOR_Size, sizeof(TimeRequest),
        TAG_DONE));
    if (!ctx->timer_request) fail("The timer I/O request could not be created.");
    if (IExec->OpenDevice(IExec, "timer.device", UNIT_VBLANK, &ctx->timer_request->request, 0) != 0) {
        // Null marks the device as not open, so teardown skips CloseDevice but still frees the
        // request.
        ctx->timer_request->request.device = nullptr;
        fail("The timer could not be opened.");
    }
    // This base is the opened device itself, valid only until CloseDevice.
    ctx->timer_base = &ctx->timer_request->request.device->lib;
    ctx->timer_iface = reinterpret_cast<TimerIFace *>(
        IExec->GetInterface(IExec, ctx->timer_base, "main", 1, nullptr));
    if (!ctx->timer_iface) fail("The timer interface could not be obtained.");
}

extern "C" void __timer_device_teardown(void)
{
    // Releases in the reverse order of setup, since the open device still uses the request and the
    // request still names the port.
    runtime_context *ctx = get_runtime_context();
    if (ctx->timer_iface) IExec->DropInterface(IExec, reinterpret_cast<Interface *>(ctx->timer_iface));
    ctx->timer_iface = nullptr;
    ctx->timer_base = nullptr;
    if (ctx->timer_request) {
        if (ctx->timer_request->request.device) IExec->CloseDevice(IExec, &ctx->timer_request->request);
        IExec->FreeSysObject(IExec, ASOT_IOREQUEST, ctx->timer_request);
        ctx->timer_request = nullptr;
    }
    if (ctx->timer_port) IExec->FreeSysObject(IExec, ASOT_PORT, ctx->timer_port);
    ctx->timer_port = nullptr;
    __delete_semaphore(ctx->timer_lock);
    ctx->timer_lock = nullptr;
}

// ---------------------------------------------------------------------------
// the time zone

extern "C" int32 __timezone_open(void)
{
    runtime_context *ctx = get_runtime_context();
    if (ctx->timezone_lock) IExec->ObtainSemaphore(IExec, static_cast<SignalSemaphore *>(ctx->timezone_lock));
    // Failures below only set result and never return early, so the lock is released on every
    // path.
    int32 result = 0;
    if (!ctx->timezone_base) {
        ctx->timezone_base = IExec->OpenLibrary(IExec, "timezone.library", 52);
        if (ctx->timezone_base) {
            ctx->itimezone = IExec->GetInterface(IExec, ctx->timezone_base, "main", 1, nullptr);
            // Base and interface are kept together or not at all, which lets the later test look
            // at the base alone.
            if (!ctx->itimezone) {
                IExec->CloseLibrary(IExec, ctx->timezone_base);
                ctx->timezone_base = nullptr;
            }
        }
        if (!ctx->timezone_base) result = -1;
    }
    if (result == 0) {
        ctx->tz_names[0] = static_cast<char *>(__malloc_r(ctx, 7));
        ctx->tz_names[1] = static_cast<char *>(__malloc_r(ctx, 7));
        if (ctx->tz_names[0] && ctx->tz_names[1]) {
            // Both names start as empty strings, so they are readable even if the query leaves
            // them unfilled.
            ctx->tz_names[0][0] = ctx->tz_names[1][0] = 0;
            // Tells __timezone_close that the names came from __malloc_r and must be freed.
            ctx->tz_names_owned = 1;
            TimezoneIFace *itz = reinterpret_cast<TimezoneIFace *>(ctx->itimezone);
            int32 offset = 0;
            uint8 dst = 255;
            itz->GetTimezoneAttrs(itz, nullptr, TZA_TimezoneSTD, ctx->tz_names[0], TZA_TimezoneDST,
                                  ctx->tz_names[1], TZA_UTCOffset, &offset, TZA_DaylightSaving,
                                  &dst, TAG_DONE);
            // Converts minutes to seconds: an offset of -60 becomes -3600.
            ctx->tz_offset = offset * 60;
            // Only the lowest bit counts: 0 gives 0, 1 gives 1, and an untouched 255 also gives 1.
            ctx->tz_daylight = dst & 1;
        } else {
            result = -1;
        }
    }
    if (ctx->timezone_lock) IExec->ReleaseSemaphore(IExec, static_cast<SignalSemaphore *>(ctx->timezone_lock));
    return result;
}

extern "C" void __timezone_close(void)
{
    runtime_context *ctx = get_runtime_context();
    if (ctx->timezone_lock) IExec->ObtainSemaphore(IExec, static_cast<SignalSemaphore *>(ctx->timezone_lock));
    // With no open library nothing is released, so a repeated call is harmless. Once the base is
    // null, __timezone_open opens the library afresh.
    if (ctx->timezone_base) {
        if (ctx->tz_names_owned == 1) {
            __free_r(ctx, ctx->tz_names[0]);
            __free_r(ctx, ctx->tz_names[1]);
            ctx->tz_names[0] = ctx->tz_names[1] = nullptr;
            ctx->tz_names_owned = 0;
        }
        IExec->DropInterface(IExec, ctx->itimezone);
        IExec->CloseLibrary(IExec, ctx->timezone_base);
        ctx->itimezone = nullptr;
        ctx->timezone_base = nullptr;
    }
    if (ctx->timezone_lock) IExec->ReleaseSemaphore(IExec, static_cast<SignalSemaphore *>(ctx->timezone_lock));
}

extern "C" void __timezone_ctor(void)
{
    runtime_context *ctx = get_runtime_context();
    // The lock must exist before __timezone_open, which runs unlocked when the field is null.
    ctx->timezone_lock = __create_semaphore();
    if (!ctx->timezone_lock || __timezone_open() != 0) fail(nullptr);
}

extern "C" void __timezone_dtor(void)
{
    runtime_context *ctx = get_runtime_context();
    // Closing comes first because it still obtains and releases the lock deleted next.
    __timezone_close();
    __delete_semaphore(ctx->timezone_lock);
    ctx->timezone_lock = nullptr;
}
