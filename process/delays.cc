// Delays on the program's timer (sleep, usleep, nanosleep, clock_nanosleep)
// and pause. Every delay builds its own port and request on the caller's
// task and borrows only the open device of the program's timer request, so
// that Ctrl-C and Ctrl-E of the sleeping task cut it short.
#include "process_internal.h"

namespace {

constexpr uint32 ctrl_c = SIGBREAKF_CTRL_C; // 0x1000, the break
constexpr uint32 ctrl_e = SIGBREAKF_CTRL_E; // 0x4000, the default action of SIGALRM

// A time whose nanoseconds lie in 0..999,999,999.
bool valid_time(const struct timespec *req)
{
    return req && static_cast<unsigned long>(req->tv_nsec) <= 999999999ul;
}

// A relative delay also needs seconds that are not negative: the device
// would take them as a delay of many years.
bool valid_delay(const struct timespec *req)
{
    return valid_time(req) && req->tv_sec >= 0;
}

int32 delay(const struct timespec &req)
{
    TimeVal tv = {static_cast<uint32>(req.tv_sec), static_cast<uint32>(req.tv_nsec / 1000)};
    return __timer_device_wait(TR_ADDREQUEST, &tv);
}

} // namespace

extern "C" int32 __timer_device_wait(uint32 command, TimeVal *tv)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    kelto::core::semaphore_guard guard(ctx->timer_lock); // the program's timer, for one delay
    if (!ctx->timer_request) return kelto::process::delay_no_resources;
    MsgPort *port = static_cast<MsgPort *>(IExec->AllocSysObjectTags(IExec, ASOT_PORT, TAG_DONE));
    if (!port) return kelto::process::delay_no_resources;
    TimeRequest *req = static_cast<TimeRequest *>(IExec->AllocSysObjectTags(
        IExec, ASOT_IOREQUEST, ASOIOR_Duplicate, ctx->timer_request, ASOIOR_Size,
        sizeof(TimeRequest), ASOIOR_ReplyPort, port, TAG_DONE));
    if (!req) {
        IExec->FreeSysObject(IExec, ASOT_PORT, port);
        return kelto::process::delay_no_resources;
    }
    req->request.command = static_cast<uint16>(command);
    req->time = *tv;
    IExec->SendIO(IExec, &req->request);

    int32 code = kelto::process::delay_done;
    uint32 got = IExec->Wait(IExec, (1u << port->sig_bit) | ctrl_c | ctrl_e);
    if (got & (ctrl_c | ctrl_e)) {
        if (IExec->CheckIO(IExec, &req->request)) IExec->WaitIO(IExec, &req->request);
        IExec->AbortIO(IExec, &req->request);
        code = kelto::process::delay_interrupted;
        if (!(got & ctrl_e)) {
            // A break alone ends the delay early but stays pending, so that
            // the next break check handles it.
            IExec->SetSignal(IExec, ctrl_c, ctrl_c);
            code = kelto::process::delay_done;
        }
    }
    IExec->WaitIO(IExec, &req->request);
    *tv = req->time;
    IExec->FreeSysObject(IExec, ASOT_IOREQUEST, req);
    IExec->FreeSysObject(IExec, ASOT_PORT, port);
    return code;
}

extern "C" unsigned int sleep(unsigned int seconds)
{
    TimeVal tv = {seconds, 0};
    int32 code = __timer_device_wait(TR_ADDREQUEST, &tv);
    // Ctrl-E is the default action of SIGALRM: the program ends.
    if (code == kelto::process::delay_interrupted) _exit(10);
    return static_cast<unsigned int>(code);
}

extern "C" int usleep(useconds_t microseconds)
{
    TimeVal tv = {0, static_cast<uint32>(microseconds)};
    return __timer_device_wait(TR_ADDREQUEST, &tv);
}

extern "C" int nanosleep(const struct timespec *request, struct timespec *)
{
    if (!valid_delay(request)) {
        __set_errno(EINVAL);
        return -1;
    }
    return delay(*request);
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const struct timespec *request,
                               struct timespec *)
{
    if (!valid_time(request) || static_cast<uint32>(clock) > CLOCK_MONOTONIC) {
        __set_errno(EINVAL);
        return -1;
    }
    if (flags == 0) {
        if (!valid_delay(request)) {
            __set_errno(EINVAL);
            return -1;
        }
        return delay(*request);
    }
    if (flags != TIMER_ABSTIME) {
        __set_errno(EINVAL);
        return -1;
    }
    // Sleep until the clock has reached the deadline; one that has passed
    // already ends the call at once.
    for (;;) {
        struct timespec now;
        if (clock_gettime(clock, &now) != 0) return -1;
        struct timespec d = {request->tv_sec - now.tv_sec, request->tv_nsec - now.tv_nsec};
        if (d.tv_nsec < 0) {
            d.tv_nsec += 1000000000;
            d.tv_sec -= 1;
        }
        if (d.tv_sec < 0 || (d.tv_sec == 0 && d.tv_nsec == 0)) return 0;
        if (delay(d) != 0) return -1;
    }
}

extern "C" int pause(void)
{
    runtime_context *ctx = get_runtime_context();
    uint32 mask = ctrl_c | ctrl_e;
    if (ctx->timer_port) mask |= 1u << ctx->timer_port->sig_bit;
    uint32 got = IExec->Wait(IExec, mask);
    if (got & ctrl_c) raise(SIGINT);
    __set_errno_r(ctx, EINTR);
    return -1;
}
