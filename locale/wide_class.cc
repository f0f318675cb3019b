// Classes and case mappings of wide characters. In the C locale (and under
// a charset the converters do not know) the byte classes of the C ctype
// table apply; under "C-UTF-8" a wide character is a code point and the
// Unicode 3.2 data applies; under "C-JIS", "C-SJIS" and "C-EUCJP" it is a
// code of that charset, brought to Unicode first.
#include "locale_internal.h"

using namespace kelto::locale;

// Answers questions of class, case and width for wide characters under the charset of the current
// locale. The locale-dependent tests first ask rules_for which rules hold; it reads the charset
// name from the runtime context and turns a Japanese code into its code point. The answer then
// comes from the C ctype table through a bit mask, or from the Unicode tests and their sorted
// tables. wctype and wctrans hand out small numbers that lead back to the same functions. Nothing
// is cached between calls, so a new LC_CTYPE counts from the next one.
extern const unsigned char __ctype_map[256];

namespace kelto::locale {

namespace {

// Both ends belong to the range.
struct code_range {
    uint32 first;
    uint32 last;
};
struct case_pair {
    uint32 from;
    uint32 to;
};

#include "unicode_tables.inc"

template <size_t N> bool in_ranges(const code_range (&table)[N], uint32 c)
{
    // Binary search over the half-open span lo to hi; the ranges must be in ascending order and
    // must not overlap. When lo meets hi, c lies in a gap.
    size_t lo = 0, hi = N;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (c < table[mid].first) hi = mid;
        else if (c > table[mid].last) lo = mid + 1;
        else return true;
    }
    return false;
}

// The pairs must be sorted by their from value. A character without a pair comes back unchanged.
template <size_t N> int32 mapped(const case_pair (&table)[N], int32 c)
{
    size_t lo = 0, hi = N;
    const uint32 u = uint32(c);
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (u < table[mid].from) hi = mid;
        else if (u > table[mid].from) lo = mid + 1;
        else return int32(table[mid].to);
    }
    return c;
}

bool in_unicode(int32 c) { return c >= 0 && c <= 0x10FFFF; }

} // namespace

bool unicode_alpha(int32 c)
{
    // Negative values take this branch too and fail both ranges, so the -1 of a code without a
    // code point is not alphabetic.
    if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return in_unicode(c) && in_ranges(alpha_ranges, uint32(c));
}

bool unicode_print(int32 c)
{
    if (c < 0x80) return c >= 0x20 && c < 0x7F;
    return in_unicode(c) && in_ranges(print_ranges, uint32(c));
}

int32 unicode_lower(int32 c)
{
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return in_unicode(c) ? mapped(lower_pairs, c) : c;
}

int32 unicode_upper(int32 c)
{
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    return in_unicode(c) ? mapped(upper_pairs, c) : c;
}

// Kinds 1 and 2 are rewritten to the EUC-JP form of kind 3, so that one table serves all three.
// The result is -1 for a code without a character.
int32 jis_to_unicode(uint32 code, int kind)
{
    if (code < 0x80) return int32(code);
    uint32 b1 = (code >> 8) & 0xFF, b2 = code & 0xFF;
    if (code > 0xFFFF) return -1;
    if (kind == 1) {
        // 0x2422 becomes 0xA4A2. The sums are 32 bits wide, so a byte that already had its high
        // bit does not wrap but fails the range checks below.
        b1 += 0x80, b2 += 0x80;
    } else if (kind == 2) {
        if (b1 < 0x81 || (b1 > 0x9F && b1 < 0xE0) || b1 > 0xEF) return -1;
        if (b2 < 0x40 || b2 == 0x7F || b2 > 0xFC) return -1;
        // One lead byte covers two rows: trail bytes up to 0x9E give the odd row, higher ones the
        // even row. The second base closes the gap between leads 0x9F and 0xE0. For 0x82A0, b1 is
        // 2 * (0x82 - 0x70) = 0x24 and b2 is 0xA0 - 0x7E = 0x22, which ends as 0xA4A2.
        const uint32 base = b1 < 0xA0 ? 0x70 : 0xB0;
        if (b2 <= 0x9E) {
            b1 = 2 * (b1 - base) - 1;
            // 0x7F is no trail byte, so the ones after it move down one more: 0x7E gives 0x5F and
            // 0x80 gives 0x60.
            b2 = b2 < 0x7F ? b2 - 0x1F : b2 - 0x20;
        } else {
            b1 = 2 * (b1 - base);
            b2 = b2 - 0x7E;
        }
        b1 += 0x80, b2 += 0x80;
    }
    // JIS X 0208 in EUC-JP form: the symbol rows 0xA1 to 0xA8 and the kanji
    // rows 0xB0 to 0xF4.
    if (b2 < 0xA1 || b2 > 0xFE) return -1;
    if (!((b1 >= 0xA1 && b1 <= 0xA8) || (b1 >= 0xB0 && b1 <= 0xF4))) return -1;
    // The skipped rows 0xA9 to 0xAF still take up table space. 0xA4A2 reads entry 3 * 94 + 1 =
    // 283; a zero entry means no character.
    const uint16 u = jis0208_table[(b1 - 0xA1) * 94 + (b2 - 0xA1)];
    return u ? int32(u) : -1;
}

} // namespace kelto::locale

