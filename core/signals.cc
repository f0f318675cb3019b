// Software signals kept per program: handlers, sigaction records, the
// blocked, in-progress and pending masks, raise and kill, the set and mask
// functions and the signal waits.
#include <kelto/library.h>
#include <signal.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#include "core_internal.h"
#include "../process/process_internal.h"
KELTO_EXTERN void __terminate(void) __attribute__((noreturn));

namespace {

typedef void (*handler_fn)(int);
// The context stores handlers as plain pointers, so these values are compared as addresses; an
// empty slot reads as the default action.
#define SIG_DFL_VALUE reinterpret_cast<APTR>(0)
#define SIG_IGN_VALUE reinterpret_cast<APTR>(1)
#define SIG_ERR_VALUE reinterpret_cast<APTR>(-1)

constexpr int sig_int = 2, sig_quit = 3, sig_abrt = 6, sig_kill = 9, sig_alrm = 14,
              sig_term = 15, sig_stop = 17;
// Signals whose default action in raise ends the program. SIGABRT is not among them: raise simply
// returns for it, and abort does the ending itself.
constexpr uint32 terminating = (1u << sig_int) | (1u << sig_kill) | (1u << sig_term); // 0x8204
constexpr int sig_block = 0, sig_unblock = 1, sig_setmask = 2;
constexpr int32 e_intr = 4, e_srch = 3, e_fault = 14, e_inval = 22, e_again = 35;

// The context keeps each sigaction record in the public layout.
using sigaction_record = context_sigaction;
static_assert(sizeof(sigaction_record) == sizeof(struct sigaction) &&
                  offsetof(sigaction_record, mask) == offsetof(struct sigaction, sa_mask) &&
                  offsetof(sigaction_record, flags) == offsetof(struct sigaction, sa_flags),
              "the context's sigaction records have the public layout");
static_assert(sizeof(sigset_t) == sizeof(uint32), "a signal set is one word");

sigaction_record record_of(const struct sigaction &act)
{
    return {reinterpret_cast<APTR>(act.sa_handler), static_cast<uint32>(act.sa_mask),
            act.sa_flags};
}

struct sigaction action_of(const sigaction_record &rec)
{
    struct sigaction act;
    act.sa_handler = reinterpret_cast<handler_fn>(rec.handler);
    act.sa_mask = rec.mask;
    act.sa_flags = rec.flags;
    return act;
}

// The number must be 0 to 31, because shifting a 32-bit word by 32 is undefined. Signal 2 gives
// 0x4 and signal 14 gives 0x4000.
uint32 bit(int sig)
{
    return 1u << sig;
}

} // namespace

