// Character-set conversion: iconv_open, iconv and iconv_close over the
// built-in charmap list. Every source character is decoded to a code point
// and encoded in the target charset.
//
// The charmap list is a byte sequence of entries: alias names (lowercase
// letters and digits, each NUL-terminated), an empty name, one type byte
// and, for the 8-bit charsets (types below 0x80), a map of (64 - type) * 5
// bytes. A charset is known by the offset of its type byte in the list.
#include "locale_internal.h"

using namespace kelto::locale;

namespace {

// Charset types.
enum : uint8 {
    t_utf32be = 0xC0,
    t_utf16le = 0xC1,
    t_utf16be = 0xC2,
    t_utf32le = 0xC3,
    t_ucs2be = 0xC4,
    t_ucs2le = 0xC5,
    t_wchar = 0xC6,
    t_ascii = 0xC7,
    t_utf8 = 0xC8,
    t_utf16 = 0xCA,
    t_utf32 = 0xCB,
    t_ucs2 = 0xCC,
    t_eucjp = 0xD0,
    t_sjis = 0xD1,
    t_iso2022jp = 0xD2,
    t_gb18030 = 0xD8,
    t_gbk = 0xD9,
    t_gb2312 = 0xDA,
    t_big5 = 0xE0,
    t_euckr = 0xE8,
};

constexpr uint32 list_size = sizeof charmap_list;
constexpr int32 err_badf = 9;

bool is_name_char(uint8 c)
{
    const uint8 folded = c | 0x20;
    return (folded >= 'a' && folded <= 'z') || (c >= '0' && c <= '9');
}

// The given name against one alias: characters other than letters and
// digits are skipped, letters compare without case.
bool __iconv_name_compare(const char *name, const char *alias)
{
    const uint8 *p = reinterpret_cast<const uint8 *>(name);
    const uint8 *a = reinterpret_cast<const uint8 *>(alias);
    for (;;) {
        while (*p && !is_name_char(*p)) p++;
        if (*p == 0 || *a == 0) return *p == 0 && *a == 0;
        if (uint8(*p | 0x20) != *a) return false;
        p++, a++;
    }
}

// The offset of the charset's type byte, or 0 when the name is unknown.
uint32 __iconv_charset_lookup(const char *name)
{
    if (name[0] == 0) name = "utf8";
    uint32 i = 0;
    while (i < list_size && charmap_list[i] != 0) {
        bool found = false;
        // The aliases of one entry, up to the empty name.
        while (charmap_list[i] != 0) {
            const char *alias = reinterpret_cast<const char *>(&charmap_list[i]);
            if (!found && __iconv_name_compare(name, alias)) found = true;
            while (charmap_list[i] != 0) i++;
            i++;
        }
        i++; // the empty name
        const uint32 type_at = i;
        if (found) return type_at;
        const uint8 type = charmap_list[i++];
        if (type < 0x80) i += (64u - type) * 5;
    }
    return 0;
}

uint32 __iconv_combine_to_from(uint32 to, uint32 from)
{
    return from << 16 | to << 1 | 1;
}
uint32 __iconv_extract_from(uint32 cd) { return cd >> 16; }
uint32 __iconv_extract_to(uint32 cd) { return (cd >> 1) & 0x7FFF; }

// The descriptor record of the stateful sources.
struct iconv_record {
    uint32 packed;
    uint32 state;
};

bool is_stateful_source(uint8 type)
{
    return type == t_utf16 || type == t_utf32 || type == t_ucs2 || type == t_iso2022jp;
}

// The 10-bit map entry of byte b in the 8-bit charset at offset at.
uint32 map_entry(uint32 at, uint32 b)
{
    const uint8 type = charmap_list[at];
    const uint32 x = b - 4 * uint32(type);
    const uint8 *map = &charmap_list[at + 1];
    const uint32 i = x * 5 / 4;
    return ((map[i] | uint32(map[i + 1]) << 8) >> (2 * (x % 4))) & 0x3FF;
}

// The code point of byte b (not NUL) in an 8-bit charset, 0 for none.
uint32 map_decode(uint32 at, uint32 b)
{
    if (b < 4 * uint32(charmap_list[at])) return b;
    const uint32 e = map_entry(at, b);
    return e < 256 ? e : charmap_shared[e - 256];
}

// The byte of code point c in an 8-bit charset, or -1.
int32 map_encode(uint32 at, uint32 c)
{
    const uint32 first = 4 * uint32(charmap_list[at]);
    if (c < first) return int32(c);
    for (uint32 b = first; b < 256; b++)
        if (map_decode(at, b) == c) return int32(b);
    return -1;
}

// The outcome of decoding one source character.
enum class step : uint8 { ok, ilseq, inval };

struct decoded {
    uint32 c[2];  // one code point, or two for a Big5 pair
    uint32 count; // code points in c (0: a byte-order mark or an escape)
    uint32 length;
};

uint32 be16(const uint8 *p) { return uint32(p[0]) << 8 | p[1]; }
uint32 le16(const uint8 *p) { return uint32(p[1]) << 8 | p[0]; }
uint32 be32(const uint8 *p) { return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3]; }
uint32 le32(const uint8 *p) { return uint32(p[3]) << 24 | uint32(p[2]) << 16 | uint32(p[1]) << 8 | p[0]; }

