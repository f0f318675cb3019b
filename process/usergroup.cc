// Users and groups: the calls answered by usergroup.library (which writes
// errno itself, into the word the set-up handed it), the local-id mode that
// answers the id calls from the program's own record, and the login name
// with its fall-back to the shell variables.
#include "process_internal.h"

#include <grp.h>
#include <pwd.h>
#include <string.h>

#include "../platform/include/os/usergroup.h"

// Forwards the user and group calls to the library interface held in the program's context,
// running the break check before a library result goes back to the caller. While local_ids is set,
// the calls that get and set real and effective ids work on the context's local_uid_gid array and
// never reach the library. Group lists, database lookups, sessions and login names do not look at
// that flag. Pointer arguments that are tested here fail with EFAULT before the library is
// entered.
KELTO_EXTERN void __check_break(runtime_context *ctx);

namespace kelto::process {

namespace {

// The context keeps the interface under another type, hence the cast. Callers use the result
// untested, so iusergroup must be set before a call gets as far as the library.
UserGroupIFace *ug(runtime_context *ctx) {
    return reinterpret_cast<UserGroupIFace *>(ctx->iusergroup);
}

// The local ids: uid, gid, euid, egid.
enum { local_uid, local_gid, local_euid, local_egid };

// Runs the break check after a call of the library and passes its result on.
template <typename T> T checked(runtime_context *ctx, T result) {
    // The library call was evaluated as this function's argument, so it has finished by the time
    // the check runs.
    __check_break(ctx);
    return result;
}

// A call without result (the database scans' rewinds), then the break check.
void scan_call(void (*UserGroupIFace::*method)(UserGroupIFace *)) {
    runtime_context *ctx = get_runtime_context();
    (ug(ctx)->*method)(ug(ctx));
    __check_break(ctx);
}

} // namespace

} // namespace kelto::process

using namespace kelto::process;

// The interface is both the table and the method's first argument. The ## drops the comma when a
// method takes nothing else, as with getuid.
#define UG_CALL(ctx, method, ...) checked(ctx, ug(ctx)->method(ug(ctx), ##__VA_ARGS__))

