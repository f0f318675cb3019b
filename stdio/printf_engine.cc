// The formatted-output engine: the parser of conversion specifications (a
// table-driven state machine over the length prefixes), positional
// arguments, and every conversion but the floating ones (format_float.cc).
#include <stdlib.h>

#include "printf_engine.h"

#include "../platform/include/os/locale.h"

KELTO_EXTERN char *strerror(int errnum);
KELTO_EXTERN uint32 btowc(int c);
KELTO_EXTERN size_t mbrtowc(wchar_t *pwc, const char *s, size_t n, __kelto_mbstate_t *ps);

namespace kelto::stdio {

namespace {

using namespace printf_flag;

// Ceiling of the character count that a call returns. The checks below are written as n > int_max
// - cnt, not cnt + n > int_max, so that the test itself cannot overflow.
constexpr int32 int_max = 0x7FFFFFFF;

// Argument classes: how the value of a conversion is fetched.
enum arg_class : uint8 {
    // The classes start above the prefix states because both share one table entry type:
    // parse_spec takes a value below 8 as a state to move to and a larger one as the end of the
    // specification.
    class_pointer = 9,
    class_int = 10,
    class_uint = 11,
    class_u64 = 12,
    class_long = 13,
    class_ulong = 14,
    class_short = 15,
    class_ushort = 16,
    class_schar = 17,
    class_uchar = 18,
    class_llong = 19,
    class_size = 20,
    class_intmax = 21,
    class_uintmax = 22,
    class_ptrdiff = 23,
    class_pointer_uint = 24,
    class_double = 25,
    class_long_double = 26,
    // Takes no argument, yet must not be 0: that value means "invalid" in the state table, and
    // "number not seen" in scan_positions.
    class_none = 27,
};

// Prefix states: 0 start, 1 "l", 2 "ll", 3 "h", 4 "hh", 5 "L", 6 "z"/"t", 7 "j".
// Entries 1-7 are the next state, 9-27 a final class, 0 invalid; columns are
// the characters 'A' to 'z'.
struct state_table_t {
    // 58 columns, since 'z' - 'A' + 1 is 122 - 65 + 1. The punctuation between 'Z' and 'a' has
    // columns as well, which stay 0.
    uint8 entry[8][58];
};

// Builds the table at compile time. It starts zeroed, so a pair of prefix and letter that is not
// listed is rejected: "%hs" fails because row 3 has no 's'.
constexpr state_table_t make_state_table()
{
    state_table_t t{};
    auto set = [&t](int state, const char *chars, uint8 value) {
        for (; *chars; chars++) t.entry[state][*chars - 'A'] = value;
    };
    set(0, "AEFGaefg", class_double);
    set(0, "Cdi", class_int);
    set(0, "bouxX", class_uint);
    set(0, "Ssn", class_pointer);
    set(0, "c", class_schar);
    set(0, "p", class_pointer_uint);
    set(0, "m", class_none);
    set(0, "l", 1);
    set(0, "h", 3);
    set(0, "L", 5);
    set(0, "j", 7);
    set(0, "zt", 6);
    set(1, "AEFGaefg", class_double);
    set(1, "di", class_long);
    set(1, "ouxX", class_ulong);
    set(1, "c", class_int);
    set(1, "sn", class_pointer);
    set(1, "l", 2);
    set(2, "di", class_llong);
    set(2, "ouxX", class_u64);
    set(2, "n", class_pointer);
    set(3, "di", class_short);
    set(3, "ouxX", class_ushort);
    set(3, "n", class_pointer);
    set(3, "h", 4);
    set(4, "di", class_schar);
    set(4, "ouxX", class_uchar);
    set(4, "n", class_pointer);
    set(5, "AEFGaefg", class_long_double);
    set(5, "n", class_pointer);
    set(6, "di", class_ptrdiff);
    set(6, "ouxX", class_size);
    set(6, "n", class_pointer);
    set(7, "di", class_intmax);
    set(7, "ouxX", class_uintmax);
    set(7, "n", class_pointer);
    return t;
}

constexpr state_table_t state_table = make_state_table();

// One fetched argument.
union arg_cell {
    // Integers are kept widened to 64 bits in u, signed ones sign-extended, so that the
    // conversions need no knowledge of the argument's original width.
    void *p;
    uint64 u;
    double d;
};

// Positions are a single digit followed by '$'. "%10$d" is therefore taken as width 10 and then
// fails at the '$', which is no conversion letter.
constexpr int32 max_positions = 9;

// A parsed specification. Width and precision come from '*' when their
// position is -1 (the next argument) or 1-9 (that argument).
struct spec {
    int32 position;     // 0: none
    // One bit for each flag character, at the character's distance from the space: '-' is 45 - 32,
    // bit 13.
    uint32 flags;
    int32 width;
    int32 width_arg;    // 0: none, -1: next, else position
    int32 precision;    // -1: none
    int32 precision_arg;
    // Kept apart from the precision because the conversions differ: for text an enormous precision
    // is the same as no limit, while the integer and floating conversions fail with EOVERFLOW.
    bool precision_overflow;
    // Still needed after the class is known: it selects the width of the store of "n" and turns
    // "lc" and "ls" into "C" and "S".
    uint8 prefix_state; // the last prefix state (0 for none)
    uint8 cls;
    int32 conversion;
};

inline bool is_digit(int32 c) { return c >= '0' && c <= '9'; }

// A '*' at s: the argument position after it (1-9, with '$') or -1 for
// the next argument. False for position 0.
template <class Char> bool parse_star(const Char *&s, int32 &arg)
{
    // For "*2$" this gives 2 and steps over three characters. A digit without the '$', as in
    // "*5d", is left in place and makes parse_spec fail when it looks for a conversion letter.
    if (is_digit(s[1]) && s[2] == '$') {
        arg = s[1] - '0';
        s += 3;
        return arg != 0;
    }
    arg = -1;
    s++;
    return true;
}

// Decimal digits at s; a value beyond INT_MAX stops growing there.
template <class Char> int64 parse_decimal(const Char *&s)
{
    int64 v = 0;
    while (is_digit(*s)) {
        // The last value that may still grow is INT_MAX, and ten times that plus 9 fits easily in
        // 64 bits. The remaining digits are stepped over without being added, so s still ends
        // after the number. With no digits the result is 0, which makes a lone '.' precision 0.
        if (v <= int_max) v = v * 10 + (*s - '0');
        s++;
    }
    return v;
}

// Parses the specification after '%' at s. 0, EINVAL or EOVERFLOW.
template <class Char> int32 parse_spec(const Char *&s, spec &sp)
{
    // Every field is set here because the callers pass an uninitialised spec. On success s is left
    // just after the conversion letter.
    sp.position = 0;
    sp.flags = 0;
    sp.width = 0;
    sp.width_arg = 0;
    sp.precision = -1;
    sp.precision_arg = 0;
    sp.precision_overflow = false;
    sp.prefix_state = 0;
    // The position has to be tried first: the same digit would otherwise be read as the '0' flag
    // or as the start of the width.
    if (is_digit(s[0]) && s[1] == '$') {
        sp.position = s[0] - '0';
        if (sp.position == 0) return EINVAL;
        s += 2;
    }
    for (;;) {
        // The subtraction is unsigned, so the terminating NUL and negative char values wrap to
        // large numbers. The test against 32 stops those and also keeps the shift below within the
        // width of the word.
        uint32 c = static_cast<uint32>(*s) - ' ';
        if (c >= 32 || !((1u << c) & all)) break;
        sp.flags |= 1u << c;
        s++;
    }
    if (*s == '*') {
        if (!parse_star(s, sp.width_arg)) return EINVAL;
    } else {
        int64 w = parse_decimal(s);
        if (w > int_max) return EOVERFLOW;
        sp.width = static_cast<int32>(w);
    }
    if (*s == '.') {
        s++;
        if (*s == '*') {
            if (!parse_star(s, sp.precision_arg)) return EINVAL;
        } else {
            int64 p = parse_decimal(s);
            // A precision beyond INT_MAX is given but overflowed.
            sp.precision_overflow = p > int_max;
            // An overflowed precision is stored as "none", so "%.99999999999s" prints the whole
            // text.
            sp.precision = sp.precision_overflow ? -1 : static_cast<int32>(p);
        }
    }
    uint32 state = 0;
    // "%" with flags, width or precision is a '%' all the same (they are
    // ignored).
    if (*s == '%') {
        s++;
        sp.prefix_state = 0;
        sp.cls = class_none;
        sp.conversion = '%';
        return sp.position != 0 ? EINVAL : 0;
    }
    // Walks the table one character at a time. "lld" goes from state 0 to 1, then to 2, and 'd' in
    // row 2 gives class_llong. A format that stops after a prefix, such as "%l", ends here with
    // EINVAL, because the NUL lies below 'A' and s is not moved past it.
    for (;;) {
        int32 c = static_cast<int32>(*s);
        if (c < 'A' || c > 'z') return EINVAL;
        uint8 next = state_table.entry[state][c - 'A'];
        if (next == 0) return EINVAL;
        s++;
        if (next < 8) {
            state = next;
            continue;
        }
        // The state before the final letter, so "lld" records 2 and a plain "d" records 0.
        sp.prefix_state = static_cast<uint8>(state);
        sp.cls = next;
        sp.conversion = c;
        break;
    }
    // "%1$m" is refused: the conversion takes no argument, so a number has nothing to refer to.
    if (sp.cls == class_none && sp.position != 0) return EINVAL;
    return 0;
}

// Takes the list by pointer so that the caller's own list moves on. The class must match what the
// caller passed, since a wrong one shifts the arguments that follow.
arg_cell fetch(va_list *ap, uint8 cls)
{
    arg_cell cell;
    cell.u = 0;
    switch (cls) {
    case class_pointer: cell.p = va_arg(*ap, void *); break;
    case class_int:
    case class_long:
    // The sign extension matters: the signed conversions test the sign on all 64 bits.
    case class_ptrdiff: cell.u = static_cast<uint64>(static_cast<int64>(va_arg(*ap, int))); break;
    case class_uint:
    case class_ulong:
    // Zero-extended, so 0xFFFFFFFF stays 4294967295 instead of becoming a 64-bit -1.
    case class_size: cell.u = va_arg(*ap, unsigned int); break;
    case class_short:
        // Variadic arguments narrower than int arrive promoted to int, so the value is cut back to
        // its own width first: 65535 under "hd" becomes -1, and 65537 under "hu" becomes 1.
        cell.u = static_cast<uint64>(static_cast<int64>(static_cast<int16>(va_arg(*ap, int))));
        break;
    case class_ushort: cell.u = static_cast<uint16>(va_arg(*ap, int)); break;
    case class_schar:
        cell.u = static_cast<uint64>(static_cast<int64>(static_cast<int8>(va_arg(*ap, int))));
        break;
    case class_uchar: cell.u = static_cast<uint8>(va_arg(*ap, int)); break;
    case class_u64:
    case class_llong:
    case class_intmax:
    case class_uintmax: cell.u = va_arg(*ap, unsigned long long); break;
    case class_pointer_uint:
        cell.u = static_cast<uint32>(reinterpret_cast<uintptr>(va_arg(*ap, void *)));
        break;
    case class_double:
    // A float argument has already been promoted to double by the call.
    case class_long_double: cell.d = va_arg(*ap, double); break;
    default: break;
    }
    return cell;
}

// The positional pass: records the class of every numbered argument up to
// the first conversion that takes an unnumbered one, and when the whole
// format is numbered fetches the arguments in order. Returns 0 or EINVAL;
// *filled tells whether the table was filled.
template <class Char>
int32 scan_positions(const Char *s, va_list *ap, arg_cell *cells, bool *filled)
{
    // Indexed by argument number, with entry 0 unused. A zero class marks a number that the format
    // has not mentioned.
    uint8 classes[max_positions + 1] = {};
    bool any = false;
    *filled = false;
    for (;;) {
        while (*s && *s != '%') s++;
        if (!*s) break;
        if (s[1] == '%') {
            s += 2;
            continue;
        }
        s++;
        spec sp;
        if (parse_spec(s, sp) != 0) return EINVAL;
        if (sp.position == 0) {
            // A plain '*' after numbered arguments; any other unnumbered
            // conversion that takes an argument ends the scan unfilled.
            if (any && (sp.width_arg == -1 || sp.precision_arg == -1)) return EINVAL;
            // Nothing has been fetched at this point, and the table stays unfilled. format_engine
            // then treats the format as unnumbered and fails at a conversion that carries a
            // position.
            if (sp.cls != class_none || sp.width_arg || sp.precision_arg) return 0;
            continue;
        }
        // "%1$*d" is refused, because a numbered value with an unnumbered width has no defined
        // place in the argument list.
        if (sp.width_arg == -1 || sp.precision_arg == -1) return EINVAL;
        classes[sp.position] = sp.cls;
        // A width or precision that comes from an argument is an int, whatever the conversion
        // itself takes.
        if (sp.width_arg > 0) classes[sp.width_arg] = class_int;
        if (sp.precision_arg > 0) classes[sp.precision_arg] = class_int;
        any = true;
    }
    if (!any) return 0;
    // A va_list can only be walked forward, and each step needs the type of its argument. The walk
    // therefore starts at 1 and stops at the first number without a class.
    int32 n = 1;
    while (n <= max_positions && classes[n] != 0) {
        cells[n] = fetch(ap, classes[n]);
        n++;
    }
    // A number used beyond that stop means a gap: with "%1$d %3$d" the type of argument 2 is
    // unknown, so argument 3 cannot be reached.
    for (int32 k = n; k <= max_positions; k++)
        if (classes[k] != 0) return EINVAL;
    *filled = true;
    return 0;
}

// Digits of v in base 10, 8, 16 or 2, written backwards ending at `end`;
// none for 0.
char *format_unsigned(uint64 v, uint32 base, bool lower, char *end)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    if (base == 10) {
        // Beyond 32 bits: four digits at a time by 16-bit long division, so
        // no library routine for 64-bit division is needed.
        while (v >> 32) {
            // The value is split into four 16-bit parts, highest first. For 4294967296 the parts
            // are 0, 1, 0, 0, and the division by 10000 leaves 429496 with remainder 7296.
            uint32 parts[4] = {static_cast<uint32>(v >> 48), static_cast<uint32>(v >> 32) & 0xFFFF,
                               static_cast<uint32>(v >> 16) & 0xFFFF,
                               static_cast<uint32>(v) & 0xFFFF};
            uint32 rem = 0;
            for (uint32 &part : parts) {
                // The remainder is at most 9999, so this fits in 32 bits and the quotient fits in
                // 16, which lets the parts be joined again without carries.
                uint32 cur = (rem << 16) | part;
                part = cur / 10000;
                rem = cur % 10000;
            }
            v = (static_cast<uint64>(parts[0]) << 48) | (static_cast<uint64>(parts[1]) << 32) |
                (parts[2] << 16) | parts[3];
            // Four digits are written even when the remainder has fewer, because higher digits
            // still follow: the value was at least 2 to the 32nd, so the quotient is not 0.
            for (int32 k = 0; k < 4; k++) {
                *--end = static_cast<char>('0' + rem % 10);
                rem /= 10;
            }
        }
        uint32 x = static_cast<uint32>(v);
        while (x >= 100) {
            static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324"
                                            "25262728293031323334353637383940414243444546474849"
                                            "50515253545556575859606162636465666768697071727374"
                                            "75767778798081828384858687888990919293949596979899";
            uint32 q = x / 100;
            // Index of a two-character entry: for x = 12345, q is 123 and the pair starts at 45 *
            // 2 = 90, which holds "45".
            uint32 pair = (x - q * 100) * 2;
            *--end = pairs[pair + 1];
            *--end = pairs[pair];
            x = q;
        }
        if (x >= 10) {
            *--end = static_cast<char>('0' + x % 10);
            x /= 10;
        }
        // Nothing is written for 0, so callers must supply that digit themselves.
        if (x != 0) *--end = static_cast<char>('0' + x);
        return end;
    }
    // Any base other than 10, 16 or 8 is handled as binary.
    uint32 shift = base == 16 ? 4 : base == 8 ? 3 : 1;
    uint32 mask = base - 1;
    while (v != 0) {
        // Bit 32 turns 'A' to 'F' into lower case and is already set in the digits '0' to '9', so
        // it can be applied to both.
        char c = hex[static_cast<uint32>(v) & mask];
        *--end = lower ? static_cast<char>(c | 32) : c;
        v >>= shift;
    }
    return end;
}

size_t bounded_length(const char *s, int32 precision)
{
    if (precision < 0) return strlen(s);
    // With a precision, the text need not end in a NUL: no more than that many bytes are looked
    // at.
    const void *nul = memchr(s, 0, static_cast<size_t>(precision));
    return nul ? static_cast<size_t>(static_cast<const char *>(nul) - s)
               : static_cast<size_t>(precision);
}

// A wide character as multibyte bytes: the count, or -1 with errno EILSEQ
// (wctomb itself leaves errno alone).
int32 wide_to_bytes(runtime_context *ctx, char *buf, wchar_t wc)
{
    const int32 n = wctomb(buf, wc);
    if (n < 0) __set_errno_r(ctx, EILSEQ);
    return n;
}

// Narrow text in a wide output ("s", "m"): the number of characters that
// its first `limit` characters (-1: all) decode to, or -1 with errno EILSEQ
// for bytes that are no character of the locale's charset.
int64 count_multibyte(runtime_context *ctx, const char *s, int32 limit)
{
    // Measuring starts from a fresh conversion state, and put_multibyte does the same, so both
    // passes decode the text alike.
    __kelto_mbstate_t st{};
    int64 count = 0;
    while (*s && (limit < 0 || count < limit)) {
        wchar_t wc;
        const size_t r = mbrtowc(&wc, s, 16, &st);
        // The two error results of mbrtowc: an invalid sequence and an incomplete one. Both must
        // be caught before r is added to s.
        if (r == static_cast<size_t>(-1) || r == static_cast<size_t>(-2)) {
            __set_errno_r(ctx, EILSEQ);
            return -1;
        }
        s += r;
        count++;
    }
    return count;
}

// Writes the first n characters of narrow text already measured by
// count_multibyte.
void put_multibyte(output_state<wchar_t> *out, const char *s, int64 n)
{
    __kelto_mbstate_t st{};
    for (int64 k = 0; k < n; k++) {
        wchar_t wc;
        // The result is not checked here. The text must be the one that count_multibyte accepted,
        // with a count no larger than it returned.
        s += mbrtowc(&wc, s, 16, &st);
        out->put(wc);
    }
}

// "S", "ls", "C" and "lc": the measured and converted wide string, spaces
// around it. Returns the field length or -1 (errno set). In a wide output
// the characters are written as they are and counted one each.
template <class Char>
int64 put_wide_string(runtime_context *ctx, output_state<Char> *out, const wchar_t *ws, int32 w,
                      int32 p, uint32 flags)
{
    if constexpr (sizeof(Char) != 1) {
        int64 n = 0;
        // The precision is tested before the character is read, so an array of exactly p
        // characters needs no terminator.
        while ((p < 0 || n < p) && ws[n]) {
            if (n == int_max) {
                __set_errno_r(ctx, EOVERFLOW);
                return -1;
            }
            n++;
        }
        const int32 len = static_cast<int32>(n);
        if (!(flags & left)) pad_output(out, Char(' '), w, len);
        out->put(reinterpret_cast<const Char *>(ws), static_cast<size_t>(n));
        if (flags & left) pad_output(out, Char(' '), w, len);
        return w > len ? w : len;
    }
    char mb[8];
    int64 total = 0;
    // A first pass only measures, because a right-justified field needs its spaces before the
    // text. The precision counts bytes here, and a character that does not fit whole is left out:
    // two characters of two bytes each under precision 3 give two bytes.
    for (const wchar_t *q = ws; *q; q++) {
        if (p >= 0 && total == p) break; // full: the rest is not looked at
        int32 n = wide_to_bytes(ctx, mb, *q);
        if (n < 0) return -1;
        if (p >= 0 && total + n > p) break;
        total += n;
    }
    if (total > int_max) {
        __set_errno_r(ctx, EOVERFLOW);
        return -1;
    }
    int32 len = static_cast<int32>(total);
    if (!(flags & left)) pad_output(out, Char(' '), w, len);
    int64 written = 0;
    // The second pass stops at the measured byte count, not at the terminator, and so ends at the
    // same character as the first.
    for (const wchar_t *q = ws; written < total; q++) {
        int32 n = wide_to_bytes(ctx, mb, *q);
        if (n < 0) return -1;
        if constexpr (sizeof(Char) == 1) {
            put_narrow(out, mb, static_cast<size_t>(n));
        } else {
            out->put(static_cast<Char>(*q));
        }
        written += n;
    }
    if (flags & left) pad_output(out, Char(' '), w, len);
    return w > len ? w : len;
}

} // namespace

