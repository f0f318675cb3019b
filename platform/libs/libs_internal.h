// Shared helpers of the built-in libraries: tag lists, interface building,
// calendar arithmetic and the printf-style formatter.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "internal.h"
#include "libs/libs.h"

namespace plat::libs {

// ---------------------------------------------------------------------------
// Registration of each library (one function per source file).
void register_utility();
void register_elf();
void register_timer();
void register_bsdsocket();
void register_usergroup();
void register_timezone();
void register_locale();
void register_intuition();
void register_version();

// Starts the simulated system clock from the host's time (timer.cc).
void start_system_clock();
// The system clock: local (standard) time since 1978 in microseconds.
int64_t system_time_us();

// ---------------------------------------------------------------------------
// Tag lists.

// The next user item of a tag list (TAG_IGNORE, TAG_MORE and TAG_SKIP
// honoured), or nullptr at the end; *cursor then becomes nullptr.
const TagItem *next_tag(const TagItem **cursor);

// A variadic tag list ((tag, data) pairs up to TAG_DONE) copied into an
// array. A TAG_MORE pair ends the variadic part; the walker follows it.
std::vector<TagItem> collect_tags(va_list args);

// ---------------------------------------------------------------------------
// Libraries and interfaces.

// A new library base of the given type (NT_LIBRARY or NT_DEVICE).
Library *new_library(const char *name, uint8 type, uint16 version, uint16 revision,
                     const char *id_string);

// Builds an interface from a prototype record of its type: every method
// slot after the 64-byte header is copied in order, so the byte offsets of
// the record are those of the interface. Obtain/Release/Expunge/Clone left
// null in the prototype get the platform's defaults.
template <class IFace>
Interface *build_interface(Library *lib, const char *name, uint32 version, const IFace &proto)
{
    static_assert(sizeof(IFace) > sizeof(InterfaceData));
    static_assert((sizeof(IFace) - sizeof(InterfaceData)) % sizeof(void *) == 0);
    const std::size_t count = (sizeof(IFace) - sizeof(InterfaceData)) / sizeof(void *);
    std::vector<void *> methods(count);
    std::memcpy(methods.data(), reinterpret_cast<const char *>(&proto) + sizeof(InterfaceData),
                count * sizeof(void *));
    return make_interface(lib, name, version, methods);
}

// Makes an object once (library bases, interfaces) under a lock, since
// OpenLibrary and GetInterface may come from several tasks at once.
template <class T, class Make>
T *make_once(T *&slot, Make &&make)
{
    static std::mutex *lock = new std::mutex;
    std::lock_guard<std::mutex> guard(*lock);
    if (!slot) slot = make();
    return slot;
}

// ---------------------------------------------------------------------------
// Calendar: days counted from 1 January 1978 (a Sunday).
constexpr int64_t kAmigaEpochDays = 2922; // 1970-01-01 to 1978-01-01
constexpr int64_t kAmigaEpochSeconds = kAmigaEpochDays * 86400; // 252460800

struct CivilDate {
    int64_t year;
    unsigned month; // 1..12
    unsigned day;   // 1..31
};
int64_t days_from_civil(int64_t year, unsigned month, unsigned day); // since 1978-01-01
CivilDate civil_from_days(int64_t days);                             // since 1978-01-01
unsigned weekday_from_days(int64_t days);                            // 0 = Sunday
bool is_leap_year(int64_t year);
unsigned days_in_month(int64_t year, unsigned month);

// ---------------------------------------------------------------------------
// printf-style formatting: %s %d %i %u %x %X %c %p %% with the flags '-' and
// '0', a width, a precision (the most characters of %s, the fewest digits of
// a number), '*' for either, and the length modifier 'l' (every argument is
// one 32-bit word). `next` yields the arguments, `out` takes the characters.
template <class Out, class Next>
void format_text(const char *format, Out &&out, Next &&next)
{
    auto pad = [&](int n, char c) {
        for (; n > 0; n--) out(c);
    };
    for (const char *p = format; *p; p++) {
        if (*p != '%') {
            out(*p);
            continue;
        }
        const char *start = p++;
        bool left = false, zero = false;
        for (;; p++) {
            if (*p == '-') left = true;
            else if (*p == '0') zero = true;
            else break;
        }
        int width = 0;
        if (*p == '*') {
            int32 w = static_cast<int32>(next());
            if (w < 0) {
                left = true;
                w = -w;
            }
            width = w;
            p++;
        } else {
            while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        }
        int precision = -1;
        if (*p == '.') {
            p++;
            precision = 0;
            if (*p == '*') {
                int32 v = static_cast<int32>(next());
                precision = v < 0 ? -1 : v;
                p++;
            } else {
                while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
            }
        }
        if (*p == 'l') p++;
        const char conv = *p;
        char digits[16];
        int ndigits = 0;
        const char *prefix = "";
        switch (conv) {
        case '%':
            out('%');
            continue;
        case 'c': {
            const char c = static_cast<char>(next());
            if (!left) pad(width - 1, ' ');
            out(c);
            if (left) pad(width - 1, ' ');
            continue;
        }
        case 's': {
            const char *s = reinterpret_cast<const char *>(static_cast<uintptr>(next()));
            if (!s) s = "(null)";
            int len = 0;
            while (s[len] && (precision < 0 || len < precision)) len++;
            if (!left) pad(width - len, ' ');
            for (int i = 0; i < len; i++) out(s[i]);
            if (left) pad(width - len, ' ');
            continue;
        }
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'p': {
            uint32 v = next();
            bool negative = false;
            if ((conv == 'd' || conv == 'i') && static_cast<int32>(v) < 0) {
                negative = true;
                v = 0u - v;
            }
            const unsigned base = (conv == 'd' || conv == 'i' || conv == 'u') ? 10 : 16;
            const char *set = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            if (conv == 'p') {
                prefix = "0x";
                precision = 8;
            }
            while (v) {
                digits[ndigits++] = set[v % base];
                v /= base;
            }
            if (precision < 0 && ndigits == 0) digits[ndigits++] = '0';
            const int zeros = precision > ndigits ? precision - ndigits : 0;
            const int body = ndigits + zeros + (negative ? 1 : 0) +
                             static_cast<int>(std::strlen(prefix));
            const bool zero_fill = zero && !left && precision < 0;
            if (!left && !zero_fill) pad(width - body, ' ');
            if (negative) out('-');
            for (const char *q = prefix; *q; q++) out(*q);
            if (zero_fill) pad(width - body, '0');
            pad(zeros, '0');
            while (ndigits) out(digits[--ndigits]);
            if (left) pad(width - body, ' ');
            continue;
        }
        case '\0':
            // A lone '%' at the end: written as it stands.
            for (const char *q = start; q < p; q++) out(*q);
            return;
        default:
            // An unknown conversion is written as it stands.
            for (const char *q = start; q <= p; q++) out(*q);
            continue;
        }
    }
}

// Formats into buffer (size bytes, always NUL-terminated when size > 0);
// returns the length of the whole text.
template <class Next>
uint32 format_into(char *buffer, uint32 size, const char *format, Next &&next)
{
    uint32 pos = 0;
    format_text(
        format,
        [&](char c) {
            if (size && pos < size - 1) buffer[pos] = c;
            pos++;
        },
        next);
    if (size) buffer[pos < size - 1 ? pos : size - 1] = '\0';
    return pos;
}

} // namespace plat::libs
