// Character classes of the C locale. The table is fixed: no locale setting
// changes it, and bytes 128 to 255 belong to no class. The class functions
// return the masked class bits themselves (isdigit('7') is 4), not 1.
#include "string_internal.h"

namespace {

using kelto::string::class_bit;

// The classes of one byte value.
constexpr unsigned char classes_of(int c)
{
    if (c < 0 || c > 127) return 0;
    // The tests run in order: the space is caught here and tab in the range below, so blank marks
    // the space alone and tab gets only cntrl and space.
    if (c == ' ') return class_bit::space | class_bit::blank;
    if (c >= 9 && c <= 13) return class_bit::cntrl | class_bit::space;
    if (c < 32 || c == 127) return class_bit::cntrl;
    if (c >= '0' && c <= '9') return class_bit::digit;
    // Only letters carry the hex bit: 'A' is upper and hex, 0x41, while 'G' is upper alone.
    if (c >= 'A' && c <= 'Z') return class_bit::upper | (c <= 'F' ? class_bit::hex : 0);
    if (c >= 'a' && c <= 'z') return class_bit::lower | (c <= 'f' ? class_bit::hex : 0);
    return class_bit::punct;
}

struct class_table {
    unsigned char entries[257];
};

// Entry i describes the value first + i. From -1 the loop fills all 257 entries; from 0 it fills
// 256 and the last stays zero.
constexpr class_table make_table(int first)
{
    class_table t{};
    for (int c = first; c < 256; c++) t.entries[c - first] = classes_of(c);
    return t;
}

// Entry 0 of the full table is EOF (-1); entry c + 1 is byte c.
constexpr class_table full_table = make_table(-1);
constexpr class_table map_table = make_table(0);

static_assert(full_table.entries[0] == 0, "EOF is in no class");
static_assert(full_table.entries['A' + 1] == 0x41 && full_table.entries['g' + 1] == 0x02);
static_assert(map_table.entries[' '] == 0x88 && map_table.entries['\t'] == 0x28);
static_assert(map_table.entries[127] == 0x20 && map_table.entries[128] == 0);
static_assert(map_table.entries['_'] == 0x10 && map_table.entries['~'] == 0x10);

// The shift by one lets EOF (-1) read entry 0. The range is not tested, so c must lie in -1 to
// 255.
inline unsigned char class_entry(int c)
{
    return __ctype_table[c + 1];
}

} // namespace

extern "C" {

constinit const unsigned char __ctype_table[257] = {
#define KELTO_E(n) full_table.entries[n]
#define KELTO_E8(n)                                                                      \
    KELTO_E(n), KELTO_E(n + 1), KELTO_E(n + 2), KELTO_E(n + 3), KELTO_E(n + 4),           \
        KELTO_E(n + 5), KELTO_E(n + 6), KELTO_E(n + 7)
#define KELTO_E64(n) KELTO_E8(n), KELTO_E8(n + 8), KELTO_E8(n + 16), KELTO_E8(n + 24),  \
        KELTO_E8(n + 32), KELTO_E8(n + 40), KELTO_E8(n + 48), KELTO_E8(n + 56)
    KELTO_E64(0), KELTO_E64(64), KELTO_E64(128), KELTO_E64(192), KELTO_E(256)};

// Starting at entry 1 skips the one for EOF, so a byte indexes this table directly:
// __ctype_map['A'] equals __ctype_table['A' + 1].
constinit const unsigned char __ctype_map[256] = {
    KELTO_E64(1), KELTO_E64(65), KELTO_E64(129), KELTO_E64(193)};
#undef KELTO_E64
#undef KELTO_E8
#undef KELTO_E

constinit const unsigned char *const __ctype_map_ptr =
    __ctype_map;

int isalnum(int c) { return class_entry(c) & 0x07; }
int isalpha(int c) { return class_entry(c) & 0x03; }
int iscntrl(int c) { return class_entry(c) & 0x20; }
int isdigit(int c) { return class_entry(c) & 0x04; }
int isgraph(int c) { return class_entry(c) & 0x17; }
int islower(int c) { return class_entry(c) & 0x02; }
// 0x80 is the bit only the space has, so 0x97 is the mask of isgraph plus the space; tab, with
// 0x28, gives 0.
int isprint(int c) { return class_entry(c) & 0x97; }
int ispunct(int c) { return class_entry(c) & 0x10; }
int isspace(int c) { return class_entry(c) & 0x08; }
int isupper(int c) { return class_entry(c) & 0x01; }
// Digits lack the hex bit, so the mask joins digit (0x04) and hex (0x40).
int isxdigit(int c) { return class_entry(c) & 0x44; }

int isascii(int c) { return (unsigned)c <= 127 ? 1 : 0; }
// Compared directly, since the table gives tab no blank bit.
int isblank(int c) { return c == ' ' || c == '\t' ? 1 : 0; }
int toascii(int c) { return c & 0x7F; }
int tolower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
int toupper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

} // extern "C"
