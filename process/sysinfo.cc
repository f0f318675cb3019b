// System identity (uname, sysinfo, the domain name), resource limits
// (getrlimit, setrlimit, ulimit), the process usage and times (getrusage,
// times, clock) and process priorities (getpriority, setpriority).
#include "process_internal.h"

#include <stdarg.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/systeminfo.h>
#include <sys/times.h>
#include <sys/utsname.h>
#include <ulimit.h>

#include "../platform/include/os/bsdsocket.h"

KELTO_EXTERN void __check_break(runtime_context *ctx);

namespace kelto::process {

namespace {

// 64 characters and the NUL. Every uname field is copied with this limit.
constexpr uint32 field_size = 65;
// Shared by getrlimit and ulimit so that both report the same figure. MEMF_TOTAL asks for the
// total and not for what is free.
constexpr uint32 avail_flags = MEMF_TOTAL | MEMF_VIRTUAL; // 0x80008

// NULL when there is no context or no socket interface. Each caller tests for it and goes on
// without the network.
SocketIFace *socket_iface(runtime_context *ctx) {
    return ctx ? reinterpret_cast<SocketIFace *>(ctx->isocket) : nullptr;
}

// The system's release from version.library: "v.r" and its name.
void system_release(char *release, uint32 size, const char **version) {
    uint32 v = 0, r = 0;
    *version = "unknown";
    if (Library *lib = IExec->OpenLibrary(IExec, "version.library", 0)) {
        v = lib->version;
        r = lib->revision;
        // The numbers are copied out before this, since the library base must not be read once it
        // is closed.
        IExec->CloseLibrary(IExec, lib);
        if (v == 53)
            *version = "4.1";
        else if (v >= 46 && v <= 52)
            *version = "4.0";
        else if (v == 37)
            *version = "2.0";
        else if (v == 38)
            *version = "2.1";
        else if (v == 39)
            *version = "3.0";
        else if (v >= 40 && v <= 43)
            *version = "3.1";
        else if (v == 44)
            *version = "3.5";
        else if (v == 45)
            *version = "3.9";
    }
    // Room for the 10 digits of the largest uint32 and the NUL.
    char digits[12];
    __utoa_padded(v, release, size, 1);
    __utoa_padded(r, digits, sizeof digits, 1);
    strlcat(release, ".", size);
    strlcat(release, digits, size);
}

// Finds the live process with the given id.
uint32 match_pid(Hook *, APTR key, APTR message) {
    Process *p = static_cast<Process *>(message);
    return IDOS->GetPID(IDOS, p, GPID_PROCESS) == reinterpret_cast<uint32>(key) ? 1 : 0;
}

Process *find_process(uint32 pid) {
    Hook hook = {};
    hook.entry = match_pid;
    return IDOS->ProcessScan(IDOS, &hook, reinterpret_cast<APTR>(pid), 0);
}

// The process of a priority call: EINVAL for a `which` above 2 or a
// priority outside -127..127, ESRCH when no live process has the id.
Process *priority_target(int which, id_t who, int priority) {
    runtime_context *ctx = get_runtime_context();
    // The arguments are checked before the scan, so a bad one gives EINVAL whether or not the
    // process exists.
    if (priority < -127 || priority > 127 || static_cast<uint32>(which) > 2) {
        __set_errno_r(ctx, EINVAL);
        return nullptr;
    }
    Process *p = find_process(static_cast<uint32>(who));
    if (!p)
        __set_errno_r(ctx, ESRCH);
    return p;
}

} // namespace

} // namespace kelto::process

using namespace kelto::process;

