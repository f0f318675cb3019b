// The formatted-input engine, written once over the character type of the
// format and a source of input units (a locked stream, or a string read in
// place by sscanf).
//
// Failures follow C: a conversion whose input does not match ends the call
// with the count of assignments so far (a matching failure); the end of
// input before anything was converted gives -1 (an input failure).
// Floating numbers are gathered as text and converted by strtod, so that
// scanf gives exactly the double that strtod gives for the same text.
#pragma once

#include <stdarg.h>
#include <wchar.h>

#include "stdio_internal.h"

KELTO_EXTERN double strtod(const char *text, char **end);

namespace kelto::string {
const char *decimal_point();
}

namespace kelto::stdio {

namespace scan {

enum length_code { len_none, len_hh, len_h, len_l, len_ll, len_L, len_j, len_z, len_t };

inline bool is_space(int32 c) { return c == ' ' || (c >= 9 && c <= 13); }

// White space of a wide format and wide input: the ASCII set and the
// Unicode spaces but the no-break ones.
inline bool is_wide_space(int32 c)
{
    if (c < 0x85) return is_space(c);
    return c == 0x85 || (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

template <class Char> inline bool space_of(int32 c)
{
    if constexpr (sizeof(Char) == 1) return is_space(c);
    else return is_wide_space(c);
}

// Whether c is a member of the wide scanset written in [first, close)
// (after any '^'): ']' first is a member, and a '-' between two characters
// is the range between them when the first is not above the second.
template <class Char> bool in_scanset(const Char *first, const Char *close, int32 c)
{
    int32 prev = -1;
    for (const Char *s = first; s != close; s++) {
        const int32 x = static_cast<int32>(*s);
        if (x == '-' && s != first && s + 1 != close && prev >= 0 &&
            prev <= static_cast<int32>(s[1])) {
            if (c >= prev && c <= static_cast<int32>(s[1])) return true;
            s++;
            prev = -1;
            continue;
        }
        if (x == c) return true;
        prev = x;
    }
    return false;
}

inline int32 digit_value(int32 c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Reads one input field, counting it against the width: get() gives -1
// once the width is used up or at the end of input.
template <class Source> struct field_reader {
    Source &src;
    uint32 left; // units the width still allows (0xFFFFFFFF: no width)
    int64 *consumed;
    bool at_end = false; // the source itself ended (not the width)

    int32 get()
    {
        if (left == 0) return -1;
        int32 c = src.get();
        if (c < 0) {
            at_end = true;
            return -1;
        }
        left--;
        (*consumed)++;
        return c;
    }
    bool unget(int32 c)
    {
        if (c < 0) return true;
        left++;
        (*consumed)--;
        return src.unget(c);
    }
};

// Gathers a floating number as text for strtod: [-] digits [e|p exponent],
// the point removed and folded into the exponent. Beyond max_digits
// significant digits the rest only moves the exponent, and a nonzero digit
// dropped there becomes one trailing 1 so that rounding still sees it.
struct float_text {
    static constexpr int32 max_digits = 780;
    char text[2 + max_digits + 40];
    int32 n = 2;            // text[0..1] is room for a "0x" in front
    int32 digits = 0;       // significant digits kept
    int64 exponent = 0;     // in units of the base's digit (1 decimal, 4 binary)
    bool sticky = false;
    bool any_digit = false;

    void add_digit(int32 c, bool fraction)
    {
        any_digit = true;
        if (digits == 0 && c == '0') {
            if (fraction) exponent--;
            return;
        }
        if (digits < max_digits) {
            text[n++] = static_cast<char>(c);
            digits++;
            if (fraction) exponent--;
        } else {
            if (c != '0') sticky = true;
            if (!fraction) exponent++;
        }
    }
};

} // namespace scan

// "c", "s" and "[" of a wide format: characters up to the width into a
// wide target ("l") or, encoded in the locale's charset, into a narrow one;
// with `allocate` into a block that grows and whose address goes to the
// target. s points after the conversion character and moves past a
// scanset. Returns 1 for a conversion, 0 for a matching failure, -1 for an
// input or format failure (or a failed allocation) and -2 when the
// character that ended the field could not be given back.
template <class Char, class Reader>
int32 scan_wide_text(const Char *&s, Reader &in, int32 conv, uint32 width, bool wide_target,
                     bool allocate, void *target)
{
    const Char *set_first = nullptr, *set_close = nullptr;
    bool invert = false;
    if (conv == '[') {
        if (*s == '^') {
            invert = true;
            s++;
        }
        set_first = s;
        if (*s == ']') s++;
        while (*s && *s != ']') s++;
        if (!*s) return -1; // no closing ']'
        set_close = s++;
    }
    const uint32 limit = conv == 'c' ? (width ? width : 1) : (width ? width : 0xFFFFFFFFu);
    const size_t elem = wide_target ? sizeof(wchar_t) : 1;
    // Room for one more character: a wide element or a multibyte sequence.
    const size_t need = wide_target ? sizeof(wchar_t) : 16;
    uint8 *buf = static_cast<uint8 *>(target);
    size_t capacity = 0; // bytes of an allocated block
    if (allocate && target) {
        capacity = (conv == 'c' ? limit + 1 : 31) * elem;
        if (capacity < need + elem) capacity = need + elem;
        buf = static_cast<uint8 *>(malloc(capacity));
        if (!buf) return -1;
    }
    auto give_up = [&](int32 r) {
        if (allocate && buf) free(buf);
        return r;
    };
    size_t used = 0; // bytes stored
    uint32 count = 0;
    __kelto_mbstate_t st{};
    while (count < limit) {
        const int32 c = in.get();
        if (c < 0) break;
        const bool accept = conv == 'c' || (conv == 's' ? !scan::is_wide_space(c)
                                                        : scan::in_scanset(set_first, set_close, c) != invert);
        if (!accept) {
            if (!in.unget(c)) return give_up(-2);
            break;
        }
        if (buf) {
            if (allocate && used + need + elem > capacity) {
                size_t grown = capacity * 2;
                uint8 *fresh = static_cast<uint8 *>(realloc(buf, grown));
                if (!fresh) return give_up(-1);
                buf = fresh;
                capacity = grown;
            }
            if (wide_target) {
                const wchar_t wc = static_cast<wchar_t>(c);
                memcpy(buf + used, &wc, sizeof wc);
                used += sizeof wc;
            } else {
                const size_t n = wcrtomb(reinterpret_cast<char *>(buf + used),
                                         static_cast<wchar_t>(c), &st);
                if (n == static_cast<size_t>(-1)) return give_up(-1);
                used += n;
            }
        }
        count++;
    }
    if (count == 0 || (conv == 'c' && count < limit)) {
        // Nothing matched, or the input ended inside the characters of "c".
        const bool ended = count != 0 || in.at_end;
        return give_up(ended ? -1 : 0);
    }
    if (buf && conv != 'c') {
        if (wide_target) {
            const wchar_t zero = 0;
            memcpy(buf + used, &zero, sizeof zero);
        } else {
            buf[used] = 0;
        }
    }
    if (allocate && target) *static_cast<void **>(target) = buf;
    return 1;
}

// "%lc", "%ls" and "%l[" of a narrow format: the field's multibyte
// characters, each converted as mbrtowc converts it (from the initial
// state), stored as wide characters into out (unless NULL); the width
// counts characters. "c" (set NULL) takes exactly `width` characters and
// stores no terminator; "s" and "[" take characters while their bytes are
// members of set, up to the width (0: none), and end with L'\0'. Returns 1
// for a field, 0 for a matching failure (nothing matched, or bytes that are
// no character, also at the end of input: EILSEQ), -1 for the end of input
// before the field or inside the width of "c", and -2 when the byte that ended
// the field could not be given back.
template <class Reader>
int32 scan_multibyte(runtime_context *ctx, Reader &in, const uint8 *set, uint32 width,
                     bool exact, wchar_t *out)
{
    const uint32 limit = width ? width : 0xFFFFFFFFu;
    mbstate_t state{};
    uint32 count = 0;
    bool partial = false; // bytes of a character not yet complete
    int32 c = -1;
    while (count < limit) {
        c = in.get();
        if (c < 0) break;
        if (set && !set[c & 0xFF]) {
            if (!in.unget(c)) return -2;
            break;
        }
        const char byte = static_cast<char>(c);
        wchar_t wc = 0;
        const size_t r = mbrtowc(&wc, &byte, 1, &state);
        if (r == static_cast<size_t>(-2)) {
            partial = true;
            continue;
        }
        partial = false;
        if (r == static_cast<size_t>(-1)) {
            __set_errno_r(ctx, EILSEQ);
            return 0;
        }
        if (out) out[count] = wc;
        count++;
    }
    if (partial) {
        // The field ended inside a character.
        __set_errno_r(ctx, EILSEQ);
        return 0;
    }
    if (exact ? count < limit : count == 0) return c < 0 ? -1 : 0;
    if (out && !exact) out[count] = 0;
    return 1;
}

// The engine. The caller holds the source (for a stream: its lock). It
// advances the caller's argument list.
template <class Char, class Source>
int32 scan_engine(runtime_context *ctx, Source &src, const Char *fmt, va_list ap)
{
    using namespace scan;
    constexpr bool wide_format = sizeof(Char) != 1;
    int32 assigned = 0, done = 0;
    int64 consumed = 0;
    const Char *s = fmt;
    // The list as it was at the start, for targets given by position.
    va_list ap_start;
    va_copy(ap_start, ap);
    struct list_end {
        va_list &list;
        ~list_end() { va_end(list); }
    } ap_start_end{ap_start};
    auto eof_result = [&]() { return done == 0 ? -1 : assigned; };
    auto is_space = [](int32 c) { return space_of<Char>(c); };
    // Skips white space in the input and pushes back the first other byte:
    // 0, -1 at the end of input, 1 when the push-back failed.
    auto skip_space = [&]() -> int32 {
        int32 c;
        do {
            c = src.get();
            if (c >= 0) consumed++;
        } while (c >= 0 && is_space(c));
        if (c < 0) return -1;
        consumed--;
        return src.unget(c) ? 0 : 1;
    };

    while (*s) {
        int32 fc = static_cast<int32>(*s);
        if (is_space(fc)) {
            while (is_space(static_cast<int32>(*s))) s++;
            int32 skipped = skip_space();
            if (skipped != 0) return skipped < 0 ? eof_result() : -1;
            continue;
        }
        if (fc != '%') {
            int32 c = src.get();
            if (c < 0) return eof_result();
            if (c != fc) {
                if (!src.unget(c)) return -1;
                return assigned;
            }
            consumed++;
            s++;
            continue;
        }
        s++;
        bool suppress = false;
        int32 position = 0;
        if (*s == '*') {
            suppress = true;
            s++;
        } else if (wide_format && *s >= '1' && *s <= '9' && s[1] == '$') {
            position = static_cast<int32>(*s - '0');
            s += 2;
        }
        uint32 width = 0;
        while (*s >= '0' && *s <= '9') {
            uint32 next = width * 10 + static_cast<uint32>(*s - '0');
            if (next / 10 != width) break; // would wrap
            width = next;
            s++;
        }
        bool allocate = false;
        if (wide_format && *s == 'm') {
            allocate = true;
            s++;
        }
        length_code len = len_none;
        switch (*s) {
        case 'h':
            s++;
            len = len_h;
            if (*s == 'h') {
                s++;
                len = len_hh;
            }
            break;
        case 'l':
            s++;
            len = len_l;
            if (*s == 'l') {
                s++;
                len = len_ll;
            }
            break;
        case 'L': s++; len = len_L; break;
        case 'j': s++; len = len_j; break;
        case 'z': s++; len = len_z; break;
        case 't': s++; len = len_t; break;
        default: break;
        }
        int32 conv = static_cast<int32>(*s);
        if (conv == 0) return assigned;
        if (wide_format && (conv == 'C' || conv == 'S')) {
            len = len_l;
            conv = conv == 'C' ? 'c' : 's';
        }

        bool known = false;
        switch (conv) {
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'p':
        case 'a': case 'e': case 'f': case 'g': case 'A': case 'E': case 'F': case 'G':
        case 'c': case 's': case '[': case 'n': case '%':
            known = true;
            break;
        default: break;
        }
        // Not a conversion: the character is read as the next directive
        // (a wide format fails).
        if (!known) {
            if (wide_format) return eof_result();
            continue;
        }
        s++;

        // The target, and its empty value.
        void *target = nullptr;
        if (!suppress && conv != '%') {
            if (position) {
                va_list nth;
                va_copy(nth, ap_start);
                for (int32 k = 1; k < position; k++) (void)va_arg(nth, void *);
                target = va_arg(nth, void *);
                va_end(nth);
            } else {
                target = va_arg(ap, void *);
            }
            if (!target) {
                __set_errno_r(ctx, EFAULT);
                return -1;
            }
        }
        if (allocate && conv != 'c' && conv != 's' && conv != '[') return eof_result();
        auto store_int = [&](uint64 v) {
            if (!target) return;
            if (conv == 'p') {
                *static_cast<uint32 *>(target) = static_cast<uint32>(v);
                return;
            }
            switch (len) {
            case len_hh: *static_cast<uint8 *>(target) = static_cast<uint8>(v); break;
            case len_h: *static_cast<uint16 *>(target) = static_cast<uint16>(v); break;
            case len_ll:
            case len_j: *static_cast<uint64 *>(target) = v; break;
            default: *static_cast<uint32 *>(target) = static_cast<uint32>(v); break;
            }
        };
        auto store_float = [&](double v) {
            if (!target) return;
            if (len == len_none) *static_cast<float *>(target) = static_cast<float>(v);
            else *static_cast<double *>(target) = v;
        };

        if (conv == 'n') {
            if (target) {
                switch (len) {
                case len_hh: *static_cast<int8 *>(target) = static_cast<int8>(consumed); break;
                case len_h: *static_cast<int16 *>(target) = static_cast<int16>(consumed); break;
                case len_ll:
                case len_j: *static_cast<int64 *>(target) = consumed; break;
                default: *static_cast<int32 *>(target) = static_cast<int32>(consumed); break;
                }
            }
            continue;
        }

        // White space before everything but "c", "[" and "n".
        if (conv != 'c' && conv != '[') {
            int32 skipped = skip_space();
            if (skipped != 0) return skipped < 0 ? eof_result() : -1;
        }

        // The width of a narrow "%lc", "%ls" or "%l[" counts characters,
        // which the conversion counts itself.
        const bool counts_characters =
            !wide_format && len == len_l && (conv == 'c' || conv == 's' || conv == '[');
        field_reader<Source> in{src, width && !counts_characters ? width : 0xFFFFFFFFu, &consumed};

        if constexpr (wide_format) {
            if (conv == 'c' || conv == 's' || conv == '[') {
                int32 r = scan_wide_text(s, in, conv, width, len == len_l, allocate, target);
                if (r == 1) {
                    done++;
                    if (target) assigned++;
                    continue;
                }
                if (r == -2) return -1; // a push-back that failed
                return r == 0 ? assigned : eof_result();
            }
        }

        // The byte set of "[" (read from the format, which it passes) or
        // of "s" (everything but white space).
        auto build_set = [&](uint8 *set) {
            if (conv == '[') {
                bool invert = false;
                if (*s == '^') {
                    invert = true;
                    s++;
                }
                for (int32 k = 0; k < 256; k++) set[k] = 0;
                const Char *first = s;
                int32 prev = -1;
                while (*s && (*s != ']' || s == first)) {
                    uint32 c = static_cast<uint32>(*s) & 0xFF;
                    if (c == '-' && s != first && s[1] && s[1] != ']' && prev >= 0 &&
                        static_cast<uint32>(prev) <= (static_cast<uint32>(s[1]) & 0xFF)) {
                        uint32 hi = static_cast<uint32>(s[1]) & 0xFF;
                        for (uint32 k = static_cast<uint32>(prev); k <= hi; k++) set[k] = 1;
                        s += 2;
                        prev = -1;
                        continue;
                    }
                    set[c] = 1;
                    prev = static_cast<int32>(c);
                    s++;
                }
                if (*s == ']') s++;
                if (invert)
                    for (int32 k = 0; k < 256; k++) set[k] ^= 1;
            } else {
                for (int32 k = 0; k < 256; k++) set[k] = is_space(k) ? 0 : 1;
            }
        };
        // "%lc", "%ls" and "%l[" of a narrow format store wide characters.
        if (counts_characters) {
            uint8 set[256];
            if (conv != 'c') build_set(set);
            int32 r = scan_multibyte(ctx, in, conv == 'c' ? nullptr : set,
                                     conv == 'c' && !width ? 1 : width, conv == 'c',
                                     static_cast<wchar_t *>(target));
            if (r < 0) return r == -2 ? -1 : eof_result();
            if (r == 0) return assigned;
            done++;
            if (target) assigned++;
            continue;
        }

        switch (conv) {
        case '%': {
            int32 c = in.get();
            if (c < 0) return eof_result();
            if (c != '%') {
                if (!in.unget(c)) return -1;
                return assigned;
            }
            continue;
        }
        case 'c': {
            uint32 count = width ? width : 1;
            char *out = static_cast<char *>(target);
            for (uint32 k = 0; k < count; k++) {
                int32 c = in.get();
                if (c < 0) return eof_result();
                if (out) out[k] = static_cast<char>(c);
            }
            done++;
            if (target) assigned++;
            continue;
        }
        case 's':
        case '[': {
            uint8 set[256];
            build_set(set);
            char *out = static_cast<char *>(target);
            uint32 count = 0;
            int32 c;
            while ((c = in.get()) >= 0) {
                if (!set[c & 0xFF]) break;
                if (out) out[count] = static_cast<char>(c);
                count++;
            }
            if (c >= 0 && !in.unget(c)) return -1;
            if (count == 0) {
                // Nothing matched: the target is left as it was.
                if (c < 0) return eof_result();
                return assigned;
            }
            if (out) out[count] = 0;
            done++;
            if (target) assigned++;
            continue;
        }
        case 'a': case 'e': case 'f': case 'g': case 'A': case 'E': case 'F': case 'G': {
            bool negative = false;
            int32 c = in.get();
            if (c < 0) return eof_result();
            if (c == '-' || c == '+') {
                negative = c == '-';
                c = in.get();
            }
            double value;
            bool have = false;
            int32 lc = c | 32;
            if (lc == 'i' || lc == 'n') {
                static constexpr char infinity[] = "infinity";
                static constexpr char nan_text[] = "nan";
                const char *word = lc == 'i' ? infinity : nan_text;
                int32 matched = 0;
                int32 wordlen = lc == 'i' ? 8 : 3;
                while (matched < wordlen && c >= 0 && (c | 32) == word[matched]) {
                    matched++;
                    c = in.get();
                }
                if (lc == 'i' && (matched == 3 || matched == 8 || (matched > 3 && c < 0))) {
                    if (!in.unget(c)) return -1;
                    value = __builtin_inf();
                    have = true;
                } else if (lc == 'n' && matched == 3) {
                    if (c == '(') {
                        do {
                            c = in.get();
                        } while (c >= 0 && c != ')' &&
                                 (c == '_' || digit_value(c) < 10 || ((c | 32) >= 'a' && (c | 32) <= 'z')));
                        if (c != ')' && !in.unget(c)) return -1;
                    } else if (!in.unget(c)) {
                        return -1;
                    }
                    value = __builtin_nan("");
                    have = true;
                } else {
                    // Part of a special word: not a number.
                    if (!in.unget(c)) return -1;
                    return assigned;
                }
            } else {
                float_text ft;
                bool hex = false;
                if (c == '0') {
                    int32 c2 = in.get();
                    if ((c2 | 32) == 'x') {
                        hex = true;
                        ft.any_digit = true; // the 0 of "0x" is a number by itself
                        c = in.get();
                    } else {
                        ft.add_digit('0', false);
                        c = c2;
                    }
                }
                const int32 base = hex ? 16 : 10;
                while (c >= 0 && digit_value(c) < base) {
                    ft.add_digit(c, false);
                    c = in.get();
                }
                const char *point = kelto::string::decimal_point();
                if (c == '.' || c == static_cast<unsigned char>(point[0])) {
                    c = in.get();
                    while (c >= 0 && digit_value(c) < base) {
                        ft.add_digit(c, true);
                        c = in.get();
                    }
                }
                if (ft.any_digit && c >= 0 && (c | 32) == (hex ? 'p' : 'e')) {
                    int32 e = in.get();
                    bool eneg = false;
                    if (e == '-' || e == '+') {
                        eneg = e == '-';
                        e = in.get();
                    }
                    int64 ev = 0;
                    while (e >= '0' && e <= '9') {
                        int64 next = ev * 10 + (e - '0');
                        if (next > 0x7FFFFFFF) break; // digits that would wrap stay unread
                        ev = next;
                        e = in.get();
                    }
                    c = e;
                    if (eneg) ev = -ev;
                    // A hexadecimal exponent counts bits, its digits four each.
                    ft.exponent = hex ? ft.exponent * 4 + ev : ft.exponent + ev;
                } else if (hex) {
                    ft.exponent *= 4;
                }
                if (!in.unget(c)) return -1;
                if (!ft.any_digit) return assigned;
                {
                    char *p = ft.text + ft.n;
                    int64 exponent = ft.exponent;
                    if (ft.sticky) {
                        *p++ = '1';
                        exponent -= hex ? 4 : 1;
                    }
                    if (ft.digits == 0) *p++ = '0';
                    *p++ = hex ? 'p' : 'e';
                    if (exponent < 0) {
                        *p++ = '-';
                        exponent = -exponent;
                    }
                    if (exponent > 999999) exponent = 999999;
                    char digits[8];
                    int32 k = 0;
                    do {
                        digits[k++] = static_cast<char>('0' + exponent % 10);
                        exponent /= 10;
                    } while (exponent);
                    while (k) *p++ = digits[--k];
                    *p = 0;
                    ft.text[0] = '0';
                    ft.text[1] = 'x';
                    value = strtod(ft.text + (hex ? 0 : 2), nullptr);
                    have = true;
                }
            }
            if (have) {
                if (negative) value = -value;
                store_float(value);
                done++;
                if (target) assigned++;
            }
            continue;
        }
        default: {
            // The integer conversions. A conversion that fails stores nothing.
            int32 base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X' || conv == 'p') ? 16
                         : conv == 'i' ? 0 : 10;
            bool wide = len == len_ll || len == len_j;
            int32 c = in.get();
            if (c < 0) return eof_result();
            bool negative = false;
            if (c == '-' || c == '+') {
                negative = c == '-';
                c = in.get();
            }
            bool any = false;
            if ((base == 0 || base == 16) && c == '0') {
                any = true;
                c = in.get();
                if ((c | 32) == 'x') {
                    base = 16;
                    c = in.get();
                } else if (base == 0) {
                    base = 8;
                }
            }
            if (base == 0) base = 10;
            // Every digit of the field belongs to it: a number too large for
            // its type is one field whose value is the type's limit, as
            // strtol, strtoul and their 64-bit forms give it.
            const uint64 umax = wide ? ~static_cast<uint64>(0) : 0xFFFFFFFFu;
            uint64 value = 0;
            bool overflow = false;
            while (c >= 0) {
                int32 d = digit_value(c);
                if (d >= base) break;
                if (value > (umax - static_cast<uint32>(d)) / static_cast<uint32>(base))
                    overflow = true;
                else
                    value = value * static_cast<uint32>(base) + static_cast<uint32>(d);
                any = true;
                c = in.get();
            }
            if (!in.unget(c)) return -1;
            if (!any) return assigned;
            const bool is_signed = conv == 'd' || conv == 'i';
            if (is_signed) {
                const uint64 smax = umax >> 1;
                if (overflow || value > smax + (negative ? 1 : 0))
                    value = negative ? smax + 1 : smax;
                else if (negative)
                    value = 0 - value;
                if (!wide && static_cast<int64>(value) < 0) value &= 0xFFFFFFFFu;
            } else if (overflow) {
                value = umax;
            } else if (negative) {
                value = (0 - value) & umax;
            }
            store_int(value);
            done++;
            if (target) assigned++;
            continue;
        }
        }
    }
    return assigned;
}

} // namespace kelto::stdio