numeric_style numeric_style_of(runtime_context *ctx)
{
    constexpr int32 lc_numeric = 4;
    numeric_style ns{'.', "", 0, nullptr};
    const Locale *numeric =
        ctx ? static_cast<const Locale *>(ctx->category_locale[lc_numeric]) : nullptr;
    if (!numeric) return ns;
    // Only the first byte of the locale's decimal point is used. An empty one leaves the '.' in
    // place.
    if (numeric->decimal_point && numeric->decimal_point[0]) ns.point = numeric->decimal_point[0];
    const uint8 *g = numeric->grouping;
    // Grouping needs a separator and a first group size that is neither 0
    // nor CHAR_MAX (no grouping at all).
    if (numeric->group_separator && numeric->group_separator[0] && g && g[0] != 0 &&
        g[0] != 0xFF) {
        // The separator and the grouping are borrowed from the locale, not copied, so the style
        // must not outlive it.
        ns.separator = numeric->group_separator;
        ns.separator_length = static_cast<int32>(strlen(ns.separator));
        if (ns.separator_length > 8) ns.separator_length = 8;
        ns.grouping = g;
    }
    return ns;
}

int32 separator_count(const numeric_style &ns, int32 n)
{
    // A length of 0 also stands for a null grouping pointer, so this return has to come before the
    // first read of it.
    if (ns.separator_length == 0) return 0;
    int32 marks = 0, index = 0;
    int32 size = ns.grouping[0];
    // Strictly greater, so that no separator lands in front of the first digit. With groups of 3,
    // n = 7 gives 4 and then 1, hence two marks, as in 1,234,567, while n = 3 gives none.
    while (n > size && marks < 64) {
        marks++;
        n -= size;
        // A zero entry repeats the last size. The index does not move on then, so the list is not
        // read past its end.
        if (ns.grouping[index + 1] != 0) {
            size = ns.grouping[++index];
            if (size == 0xFF) break; // no further grouping
        }
    }
    return marks;
}