bool bad_scalar(uint32 c) { return (c >= 0xD800 && c <= 0xDFFF) || c >= 0x110000; }

step jis_cell(uint32 row, uint32 cell, decoded &d)
{
    if (row >= 84 || cell >= 94) return step::ilseq;
    const uint32 u = jis0208_table[row * 94 + cell];
    if (u == 0) return step::ilseq;
    d.c[0] = u;
    return step::ok;
}

step decode_utf16(const uint8 *p, size_t n, bool little, bool ucs2, decoded &d)
{
    if (n < 2) return step::inval;
    const uint32 u = little ? le16(p) : be16(p);
    d.length = 2;
    if (u >= 0xDC00 && u <= 0xDFFF) return step::ilseq;
    if (u >= 0xD800 && u <= 0xDBFF) {
        if (ucs2) return step::ilseq;
        if (n < 4) return step::inval;
        const uint32 low = little ? le16(p + 2) : be16(p + 2);
        if (low < 0xDC00 || low > 0xDFFF) return step::ilseq;
        d.c[0] = ((u - 0xD7C0) << 10) + (low - 0xDC00);
        d.length = 4;
        return step::ok;
    }
    d.c[0] = u;
    return step::ok;
}

step decode_utf32(const uint8 *p, size_t n, bool little, decoded &d)
{
    if (n < 4) return step::inval;
    const uint32 u = little ? le32(p) : be32(p);
    if (bad_scalar(u)) return step::ilseq;
    d.c[0] = u;
    d.length = 4;
    return step::ok;
}

// The code point of a GB18030 four-byte code of linear index lin.
step gb18030_four(uint32 lin, decoded &d)
{
    // Beyond the BMP the codes run on from U+10000.
    constexpr uint32 plane1 = ((0x90 - 0x81) * 10 + 0) * 1260;
    if (lin >= plane1) {
        const uint32 c = 0x10000 + (lin - plane1);
        if (c > 0x10FFFF) return step::ilseq;
        d.c[0] = c;
        return step::ok;
    }
    size_t lo = 0, hi = sizeof gb18030_run_index / sizeof gb18030_run_index[0];
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (lin < gb18030_run_index[mid]) hi = mid;
        else if (lin >= gb18030_run_index[mid] + gb18030_run_length[mid]) lo = mid + 1;
        else {
            d.c[0] = gb18030_run_code[mid] + (lin - gb18030_run_index[mid]);
            return step::ok;
        }
    }
    return step::ilseq;
}

bool gb_digit(uint8 b) { return b >= 0x30 && b <= 0x39; }

