// Temporary names: mktemp finds a free name for a template ending in X
// characters; mkstemp, mkdtemp, mkostemp and mkostemps create the object.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "files_internal.h"

namespace {

// Fills the X characters of a template in place, so the caller's string must be writable. mktemp
// only finds a name that is free at that moment; mkstemp and mkdtemp call it and then create the
// object in a second step, which fails if the name has been taken meanwhile. mkostemps draws
// letters from __random_temp_letters instead and repeats the exclusive open itself.
constexpr int32 mkostemps_tries = 100;
constexpr int exclusive_create = O_RDWR | O_CREAT | O_EXCL;

char *fail_null(runtime_context *ctx, int32 error)
{
    __set_errno_r(ctx, error);
    return nullptr;
}

} // namespace

extern "C" void __random_temp_letters(char *buffer)
{
    runtime_context *ctx = get_runtime_context();
    struct timespec t = {0, 0};
    clock_gettime(CLOCK_REALTIME, &t);
    uint32 v = static_cast<uint32>(t.tv_sec) + static_cast<uint32>(t.tv_nsec) +
               static_cast<uint32>(ctx->opener_pid) * 65537u;
    for (int k = 0; k < 6; k++) {
        // Each letter takes five bits, so six use the low 30. Four bits choose A to P and the
        // fifth makes it lower case: 0x13 gives 'd'.
        uint32 bits = v >> (5 * k);
        char letter = static_cast<char>('A' + (bits & 0xF));
        if (bits & 0x10) letter = static_cast<char>(letter + 0x20);
        buffer[k] = letter;
    }
}

extern "C" char *mktemp(char *template_name)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!template_name) return fail_null(ctx, EFAULT);
    size_t length = strlen(template_name);
    size_t start = length;
    while (start > 0 && template_name[start - 1] == 'X') start--;
    // No trailing X means there is nothing to vary.
    if (start == length) return fail_null(ctx, EINVAL);

    // The first name counts in base 26 from the time, lowest digit first.
    uint32 v = static_cast<uint32>(time(nullptr)) +
               static_cast<uint32>(reinterpret_cast<uintptr>(ctx->owner_process));
    for (size_t i = start; i < length; i++) {
        template_name[i] = static_cast<char>('A' + v % 26);
        // Once the value is used up, the time seeds it again, so a long template does not end in a
        // row of A's. From 731 the letters begin D, C, B.
        v = v > 25 ? v / 26 : static_cast<uint32>(time(nullptr));
    }
    for (;;) {
        __check_break(ctx);
        const char *name = template_name;
        path_work_record work;
        if (kelto::files::translate_name(ctx, &name, &work, false) != 0) return nullptr;
        if (work.is_root) return fail_null(ctx, EACCES);
        // A window of -1 keeps the system from opening a requester, for example for a missing
        // volume; the error comes back as a code instead.
        APTR window = __set_requester_window(reinterpret_cast<APTR>(-1));
        BPTR lock = IDOS->Lock(IDOS, name, SHARED_LOCK);
        // Read before the window is restored, so that call cannot disturb the code.
        int32 code = lock ? 0 : IDOS->IoErr(IDOS);
        __set_requester_window(window);
        if (!lock) {
            if (code == ERROR_OBJECT_NOT_FOUND) return template_name;
            return fail_null(ctx, __ioerr_to_errno(code));
        }
        IDOS->UnLock(IDOS, lock);
        // The next name: add one to the lowest (leftmost) letter and carry.
        for (size_t i = start; i < length; i++) {
            // A Z turns to A and carries to the right: "ZB" becomes "AC".
            if (template_name[i] != 'Z') {
                template_name[i]++;
                break;
            }
            template_name[i] = 'A';
        }
    }
}

extern "C" int mkstemp(char *template_name)
{
    runtime_context *ctx = get_runtime_context();
    if (!template_name) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    if (!mktemp(template_name)) return -1;
    return open(template_name, exclusive_create, 0600);
}

extern "C" char *mkdtemp(char *template_name)
{
    runtime_context *ctx = get_runtime_context();
    if (!template_name) return fail_null(ctx, EFAULT);
    if (!mktemp(template_name)) return nullptr;
    if (mkdir(template_name, 0700) != 0) return nullptr;
    return template_name;
}

extern "C" int mkostemps(char *template_name, int suffix_length, int flags)
{
    runtime_context *ctx = get_runtime_context();
    if (!template_name) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    size_t length = strlen(template_name);
    // The first test keeps the subtraction from wrapping, and a negative suffix length becomes a
    // huge number that the second refuses.
    if (length < 6 || length - 6 < static_cast<size_t>(static_cast<uint32>(suffix_length))) {
        __set_errno_r(ctx, EINVAL);
        return -1;
    }
    char *letters = template_name + (length - 6 - static_cast<size_t>(suffix_length));
    if (memcmp(letters, "XXXXXX", 6) != 0) {
        __set_errno_r(ctx, EINVAL);
        return -1;
    }
    // The caller's access mode is replaced by read and write; the other flags are kept.
    int open_flags = (flags & ~3) | exclusive_create;
    for (int32 tries = 0; tries < mkostemps_tries; tries++) {
        __random_temp_letters(letters);
        int fd = open(template_name, open_flags, 0600);
        if (fd >= 0) return fd;
        // Only a name already in use is worth new letters; another error would come back on each
        // try.
        if (__get_errno() != EEXIST) break;
    }
    // Puts the pattern back so that the caller can use the template again.
    memcpy(letters, "XXXXXX", 6);
    return -1;
}

extern "C" int mkostemp(char *template_name, int flags)
{
    return mkostemps(template_name, 0, flags);
}