// Delivers a signal synchronously on the caller's stack. A result of 0 does not prove that a
// handler ran: the signal may have been ignored or only noted as pending.
extern "C" int raise(int sig)
{
    runtime_context *ctx = get_runtime_context();
    if (sig > 32 || sig < 0) {
        __set_errno_r(ctx, e_inval);
        return -1;
    }
    if (sig == 0) return 0;
    // Signal 32 passes the range check but has no bit, so it can be neither blocked nor pending
    // nor in progress; it still has a handler slot, number 31.
    uint32 b = sig < 32 ? bit(sig) : 0;
    // A signal that is blocked, or whose handler is still running, is only noted. One bit holds
    // it, so three raises in that time leave one pending signal. SIGKILL passes through.
    if ((ctx->blocked_signals | ctx->signals_in_progress) & b) {
        if (sig != sig_kill) {
            ctx->pending_signals |= b;
            return 0;
        }
    }
    APTR handler = ctx->signal_handlers[sig - 1];
    bool ends = (terminating & b) != 0;
    if (handler == SIG_IGN_VALUE) {
        if (ends) IExec->SetSignal(IExec, SIGBREAKF_CTRL_C, SIGBREAKF_CTRL_C);
        return 0;
    }
    // Ending signals stay unmarked, so a second SIGINT reaches a handler set by signal even while
    // the first call is still running.
    if (!ends && sig != sig_kill) ctx->signals_in_progress |= b;
    if (handler == SIG_ERR_VALUE) {
        ctx->signals_in_progress &= ~b;
        __set_errno_r(ctx, e_inval);
        return -1;
    }
    if (handler != SIG_DFL_VALUE) {
        // Recorded before the call because the handler may leave by longjmp; __signal_frames_left
        // then compares this address with the target stack pointer.
        if (sig < 32) ctx->signal_frames[sig] = reinterpret_cast<uint32>(__builtin_frame_address(0));
        reinterpret_cast<handler_fn>(handler)(sig);
        // The handler has dealt with the break, so the task's Ctrl-C bit is cleared and will not
        // be seen as a new one.
        if (ends) {
            __set_errno_r(ctx, e_intr);
            IExec->SetSignal(IExec, 0, SIGBREAKF_CTRL_C);
        }
    } else if (ends) {
        __set_errno_r(ctx, e_intr);
        // SIGALRM is blocked before the timer stops, so an alarm arriving in between is noted as
        // pending and runs no handler.
        if (ctx->itimer_process) {
            ctx->blocked_signals |= bit(sig_alrm);
            __itimer_stop();
        }
        ctx->break_checks_enabled = 0;
        char text[80];
        IDOS->Fault(IDOS, ERROR_BREAK, nullptr, text, sizeof text);
        // Writing the break text first also sets the written flag, which keeps __terminate from
        // adding its general message.
        write_termination_message(text);
        __terminate();
    } else if (sig == sig_alrm) {
        // An unhandled alarm does not end the program. It wakes the owner process with Ctrl-E, and
        // later alarms stay pending until the mask is changed.
        ctx->blocked_signals |= bit(sig_alrm);
        if (ctx->owner_process) IExec->Signal(IExec, &ctx->owner_process->task, SIGBREAKF_CTRL_E);
    }
    // A handler that jumps out never gets here; __signal_frames_left clears the bit in that case.
    ctx->signals_in_progress &= ~b;
    return 0;
}

// Called by longjmp, __longjmp and siglongjmp before they restore a stack
// pointer: every handler whose raise frame lies below that stack pointer is
// being left for good, so its signal is no longer in progress and can be
// delivered again.
extern "C" __attribute__((visibility("hidden"))) void __signal_frames_left(uint32 stack_pointer)
{
    runtime_context *ctx = get_runtime_context();
    if (!ctx || ctx->signals_in_progress == 0) return;
    for (int sig = 1; sig < 32; ++sig) {
        if (!(ctx->signals_in_progress & bit(sig))) continue;
        uint32 frame = ctx->signal_frames[sig];
        // The stack grows downwards, so a target above the recorded frame means that this raise is
        // abandoned. With a frame at 0x1000, a jump to 0x1200 clears the signal and one to 0x0F00
        // leaves it in progress.
        if (frame != 0 && stack_pointer > frame) {
            ctx->signals_in_progress &= ~bit(sig);
            ctx->signal_frames[sig] = 0;
        }
    }
}

extern "C" handler_fn signal(int sig, handler_fn new_handler)
{
    runtime_context *ctx = get_runtime_context();
    APTR handler = reinterpret_cast<APTR>(new_handler);
    if (sig > 32 || sig < 0 || handler == SIG_ERR_VALUE) {
        __set_errno_r(ctx, e_inval);
        return SIG_ERR;
    }
    int index = sig == 0 ? 0 : sig - 1;
    APTR previous = ctx->signal_handlers[index];
    // Only the slot changes. The sigaction record is left alone, and sigaction and the trampoline,
    // which both call this function, update it themselves.
    ctx->signal_handlers[index] = handler;
    return reinterpret_cast<handler_fn>(previous);
}

extern "C" int sigmask(int sig)
{
    return sig >= 1 && sig <= 31 ? static_cast<int>(bit(sig)) : 0;
}

// Bits are only added. The returned old mask can be handed to sigsetmask to undo the change.
extern "C" int sigblock(int mask)
{
    runtime_context *ctx = get_runtime_context();
    uint32 previous = ctx->blocked_signals;
    ctx->blocked_signals |= static_cast<uint32>(mask);
    return static_cast<int>(previous);
}

extern "C" int sigsetmask(int mask)
{
    runtime_context *ctx = get_runtime_context();
    uint32 previous = ctx->blocked_signals;
    ctx->blocked_signals = static_cast<uint32>(mask);
    return static_cast<int>(previous);
}

