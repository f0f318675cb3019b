// The system log: openlog, syslog, vsyslog, setlogmask and closelog. After
// openlog, messages are appended as lines to a file in T: named after the
// program's identity; without an open log file they go to the network
// stack's own logger. All state is the program's.
#include "process_internal.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include "../platform/include/os/bsdsocket.h"

KELTO_EXTERN void __check_break(runtime_context *ctx);

namespace kelto::process {

namespace {

constexpr uint32 line_size = 1024;
constexpr uint32 ident_max = 32;
constexpr int32 level_mask = 7;
constexpr int32 facility_mask = 0x3f8;
constexpr int32 priority_bits = 0x3ff;

// The level names, the first entries of the level-name table.
const char *const level_names[8] = {"emerg", "alert",  "crit", "err",
                                    "warn",  "notice", "info", "debug"};

// The file part of an identity: the log stays in T: whatever path a
// program passes as its identity (often its argv[0]).
const char *file_part(const char *ident) {
    const char *part = ident;
    for (const char *p = ident; *p; p++)
        if (*p == '/' || *p == ':')
            part = p + 1;
    return part;
}

} // namespace

} // namespace kelto::process

using namespace kelto::process;

extern "C" {

void openlog(const char *ident, int options, int facility) {
    runtime_context *ctx = get_runtime_context();
    ctx->syslog_options = options;
    ctx->syslog_facility = facility;
    if (ctx->syslog_file)
        return;
    const char *name = ident ? file_part(ident) : "DUMMY";
    if (strlen(name) > ident_max) {
        __set_errno_r(ctx, ENAMETOOLONG);
        return;
    }
    snprintf(ctx->syslog_path, sizeof ctx->syslog_path, "T:%s", name);
    ctx->syslog_file = fopen(ctx->syslog_path, "a+");
    if (!ctx->syslog_file && (options & LOG_CONS))
        fprintf(stderr, "Error opening syslog file %s\n", ctx->syslog_path);
    __check_break(ctx);
}

void closelog(void) {
    runtime_context *ctx = get_runtime_context();
    if (ctx->syslog_file)
        fclose(static_cast<FILE *>(ctx->syslog_file));
    ctx->syslog_file = nullptr;
}

int setlogmask(int mask) {
    runtime_context *ctx = get_runtime_context();
    const int old = ctx->syslog_mask;
    if (mask)
        ctx->syslog_mask = mask;
    return old;
}

void vsyslog(int pri, const char *format, va_list ap) {
    runtime_context *ctx = get_runtime_context();
    if (!(ctx->syslog_mask & (1 << (pri & level_mask))) || (pri & ~priority_bits))
        return;
    if (!(pri & facility_mask))
        pri |= ctx->syslog_facility;
    if (!ctx->syslog_file) {
        // The network stack's logger takes the caller's own arguments.
        SocketIFace *is = reinterpret_cast<SocketIFace *>(ctx->isocket);
        if (is && format) {
            va_list copy;
            va_copy(copy, ap);
            is->vsyslog(is, pri, format, copy);
            va_end(copy);
        }
        return;
    }
    const time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    char when[16];
    strftime(when, sizeof when, "%b %e %T", &utc);
    char line[line_size];
    const uint32 pid =
        (ctx->syslog_options & LOG_PID) ? IDOS->GetPID(IDOS, nullptr, GPID_PROCESS) : 0;
    int n = snprintf(line, sizeof line, "<%s>\t%s %s%s%.0u%s: ", level_names[pri & level_mask],
                     when, ctx->syslog_path, pid ? "[" : "", pid, pid ? "]" : "");
    if (n < 0)
        return;
    if (static_cast<uint32>(n) >= line_size)
        n = line_size - 1;
    va_list copy;
    va_copy(copy, ap);
    const int m =
        vsnprintf(line + n, line_size - static_cast<uint32>(n), format ? format : "", copy);
    va_end(copy);
    if (m < 0)
        return;
    uint32 len = static_cast<uint32>(n) + static_cast<uint32>(m);
    if (len > line_size - 2)
        len = line_size - 2;
    if (len == 0 || line[len - 1] != '\n')
        line[len++] = '\n';
    line[len] = 0;
    fprintf(static_cast<FILE *>(ctx->syslog_file), "%s", line);
}

void syslog(int pri, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vsyslog(pri, format, ap);
    va_end(ap);
}

} // extern "C"