KELTO_EXTERN int32 __jis_to_unicode(uint32 code, int32 kind)
{
    return jis_to_unicode(code, int(kind));
}

namespace {

enum class rules : uint8 { c_locale, unicode };

// The rules of the current charset, with c brought to a code point when
// they are Unicode's; -1 (no class) for a Japanese code without one.
rules rules_for(int32 &c)
{
    runtime_context *ctx = get_runtime_context();
    const char *name = ctx ? ctx->ctype_charset : nullptr;
    if (name == nullptr || (name[0] == 'C' && name[1] == 0)) return rules::c_locale;
    switch (charset_of_name(name)) {
    case charset::utf8: return rules::unicode;
    case charset::jis: c = jis_to_unicode(uint32(c), 1); return rules::unicode;
    case charset::sjis: c = jis_to_unicode(uint32(c), 2); return rules::unicode;
    case charset::eucjp: c = jis_to_unicode(uint32(c), 3); return rules::unicode;
    default: return rules::c_locale;
    }
}

// The C-locale class bits of c (none above 255 or below 0).
uint32 c_bits(int32 c, uint32 mask)
{
    if (c < 0 || c > 255) return 0;
    return __ctype_map[c] & mask;
}

bool unicode_space(int32 c)
{
    // The no-break spaces 0xA0, 0x2007 and 0x202F are left out on purpose of the ranges.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) ||
           (c >= 0x2008 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x205F ||
           c == 0x3000;
}

bool unicode_blank(int32 c)
{
    // The spaces above without the line breaks and other controls 0x0A to 0x0D, 0x2028 and 0x2029.
    return c == 0x09 || c == 0x20 || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) ||
           (c >= 0x2008 && c <= 0x200B) || c == 0x205F || c == 0x3000;
}

bool unicode_cntrl(int32 c)
{
    return (c >= 0 && c <= 0x1F) || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// A class test: the C-locale bits of mask, or the Unicode rule.
template <bool (*unicode_test)(int32)> int classify(uint32 wc, uint32 mask)
{
    // A copy, because rules_for may replace it. The C-locale answer is the raw mask bits, so
    // callers may rely on non-zero but not on 1.
    int32 c = int32(wc);
    if (rules_for(c) == rules::c_locale) return int(c_bits(c, mask));
    return unicode_test(c);
}

bool unicode_punct(int32 c)
{
    return unicode_print(c) && !unicode_alpha(c) && !unicode_space(c) && !(c >= '0' && c <= '9');
}

} // namespace

KELTO_EXTERN int iswalpha(uint32 wc) { return classify<unicode_alpha>(wc, 0x03); }
KELTO_EXTERN int iswcntrl(uint32 wc) { return classify<unicode_cntrl>(wc, 0x20); }
KELTO_EXTERN int iswspace(uint32 wc) { return classify<unicode_space>(wc, 0x08); }
KELTO_EXTERN int iswprint(uint32 wc) { return classify<unicode_print>(wc, 0x97); }
KELTO_EXTERN int iswpunct(uint32 wc) { return classify<unicode_punct>(wc, 0x10); }

KELTO_EXTERN int iswblank(uint32 wc)
{
    int32 c = int32(wc);
    if (rules_for(c) == rules::c_locale) return c == ' ' || c == '\t';
    return unicode_blank(c);
}

KELTO_EXTERN int iswdigit(uint32 wc)
{
    return wc >= '0' && wc <= '9';
}

KELTO_EXTERN int iswxdigit(uint32 wc)
{
    // Clearing bit 0x20 folds 'a' (0x61) to 'A' (0x41). Digits are compared unfolded, since
    // folding would move them as well.
    const uint32 folded = wc & ~0x20u;
    return (wc >= '0' && wc <= '9') || (folded >= 'A' && folded <= 'F');
}

KELTO_EXTERN int iswalnum(uint32 wc)
{
    return iswdigit(wc) || iswalpha(wc) ? 1 : 0;
}

KELTO_EXTERN int iswgraph(uint32 wc)
{
    return iswprint(wc) && !iswspace(wc);
}

KELTO_EXTERN uint32 towlower(uint32 wc)
{
    int32 c = int32(wc);
    if (rules_for(c) == rules::c_locale) {
        return (c >= 0 && c <= 0xFE && c_bits(c, 0x01)) ? uint32(c + 32) : wc;
    }
    return uint32(unicode_lower(c));
}

KELTO_EXTERN uint32 towupper(uint32 wc)
{
    int32 c = int32(wc);
    if (rules_for(c) == rules::c_locale) return c_bits(c, 0x02) ? uint32(c - 32) : wc;
    return uint32(unicode_upper(c));
}

KELTO_EXTERN int iswlower(uint32 wc)
{
    return towupper(wc) != wc;
}

KELTO_EXTERN int iswupper(uint32 wc)
{
    return towlower(wc) != wc;
}

namespace {

// Both arrays must keep the same order: "digit" at index 4 gets descriptor 5, and iswctype calls
// class_tests[4], iswdigit. Zero stays free to mean an unknown name.
const char *const class_names[12] = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                                      "lower", "print", "punct", "space", "upper", "xdigit"};
int (*const class_tests[12])(uint32) = {iswalnum, iswalpha, iswblank, iswcntrl,
                                        iswdigit, iswgraph, iswlower, iswprint,
                                        iswpunct, iswspace, iswupper, iswxdigit};

} // namespace