extern "C" {

uid_t getuid(void) {
    runtime_context *ctx = get_runtime_context();
    if (ctx->local_ids)
        return ctx->local_uid_gid[local_uid];
    return UG_CALL(ctx, getuid);
}

uid_t geteuid(void) {
    runtime_context *ctx = get_runtime_context();
    if (ctx->local_ids)
        return ctx->local_uid_gid[local_euid];
    return UG_CALL(ctx, geteuid);
}

gid_t getgid(void) {
    runtime_context *ctx = get_runtime_context();
    if (ctx->local_ids)
        return ctx->local_uid_gid[local_gid];
    return UG_CALL(ctx, getgid);
}

gid_t getegid(void) {
    runtime_context *ctx = get_runtime_context();
    if (ctx->local_ids)
        return ctx->local_uid_gid[local_egid];
    return UG_CALL(ctx, getegid);
}

int setuid(uid_t uid) {
    runtime_context *ctx = get_runtime_context();
    if (ctx->local_ids) {
        // Only the real id changes here; geteuid reads its own slot and keeps its former answer.
        ctx->local_uid_gid[local_uid] = uid;
        return 0;
    }
    return UG_CALL(ctx, setuid, uid);
}

int setgid(gid_t gid) {
    runtime_context *ctx = get_runtime_context();
    if (ctx->local_ids) {
        ctx->local_uid_gid[local_gid] = gid;
        return 0;
    }
    return UG_CALL(ctx, setgid, gid);
}

int setreuid(uid_t ruid, uid_t euid) {
    runtime_context *ctx = get_runtime_context();
    if (ctx->local_ids) {
        // An id of -1 means "leave as it is": setreuid(-1, 5) stores 5 as the effective uid and
        // keeps the real one. seteuid relies on this.
        if (ruid != static_cast<uid_t>(-1))
            ctx->local_uid_gid[local_uid] = ruid;
        if (euid != static_cast<uid_t>(-1))
            ctx->local_uid_gid[local_euid] = euid;
        return 0;
    }
    return UG_CALL(ctx, setreuid, ruid, euid);
}

int setregid(gid_t rgid, gid_t egid) {
    runtime_context *ctx = get_runtime_context();
    if (ctx->local_ids) {
        if (rgid != static_cast<gid_t>(-1))
            ctx->local_uid_gid[local_gid] = rgid;
        if (egid != static_cast<gid_t>(-1))
            ctx->local_uid_gid[local_egid] = egid;
        return 0;
    }
    return UG_CALL(ctx, setregid, rgid, egid);
}

int seteuid(uid_t uid) {
    return setreuid(static_cast<uid_t>(-1), uid);
}

int setegid(gid_t gid) {
    // The -1 keeps the real gid in local mode, so only the effective slot is written.
    return setregid(static_cast<gid_t>(-1), gid);
}

int getgroups(int count, gid_t list[]) {
    runtime_context *ctx = get_runtime_context();
    // Tested before the list, so a zero count with a null list gives 0 and not EFAULT. A negative
    // count with a null list still fails with EFAULT.
    if (count == 0)
        return 0;
    if (!list) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    if (count < 0)
        return 0;
    // The cast hands over the caller's own array, so gid_t must have the size of uint32.
    return UG_CALL(ctx, getgroups, count, reinterpret_cast<uint32 *>(list));
}

int setgroups(int count, const gid_t *list) {
    runtime_context *ctx = get_runtime_context();
    if (count == 0)
        return 0;
    if (!list) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    if (count < 0)
        return 0;
    return UG_CALL(ctx, setgroups, count, reinterpret_cast<const uint32 *>(list));
}

int initgroups(const char *name, gid_t group) {
    runtime_context *ctx = get_runtime_context();
    if (!name) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    return UG_CALL(ctx, initgroups, name, group);
}

struct passwd *getpwnam(const char *name) {
    runtime_context *ctx = get_runtime_context();
    if (!name) {
        __set_errno_r(ctx, EFAULT);
        return nullptr;
    }
    // The library's record is passed on by pointer, not converted, so its layout must match struct
    // passwd.
    return reinterpret_cast<struct passwd *>(UG_CALL(ctx, getpwnam, name));
}

struct group *getgrnam(const char *name) {
    runtime_context *ctx = get_runtime_context();
    if (!name) {
        __set_errno_r(ctx, EFAULT);
        return nullptr;
    }
    return reinterpret_cast<struct group *>(UG_CALL(ctx, getgrnam, name));
}

char *getpass(const char *prompt) {
    runtime_context *ctx = get_runtime_context();
    if (!prompt) {
        __set_errno_r(ctx, EFAULT);
        return nullptr;
    }
    return UG_CALL(ctx, getpass, prompt);
}

struct passwd *getpwuid(uid_t uid) {
    runtime_context *ctx = get_runtime_context();
    return reinterpret_cast<struct passwd *>(UG_CALL(ctx, getpwuid, uid));
}

struct group *getgrgid(gid_t gid) {
    runtime_context *ctx = get_runtime_context();
    return reinterpret_cast<struct group *>(UG_CALL(ctx, getgrgid, gid));
}

struct passwd *getpwent(void) {
    runtime_context *ctx = get_runtime_context();
    return reinterpret_cast<struct passwd *>(UG_CALL(ctx, getpwent));
}

void setpwent(void) {
    scan_call(&UserGroupIFace::setpwent);
}

void endpwent(void) {
    scan_call(&UserGroupIFace::endpwent);
}

struct group *getgrent(void) {
    runtime_context *ctx = get_runtime_context();
    return reinterpret_cast<struct group *>(UG_CALL(ctx, getgrent));
}

void setgrent(void) {
    scan_call(&UserGroupIFace::setgrent);
}

void endgrent(void) {
    scan_call(&UserGroupIFace::endgrent);
}

pid_t getpgrp(void) {
    runtime_context *ctx = get_runtime_context();
    return UG_CALL(ctx, getpgrp);
}

pid_t setsid(void) {
    runtime_context *ctx = get_runtime_context();
    return UG_CALL(ctx, setsid);
}

int setlogin(const char *name) {
    runtime_context *ctx = get_runtime_context();
    return UG_CALL(ctx, setlogin, name);
}

// Tries three sources in turn: the library's login name, the first shell variable with a value,
// then a fixed name. The first hit ends the search.
int getlogin_r(char *buf, size_t size) {
    runtime_context *ctx = get_runtime_context();
    if (!buf) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    if (const char *name = ug(ctx)->getlogin(ug(ctx))) {
        strncpy(buf, name, size);
        __check_break(ctx);
        return 0;
    }
    static const char *const vars[] = {"USER", "LOGUSER", "USERNAME"};
    for (const char *var : vars) {
        const int32 got = IDOS->GetVar(IDOS, var, buf, static_cast<int32>(size), 0);
        // An unset or empty variable moves the search on to the next name.
        if (got <= 0)
            continue;
        // After a successful GetVar, IoErr gives the variable's full length, which shows
        // truncation. With size 4 and "alice", 5 >= 4 yields ERANGE instead of a shortened name.
        if (static_cast<uint32>(IDOS->IoErr(IDOS)) >= size) {
            __set_errno_r(ctx, ERANGE);
            return -1;
        }
        size_t n = strlen(buf);
        // Trailing blanks and line ends are cut in place, so "bob \n" becomes "bob". Testing n
        // first stops the loop at the start of the buffer.
        while (n && (buf[n - 1] == '\t' || buf[n - 1] == '\n' || buf[n - 1] == '\r' ||
                     buf[n - 1] == ' '))
            buf[--n] = 0;
        __check_break(ctx);
        return 0;
    }
    static const char anonymous[] = "anonymous";
    // The name has 9 characters and needs 10 bytes with its terminator: size 9 fails, size 10
    // fits.
    if (sizeof anonymous - 1 >= size) {
        __set_errno_r(ctx, ERANGE);
        return -1;
    }
    memcpy(buf, anonymous, sizeof anonymous);
    return 0;
}

char *getlogin(void) {
    runtime_context *ctx = get_runtime_context();
    char *area = __login_area(ctx);
    if (!area)
        return nullptr;
    // The area must hold at least 256 bytes, the size promised to getlogin_r. It belongs to the
    // context, so the caller must not free it.
    return getlogin_r(area, 256) == 0 ? area : nullptr;
}

} // extern "C"
