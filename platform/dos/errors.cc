// Secondary errors and their texts, the break test, delays and dates.
#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "dos_internal.h"
#include "dos_methods.h"
#include "include/os/timer.h"

namespace plat {
namespace {

struct FaultText {
    int32 code;
    const char *text;
};

// Searched from the top by code, so the order has no meaning, but a second entry for the same code
// would never be reached. The texts carry no newline, because PrintFault adds its own.
constexpr FaultText fault_texts[] = {
    {ERROR_NO_FREE_STORE, "out of memory"},
    {ERROR_TASK_TABLE_FULL, "no room for another process"},
    {ERROR_BAD_TEMPLATE, "the argument template is invalid"},
    {ERROR_BAD_NUMBER, "invalid number"},
    {ERROR_REQUIRED_ARG_MISSING, "a required argument is missing"},
    {ERROR_KEY_NEEDS_ARG, "a keyword has no value"},
    {ERROR_TOO_MANY_ARGS, "too many arguments"},
    {ERROR_UNMATCHED_QUOTES, "quotes do not match"},
    {ERROR_LINE_TOO_LONG, "line or name too long"},
    {ERROR_FILE_NOT_OBJECT, "not an executable file"},
    {ERROR_INVALID_RESIDENT_LIBRARY, "invalid resident library"},
    {ERROR_NO_DEFAULT_DIR, "no current directory"},
    {ERROR_OBJECT_IN_USE, "object is in use"},
    {ERROR_OBJECT_EXISTS, "object exists already"},
    {ERROR_DIR_NOT_FOUND, "directory not found"},
    {ERROR_OBJECT_NOT_FOUND, "object not found"},
    {ERROR_BAD_STREAM_NAME, "invalid stream name"},
    {ERROR_OBJECT_TOO_LARGE, "object is too large"},
    {ERROR_ACTION_NOT_KNOWN, "action not supported"},
    {ERROR_INVALID_COMPONENT_NAME, "invalid name"},
    {ERROR_INVALID_LOCK, "invalid lock or handle"},
    {ERROR_OBJECT_WRONG_TYPE, "wrong type of object"},
    {ERROR_DISK_NOT_VALIDATED, "volume not validated"},
    {ERROR_DISK_WRITE_PROTECTED, "volume is write-protected"},
    {ERROR_RENAME_ACROSS_DEVICES, "cannot rename across volumes"},
    {ERROR_DIRECTORY_NOT_EMPTY, "directory is not empty"},
    {ERROR_TOO_MANY_LEVELS, "too many levels of links"},
    {ERROR_DEVICE_NOT_MOUNTED, "volume or device not mounted"},
    {ERROR_SEEK_ERROR, "seek failed"},
    {ERROR_COMMENT_TOO_BIG, "comment too long"},
    {ERROR_DISK_FULL, "volume is full"},
    {ERROR_DELETE_PROTECTED, "deletion not allowed"},
    {ERROR_WRITE_PROTECTED, "writing not allowed"},
    {ERROR_READ_PROTECTED, "reading not allowed"},
    {ERROR_NOT_A_DOS_DISK, "not a volume of this system"},
    {ERROR_NO_DISK, "no medium in the drive"},
    {ERROR_NO_MORE_ENTRIES, "no more entries"},
    {ERROR_IS_SOFT_LINK, "object is a soft link"},
    {ERROR_OBJECT_LINKED, "object is linked"},
    {ERROR_BAD_HUNK, "bad program file"},
    {ERROR_NOT_IMPLEMENTED, "not implemented"},
    {ERROR_RECORD_NOT_LOCKED, "record not locked"},
    {ERROR_LOCK_COLLISION, "record lock collision"},
    {ERROR_LOCK_TIMEOUT, "record lock timed out"},
    {ERROR_UNLOCK_ERROR, "record unlock failed"},
    {ERROR_BUFFER_OVERFLOW, "buffer too small"},
    {ERROR_BREAK, "***Break"},
    {ERROR_NOT_EXECUTABLE, "file is not executable"},
};

// A code without an entry still gets a text: 9999, if not listed, becomes "error 9999". The
// longest such text, for a negative ten-digit code, takes 17 characters and the NUL, well within
// the buffer.
std::string fault_text(int32 code)
{
    for (const FaultText &f : fault_texts)
        if (f.code == code) return f.text;
    char buf[32];
    std::snprintf(buf, sizeof buf, "error %ld", static_cast<long>(code));
    return buf;
}

} // namespace

// A process keeps its code in its ProcessState, a plain task in its exec task state. set_ioerr
// chooses the same way, so a task reads back what it stored.
int32 get_ioerr()
{
    if (ProcessState *ps = current_pstate()) return ps->io_err;
    return current_state()->io_err;
}

void set_ioerr(int32 code)
{
    if (ProcessState *ps = current_pstate()) ps->io_err = code;
    else current_state()->io_err = code;
}

namespace dos {

int32 IoErr(DosIFace *)
{
    return get_ioerr();
}

// The old code has to be read before the new one overwrites it, as it is the result.
int32 SetIoErr(DosIFace *, int32 code)
{
    int32 old = get_ioerr();
    set_ioerr(code);
    return old;
}

// Builds "header: text" and cuts it to fit, always ending it with a NUL. The result is the number
// of characters without that NUL: length 6 with "no more entries" stores "no mo" and returns 5.
// Code 0 gives an empty string even when there is a header.
int32 Fault(DosIFace *, int32 code, const char *header, char *buffer, int32 length)
{
    // This also keeps `length - 1` below from going negative and turning into a huge size.
    if (!buffer || length <= 0) return 0;
    std::string text;
    if (code != 0) {
        if (header) {
            text = header;
            text += ": ";
        }
        text += fault_text(code);
    }
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int32>(n);
}

// Code 0 prints nothing and returns FALSE, but still clears the caller's IoErr.
BOOL PrintFault(DosIFace *self, int32 code, const char *header)
{
    set_ioerr(code);
    if (code == 0) return FALSE;
    char buf[256];
    // Fault gets 255 bytes and so returns at most 254; the newline then replaces its NUL, at index
    // 254 at the latest. Write takes a length, so no NUL is needed afterwards.
    int32 n = Fault(self, code, header, buf, sizeof buf - 1);
    buf[n++] = '\n';
    BPTR out = ErrorOutput(self);
    if (!out) out = Output(self);
    if (!out) return FALSE;
    Write(self, out, buf, n);
    // The output calls in between may have changed IoErr, so the code is stored again for the
    // caller to find.
    set_ioerr(code);
    return TRUE;
}

// Reads and clears in one step: with mask 0x3000 and signals 0x1100 pending, it returns 0x1000 and
// leaves 0x0100 pending. A signal is thus reported once, and a second call returns 0 for it unless
// it has arrived again.
uint32 CheckSignal(DosIFace *, uint32 mask)
{
    return exec::SetSignal(&exec_iface, 0, mask) & mask;
}

void Delay(DosIFace *, uint32 ticks)
{
    // A zero delay returns before the Forbid state is touched.
    if (!ticks) return;
    TaskState *ts = current_state();
    // Any Forbid nesting the caller holds is given up while it sleeps, so that other tasks can
    // run, and is put back afterwards.
    int nest = forbid_drop(ts);
    // One tick is 20 ms, so 50 ticks sleep for a second. The 64-bit factor keeps large tick counts
    // from overflowing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20ull * ticks));
    forbid_restore(ts, nest);
}

DateStamp *DateStampNow(DosIFace *, DateStamp *date)
{
    if (!date) return nullptr;
    // The system clock of timer.device: local time since 1978, which
    // TR_SETSYSTIME may have set.
    static TimerIFace *timer = [] {
        // Looked up on the first call only. The outcome is kept for the rest of the run, so a
        // device not found then is not searched for again.
        Library *dev = exec::FindLibrary(&exec_iface, "timer.device");
        return dev ? reinterpret_cast<TimerIFace *>(
                         exec::GetInterface(&exec_iface, dev, "main", 1, nullptr))
                   : nullptr;
    }();
    if (timer) {
        TimeVal tv;
        timer->GetSysTime(timer, &tv);
        // Splits the time into days, minutes of the day and ticks of the minute. With 50 ticks a
        // second, 90061 s and 500000 µs give day 1, minute 61 and tick 75 (50 for the one second
        // left, 25 for the half).
        date->days = static_cast<int32>(tv.seconds / 86400);
        date->minute = static_cast<int32>((tv.seconds % 86400) / 60);
        date->tick = static_cast<int32>((tv.seconds % 60) * TICKS_PER_SECOND +
                                        tv.microseconds / (1000000 / TICKS_PER_SECOND));
        return date;
    }
    // Without the timer interface the host's clock is used, and a time set through the device
    // plays no part.
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    *date = datestamp_from_time(ts.tv_sec, ts.tv_nsec);
    return date;
}

} // namespace dos
} // namespace plat