step decode_gb(uint8 type, const uint8 *p, size_t n, decoded &d)
{
    const uint8 lead = p[0];
    d.length = 1;
    if (lead == 0x80 || lead == 0xFF || (type == t_gb2312 && lead < 0xA1)) return step::ilseq;
    if (n < 2) return step::inval;
    const uint8 trail = p[1];
    if (type == t_gb18030 && gb_digit(trail)) {
        if (n < 4) return step::inval;
        if (p[2] < 0x81 || p[2] > 0xFE || !gb_digit(p[3])) return step::ilseq;
        d.length = 4;
        const uint32 lin =
            ((uint32(lead - 0x81) * 10 + (trail - 0x30)) * 126 + (p[2] - 0x81)) * 10 + (p[3] - 0x30);
        return gb18030_four(lin, d);
    }
    if (trail < 0x40 || trail == 0x7F || trail == 0xFF || (type == t_gb2312 && trail < 0xA1))
        return step::ilseq;
    d.length = 2;
    const uint32 u = gb18030_two_byte[(lead - 0x81) * 190 + (trail - 0x40) - (trail > 0x7F)];
    if (u == 0) return step::ilseq;
    d.c[0] = u;
    return step::ok;
}

step decode_big5(const uint8 *p, size_t n, decoded &d)
{
    const uint8 lead = p[0];
    d.length = 1;
    if (lead < 0x87 || lead == 0xFF) return step::ilseq;
    if (n < 2) return step::inval;
    const uint8 trail = p[1];
    uint32 cell;
    if (trail >= 0x40 && trail <= 0x7E) cell = trail - 0x40;
    else if (trail >= 0xA1 && trail <= 0xFE) cell = trail - 0xA1 + 63;
    else return step::ilseq;
    d.length = 2;
    const uint32 index = (lead - 0x87) * 157 + cell;
    const uint32 u = big5_table[index];
    if (u == 0) {
        const uint32 code = uint32(lead) << 8 | trail;
        for (uint32 i = 0; i < 12; i += 3) {
            if (big5_pairs[i] == code) {
                d.c[0] = big5_pairs[i + 1];
                d.c[1] = big5_pairs[i + 2];
                d.count = 2;
                return step::ok;
            }
        }
        return step::ilseq;
    }
    d.c[0] = u | ((big5_plane2[index / 8] >> (index % 8)) & 1u) << 17;
    return step::ok;
}

// The number of extended Hangul codes of code page 949 before (lead, trail).
int32 uhc_index(uint8 lead, uint8 trail)
{
    int32 cell;
    if (trail >= 0x41 && trail <= 0x5A) cell = trail - 0x41;
    else if (trail >= 0x61 && trail <= 0x7A) cell = trail - 0x61 + 26;
    else if (trail >= 0x81 && trail <= 0xFE) cell = trail - 0x81 + 52;
    else return -1;
    if (lead < 0xA1) return (lead - 0x81) * 178 + cell;
    if (cell >= 84) return -1;
    return (0xA1 - 0x81) * 178 + (lead - 0xA1) * 84 + cell;
}

step decode_euckr(const uint8 *p, size_t n, decoded &d)
{
    const uint8 lead = p[0];
    d.length = 1;
    if (lead < 0x81 || lead == 0xFF) return step::ilseq;
    if (n < 2) return step::inval;
    const uint8 trail = p[1];
    d.length = 2;
    if (lead >= 0xA1 && lead <= 0xFD && trail >= 0xA1 && trail <= 0xFE) {
        const uint32 u = ksc5601_table[(lead - 0xA1) * 94 + (trail - 0xA1)];
        if (u == 0) return step::ilseq;
        d.c[0] = u;
        return step::ok;
    }
    if (lead <= 0xC6) {
        const int32 k = uhc_index(lead, trail);
        if (k >= 0 && uint32(k) < sizeof uhc_syllables / sizeof uhc_syllables[0]) {
            d.c[0] = uhc_syllables[k];
            return step::ok;
        }
    }
    return step::ilseq;
}

