// Internal declarations of the locale and wide-character subsystem: the
// conversion state and the charset of the calling program, the one decoder
// and encoder of multibyte text, the Unicode class tables and the locale
// lock. It includes the public headers of the subsystem's functions.
#pragma once

#include <stddef.h>

#include "../ground/ground.h"

// The public headers declare the exported functions; each file of the
// subsystem defines its functions with those declarations in view.
#include <iconv.h>
#include <inttypes.h>
#include <langinfo.h>
#include <libintl.h>
#include <locale.h>
#include <nl_types.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>
#include <wchar.h>
#include <wctype.h>

namespace kelto::locale {

// The conversion state of <wchar.h>: a count word and four saved bytes (or
// one value). All zero is the initial state.
using mb_state = ::mbstate_t;
static_assert(sizeof(mb_state) == 8, "mbstate_t is eight bytes");

// The internal states of the context's mb_states record, in its order.
enum class state_slot : uint32 { wctomb, mbtowc, mbrlen, mbrtowc, wcrtomb, wcsrtombs };

// The per-program state of a function that has one.
mb_state *program_state(state_slot slot);

// The charsets the converters know.
enum class charset : uint8 { single, utf8, sjis, eucjp, jis };

// The charset named by ctype_charset of the calling program: read anew at
// every call.
charset current_charset();
charset charset_of_name(const char *name);

constexpr int32 err_2big = 7;
constexpr int32 err_nomem = 12;
constexpr int32 err_inval = 22;
constexpr int32 err_range = 34;
constexpr int32 err_nametoolong = 63;
constexpr int32 err_ilseq = 85;
constexpr int32 err_noent = 2;

// The decoder: up to n bytes of s in the charset cs, continuing the partial
// character held in st. Results: the bytes taken from s (0 for the NUL
// character), -1 for an invalid sequence, -2 for an incomplete one.
int32 decode(charset cs, wchar_t *pwc, const uint8 *s, size_t n, mb_state *st);

// The encoder: wc into s (room for 6 bytes for UTF-8, 5 for JIS); the
// number of bytes written, or -1 for a character the charset cannot hold.
int32 encode(charset cs, uint8 *s, wchar_t wc, mb_state *st);

// UTF-8 alone, as iconv and the bulk decoders use it.
int32 decode_utf8(wchar_t *pwc, const uint8 *s, size_t n, mb_state *st);
int32 encode_utf8(uint8 *s, wchar_t wc);

// JIS X 0208 to Unicode for the class functions (kind 1 JIS, 2 Shift-JIS,
// 3 EUC-JP): a code point or -1.
int32 jis_to_unicode(uint32 code, int kind);

// The generated tables (charset_tables.cc): JIS X 0208 by row and cell
// (84 rows of 94, 0 for an empty cell).
extern const uint16 jis0208_table[84 * 94];
extern const uint16 jis0208_by_unicode[6879];  // cells ordered by their code points
extern const uint16 gb18030_two_byte[126 * 190]; // leads 0x81.., trails 0x40.. without 0x7F
extern const uint32 gb18030_run_index[206];    // the four-byte codes of the BMP as runs
extern const uint32 gb18030_run_code[206];
extern const uint32 gb18030_run_length[206];
extern const uint16 big5_table[120 * 157];     // leads 0x87.., trails 0x40..0x7E, 0xA1..0xFE
extern const uint8 big5_plane2[2355];          // one bit per cell: the code point is 0x2xxxx
extern const uint16 big5_pairs[12];            // code, first and second code point, four times
extern const uint16 ksc5601_table[93 * 94];    // KS X 1001, leads 0xA1..0xFD
extern const uint16 uhc_syllables[8822];       // the extended Hangul of code page 949
extern const uint8 charmap_list[5011];
extern const uint16 charmap_shared[612];

// The case mappings and class tests of Unicode 3.2 (code points 0 to
// 0x10FFFF; anything else is in no class and maps to itself).
bool unicode_alpha(int32 c);
bool unicode_print(int32 c);
int32 unicode_lower(int32 c);
int32 unicode_upper(int32 c);

} // namespace kelto::locale

// The internal conversions that the wide string functions share.
KELTO_EXTERN size_t __wcs_to_mbs(char *bytes, size_t size, const wchar_t *wide, size_t length);
KELTO_EXTERN size_t __mbs_to_wcs(wchar_t *wide, size_t count, const char *bytes, size_t length);
KELTO_EXTERN int32 __jis_to_unicode(uint32 code, int32 kind);
KELTO_EXTERN int32 __open_locale_libraries(runtime_context *ctx);
KELTO_EXTERN void __close_category_locales(runtime_context *ctx);
KELTO_EXTERN void __close_locale_libraries(runtime_context *ctx);

// The lock of the locale libraries and the catalogs of the calling program.
KELTO_EXTERN void __locale_lock(runtime_context *ctx);
KELTO_EXTERN void __locale_unlock(runtime_context *ctx);

// The library constructor and destructors of the locale subsystem.
KELTO_EXTERN void __locale_constructor(void);
KELTO_EXTERN void __locale_destructor(void);
KELTO_EXTERN void __gettext_destructor(void);