extern "C" {

int getdomainname(char *name, size_t len) {
    runtime_context *ctx = get_runtime_context();
    if (!name) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    SocketIFace *is = socket_iface(ctx);
    // The outcome is kept before __check_break runs and decides the return value. A missing socket
    // interface counts as a failure.
    const bool ok = is && is->GetDefaultDomainName(is, name, len);
    __check_break(ctx);
    return ok ? 0 : -1;
}

int setdomainname(const char *name, size_t len) {
    runtime_context *ctx = get_runtime_context();
    if (!name) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    SocketIFace *is = socket_iface(ctx);
    if (is)
        is->SetDefaultDomainName(is, name);
    int result = 0;
    if (len < strlen(name)) {
        __set_errno_r(ctx, EINVAL);
        result = -1;
    }
    __check_break(ctx);
    return result;
}

int uname(struct utsname *u) {
    runtime_context *ctx = get_runtime_context();
    if (!u) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    strlcpy(u->sysname, "AmigaOS", field_size);
    // Zeroed so that the node name is an empty string when there is no socket interface.
    char host[field_size] = {};
    SocketIFace *is = socket_iface(ctx);
    if (is)
        is->gethostname(is, host, field_size);
    strlcpy(u->nodename, host, field_size);
    char release[field_size];
    const char *version;
    system_release(release, sizeof release, &version);
    strlcpy(u->release, release, field_size);
    strlcpy(u->version, version, field_size);
    strlcpy(u->machine, "ppc", field_size);
    char domain[256];
    // A failure leaves the buffer's contents unknown, so it is emptied; uname itself still
    // succeeds.
    if (getdomainname(domain, sizeof domain) != 0)
        domain[0] = 0;
    // Cuts the name to the 64 characters a field holds. It also ends the string for strlcpy, which
    // reads its source up to the NUL.
    domain[64] = 0;
    strlcpy(u->domainname, domain, field_size);
    return 0;
}

// Returns the full length of the answer without its NUL, even when buf took less, so a result of
// count or more tells the caller that the text was cut. SI_MACHINE with a count of 3 stores "am"
// and returns 5.
long sysinfo(int command, char *buf, long count) {
    runtime_context *ctx = get_runtime_context();
    if (!buf) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    // A count of zero or below becomes size 0, with which strlcpy writes nothing, and the length
    // is still returned.
    const size_t size = count > 0 ? static_cast<size_t>(count) : 0;
    // Declared outside the switch because answer points into it until the copy at the end.
    struct utsname u;
    const char *answer = nullptr;
    switch (command) {
    case SI_SYSNAME:
    case SI_HOSTNAME:
    case SI_RELEASE:
    case SI_VERSION:
    case SI_ARCHITECTURE:
        uname(&u);
        answer = command == SI_SYSNAME    ? u.sysname
                 : command == SI_HOSTNAME ? u.nodename
                 : command == SI_RELEASE  ? u.release
                 : command == SI_VERSION  ? u.version
                                          : u.machine;
        break;
    case SI_MACHINE:
        answer = "amiga";
        break; // the hardware's name
    case SI_HW_SERIAL: {
        SocketIFace *is = socket_iface(ctx);
        char digits[12];
        __utoa_padded(is ? is->gethostid(is) : 0, digits, sizeof digits, 1);
        // digits ends with this block, so the copy is made here and not through answer.
        strlcpy(buf, digits, size);
        return static_cast<long>(strlen(digits));
    }
    case SI_HW_PROVIDER:
        answer = "Unknown";
        break;
    case SI_SET_HOSTNAME:
        __set_errno_r(ctx, EPERM);
        return -1;
    case SI_PLATFORM:
        answer = "Amiga,Unknown";
        break;
    case SI_ISALIST: {
        // Set beforehand, so the plain list is given if the query stores nothing.
        uint32 vector = VECTORTYPE_NONE;
        IExec->GetCPUInfoTags(IExec, GCIT_VectorUnit, &vector, TAG_DONE);
        answer = vector == 1 || vector == 2 ? "ppc+altivec ppc common" : "ppc common";
        break;
    }
    default:
        __set_errno_r(ctx, EINVAL);
        return -1;
    }
    strlcpy(buf, answer, size);
    return static_cast<long>(strlen(answer));
}

int getrlimit(int resource, struct rlimit *rlim) {
    runtime_context *ctx = get_runtime_context();
    if (!rlim) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    switch (resource) {
    case 1:
    case 3:
    case 5:
    case 6:
        rlim->rlim_cur = rlim->rlim_max = RLIM_INFINITY;
        return 0;
    case 2:
        rlim->rlim_cur = rlim->rlim_max = 0;
        return 0;
    case 4:
        rlim->rlim_cur = rlim->rlim_max = IExec->AvailMem(IExec, avail_flags);
        return 0;
    case 7: {
        // FindTask with a null name gives the calling task, so the current limit is the size of
        // the caller's own stack: its upper bound less its lower one.
        Task *self = IExec->FindTask(IExec, nullptr);
        rlim->rlim_cur = static_cast<rlim_t>(reinterpret_cast<uint32>(self->sp_upper) -
                                             reinterpret_cast<uint32>(self->sp_lower));
        rlim->rlim_max = RLIM_INFINITY;
        return 0;
    }
    default:
        __set_errno_r(ctx, EINVAL);
        return -1;
    }
}

int setrlimit(int resource, const struct rlimit *rlim) {
    // The system has no resource limits to set.
    __set_errno(!rlim ? EFAULT : (resource < 1 || resource > 7) ? EINVAL : EPERM);
    return -1;
}

// The variable arguments are not read, as no command here takes a value.
long ulimit(int cmd, ...) {
    switch (cmd) {
    case 1:
        return 0x3ffffe;
    case 2:
        __set_errno(EPERM);
        return -1;
    case 3:
        return static_cast<long>(IExec->AvailMem(IExec, avail_flags));
    case 4:
        return 1024;
    default:
        __set_errno(EINVAL);
        return -1;
    }
}

int getrusage(int who, struct rusage *usage) {
    runtime_context *ctx = get_runtime_context();
    if (!usage || (who != RUSAGE_SELF && who != RUSAGE_CHILDREN)) {
        __set_errno_r(ctx, EINVAL);
        return -1;
    }
    // For RUSAGE_CHILDREN the context's record is returned as it stands; for RUSAGE_SELF the user
    // time is then replaced.
    memcpy(usage, ctx->rusage, sizeof *usage);
    if (who == RUSAGE_SELF) {
        // The time since the program opened the library.
        const TimeVal now = system_time(ctx);
        // This is elapsed time, reported as user time. From 7.9 s to 10.1 s the parts are 3 s and
        // -800,000 us; the borrow below turns them into 2 s and 200,000 us, which keeps tv_usec
        // within 0-999,999.
        int32 s = static_cast<int32>(now.seconds - ctx->start_time[0]);
        int32 us = static_cast<int32>(now.microseconds) - static_cast<int32>(ctx->start_time[1]);
        if (us < 0) {
            us += 1000000;
            s--;
        }
        usage->ru_utime.tv_sec = s;
        usage->ru_utime.tv_usec = us;
    }
    return 0;
}

clock_t times(struct tms *buf) {
    struct rusage self, children;
    if (getrusage(RUSAGE_SELF, &self) != 0)
        return static_cast<clock_t>(-1);
    // buf may be NULL, in which case just the return value is produced.
    if (buf) {
        buf->tms_utime =
            static_cast<clock_t>(self.ru_utime.tv_sec * 1000000 + self.ru_utime.tv_usec);
        buf->tms_stime =
            static_cast<clock_t>(self.ru_stime.tv_sec * 1000000 + self.ru_stime.tv_usec);
    }
    if (getrusage(RUSAGE_CHILDREN, &children) != 0)
        return static_cast<clock_t>(-1);
    if (buf)
        buf->tms_cutime = buf->tms_cstime = 0;
    const time_t now = time(nullptr);
    if (now == -1)
        return static_cast<clock_t>(-1);
    // The unsigned product wraps modulo 2^32 instead of overflowing: a time of 4,295 s gives
    // 32,704. It advances in whole seconds.
    return static_cast<clock_t>(static_cast<uint32>(now) * 1000000u);
}

clock_t clock(void) {
    struct tms t;
    if (times(&t) == static_cast<clock_t>(-1))
        return static_cast<clock_t>(-1);
    // times sets both child fields to 0, so the sum is the program's own user and system time.
    return t.tms_utime + t.tms_stime + t.tms_cutime + t.tms_cstime;
}

int getpriority(int which, id_t who) {
    // The 0 is a valid priority that passes the range check, as there is none to set.
    Process *p = priority_target(which, who, 0);
    // -1 is also a valid priority, so a caller must clear errno beforehand and test it to tell an
    // error apart. The cast works because a Process begins with its Task.
    return p ? reinterpret_cast<Task *>(p)->node.pri : -1;
}

int setpriority(int which, id_t who, int priority) {
    Process *p = priority_target(which, who, priority);
    if (!p)
        return -1;
    // priority_target has already limited the value to -127..127, which fits the signed byte of
    // the task's node.
    IExec->SetTaskPri(IExec, reinterpret_cast<Task *>(p), priority);
    return 0;
}

} // extern "C"
