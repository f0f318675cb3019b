/* The harness's reporting. Nothing here calls the library under test. */
#include "kelto_test.h"

/* Builds report text in one line buffer and hands it to __sdk_debug_write. The formatters all end
   in kt_put, which appends; kt_flush sends the text when the buffer fills or a line is complete. A
   failure is reported in three steps: kt_fail_begin opens the line, the caller may add values with
   the kt_put functions, and kt_fail_end closes and sends it. kt_run calls the tests in turn and
   reads the outcome from kt_state, whose row of -1 means no table row. */
struct kt_state kt_state = {0, 0, "", -1, 0};

static char kt_line[1024];
static unsigned kt_len;

static void kt_flush(void)
{
    kt_line[kt_len] = 0;
    __sdk_debug_write(kt_line);
    kt_len = 0;
}

void kt_put(const char *s)
{
    if (!s) s = "(null)";
    while (*s) {
        /* Flushing at 1022 pending bytes leaves room for the terminator kt_flush stores at kt_len;
           longer text goes out in pieces. */
        if (kt_len >= sizeof kt_line - 2) kt_flush();
        kt_line[kt_len++] = *s++;
    }
}

static void kt_putc(char c)
{
    char b[2] = {c, 0};
    kt_put(b);
}

void kt_put_uint(unsigned long long v)
{
    char b[24];
    int i = 23;
    b[i] = 0;
    /* Digits are written backwards from the end of b; testing v after the first pass makes 0 print
       as "0". */
    do {
        b[--i] = (char)('0' + (int)(v % 10));
        v /= 10;
    } while (v);
    kt_put(b + i);
}

void kt_put_int(long long v)
{
    if (v < 0) {
        kt_putc('-');
        /* Negating as unsigned also works for the most negative value, whose magnitude does not
           fit a long long. */
        kt_put_uint(0ull - (unsigned long long)v);
    } else {
        kt_put_uint((unsigned long long)v);
    }
}

void kt_put_hex(unsigned long long v)
{
    char b[24];
    int i = 23;
    b[i] = 0;
    do {
        b[--i] = "0123456789abcdef"[v & 15];
        v >>= 4;
    } while (v);
    b[--i] = 'x';
    b[--i] = '0';
    kt_put(b + i);
}

void kt_put_str(const char *s)
{
    if (!s) {
        kt_put("(null)");
        return;
    }
    kt_putc('"');
    for (unsigned n = 0; *s && n < 200; s++, n++) {
        /* Going through unsigned char keeps bytes above 127 from becoming negative indexes into
           the digit string: 0x9B prints as \x9b. */
        unsigned char c = (unsigned char)*s;
        if (c == '"' || c == '\\') {
            kt_putc('\\');
            kt_putc((char)c);
        } else if (c < 32 || c > 126) {
            kt_put("\\x");
            kt_putc("0123456789abcdef"[c >> 4]);
            kt_putc("0123456789abcdef"[c & 15]);
        } else {
            kt_putc((char)c);
        }
    }
    /* A character is left here only when the 200 limit ended the loop, so the dots mark a cut
       text. */
    if (*s) kt_put("...");
    kt_putc('"');
}

void kt_put_mem(const void *p, unsigned long n)
{
    const unsigned char *b = (const unsigned char *)p;
    if (!p) {
        kt_put("(null)");
        return;
    }
    kt_putc('[');
    for (unsigned long i = 0; i < n && i < 64; i++) {
        if (i) kt_putc(' ');
        kt_putc("0123456789abcdef"[b[i] >> 4]);
        kt_putc("0123456789abcdef"[b[i] & 15]);
    }
    if (n > 64) kt_put(" ...");
    kt_putc(']');
}

int kt_streq(const char *a, const char *b)
{
    /* Two null pointers count as equal, a null and a string as different. */
    if (!a || !b) return a == b;
    while (*a && *a == *b) a++, b++;
    return *a == *b;
}

int kt_memeq(const void *a, const void *b, unsigned long n)
{
    const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
    /* Checked before n, so a null and a valid pointer differ even at length 0. */
    if (!a || !b) return a == b;
    for (unsigned long i = 0; i < n; i++)
        if (x[i] != y[i]) return 0;
    return 1;
}

void kt_fail_begin(const char *file, int line, const char *what)
{
    kt_state.failed++;
    /* Stays set until kt_run clears it before the next test, so one failed check is enough for
       "not ok". */
    kt_state.test_failed = 1;
    kt_put("FAIL ");
    kt_put(kt_state.test);
    if (kt_state.row >= 0) {
        kt_put(" [row ");
        kt_put_int(kt_state.row);
        kt_put("]");
    }
    kt_put(" ");
    kt_put(file);
    kt_put(":");
    kt_put_int(line);
    kt_put(": ");
    kt_put(what);
}

void kt_fail_end(void)
{
    kt_put("\n");
    kt_flush();
}

void kt_note(const char *s)
{
    kt_put(s);
    kt_put("\n");
    kt_flush();
}

/* names is one comma-separated string in the same order as fns. The cursor p moves on by one name
   per test; a name over 127 characters is cut and its rest skipped up to the comma. */
int kt_run(const kt_fn *fns, unsigned long count, const char *names)
{
    char name[128];
    const char *p = names;
    for (unsigned long i = 0; i < count; i++) {
        unsigned n = 0;
        while (*p == ' ' || *p == ',' || *p == '\n' || *p == '\t') p++;
        while (*p && *p != ',' && *p != ' ' && n < sizeof name - 1) name[n++] = *p++;
        while (*p && *p != ',') p++;
        name[n] = 0;
        kt_state.test = name;
        kt_state.row = -1;
        kt_state.test_failed = 0;
        fns[i]();
        kt_put(kt_state.test_failed ? "not ok " : "ok ");
        kt_put(name);
        kt_put("\n");
        kt_flush();
    }
    kt_put_uint(kt_state.passed);
    kt_put(" passed, ");
    kt_put_uint(kt_state.failed);
    kt_put(" failed\n");
    kt_flush();
    /* failed counts checks, not tests; the result is 1 however many failed. */
    return kt_state.failed ? 1 : 0;
}

/* One SplitMix64 step, returning the upper 32 bits of the mixed value. The caller owns the state,
   so starting again from the same value repeats the same sequence. */
unsigned int kt_random(unsigned long long *state)
{
    unsigned long long x = (*state += 0x9E3779B97F4A7C15ull);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return (unsigned int)((x ^ (x >> 31)) >> 32);
}