extern "C" int sigprocmask(int how, const sigset_t *set, sigset_t *oset)
{
    runtime_context *ctx = get_runtime_context();
    if (how > sig_setmask || how < 0) {
        __set_errno_r(ctx, e_inval);
        return -1;
    }
    // The old mask is stored before the new one is read, so set and oset must not be the same
    // object.
    if (oset) *oset = ctx->blocked_signals;
    if (set) {
        if (how == sig_block) ctx->blocked_signals |= *set;
        else if (how == sig_unblock) ctx->blocked_signals &= ~*set;
        else ctx->blocked_signals = *set;
    }
    return 0;
}

extern "C" int sigismember(const sigset_t *set, int sig)
{
    if (sig > 31 || sig < 0) {
        __set_errno(e_inval);
        return -1;
    }
    return (*set & bit(sig)) ? 1 : 0;
}

extern "C" int sigemptyset(sigset_t *set)
{
    if (!set) {
        __set_errno(e_fault);
        return -1;
    }
    *set = 0;
    return 0;
}

extern "C" int sigfillset(sigset_t *set)
{
    if (!set) {
        __set_errno(e_fault);
        return -1;
    }
    *set = 0xFFFFFFFFu;
    return 0;
}

extern "C" int sigdelset(sigset_t *set, int sig)
{
    if (sig < 1 || sig > 31) {
        __set_errno(e_inval);
        return -1;
    }
    if (!set) {
        __set_errno(e_fault);
        return -1;
    }
    *set &= ~bit(sig);
    return 0;
}

extern "C" int sigaddset(sigset_t *set, int sig)
{
    if (!set) {
        __set_errno(e_fault);
        return -1;
    }
    // A number outside 1 to 31 leaves the set unchanged and still returns 0, whereas sigdelset
    // reports EINVAL for it.
    if (sig >= 1 && sig <= 31) *set |= bit(sig);
    return 0;
}

// ---------------------------------------------------------------------------
// kill

extern "C" uint32 __pid_scan_hook(Hook *, APTR key, APTR process)
{
    // The key is the process number that kill passes to ProcessScan. A non-zero result stops the
    // scan and makes it return this process.
    uint32 pid = IDOS->GetPID(IDOS, static_cast<Process *>(process), GPID_PROCESS);
    return pid == reinterpret_cast<uint32>(key) ? 1 : 0;
}