step decode_iso2022jp(const uint8 *p, size_t n, uint32 &state, decoded &d)
{
    const uint8 b = p[0];
    d.length = 1;
    if (b >= 0x80) return step::ilseq;
    if (b == 0x1B) {
        if (n < 3) return step::inval;
        d.length = 3;
        d.count = 0;
        if (p[1] == 0x28 && p[2] == 0x42) state = 0;
        else if (p[1] == 0x28 && p[2] == 0x4A) state = 1;
        else if (p[1] == 0x28 && p[2] == 0x49) state = 4;
        else if (p[1] == 0x24 && p[2] == 0x40) state = 2;
        else if (p[1] == 0x24 && p[2] == 0x42) state = 3;
        else return step::ilseq;
        return step::ok;
    }
    switch (state) {
    case 1:
        d.c[0] = b == 0x5C ? 0xA5 : b == 0x7E ? 0x203E : b;
        return step::ok;
    case 4:
        if (b < 0x21 || b > 0x5F) return step::ilseq;
        d.c[0] = 0xFF61 + (b - 0x21);
        return step::ok;
    case 2:
    case 3:
        if (n < 2) return step::inval;
        d.length = 2;
        if (b < 0x21 || p[1] < 0x21) return step::ilseq;
        return jis_cell(b - 0x21, p[1] - 0x21u, d);
    default: d.c[0] = b; return step::ok;
    }
}

// One source character at p (n > 0 bytes left).
step decode_one(uint32 from, uint32 &state, const uint8 *p, size_t n, decoded &d)
{
    const uint8 type = charmap_list[from];
    d.count = 1;
    d.length = 1;
    // Bytes below 0x80 stand for themselves in the Japanese, Chinese and
    // Korean multibyte charsets (ISO-2022-JP has its own shift states).
    if (type >= t_eucjp && type != t_iso2022jp && p[0] < 0x80) {
        d.c[0] = p[0];
        return step::ok;
    }
    switch (type) {
    case t_utf8: {
        if (p[0] < 0x80) {
            d.c[0] = p[0];
            return step::ok;
        }
        mb_state st{};
        wchar_t wc;
        const int32 r = decode_utf8(&wc, p, n, &st);
        if (r == -2) return step::inval;
        // Beyond U+10FFFF no target has the character.
        if (r < 0 || uint32(wc) > 0x10FFFF) return step::ilseq;
        d.c[0] = uint32(wc);
        d.length = uint32(r);
        return step::ok;
    }
    case t_ascii:
        if (p[0] >= 0x80) return step::ilseq;
        d.c[0] = p[0];
        return step::ok;
    case t_wchar:
    case t_utf32be: return decode_utf32(p, n, false, d);
    case t_utf32le: return decode_utf32(p, n, true, d);
    case t_ucs2be: return decode_utf16(p, n, false, true, d);
    case t_ucs2le: return decode_utf16(p, n, true, true, d);
    case t_utf16be: return decode_utf16(p, n, false, false, d);
    case t_utf16le: return decode_utf16(p, n, true, false, d);
    case t_utf16:
    case t_ucs2:
    case t_utf32: {
        const bool wide = type == t_utf32;
        if (state == 0) {
            if (n < (wide ? 4u : 2u)) return step::inval;
            const uint32 mark = wide ? be32(p) : be16(p);
            state = mark == (wide ? 0xFFFE0000u : 0xFFFEu) ? 2 : 1;
            if (mark == 0xFEFF || mark == (wide ? 0xFFFE0000u : 0xFFFEu)) {
                d.count = 0;
                d.length = wide ? 4 : 2;
                return step::ok;
            }
        }
        const bool little = state == 2;
        if (wide) return decode_utf32(p, n, little, d);
        return decode_utf16(p, n, little, type == t_ucs2, d);
    }
    case t_sjis: {
        const uint8 lead = p[0];
        if (lead >= 0xA1 && lead <= 0xDF) {
            d.c[0] = 0xFF61 + (lead - 0xA1);
            return step::ok;
        }
        // Leads from 0xEB have only the rows beyond JIS X 0208's 84.
        if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA))) return step::ilseq;
        if (n < 2) return step::inval;
        const uint8 trail = p[1];
        d.length = 2;
        const uint32 pair_row = (lead < 0xA0 ? lead - 0x81 : lead - 0xC1) * 2;
        if (trail >= 0x40 && trail <= 0x9E && trail != 0x7F)
            return jis_cell(pair_row, trail - 0x40u - (trail > 0x7F), d);
        if (trail >= 0x9F && trail <= 0xFC) return jis_cell(pair_row + 1, trail - 0x9Fu, d);
        return step::ilseq;
    }
    case t_eucjp: {
        const uint8 lead = p[0];
        if (n < 2) return (lead == 0x8E || (lead >= 0xA1 && lead <= 0xFE)) ? step::inval : step::ilseq;
        d.length = 2;
        const uint8 trail = p[1];
        if (lead == 0x8E) {
            if (trail < 0xA1 || trail > 0xDF) return step::ilseq;
            d.c[0] = 0xFF61 + (trail - 0xA1);
            return step::ok;
        }
        if (lead < 0xA1 || lead == 0xFF || trail < 0xA1 || trail == 0xFF) return step::ilseq;
        return jis_cell(lead - 0xA1u, trail - 0xA1u, d);
    }
    case t_iso2022jp: return decode_iso2022jp(p, n, state, d);
    case t_gb18030:
    case t_gbk:
    case t_gb2312: return decode_gb(type, p, n, d);
    case t_big5: return decode_big5(p, n, d);
    case t_euckr: return decode_euckr(p, n, d);
    default: {
        if (p[0] == 0) {
            d.c[0] = 0;
            return step::ok;
        }
        const uint32 u = map_decode(from, p[0]);
        if (u == 0) return step::ilseq;
        d.c[0] = u;
        return step::ok;
    }
    }
}

