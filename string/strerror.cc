// Error and signal texts in BSD numbering. strerror writes one buffer of the
// library's own (shared by every program and task, without a lock);
// strerror_r and strsignal write nothing shared.
#include "string_internal.h"

namespace {

// Both numbers are also indexes into error_texts: entry 22 is "Invalid argument" and entry 34
// "Numerical result out of range".
constexpr int32 einval = 22;
constexpr int32 erange = 34;

// Entry n is the text of error number n (1 to 89); entry 0 is unused.
constexpr const char *error_texts[] = {
    nullptr,
    "Operation not permitted",
    "No such file or directory",
    "No such process",
    "Interrupted system call",
    "Input/output error",
    "Device not configured",
    "Argument list too long",
    "Exec format error",
    "Bad file descriptor",
    "No child processes",
    "Resource deadlock avoided",
    "Cannot allocate memory",
    "Permission denied",
    "Bad address",
    "Block device required",
    "Device busy",
    "File exists",
    "Cross-device link",
    "Operation not supported by device",
    "Not a directory",
    "Is a directory",
    "Invalid argument",
    "Too many open files in system",
    "Too many open files",
    "Inappropriate ioctl for device",
    "Text file busy",
    "File too large",
    "No space left on device",
    "Illegal seek",
    "Read-only file system",
    "Too many links",
    "Broken pipe",
    "Numerical argument out of domain",
    "Numerical result out of range",
    "Resource temporarily unavailable",
    "Operation now in progress",
    "Operation already in progress",
    "Socket operation on non-socket",
    "Destination address required",
    "Message too long",
    "Protocol wrong type for socket",
    "Protocol not available",
    "Protocol not supported",
    "Socket type not supported",
    "Operation not supported on socket",
    "Protocol family not supported",
    "Address family not supported by protocol family",
    "Address already in use",
    "Can't assign requested address",
    "Network is down",
    "Network is unreachable",
    "Network dropped connection on reset",
    "Software caused connection abort",
    "Connection reset by peer",
    "No buffer space available",
    "Socket is already connected",
    "Socket is not connected",
    "Can't send after socket shutdown",
    "Too many references: can't splice",
    "Connection timed out",
    "Connection refused",
    "Too many levels of symbolic links",
    "File name too long",
    "Host is down",
    "No route to host",
    "Directory not empty",
    "Too many processes",
    "Too many users",
    "Disc quota exceeded",
    "Stale NFS file handle",
    "Too many levels of remote in path",
    "RPC struct is bad",
    "RPC version wrong",
    "RPC program not available",
    "Program version wrong",
    "Bad procedure for program",
    "No locks available",
    "Function not implemented",
    "Inappropriate file type or format",
    "Authentication error",
    "Need authenticator",
    "Identifier removed",
    "No message of the desired type.",
    "Value too large to be stored in data type.",
    "Encoding error detected",
    "Protocol error",
    "Operation canceled",
    "Bad message",
    "Not supported",
};
constexpr int last_error = 89;
// 89 texts plus the unused entry 0 make 90 entries. Adding a text without raising last_error stops
// the build, so the range check in strerror_r cannot drift from the table.
static_assert(sizeof error_texts / sizeof error_texts[0] == last_error + 1);

// "Unknown signal", then the texts of signals 1 to 31.
constexpr const char *signal_texts[] = {
    "Unknown signal",
    "Hangup",
    "Interrupt",
    "Quit",
    "Illegal instruction",
    "Trace/breakpoint trap",
    "Aborted",
    "Emulator trap",
    "Arithmetic exception",
    "Killed",
    "Bus error",
    "Segmentation fault",
    "Bad system call",
    "Broken pipe",
    "Timer signal from alarm",
    "Termination signal",
    "Urgent condition on socket",
    "Stop process",
    "Stop typed at terminal",
    "Continue if stopped",
    "Child stopped or terminated",
    "Stopped (tty input)",
    "Stopped (tty output)",
    "I/O now possible",
    "CPU time limit exceeded",
    "File size limit exceeded",
    "Virtual timer expired",
    "Profiling timer expired",
    "Window changed",
    "File lock lost",
    "User-defined signal 1",
    "User-defined signal 2",
};
constexpr int last_signal = 31;
// 31 signals plus entry 0 make 32; strsignal relies on this when it indexes the table.
static_assert(sizeof signal_texts / sizeof signal_texts[0] == last_signal + 1);

// The error buffer of strerror, one for the whole library.
constexpr size_t error_buffer_size = 80;
// Each call of strerror overwrites the text of the one before. The longest fallback, "Unknown
// error -2147483648", takes 26 bytes with its NUL, and the table's texts are all shorter than 80
// as well.
char error_buffer[error_buffer_size];

} // namespace

namespace kelto::string {

// Writes no NUL and returns the address after the last digit, so the caller can go on writing
// there. It needs room for up to 11 characters, a sign and ten digits.
char *format_decimal(char *p, int value)
{
    // Work on the magnitude as unsigned, so that the most negative int has
    // its digits as well.
    unsigned magnitude = (unsigned)value;
    if (value < 0) {
        *p++ = '-';
        // Unsigned negation is defined for every value: for -2147483648 the magnitude stays
        // 2147483648, which a signed int could not hold.
        magnitude = 0u - magnitude;
    }
    // Ten digits hold any 32-bit magnitude.
    char digits[10];
    int count = 0;
    // Digits come out lowest first, so 305 is stored as 5, 0, 3 and copied out backwards. The test
    // at the end lets 0 yield one digit.
    do {
        digits[count++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) *p++ = digits[--count];
    return p;
}

} // namespace kelto::string

extern "C" {

// Failure is reported as -1 with the reason in errno, not as the error number itself, and buf is
// left untouched then.
int strerror_r(int errnum, char *buf, size_t buflen)
{
    // This must come before the lookup: entry 0 is a null pointer that strlen could not take, and
    // other numbers lie outside the table.
    if (errnum < 1 || errnum > last_error) {
        __set_errno(einval);
        return -1;
    }
    const char *text = error_texts[errnum];
    const size_t length = strlen(text);
    // Equality fails too, because the NUL needs a byte: "Bad address" has 11 characters and so
    // needs a buflen of 12. A text is never cut short.
    if (length >= buflen) {
        __set_errno(erange);
        return -1;
    }
    // The bound is inclusive so that the NUL is copied as well.
    for (size_t i = 0; i <= length; i++) buf[i] = text[i];
    return 0;
}

char *strerror(int errnum)
{
    // The buffer is large enough for every text in the table, so only a number outside 1 to 89
    // gets past this line. errno then stays set to einval although a usable string is returned.
    if (strerror_r(errnum, error_buffer, error_buffer_size) == 0) return error_buffer;
    static constexpr char prefix[] = "Unknown error ";
    char *p = error_buffer;
    for (const char *q = prefix; *q != '\0'; q++) *p++ = *q;
    // format_decimal continues right after the prefix and hands back the place for the NUL; 0
    // becomes "Unknown error 0".
    p = kelto::string::format_decimal(p, errnum);
    *p = '\0';
    return error_buffer;
}

char *strsignal(int sig)
{
    // Anything outside 1 to 31, negative numbers included, selects entry 0, so the result is never
    // null.
    const int index = sig >= 1 && sig <= last_signal ? sig : 0;
    // The cast only satisfies the return type; the text is a constant that callers must not modify
    // or free.
    return const_cast<char *>(signal_texts[index]);
}

} // extern "C"