// Alternates between literal text and one conversion, sending output through out and adding its
// length to cnt. A failure returns -1 with errno set, and what was already put stays put. The
// engine does not test out->failed, so the caller must, as __vfprintf_r does.
template <class Char>
int32 format_engine(runtime_context *ctx, output_state<Char> *out, const Char *fmt, va_list ap_in)
{
    va_list ap;
    // Works on a local copy, whose address can be handed to fetch and scan_positions. Both ways
    // out of the function have to end it.
    va_copy(ap, ap_in);
    int32 error = 0;
    int32 cnt = 0;
    arg_cell cells[max_positions + 1];
    bool positional = false;
    bool decided = false; // whether the call is known to be numbered or not
    const Char *s = fmt;

    for (;;) {
        // A literal run; "%%" pairs inside it give one '%'.
        for (;;) {
            const Char *start = s;
            while (*s && *s != '%') s++;
            int64 n = s - start;
            // The second character is read only when the first is '%', so the look-ahead cannot
            // pass the terminator. For "a%%b" the first round puts "a" and one '%', counts 2, and
            // the next round takes "b".
            bool pair = s[0] == '%' && s[1] == '%';
            if (pair) n++;
            // cnt stays between 0 and int_max, so the difference is not negative. The test comes
            // before the output, so a run that would overflow is not written in part.
            if (n > int_max - cnt) {
                error = EOVERFLOW;
                goto fail;
            }
            if (n) {
                if (pair) {
                    out->put(start, static_cast<size_t>(n - 1));
                    out->put(Char('%'));
                } else {
                    out->put(start, static_cast<size_t>(n));
                }
                cnt += static_cast<int32>(n);
            }
            if (!pair) break;
            s += 2;
        }
        if (!*s) break;
        s++;

        // The plain conversions without flags, width, precision or length,
        // the most common by far, go the short way (same bytes as below).
        if (!(decided && positional)) {
            // The short way is open as long as the format is not known to be numbered. Taking it
            // settles the question: a numbered conversion later in the same format fails as mixed.
            int32 c0 = static_cast<int32>(*s);
            if (c0 == 's') {
                decided = true;
                s++;
                const char *text = va_arg(ap, const char *);
                if (!text) text = "(null)";
                if constexpr (sizeof(Char) != 1) {
                    const int64 n = count_multibyte(ctx, text, -1);
                    if (n < 0) goto fail_errno;
                    if (n > int_max - cnt) {
                        error = EOVERFLOW;
                        goto fail;
                    }
                    put_multibyte(out, text, n);
                    cnt += static_cast<int32>(n);
                    continue;
                }
                size_t n = strlen(text);
                if (n > static_cast<size_t>(int_max - cnt)) {
                    error = EOVERFLOW;
                    goto fail;
                }
                put_narrow(out, text, n);
                cnt += static_cast<int32>(n);
                continue;
            }
            if (c0 == 'd' || c0 == 'i' || c0 == 'u' || c0 == 'x' || c0 == 'X') {
                decided = true;
                s++;
                uint32 v = va_arg(ap, unsigned int);
                // The longest text is "-2147483648", 11 characters.
                char buf[12];
                char *end = buf + sizeof buf;
                bool negative = (c0 == 'd' || c0 == 'i') && static_cast<int32>(v) < 0;
                // Negated as unsigned, which is defined for the lowest int too: 0x80000000 stays
                // 2147483648 and gets its '-' below.
                if (negative) v = 0 - v;
                char *digits = v == 0 ? end - 1 : format_unsigned(v, c0 == 'x' || c0 == 'X' ? 16 : 10, c0 == 'x', end);
                if (v == 0) *digits = '0';
                if (negative) *--digits = '-';
                int32 n = static_cast<int32>(end - digits);
                if (n > int_max - cnt) {
                    error = EOVERFLOW;
                    goto fail;
                }
                put_narrow(out, digits, static_cast<size_t>(n));
                cnt += n;
                continue;
            }
        }

        spec sp;
        error = parse_spec(s, sp);
        if (error) goto fail;
        // The first specification that takes an argument decides: when it
        // is numbered, the whole format is scanned and the arguments are
        // fetched by position before anything is converted.
        if (!decided && (sp.position || sp.cls != class_none || sp.width_arg || sp.precision_arg)) {
            decided = true;
            if (sp.position || sp.width_arg > 0 || sp.precision_arg > 0) {
                error = scan_positions(fmt, &ap, cells, &positional);
                if (error) goto fail;
            }
        }
        // "%m" and a '%' with flags or width take no argument, so they are accepted in both kinds
        // of format.
        if ((sp.position != 0) != positional &&
            (sp.position != 0 || sp.cls != class_none || sp.width_arg || sp.precision_arg)) {
            // Numbered and unnumbered arguments mixed.
            error = EINVAL;
            goto fail;
        }

        int32 w = sp.width, p = sp.precision;
        uint32 flags = sp.flags;
        if (sp.width_arg) {
            int32 v = sp.width_arg > 0 ? static_cast<int32>(cells[sp.width_arg].u)
                                       : va_arg(ap, int);
            if (v < 0) {
                // The lowest int has no positive counterpart, so it is refused before the
                // negation.
                if (v == -int_max - 1) {
                    error = EOVERFLOW;
                    goto fail;
                }
                // A negative width argument means left-justified: -5 acts as the '-' flag with
                // width 5.
                flags |= left;
                v = -v;
            }
            w = v;
        }
        if (sp.precision_arg) {
            int32 v = sp.precision_arg > 0 ? static_cast<int32>(cells[sp.precision_arg].u)
                                           : va_arg(ap, int);
            // A negative precision argument counts as no precision given.
            p = v < 0 ? -1 : v;
        }
        arg_cell arg;
        arg.u = 0;
        // The value is fetched after the width and the precision, the order in which the caller
        // passes them. Moving this up would hand the width to the conversion.
        if (sp.cls != class_none) arg = sp.position ? cells[sp.position] : fetch(&ap, sp.cls);

        int32 t = sp.conversion;
        // The low four bits are 3 for both 'c' (0x63) and 's' (0x73). Clearing bit 32 makes "lc"
        // and "ls" run as 'C' and 'S'.
        if (sp.prefix_state != 0 && (t & 15) == 3) t &= ~32;
        // '-' overrides '0', since zeros to the right of a number would change its value.
        if (flags & left) flags &= ~zero;

        int64 field = 0;
        switch (t) {
        case '%':
            out->put(Char('%'));
            field = 1;
            break;
        case 'n': {
            void *target = arg.p;
            // A null target is skipped: field is still 0, so the count does not change.
            if (!target) break;
            switch (sp.prefix_state) {
            case 2:
            case 7: *static_cast<int64 *>(target) = cnt; break;
            case 3: *static_cast<int16 *>(target) = static_cast<int16>(cnt); break;
            case 4: *static_cast<int8 *>(target) = static_cast<int8>(cnt); break;
            case 5: break;
            // The plain form and the prefixes "l", "z" and "t" store 32 bits.
            default: *static_cast<int32 *>(target) = cnt; break;
            }
            continue;
        }
        case 'a':
        case 'A':
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G': {
            if (sp.precision_overflow) {
                error = EOVERFLOW;
                goto fail;
            }
            int32 l = format_float(out, arg.d, w, p, flags, t, numeric_style_of(ctx));
            if (l < 0) {
                error = EOVERFLOW;
                goto fail;
            }
            field = l;
            break;
        }
        case 'c':
        case 's':
        case 'm': {
            if constexpr (sizeof(Char) != 1) {
                // The byte of "c" through btowc, the text of "s" and "m"
                // decoded; width and precision count wide characters.
                wchar_t one = 0;
                const char *text = nullptr;
                int64 n = 1;
                if (t == 'c') {
                    // The cast keeps bytes from 0x80 up positive, as btowc expects. Its failure
                    // value is WEOF, tested below.
                    const uint32 wc = btowc(static_cast<unsigned char>(arg.u));
                    if (wc == 0xFFFFFFFFu) {
                        error = EILSEQ;
                        goto fail;
                    }
                    one = static_cast<wchar_t>(wc);
                } else {
                    text = t == 'm' ? strerror(ctx->errno_value) : static_cast<const char *>(arg.p);
                    if (!text) text = "(null)";
                    n = count_multibyte(ctx, text, p);
                    if (n < 0) goto fail_errno;
                    if (n > int_max) {
                        error = EOVERFLOW;
                        goto fail;
                    }
                }
                const int32 len = static_cast<int32>(n);
                // The width is checked before the padding, so an enormous width fails without
                // writing its spaces.
                if (w > int_max - cnt) {
                    error = EOVERFLOW;
                    goto fail;
                }
                if (!(flags & left)) pad_output(out, Char(' '), w, len);
                // text is null only for "c", because the other two conversions replace a null text
                // by "(null)".
                if (text) put_multibyte(out, text, n);
                else out->put(one);
                if (flags & left) pad_output(out, Char(' '), w, len);
                field = w > len ? w : len;
                break;
            }
            char one;
            const char *text;
            size_t n;
            if (t == 'c') {
                one = static_cast<char>(arg.u);
                text = &one;
                // Always one byte, so a NUL character is written and counted like any other, and
                // the precision has no effect.
                n = 1;
            } else {
                text = t == 'm' ? strerror(ctx->errno_value) : static_cast<const char *>(arg.p);
                if (!text) text = "(null)";
                n = bounded_length(text, p);
                if (n > static_cast<size_t>(int_max)) {
                    error = EOVERFLOW;
                    goto fail;
                }
            }
            int32 len = static_cast<int32>(n);
            if (w > int_max - cnt) {
                error = EOVERFLOW;
                goto fail;
            }
            if (!(flags & left)) pad_output(out, Char(' '), w, len);
            put_narrow(out, text, n);
            if (flags & left) pad_output(out, Char(' '), w, len);
            field = w > len ? w : len;
            break;
        }
        case 'C':
        case 'S': {
            wchar_t one[2];
            const wchar_t *ws;
            if (t == 'C') {
                one[0] = static_cast<wchar_t>(static_cast<int32>(arg.u));
                one[1] = 0;
                ws = one;
                // A precision must not cut the character away, so it is dropped.
                p = -1;
                if constexpr (sizeof(Char) != 1) {
                    // One character, the null character too.
                    if (w > int_max - cnt) {
                        error = EOVERFLOW;
                        goto fail;
                    }
                    if (!(flags & left)) pad_output(out, Char(' '), w, 1);
                    out->put(static_cast<Char>(one[0]));
                    if (flags & left) pad_output(out, Char(' '), w, 1);
                    field = w > 1 ? w : 1;
                    break;
                }
            } else {
                ws = static_cast<const wchar_t *>(arg.p);
                if (!ws) ws = L"(null)";
            }
            field = put_wide_string(ctx, out, ws, w, p, flags);
            // put_wide_string has set errno itself. Leaving through fail would overwrite it with
            // error, which is 0 here.
            if (field < 0) goto fail_errno;
            break;
        }
        default: {
            // The integer conversions.
            if (sp.precision_overflow) {
                error = EOVERFLOW;
                goto fail;
            }
            // Large enough for 64 bits in decimal (20 digits) or octal (22). Binary needs one byte
            // per bit, but "b" accepts no length prefix and so has 32 digits at most; a 64-bit
            // form would need a larger buffer.
            char buf[40];
            char *const end = buf + sizeof buf;
            const char *prefix = "";
            int32 pl = 0;
            uint64 v = arg.u;
            uint32 base = 10;
            bool lower = false;
            switch (t) {
            case 'd':
            case 'i':
                if (static_cast<int64>(v) < 0) {
                    v = 0 - v;
                    prefix = "-";
                    pl = 1;
                } else if (flags & plus) {
                    prefix = "+";
                    pl = 1;
                } else if (flags & space) {
                    prefix = " ";
                    pl = 1;
                }
                break;
            case 'o': base = 8; break;
            case 'p':
                flags |= alternate;
                // A given precision below 8 is raised to 8, while an absent one stays absent:
                // 0x1234 prints as "0x1234" under "%p" and as "0x00001234" under "%.3p".
                if (p >= 0 && p < 8) p = 8;
                t = 'x';
                base = 16;
                lower = true;
                if (v != 0) {
                    prefix = "0x";
                    pl = 2;
                }
                break;
            case 'x':
            case 'X':
                base = 16;
                lower = t == 'x';
                if ((flags & alternate) && v != 0) {
                    prefix = lower ? "0x" : "0X";
                    pl = 2;
                }
                break;
            case 'b':
                base = 2;
                if ((flags & alternate) && v != 0) {
                    prefix = "0b";
                    pl = 2;
                }
                break;
            default: break;
            }
            char *digits = format_unsigned(v, base, lower, end);
            int32 n = static_cast<int32>(end - digits);
            // The ''' flag groups the digits of d, i and u (not the zeros
            // of the precision or of the '0' flag).
            numeric_style ns{'.', "", 0, nullptr};
            int32 marks = 0;
            if ((flags & grouping) && base == 10 && t != 'p') {
                ns = numeric_style_of(ctx);
                // Counted before anything is written, because the separators are part of the width
                // that decides the padding.
                marks = separator_count(ns, n);
            }
            const int32 grouped_extra = marks * ns.separator_length;
            // A precision switches the '0' flag off, so the padding up to the width is then made
            // of spaces.
            if (p >= 0) flags &= ~zero;
            // Zero with precision 0 has no digits: "%.0d" writes just its sign and padding.
            if (v == 0 && p == 0) {
                n = 0;
            } else {
                // format_unsigned gives no digits for 0, so n is 0 and the least precision is 1.
                // The single '0' is then written as a precision zero.
                int32 least = n + (v == 0 ? 1 : 0);
                if (p < least) p = least;
            }
            // The '#' flag of octal is met by one more precision zero: 8 has the digits "10", so p
            // becomes 3 and the output is "010". It also brings back the '0' that precision 0
            // removed.
            if (t == 'o' && (flags & alternate) && p < n + 1) p = n + 1;
            if (p < n) p = n;
            // Rearranged so that the sum in body cannot overflow.
            if (p > int_max - pl - grouped_extra) {
                error = EOVERFLOW;
                goto fail;
            }
            // The body: prefix, precision zeros and digits with separators.
            const int32 body = pl + p + grouped_extra;
            if (w < body) w = body;
            if (w > int_max - cnt) {
                error = EOVERFLOW;
                goto fail;
            }
            if (!(flags & (left | zero))) pad_output(out, Char(' '), w, body);
            put_narrow(out, prefix, static_cast<size_t>(pl));
            // Zeros go between the prefix and the digits: 42 under "%+06d" has a body of 3 and
            // comes out as "+00042".
            if ((flags & (left | zero)) == zero) pad_output(out, Char('0'), w, body);
            pad_output(out, Char('0'), p, n);
            if (marks) put_grouped(out, digits, n, ns);
            else put_narrow(out, digits, static_cast<size_t>(n));
            if (flags & left) pad_output(out, Char(' '), w, body);
            field = w;
            break;
        }
        }
        // The final check, on the real field length. It is needed even where the width was tested
        // earlier, since a text may be longer than its width, and it keeps the cast below
        // lossless.
        if (field > int_max - cnt) {
            error = EOVERFLOW;
            goto fail;
        }
        cnt += static_cast<int32>(field);
    }
    va_end(ap);
    return cnt;

fail:
    __set_errno_r(ctx, error);
// Entered directly by the steps that have already set errno, such as the multibyte and wide string
// helpers.
fail_errno:
    va_end(ap);
    __check_break(ctx);
    return -1;
}

// The template's body is in this file, so the two character types are instantiated here for the
// code that links to them. Another type would need its own line.
template int32 format_engine<char>(runtime_context *, output_state<char> *, const char *, va_list);
template int32 format_engine<wchar_t>(runtime_context *, output_state<wchar_t> *, const wchar_t *,
                                      va_list);

} // namespace kelto::stdio