// The JIS X 0208 cell of code point c (row * 94 + cell), or -1.
int32 jis_cell_of(uint32 c)
{
    size_t lo = 0, hi = sizeof jis0208_by_unicode / sizeof jis0208_by_unicode[0];
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const uint32 u = jis0208_table[jis0208_by_unicode[mid]];
        if (c < u) hi = mid;
        else if (c > u) lo = mid + 1;
        else return jis0208_by_unicode[mid];
    }
    return -1;
}

void put16(uint8 *o, uint32 v, bool little)
{
    o[little ? 1 : 0] = uint8(v >> 8);
    o[little ? 0 : 1] = uint8(v);
}

void put32(uint8 *o, uint32 v, bool little)
{
    for (int i = 0; i < 4; i++) o[little ? i : 3 - i] = uint8(v >> (8 * i));
}

// Encodes c into o (room for 8 bytes); the number of bytes, with subs
// counting the characters written as substitutes.
uint32 encode_one(uint32 to, uint32 c, uint8 *o, size_t &subs)
{
    const uint8 type = charmap_list[to];
    auto star = [&]() -> uint32 {
        subs++;
        o[0] = '*';
        return 1;
    };
    switch (type) {
    case t_utf8: return uint32(encode_utf8(o, wchar_t(c)));
    case t_wchar:
    case t_utf32be:
    case t_utf32:
        put32(o, c, false);
        return 4;
    case t_utf32le: put32(o, c, true); return 4;
    case t_ascii: return c < 0x80 ? (o[0] = uint8(c), 1) : star();
    case t_ucs2:
    case t_ucs2be:
    case t_ucs2le:
        if (c >= 0x10000) {
            c = 0xFFFD;
            subs++;
        }
        put16(o, c, type == t_ucs2le);
        return 2;
    case t_utf16:
    case t_utf16be:
    case t_utf16le: {
        const bool little = type == t_utf16le;
        if (c < 0x10000) {
            put16(o, c, little);
            return 2;
        }
        put16(o, 0xD7C0 + (c >> 10), little);
        put16(o + 2, 0xDC00 + (c & 0x3FF), little);
        return 4;
    }
    case t_sjis:
    case t_eucjp:
    case t_iso2022jp: {
        // An escape byte of the text would be read back as the start of
        // an escape sequence.
        if (c == 0x1B && type == t_iso2022jp) return star();
        if (c < 0x80) {
            o[0] = uint8(c);
            return 1;
        }
        const bool kana = c >= 0xFF61 && c <= 0xFF9F;
        if (type != t_iso2022jp && (c == 0xA5 || c == 0x203E)) {
            // The yen sign and the overline of JIS X 0201 stand on the
            // backslash and the tilde.
            subs++;
            o[0] = c == 0xA5 ? 0x5C : 0x7E;
            return 1;
        }
        if (type == t_sjis) {
            if (kana) {
                o[0] = uint8(0xA1 + (c - 0xFF61));
                return 1;
            }
        } else if (type == t_eucjp) {
            if (kana) {
                o[0] = 0x8E;
                o[1] = uint8(0xA1 + (c - 0xFF61));
                return 2;
            }
        } else if (kana || c == 0xA5 || c == 0x203E) {
            o[0] = 0x1B, o[1] = 0x28, o[2] = kana ? 0x49 : 0x4A;
            o[3] = kana ? uint8(0x21 + (c - 0xFF61)) : c == 0xA5 ? 0x5C : 0x7E;
            o[4] = 0x1B, o[5] = 0x28, o[6] = 0x42;
            return 7;
        }
        const int32 cell = jis_cell_of(c);
        if (cell < 0) return star();
        const uint32 j1 = uint32(cell) / 94 + 0x21, j2 = uint32(cell) % 94 + 0x21;
        if (type == t_eucjp) {
            o[0] = uint8(j1 | 0x80), o[1] = uint8(j2 | 0x80);
            return 2;
        }
        if (type == t_iso2022jp) {
            o[0] = 0x1B, o[1] = 0x24, o[2] = 0x42, o[3] = uint8(j1), o[4] = uint8(j2);
            o[5] = 0x1B, o[6] = 0x28, o[7] = 0x42;
            return 8;
        }
        // JIS to Shift-JIS: two rows per lead byte.
        const uint32 row = j1 - 0x21;
        o[0] = uint8(row / 2 + (row < 62 ? 0x81 : 0xC1));
        if (row % 2 == 0) o[1] = uint8(j2 - 0x21 + 0x40 + (j2 - 0x21 >= 0x3F));
        else o[1] = uint8(j2 - 0x21 + 0x9F);
        return 2;
    }
    default: {
        if (c == 0) {
            o[0] = 0;
            return 1;
        }
        const int32 b = map_encode(to, c);
        if (b < 0) return star();
        o[0] = uint8(b);
        return 1;
    }
    }
}

