// The real-time interval timer of a program (setitimer, getitimer, alarm,
// ualarm) and the process "ITIMER_TASK" that serves it.
//
// The timer process waits on a timer.device request of its own and, at each
// expiry, raises SIGALRM on the program's record (so that a handler runs on
// the timer process) and wakes the program's process. The program talks to
// it only through Ctrl-D (new values: start the period again) and Ctrl-F
// (stop). One such process runs per program at most; `itimer_process` names
// it. The process clears `itimer_process` itself when it ends on its own
// (one-shot expiry, a zero interval, SIGALRM blocked), after it has released
// everything it holds, and only under Forbid after it has made sure that no
// new arming (Ctrl-D) came in meanwhile; so a later arming always finds
// either a running process or none.
#include "process_internal.h"

namespace {

constexpr uint32 ctrl_d = SIGBREAKF_CTRL_D; // new values: start a new period
constexpr uint32 ctrl_f = SIGBREAKF_CTRL_F; // stop
constexpr uint32 alarm_bit = 1u << SIGALRM;

// How the process treats an expiry: a one-shot timer ends after it, a
// periodic one starts the next period with the interval.
enum class timer_mode : uint32 { periodic = 0, one_shot = 1 };
// The process gets the record's address with the mode in its low bit.
static_assert(alignof(runtime_context) >= 2, "the record's address has a free low bit");

// `itimer` of the record: interval seconds and microseconds, then value
// seconds and microseconds.
struct itimerval stored_values(const runtime_context *ctx)
{
    struct itimerval v;
    v.it_interval.tv_sec = static_cast<time_t>(ctx->itimer[0]);
    v.it_interval.tv_usec = static_cast<suseconds_t>(ctx->itimer[1]);
    v.it_value.tv_sec = static_cast<time_t>(ctx->itimer[2]);
    v.it_value.tv_usec = static_cast<suseconds_t>(ctx->itimer[3]);
    return v;
}

void store_values(runtime_context *ctx, const struct itimerval &v)
{
    ctx->itimer[0] = static_cast<uint32>(v.it_interval.tv_sec);
    ctx->itimer[1] = static_cast<uint32>(v.it_interval.tv_usec);
    ctx->itimer[2] = static_cast<uint32>(v.it_value.tv_sec);
    ctx->itimer[3] = static_cast<uint32>(v.it_value.tv_usec);
}

bool value_set(const struct itimerval &v)
{
    return v.it_value.tv_sec != 0 || v.it_value.tv_usec != 0;
}

bool interval_zero(const runtime_context *ctx)
{
    return ctx->itimer[0] == 0 && ctx->itimer[1] == 0;
}

// A zero interval means no next period, whichever call armed the timer.
timer_mode mode_of_values(const runtime_context *ctx)
{
    return interval_zero(ctx) ? timer_mode::one_shot : timer_mode::periodic;
}

TimeVal stored_value_time(const runtime_context *ctx)
{
    return TimeVal{ctx->itimer[2], ctx->itimer[3]};
}

// --- the timer process's own timer request, kept in its task's user word
// so that whatever way the process ends, its end hook can release it.

TimeRequest *open_own_timer()
{
    MsgPort *port = static_cast<MsgPort *>(IExec->AllocSysObjectTags(IExec, ASOT_PORT, TAG_DONE));
    if (!port) return nullptr;
    TimeRequest *req = static_cast<TimeRequest *>(IExec->AllocSysObjectTags(
        IExec, ASOT_IOREQUEST, ASOIOR_ReplyPort, port, ASOIOR_Size, sizeof(TimeRequest),
        TAG_DONE));
    if (!req) {
        IExec->FreeSysObject(IExec, ASOT_PORT, port);
        return nullptr;
    }
    if (IExec->OpenDevice(IExec, "timer.device", UNIT_VBLANK, &req->request, 0) != 0) {
        IExec->FreeSysObject(IExec, ASOT_IOREQUEST, req);
        IExec->FreeSysObject(IExec, ASOT_PORT, port);
        return nullptr;
    }
    IExec->FindTask(IExec, nullptr)->user_data = req;
    return req;
}

// Aborts the request when it is still pending and collects it.
void stop_request(TimeRequest *req)
{
    if (!IExec->CheckIO(IExec, &req->request)) IExec->AbortIO(IExec, &req->request);
    IExec->WaitIO(IExec, &req->request);
}

void release_own_timer()
{
    Task *self = IExec->FindTask(IExec, nullptr);
    TimeRequest *req = static_cast<TimeRequest *>(self->user_data);
    if (!req) return;
    self->user_data = nullptr;
    stop_request(req);
    MsgPort *port = req->request.message.reply_port;
    IExec->CloseDevice(IExec, &req->request);
    IExec->FreeSysObject(IExec, ASOT_IOREQUEST, req);
    IExec->FreeSysObject(IExec, ASOT_PORT, port);
}

// Releases the process's timer and takes it out of the program's record.
void leave(runtime_context *ctx)
{
    release_own_timer();
    Task *self = IExec->FindTask(IExec, nullptr);
    IExec->Forbid(IExec);
    if (ctx->itimer_process == self) ctx->itimer_process = nullptr;
    IExec->Permit(IExec);
}

// The process is about to end on its own. It releases its timer, then,
// under Forbid, either finds a new arming (Ctrl-D, returns false: go on) or
// takes itself out of the record and wakes the program's process with
// `wake` (returns true: end).
bool conclude(runtime_context *ctx, Task *wake_task, uint32 wake)
{
    release_own_timer();
    Task *self = IExec->FindTask(IExec, nullptr);
    IExec->Forbid(IExec);
    uint32 pending = IExec->SetSignal(IExec, 0, 0);
    bool rearmed = (pending & ctrl_d) && !(pending & ctrl_f);
    if (!rearmed && ctx->itimer_process == self) ctx->itimer_process = nullptr;
    if (wake_task && wake) IExec->Signal(IExec, wake_task, wake);
    IExec->Permit(IExec);
    return !rearmed;
}

// Runs on the timer process when it ends, also when a handler ended it
// with _exit or a fatal signal: whatever is still held is released.
void itimer_end_hook(int32, int32 data)
{
    leave(reinterpret_cast<runtime_context *>(static_cast<uintptr>(data)));
}

// The signal that tells the program's process that a handler has run:
// that of the program's timer port, for which pause waits.
uint32 wake_signal(const runtime_context *ctx)
{
    return ctx->timer_port ? 1u << ctx->timer_port->sig_bit : 0;
}

bool is_handler_function(APTR handler)
{
    return handler != reinterpret_cast<APTR>(SIG_DFL) && handler != reinterpret_cast<APTR>(SIG_IGN) &&
           handler != reinterpret_cast<APTR>(-1);
}

uint32 pid_matches(Hook *, APTR key, APTR process)
{
    return IDOS->GetPID(IDOS, static_cast<Process *>(process), GPID_PROCESS) ==
                   reinterpret_cast<uint32>(key)
               ? 1
               : 0;
}

// Arms, re-arms or disarms the real-time timer with `value`; a new process
// gets `mode`.
int arm(runtime_context *ctx, const struct itimerval &value, struct itimerval *old,
        timer_mode mode)
{
    if (old) *old = stored_values(ctx);
    store_values(ctx, value);
    bool on = value_set(value);
    Task *self = IExec->FindTask(IExec, nullptr);
    // A wake signal still pending from an earlier expiry is not one of this
    // timer's: drop it, so that the next pause waits for this timer.
    if (on && ctx->owner_process && self == &ctx->owner_process->task)
        IExec->SetSignal(IExec, 0, wake_signal(ctx));

    IExec->Forbid(IExec);
    Process *running = static_cast<Process *>(ctx->itimer_process);
    if (running && on) {
        // The process starts its period again with the new values. From a
        // handler on the timer process itself, the latest call wins.
        if (&running->task == self) IExec->SetSignal(IExec, ctrl_d, ctrl_d | ctrl_f);
        else IExec->Signal(IExec, &running->task, ctrl_d);
    }
    IExec->Permit(IExec);
    if (running) {
        if (!on) __itimer_stop();
        return 0;
    }
    if (!on) return 0;

    BPTR output = IDOS->Output(IDOS);
    BPTR own_output = output ? IDOS->DupFileHandle(IDOS, output) : 0;
    uint32 entry_data = reinterpret_cast<uint32>(ctx) | static_cast<uint32>(mode);
    // The process works on the program's record: its locks take atomic
    // instructions from now on.
    __context_add_task(ctx);
    // The record names the process before the process can look at it.
    IExec->Forbid(IExec);
    Process *p = IDOS->CreateNewProcTags(
        IDOS, NP_Name, "ITIMER_TASK", NP_Entry, &__itimer_process_entry, NP_EntryData, entry_data,
        NP_Child, TRUE, NP_Output, own_output, NP_CloseOutput, TRUE, NP_ExitCode, &itimer_end_hook,
        NP_ExitData, reinterpret_cast<uint32>(ctx), TAG_DONE);
    ctx->itimer_process = p;
    IExec->Permit(IExec);
    if (!p) {
        if (own_output) IDOS->Close(IDOS, own_output);
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    return 0;
}

// The common checks of setitimer and getitimer: 0 to go on, else the errno.
int32 check_which(int which, const void *record)
{
    if (static_cast<uint32>(which) > ITIMER_PROF) return EINVAL;
    if (!record) return EFAULT;
    if (which != ITIMER_REAL) return ENOSYS;
    return 0;
}

} // namespace

extern "C" int32 __itimer_process_entry(APTR data)
{
    uint32 word = reinterpret_cast<uint32>(data);
    runtime_context *ctx = reinterpret_cast<runtime_context *>(word & ~1u);
    timer_mode mode = (word & 1u) ? timer_mode::one_shot : timer_mode::periodic;
    Process *self = reinterpret_cast<Process *>(IExec->FindTask(IExec, nullptr));
    // raise and the SIGALRM handlers work on the program's record.
    self->library_context = ctx;

    TimeRequest *req = open_own_timer();
    if (!req) {
        leave(ctx);
        return 20;
    }
    TimeVal next = stored_value_time(ctx);
    for (;;) {
        // A zero time here comes from values read from the record (a
        // period always has a non-zero interval): the timer was disarmed
        // before this process saw the values, the stop is on its way, and
        // nothing may expire meanwhile.
        bool rearm = false;
        if (next.seconds == 0 && next.microseconds == 0) {
            if (conclude(ctx, nullptr, 0)) return 0;
            req = open_own_timer();
            if (!req) {
                leave(ctx);
                return 20;
            }
            rearm = true;
        } else {
            uint32 port_bit = 1u << req->request.message.reply_port->sig_bit;
            req->request.command = TR_ADDREQUEST;
            req->time = next;
            gettimeofday(reinterpret_cast<struct timeval *>(ctx->itimer_start), nullptr);
            // Only the port's signal is cleared: a Ctrl-D or Ctrl-F that
            // came in while a handler ran is a request still to be served.
            IExec->SetSignal(IExec, 0, port_bit);
            IExec->SendIO(IExec, &req->request);
            uint32 got = IExec->Wait(IExec, port_bit | ctrl_d | ctrl_f);

            if (got & ctrl_f) {
                stop_request(req);
                leave(ctx);
                return 0;
            }
            if (got & ctrl_d) {
                stop_request(req);
                rearm = true;
            } else {
                // Expiry: the next period is the interval.
                IExec->WaitIO(IExec, &req->request);
                next.seconds = req->time.seconds + ctx->itimer[0];
                next.microseconds = req->time.microseconds + ctx->itimer[1];
                Task *wake_task = nullptr;
                uint32 wake = 0;
                if (!(ctx->blocked_signals & alarm_bit)) {
                    APTR handler = ctx->signal_handlers[SIGALRM - 1];
                    raise(SIGALRM);
                    // The default action wakes the program with Ctrl-E
                    // itself; an ignored signal wakes nobody.
                    if (is_handler_function(handler) && ctx->owner_process) {
                        wake_task = &ctx->owner_process->task;
                        wake = wake_signal(ctx);
                    }
                }
                bool ends = (ctx->blocked_signals & alarm_bit) || mode == timer_mode::one_shot ||
                            interval_zero(ctx);
                if (!ends) {
                    if (wake_task && wake) IExec->Signal(IExec, wake_task, wake);
                    continue;
                }
                if (conclude(ctx, wake_task, wake)) return 0;
                req = open_own_timer();
                if (!req) {
                    leave(ctx);
                    return 20;
                }
                rearm = true;
            }
        }
        if (rearm) {
            IExec->SetSignal(IExec, 0, ctrl_d);
            next = stored_value_time(ctx);
            mode = mode_of_values(ctx);
        }
    }
}

extern "C" void __itimer_stop(void)
{
    runtime_context *ctx = get_runtime_context();
    IExec->Forbid(IExec);
    Process *p = static_cast<Process *>(ctx->itimer_process);
    uint32 pid = p ? IDOS->GetPID(IDOS, p, GPID_PROCESS) : 0;
    IExec->Permit(IExec);
    if (!p) return;
    if (&p->task == IExec->FindTask(IExec, nullptr)) {
        // Called from a handler on the timer process: it ends as soon as
        // the handler has returned.
        IExec->SetSignal(IExec, ctrl_f, ctrl_d | ctrl_f);
        return;
    }
    Hook hook = {{nullptr, nullptr}, &pid_matches, nullptr, nullptr};
    while (IDOS->ProcessScan(IDOS, &hook, reinterpret_cast<APTR>(pid), 0)) {
        IExec->Signal(IExec, &p->task, ctrl_f);
        IDOS->Delay(IDOS, 10);
    }
    IDOS->WaitForChildExit(IDOS, pid);
    IExec->Forbid(IExec);
    if (ctx->itimer_process == p) ctx->itimer_process = nullptr;
    IExec->Permit(IExec);
}

extern "C" int setitimer(int which, const struct itimerval *value, struct itimerval *old)
{
    runtime_context *ctx = get_runtime_context();
    if (int32 error = check_which(which, value)) {
        __set_errno_r(ctx, error);
        return -1;
    }
    return arm(ctx, *value, old, timer_mode::periodic);
}

extern "C" int getitimer(int which, struct itimerval *current)
{
    runtime_context *ctx = get_runtime_context();
    if (int32 error = check_which(which, current)) {
        __set_errno_r(ctx, error);
        return -1;
    }
    // The time gone in the current period, and the armed interval.
    struct timeval now;
    gettimeofday(&now, nullptr);
    int32 seconds = now.tv_sec - static_cast<int32>(ctx->itimer_start[0]);
    int32 microseconds = now.tv_usec - static_cast<int32>(ctx->itimer_start[1]);
    if (microseconds < 0) {
        microseconds += 1000000;
        seconds -= 1;
    }
    current->it_value.tv_sec = seconds;
    current->it_value.tv_usec = microseconds;
    current->it_interval = stored_values(ctx).it_interval;
    return 0;
}

extern "C" unsigned int alarm(unsigned int seconds)
{
    runtime_context *ctx = get_runtime_context();
    struct itimerval value = {{0, 0}, {static_cast<time_t>(seconds), 0}};
    struct itimerval old;
    arm(ctx, value, &old, timer_mode::one_shot);
    return static_cast<unsigned int>(old.it_value.tv_sec) + (old.it_value.tv_usec != 0 ? 1u : 0u);
}

extern "C" useconds_t ualarm(useconds_t microseconds, useconds_t interval)
{
    struct itimerval value = {{0, static_cast<suseconds_t>(interval)},
                              {0, static_cast<suseconds_t>(microseconds)}};
    struct itimerval old = {{0, 0}, {0, 0}};
    setitimer(ITIMER_REAL, &value, &old);
    return static_cast<useconds_t>(old.it_value.tv_sec * 1000000 + old.it_value.tv_usec);
}