KELTO_EXTERN int wctype(const char *name)
{
    for (int i = 0; i < 12; i++)
        if (strcmp(name, class_names[i]) == 0) return i + 1;
    __set_errno(err_inval);
    return 0;
}

KELTO_EXTERN int iswctype(uint32 wc, int desc)
{
    if (desc < 1 || desc > 12) return 0;
    return class_tests[desc - 1](wc);
}

KELTO_EXTERN int wctrans(const char *name)
{
    if (strcmp(name, "tolower") == 0) return 1;
    if (strcmp(name, "toupper") == 0) return 2;
    __set_errno(err_inval);
    return 0;
}

KELTO_EXTERN uint32 towctrans(uint32 wc, int desc)
{
    if (desc == 1) return towlower(wc);
    if (desc == 2) return towupper(wc);
    __set_errno(err_inval);
    return wc;
}

KELTO_EXTERN int wcwidth(wchar_t c)
{
    if (iswprint(uint32(c))) return 1;
    if (c == 0 || iswcntrl(uint32(c))) return 0;
    return -1;
}

KELTO_EXTERN int wcswidth(const wchar_t *s, size_t n)
{
    if (s == nullptr) return 0;
    int total = 0;
    for (size_t i = 0; i < n; i++) {
        // A NUL has width 0, so it passes the error test and ends the loop below.
        const int w = wcwidth(s[i]);
        if (w < 0) return -1;
        if (s[i] == 0) break;
        total += w;
    }
    return total;
}