// A UTF-8 character of one to three bytes outside the surrogates, in
// shortest form: its code point and length. Anything else is left to the
// full decoder.
__attribute__((always_inline)) inline bool quick_utf8(const uint8 *p, size_t n, uint32 &c, uint32 &length)
{
    const uint8 b0 = p[0];
    if (b0 < 0x80) {
        c = b0, length = 1;
        return true;
    }
    if (b0 >= 0xC2 && b0 < 0xE0) {
        if (n < 2 || (p[1] & 0xC0) != 0x80) return false;
        c = uint32(b0 & 0x1F) << 6 | (p[1] & 0x3F), length = 2;
        return true;
    }
    if (b0 >= 0xE0 && b0 < 0xF0) {
        if (n < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return false;
        c = uint32(b0 & 0x0F) << 12 | uint32(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return false;
        length = 3;
        return true;
    }
    return false;
}

// A run of UTF-8 characters of up to three bytes to UTF-16 or UCS-2, up to
// the first other character or the end of the room. The loop is a function
// of its own, aligned so that it never straddles a page: the emulator links
// its translated blocks only within a page.
__attribute__((noinline, aligned(256))) void utf8_to_utf16_run(const uint8 *&in, size_t &in_left,
                                                                uint8 *&out, size_t &out_left,
                                                                bool little)
{
    const uint8 *p = in;
    size_t left = in_left, room = out_left;
    uint8 *o = out;
    const uint32 hi = little ? 1 : 0, lo = little ? 0 : 1;
    uint32 c, length;
    while (left > 0 && room >= 2 && quick_utf8(p, left, c, length)) {
        o[hi] = uint8(c >> 8);
        o[lo] = uint8(c);
        o += 2, room -= 2, p += length, left -= length;
    }
    in = p, in_left = left, out = o, out_left = room;
}

// Whether at is the offset of a type byte in the list.
bool valid_charset(uint32 at)
{
    return at > 1 && at < list_size && charmap_list[at - 1] == 0 && charmap_list[at - 2] == 0 &&
           charmap_list[at] != 0;
}

} // namespace

KELTO_EXTERN void *iconv_open(const char *tocode, const char *fromcode)
{
    const uint32 to = __iconv_charset_lookup(tocode);
    const uint32 from = __iconv_charset_lookup(fromcode);
    if (to == 0 || from == 0 || charmap_list[to] >= t_gb18030) {
        __set_errno(err_inval);
        return reinterpret_cast<void *>(-1);
    }
    const uint32 packed = __iconv_combine_to_from(to, from);
    if (!is_stateful_source(charmap_list[from])) return reinterpret_cast<void *>(uintptr(packed));
    iconv_record *r = static_cast<iconv_record *>(malloc(sizeof(iconv_record)));
    if (r == nullptr) return reinterpret_cast<void *>(-1);
    r->packed = packed;
    r->state = 0;
    return r;
}

KELTO_EXTERN int iconv_close(void *cd)
{
    if (cd == reinterpret_cast<void *>(-1) || cd == nullptr) {
        __set_errno(err_badf);
        return -1;
    }
    if ((uintptr(cd) & 1) == 0) free(cd);
    return 0;
}

KELTO_EXTERN size_t iconv(void *cd, char **in, size_t *inbytesleft, char **out, size_t *outbytesleft)
{
    if (in == nullptr || *in == nullptr || inbytesleft == nullptr || *inbytesleft == 0) return 0;
    uint32 packed, local_state = 0;
    uint32 *state = &local_state;
    if (cd == nullptr || cd == reinterpret_cast<void *>(-1)) {
        __set_errno(err_badf);
        return size_t(-1);
    }
    if (uintptr(cd) & 1) {
        packed = uint32(uintptr(cd));
    } else {
        iconv_record *r = static_cast<iconv_record *>(cd);
        packed = r->packed;
        state = &r->state;
    }
    const uint32 from = __iconv_extract_from(packed), to = __iconv_extract_to(packed);
    if (!valid_charset(from) || !valid_charset(to) || out == nullptr || *out == nullptr ||
        outbytesleft == nullptr) {
        __set_errno(err_badf);
        return size_t(-1);
    }
    const uint8 *p = reinterpret_cast<const uint8 *>(*in);
    size_t left = *inbytesleft;
    uint8 *o = reinterpret_cast<uint8 *>(*out);
    size_t room = *outbytesleft;
    size_t subs = 0;
    int32 error = 0;
    const uint8 source_type = charmap_list[from], target_type = charmap_list[to];
    const bool utf16_target = target_type == t_utf16 || target_type == t_utf16be ||
                              target_type == t_utf16le || target_type == t_ucs2 ||
                              target_type == t_ucs2be || target_type == t_ucs2le;
    const bool little = target_type == t_utf16le || target_type == t_ucs2le;
    while (left > 0) {
        // UTF-8 characters of up to three bytes go straight from the input
        // to the output: to UTF-16 and UCS-2 in runs, to other targets with
        // room for their longest character through their encoder in place.
        // What these leave (an error, a longer character, too little room)
        // takes the general path.
        if (source_type == t_utf8) {
            if (utf16_target) {
                utf8_to_utf16_run(p, left, o, room, little);
                if (left == 0) break;
            } else {
                uint32 c, length;
                if (room >= 8 && quick_utf8(p, left, c, length)) {
                    const uint32 count = encode_one(to, c, o, subs);
                    o += count, room -= count, p += length, left -= length;
                    continue;
                }
            }
        }
        decoded d;
        uint32 next_state = *state;
        const step s = decode_one(from, next_state, p, left, d);
        if (s != step::ok) {
            error = s == step::inval ? err_inval : err_ilseq;
            break;
        }
        uint8 bytes[16];
        uint32 count = 0;
        size_t char_subs = 0;
        for (uint32 k = 0; k < d.count; k++) count += encode_one(to, d.c[k], bytes + count, char_subs);
        if (count > room) {
            error = err_2big;
            break;
        }
        for (uint32 k = 0; k < count; k++) o[k] = bytes[k];
        o += count, room -= count;
        p += d.length, left -= d.length;
        subs += char_subs;
        *state = next_state;
    }
    *in = reinterpret_cast<char *>(const_cast<uint8 *>(p));
    *inbytesleft = left;
    *out = reinterpret_cast<char *>(o);
    *outbytesleft = room;
    if (error) {
        __set_errno(error);
        return size_t(-1);
    }
    return subs;
}
