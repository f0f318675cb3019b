// The formatted-output engine, written once over the character type of the
// format and the output (char for the printf family, wchar_t for the wide
// forms), and the output state it writes through.
//
// The engine never writes a byte at a time through a stream call: it hands
// runs of characters to an output state that copies them into a window of
// memory ([pos, end)) and calls the state's drain routine only when a run
// does not fit. A stream output uses the stream's buffer as the window and
// writes it out when it is full; the string outputs use the destination
// itself, so sprintf copies straight into the caller's buffer.
#pragma once

#include <stdarg.h>

#include "stdio_internal.h"

namespace kelto::stdio {

// Copies a run of n characters into an output window. Runs of a few
// characters are stored one by one (the call would cost more); longer ones
// go to memcpy as one block, which gives the same bytes. memcpy reports an
// empty or self copy as an error, so neither reaches it.
constexpr size_t run_copy_min = 16;

template <class Char> inline void copy_run(Char *dst, const Char *src, size_t n)
{
    if (n >= run_copy_min && dst != src) {
        memcpy(dst, src, n * sizeof(Char));
        return;
    }
    for (size_t i = 0; i < n; i++) dst[i] = src[i];
}

// Stores n copies of c; a long run of narrow characters as one memset.
template <class Char> inline void fill_run(Char *dst, Char c, size_t n)
{
    if constexpr (sizeof(Char) == 1) {
        if (n >= run_copy_min) {
            memset(dst, static_cast<unsigned char>(c), n);
            return;
        }
    }
    for (size_t i = 0; i < n; i++) dst[i] = c;
}

template <class Char> struct output_state {
    Char *pos;
    Char *end;
    // Takes a run that does not fit in [pos, end) (possibly after part of it
    // was copied): stores or writes it, and moves the window on. Returns
    // false after a failure; the state then drops further output.
    bool (*drain)(output_state *out, const Char *data, size_t n);
    // Takes n copies of c in the same way.
    bool (*drain_fill)(output_state *out, Char c, size_t n);
    runtime_context *ctx;
    void *target;   // the stream, or the string output's own record
    bool failed;

    // Room left in the window (counted in characters; the unbounded window
    // of sprintf ends at the top of the address space).
    size_t room() const
    {
        return (reinterpret_cast<uintptr>(end) - reinterpret_cast<uintptr>(pos)) / sizeof(Char);
    }
    void put(const Char *data, size_t n)
    {
        if (room() >= n) {
            copy_run(pos, data, n);
            pos += n;
        } else if (!failed && !drain(this, data, n)) {
            failed = true;
        }
    }
    void put(Char c)
    {
        if (pos != end) *pos++ = c;
        else if (!failed && !drain(this, &c, 1)) failed = true;
    }
    // n copies of c (the shared routine for every fill character).
    void fill(Char c, size_t n)
    {
        if (room() >= n) {
            fill_run(pos, c, n);
            pos += n;
        } else if (!failed && !drain_fill(this, c, n)) {
            failed = true;
        }
    }
};

// A bounded output (snprintf, swprintf): what fits in the window is stored,
// the rest only counted.
template <class Char> bool drain_bounded(output_state<Char> *out, const Char *data, size_t n)
{
    size_t k = out->room();
    copy_run(out->pos, data, k < n ? k : n);
    out->pos = out->end;
    return true;
}

template <class Char> bool drain_bounded_fill(output_state<Char> *out, Char c, size_t)
{
    fill_run(out->pos, c, out->room());
    out->pos = out->end;
    return true;
}

// The flag word: each flag character sets bit (c - ' ').
namespace printf_flag {
constexpr uint32 space = 1u << (' ' - ' ');
constexpr uint32 alternate = 1u << ('#' - ' ');
constexpr uint32 grouping = 1u << ('\'' - ' ');
constexpr uint32 plus = 1u << ('+' - ' ');
constexpr uint32 left = 1u << ('-' - ' ');
constexpr uint32 zero = 1u << ('0' - ' ');
constexpr uint32 all = space | alternate | grouping | plus | left | zero;
static_assert(all == 0x12889, "the six flag bits");
} // namespace printf_flag

// Writes narrow text (digits, prefixes, the library's own texts) as
// characters of the output.
template <class Char> inline void put_narrow(output_state<Char> *out, const char *s, size_t n)
{
    if constexpr (sizeof(Char) == 1) {
        out->put(reinterpret_cast<const Char *>(s), n);
    } else {
        for (size_t i = 0; i < n; i++) out->put(static_cast<Char>(static_cast<unsigned char>(s[i])));
    }
}

// Writes w - l copies of c when w > l.
template <class Char> inline void pad_output(output_state<Char> *out, Char c, int32 w, int32 l)
{
    if (w > l) out->fill(c, static_cast<size_t>(w - l));
}

// The radix character and the digit grouping of the program's LC_NUMERIC
// locale ('.' and none without one).
struct numeric_style {
    char point;
    const char *separator;  // written between groups of the ''' flag
    int32 separator_length; // 0: no grouping
    const uint8 *grouping;  // group sizes from the right, 0 repeats the last
};
numeric_style numeric_style_of(runtime_context *ctx);

// The number of separators among n integer digits.
int32 separator_count(const numeric_style &ns, int32 n);

// n digits with the separators of the style between their groups.
template <class Char>
void put_grouped(output_state<Char> *out, const char *digits, int32 n, const numeric_style &ns)
{
    int32 marks = separator_count(ns, n);
    if (marks == 0) {
        put_narrow(out, digits, static_cast<size_t>(n));
        return;
    }
    // Group sizes from the right, then written from the left.
    int32 sizes[64];
    int32 k = 0, left_over = n, index = 0;
    int32 size = ns.grouping[0];
    while (k < marks) {
        sizes[k++] = size;
        left_over -= size;
        if (ns.grouping[index + 1] != 0) size = ns.grouping[++index];
    }
    put_narrow(out, digits, static_cast<size_t>(left_over));
    digits += left_over;
    while (k > 0) {
        put_narrow(out, ns.separator, static_cast<size_t>(ns.separator_length));
        int32 g = sizes[--k];
        put_narrow(out, digits, static_cast<size_t>(g));
        digits += g;
    }
}

// Floating conversions a A e E f F g G of one value: the whole field, with
// the style's radix character, and for "f" (and "g" written as "f") the
// integer digits grouped when flags has the ''' flag. Returns the field
// length, or -1 when it would exceed INT_MAX.
template <class Char>
int32 format_float(output_state<Char> *out, double y, int32 w, int32 p, uint32 flags, int32 t,
                   const numeric_style &ns);

// The engine: the number of characters produced, or -1 with errno set. It
// works on its own copy of the argument list. Output reaches `out`; the
// caller ends the output (terminator, flush) and turns out->failed into -1.
template <class Char>
int32 format_engine(runtime_context *ctx, output_state<Char> *out, const Char *fmt, va_list ap);

} // namespace kelto::stdio
