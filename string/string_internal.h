// Internal declarations of the string subsystem: the memory primitives, the
// string functions, their processor variants, the character-class table,
// the error and signal texts, byte swapping, argz/envz and path components.
#pragma once

#include <stddef.h>

#include "ground/context.h"

// The public headers declare the exported functions; each file of the
// subsystem defines its functions with those declarations in view.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

extern "C" {
// The random() table: word 0 its packed state, words 1 to 31 the degree-31
// table (each program's record points at word 1).
extern uint32 __random_table[32];

// The C-locale class table: __ctype_table has the EOF entry first, and
// __ctype_map_ptr is the library-wide pointer to the 256-entry map.
extern const unsigned char __ctype_table[257];
extern const unsigned char __ctype_map[256];
extern const unsigned char *const __ctype_map_ptr;

// The save pointer of strtok and the buffers of strerror, basename and
// dirname, one each for the whole library.
extern char *__strtok_save;
extern char __basename_buffer[1024];
extern char __dirname_buffer[1024];

// Two-way search of memmem for needles of five bytes or more.
void *__memmem_twoway(const unsigned char *h, const unsigned char *h_end,
                      const unsigned char *nd, size_t nlen);

// Processor variants: the 4xx set (string_4xx.S) and the AltiVec set
// (string_altivec.cc). Nothing in the library calls them; the open routine
// stores them in the main interface.
int __strcmp_4xx(const char *s1, const char *s2);
int __strncmp_4xx(const char *s1, const char *s2, size_t n);
char *__strcpy_4xx(char *dst, const char *src);
size_t __strlen_4xx(const char *s);
char *__strchr_4xx(const char *s, int c);
char *__strrchr_4xx(const char *s, int c);
void *__memchr_4xx(const void *s, int c, size_t n);
int __memcmp_4xx(const void *a, const void *b, size_t n);

char *__strcpy_altivec(char *dst, const char *src);
char *__strchr_altivec(const char *s, int c);
int __memcmp_altivec(const void *a, const void *b, size_t n);
void __bcopy_altivec(const void *src, void *dst, size_t n);
void __bzero_altivec(void *p, size_t n);
void *__memmove_altivec(void *dst, const void *src, size_t n);
void *__memset_altivec(void *p, int byte, size_t n);

// One entry of a variant table: the slot of the main interface and the
// routine to store in it. A table ends with {0, nullptr}.
struct kelto_variant {
    uint32 slot;
    void *function;
};
extern const kelto_variant __string_variants_4xx[];
extern const kelto_variant __string_variants_altivec[];
}

namespace kelto::string {

constexpr uint32 ones = 0x01010101u;
constexpr uint32 highs = 0x80808080u;

// Non-zero when some byte of w is 0.
constexpr uint32 has_zero(uint32 w) { return (w - ones) & ~w & highs; }
// 0x80 in every zero byte of w and nothing else.
constexpr uint32 zero_mask(uint32 w) { return ~(((w & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | w | 0x7F7F7F7Fu); }
// The byte replicated into all four bytes of a word.
constexpr uint32 replicate(unsigned char c) { return c * ones; }

// Class bits of the character-class map.
enum class_bit : unsigned char {
    upper = 0x01,
    lower = 0x02,
    digit = 0x04,
    space = 0x08,
    punct = 0x10,
    cntrl = 0x20,
    hex = 0x40,
    blank = 0x80,
};

inline bool is_lower(unsigned char c) { return (__ctype_map_ptr[c] & lower) != 0; }
inline bool is_digit(unsigned char c) { return (__ctype_map_ptr[c] & digit) != 0; }
// Case folding of strcasecmp and strcasestr: lower-case letters to upper.
inline unsigned char fold(unsigned char c) { return is_lower(c) ? (unsigned char)(c - 32) : c; }

using uaddr = __UINTPTR_TYPE__;
typedef uint32 __attribute__((may_alias)) alias_word;
typedef uint16 __attribute__((may_alias)) alias_half;

// Loads an aligned big-endian word (the address must be 4-byte aligned).
inline uint32 load_word(const void *p) { return *static_cast<const alias_word *>(p); }
inline uint16 load_half(const void *p) { return *static_cast<const alias_half *>(p); }

// Formats a signed decimal number (the whole int range) at p; returns the
// position after the last digit. Nothing is terminated.
char *format_decimal(char *p, int value);

} // namespace kelto::string