extern "C" int kill(int pid, int sig)
{
    runtime_context *ctx = get_runtime_context();
    if (sig > 31 || sig < 0) {
        __set_errno_r(ctx, e_inval);
        return -1;
    }
    if (pid <= 0) return -1;
    // The caller's own number goes through raise, with handlers and masks; another process can
    // only be sent a break bit.
    if (static_cast<uint32>(pid) == IDOS->GetPID(IDOS, nullptr, GPID_PROCESS)) return raise(sig);
    Hook hook = {{nullptr, nullptr}, __pid_scan_hook, nullptr, nullptr};
    // Task switching stays off from the scan to the Signal call, since the process found could
    // otherwise end in between and leave a dangling pointer.
    IExec->Forbid(IExec);
    Process *found = IDOS->ProcessScan(IDOS, &hook, reinterpret_cast<APTR>(pid), 0);
    // These three all arrive as the same Ctrl-C. For other numbers, 0 included, the call only
    // tells whether the process exists.
    if (found && (sig == sig_int || sig == sig_quit || sig == sig_term))
        IExec->Signal(IExec, &found->task, SIGBREAKF_CTRL_C);
    IExec->Permit(IExec);
    if (!found) {
        __set_errno_r(ctx, e_srch);
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// sigaction

namespace {

// Records are indexed by the signal number itself, handler slots by the number minus one: signal 2
// has record 2 but slot 1.
sigaction_record *records(runtime_context *ctx)
{
    return reinterpret_cast<sigaction_record *>(ctx->sigaction_records);
}

} // namespace

// Sits in the handler slot of each signal that sigaction gave a real handler. raise calls it, and
// it applies the record's mask and flags around that handler.
extern "C" void __sigaction_trampoline(int sig)
{
    runtime_context *ctx = get_runtime_context();
    // The set-up calls below may change errno; the handler should see the value from the moment of
    // the signal.
    int32 kept_errno = ctx->errno_value;
    if (sig > 31 || sig < 1) abort();
    sigaction_record *rec = &records(ctx)[sig];
    if (!rec->handler) {
        if (sig == sig_abrt) signal(sig_abrt, SIG_DFL);
        abort();
    }
    // Copied first, because the one-shot case clears the record and the handler may install a new
    // action while it runs.
    APTR handler = rec->handler;
    sigset_t mask = rec->mask;
    // Bit 0x1 makes the action one-shot. Record and slot are reset before the handler runs, so an
    // action it installs for itself survives.
    if (rec->flags & 0x1) {
        rec->handler = nullptr;
        signal(sig, SIG_DFL);
    } else {
        signal(sig, &__sigaction_trampoline);
    }
    // Without bit 0x2 the signal is blocked during its own handler. With it, raise's in-progress
    // bit still holds back a nested delivery, except for the ending signals.
    if (!(rec->flags & 0x2)) mask |= bit(sig);
    sigset_t old_mask;
    sigprocmask(sig_block, &mask, &old_mask);
    ctx->errno_value = kept_errno;
    reinterpret_cast<handler_fn>(handler)(sig);
    int32 handler_errno = ctx->errno_value;
    sigprocmask(sig_setmask, &old_mask, nullptr);
    ctx->errno_value = handler_errno;
}

extern "C" int sigaction(int sig, const struct sigaction *act, struct sigaction *oact)
{
    runtime_context *ctx = get_runtime_context();
    if (sig > 31 || sig < 1 || sig == sig_kill || sig == sig_stop ||
        (act && act->sa_handler == SIG_ERR)) {
        __set_errno_r(ctx, e_inval);
        return -1;
    }
    if (!act && !oact) return 0;
    // With everything blocked, a raise other than SIGKILL is only noted, so no handler runs while
    // slot and record disagree.
    sigset_t all = 0xFFFFFFFFu, old_mask;
    sigprocmask(sig_block, &all, &old_mask);
    sigaction_record *rec = &records(ctx)[sig];
    if (oact) {
        if (rec->handler) {
            *oact = action_of(*rec);
        } else {
            // The slot can only be read by replacing it, so the default goes in for a moment and
            // the old handler is put straight back.
            handler_fn current = signal(sig, SIG_DFL);
            signal(sig, current);
            oact->sa_handler = current;
            oact->sa_mask = 0;
            oact->sa_flags = 3;
        }
    }
    int result = 0;
    if (act) {
        if (act->sa_handler == SIG_DFL || act->sa_handler == SIG_IGN) {
            // An empty record tells a later query to read the slot instead, which is where SIG_DFL
            // and SIG_IGN are kept.
            if (signal(sig, act->sa_handler) == SIG_ERR) result = -1;
            else rec->handler = nullptr;
        } else if (signal(sig, &__sigaction_trampoline) == SIG_ERR) {
            result = -1;
        } else {
            *rec = record_of(*act);
        }
    }
    int32 saved = ctx->errno_value;
    sigprocmask(sig_setmask, &old_mask, nullptr);
    ctx->errno_value = saved;
    return result;
}

// ---------------------------------------------------------------------------
// Waiting for signals.

extern "C" int sigsuspend(const sigset_t *mask)
{
    runtime_context *ctx = get_runtime_context();
    if (!mask) {
        __set_errno_r(ctx, e_inval);
        return -1;
    }
    sigset_t old_mask;
    sigprocmask(sig_setmask, mask, &old_mask);
    pause();
    // Restoring the mask must not disturb the errno that pause left, since the result is -1 in
    // every case and errno carries the reason.
    int32 err = ctx->errno_value;
    sigprocmask(sig_setmask, &old_mask, nullptr);
    ctx->errno_value = err;
    return -1;
}

extern "C" int __sigpause(int sig, int is_signal)
{
    if (!is_signal) return -1;
    sigset_t mask;
    sigprocmask(sig_block, nullptr, &mask);
    // Waits with the current mask minus this one signal: with 0x4004 blocked and signal 2 given,
    // the wait uses 0x4000.
    if (sig >= 1 && sig <= 31) mask &= ~bit(sig);
    return sigsuspend(&mask);
}

extern "C" void __sigwait_catcher(int sig)
{
    get_runtime_context()->sigwait_signal = sig;
}

// Lends the catcher to every waited signal, waits until one arrives, puts the old actions back and
// returns the caught number, or -1 with errno set.
extern "C" int32 __sigtimedwait_core(runtime_context *ctx, const sigset_t *set, siginfo_t *info,
                                     const timespec *timeout)
{
    bool timer_running = ctx->itimer_process != nullptr;
    // A timeout would need the interval timer that the program is already using, so it is dropped.
    // The running timer's alarm is waited for instead and ends the wait.
    if (timer_running) timeout = nullptr;
    uint32 waited = *set;
    if (timer_running) waited |= bit(sig_alrm);
    sigset_t wait_mask = 0xFFFFFFFFu;
    ctx->sigwait_signal = -1;
    struct sigaction kept[32];
    uint32 installed = 0;
    int32 first_error = 0;
    struct sigaction catcher;
    catcher.sa_handler = &__sigwait_catcher;
    catcher.sa_mask = 0xFFFFFFFFu;
    catcher.sa_flags = 0;
    for (int s = 1; s <= 31; s++) {
        if (!(waited & bit(s))) continue;
        // The wait mask starts full and opens only for waited signals: for signals 1 and 2 it
        // becomes 0xFFFFFFF9.
        wait_mask &= ~bit(s);
        // sigaction refuses SIGKILL and signal 17, so a set containing either fails here. The
        // actions already replaced are still restored below.
        if (sigaction(s, &catcher, &kept[s]) != 0) {
            first_error = ctx->errno_value;
            break;
        }
        installed |= bit(s);
    }
    bool alarm_taken = false, armed = false;
    struct sigaction kept_alarm;
    if (!first_error) {
        if (timeout) {
            if (!(waited & bit(sig_alrm))) {
                sigaction(sig_alrm, &catcher, &kept_alarm);
                alarm_taken = true;
                wait_mask &= ~bit(sig_alrm);
            }
            // A single shot, as the interval is zero. The nanoseconds are cut to microseconds:
            // 1,500 ns become 1.
            itimerval value = {{0, 0}, {timeout->tv_sec, timeout->tv_nsec / 1000}};
            setitimer(0, &value, nullptr);
            armed = true;
        }
        if (ctx->pending_signals) {
            for (int s = 1; s <= 31; s++) {
                if ((ctx->pending_signals & bit(s)) && (ctx->blocked_signals & bit(s))) {
                    // Both bits are cleared before the call, because raise would merely note a
                    // blocked signal as pending again.
                    ctx->pending_signals &= ~bit(s);
                    ctx->blocked_signals &= ~bit(s);
                    raise(s);
                }
            }
        } else {
            sigsuspend(&wait_mask);
        }
        if (alarm_taken) sigaction(sig_alrm, &kept_alarm, nullptr);
    }
    for (int s = 31; s >= 1; s--)
        if (installed & bit(s)) sigaction(s, &kept[s], nullptr);
    if (first_error) ctx->errno_value = first_error;
    if (info) info->si_signo = ctx->sigwait_signal;
    // An alarm is reported as a timeout, with -1 and EAGAIN, whether it came from the timeout or
    // from the program's own timer.
    if (ctx->sigwait_signal == sig_alrm) {
        __set_errno_r(ctx, e_again);
        ctx->sigwait_signal = -1;
        return -1;
    }
    // Another signal ended the wait first. The timer is still running and would later send its
    // alarm to the restored handler.
    if (armed) {
        itimerval zero = {{0, 0}, {0, 0}};
        if (setitimer(0, &zero, nullptr) != 0) exit(1);
    }
    return ctx->sigwait_signal;
}

extern "C" int sigtimedwait(const sigset_t *set, siginfo_t *info, const timespec *timeout)
{
    return __sigtimedwait_core(get_runtime_context(), set, info, timeout);
}

extern "C" int sigwaitinfo(const sigset_t *set, siginfo_t *info)
{
    return sigtimedwait(set, info, nullptr);
}

extern "C" int sigwait(const sigset_t *set, int *sig)
{
    runtime_context *ctx = get_runtime_context();
    for (;;) {
        int r = sigtimedwait(set, nullptr, nullptr);
        if (r >= 0) {
            *sig = r;
            return 0;
        }
        // An interrupted wait starts again; other errors are returned as the result itself, not as
        // -1.
        if (ctx->errno_value != e_intr) return ctx->errno_value;
    }
}
