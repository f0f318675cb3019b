// Multibyte text and wide characters: the one decoder and encoder of the
// single-byte, UTF-8, Shift-JIS, EUC-JP and JIS charsets, the restartable
// family, the ISO C 1990 family with its internal states, and the UTF-16
// and UTF-32 conversions.
//
// Shift-JIS, EUC-JP and JIS give their own 16-bit codes as wide characters
// (lead byte times 256 plus trail byte), not Unicode.
#include "locale_internal.h"

namespace kelto::locale {

namespace {

constexpr size_t error_result = size_t(-1);
constexpr size_t incomplete_result = size_t(-2);
constexpr size_t pending_result = size_t(-3);

// Enough bytes that no decoder stops short inside a NUL-terminated string:
// each stops at the byte that ends or breaks a character.
constexpr size_t unbounded = 0x7FFFFFFF;

mb_state fallback_states[6];

} // namespace

mb_state *program_state(state_slot slot)
{
    runtime_context *ctx = get_runtime_context();
    mb_state *states = ctx ? static_cast<mb_state *>(ctx->mb_states) : nullptr;
    if (!states) states = fallback_states;
    return &states[uint32(slot)];
}

namespace {
inline bool same_text(const char *a, const char *b)
{
    while (*a && *a == *b) a++, b++;
    return *a == *b;
}
} // namespace

charset charset_of_name(const char *name)
{
    if (name == nullptr || name[0] != 'C' || name[1] != '-') return charset::single;
    switch (name[2]) {
    case 'U': return same_text(name + 3, "TF-8") ? charset::utf8 : charset::single;
    case 'S': return same_text(name + 3, "JIS") ? charset::sjis : charset::single;
    case 'E': return same_text(name + 3, "UCJP") ? charset::eucjp : charset::single;
    case 'J': return same_text(name + 3, "IS") ? charset::jis : charset::single;
    default: return charset::single;
    }
}

charset current_charset()
{
    runtime_context *ctx = get_runtime_context();
    return charset_of_name(ctx ? ctx->ctype_charset : nullptr);
}

// --- decoding

int32 decode_utf8(wchar_t *pwc, const uint8 *s, size_t n, mb_state *st)
{
    int32 saved = st->count;
    if (saved < 0 || saved > 4) return -1;
    if (saved == 0) {
        if (s[0] == 0) {
            *pwc = 0;
            return 0;
        }
        if (s[0] < 0x80) {
            *pwc = s[0];
            return 1;
        }
    }
    // A whole two- or three-byte character at hand from the initial state.
    if (saved == 0 && n >= 2 && (s[1] & 0xC0) == 0x80) {
        const uint8 b0 = s[0];
        if (b0 >= 0xC2 && b0 < 0xE0) {
            *pwc = wchar_t(uint32(b0 & 0x1F) << 6 | (s[1] & 0x3F));
            return 2;
        }
        if (b0 >= 0xE0 && b0 < 0xF0 && n >= 3 && (s[2] & 0xC0) == 0x80) {
            const uint32 v = uint32(b0 & 0x0F) << 12 | uint32(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
                *pwc = wchar_t(v);
                return 3;
            }
        }
    }
    auto at = [&](size_t i) -> uint8 { return i < size_t(saved) ? st->bytes[i] : s[i - saved]; };
    const uint8 lead = at(0);
    int32 length;
    uint32 value;
    if (lead < 0xC0 || lead > 0xFD) return -1;
    if (lead < 0xE0) length = 2, value = lead & 0x1F;
    else if (lead < 0xF0) length = 3, value = lead & 0x0F;
    else if (lead < 0xF8) length = 4, value = lead & 0x07;
    else if (lead < 0xFC) length = 5, value = lead & 0x03;
    else length = 6, value = lead & 0x01;

    const size_t available = size_t(saved) + n;
    for (int32 i = 1; i < length; i++) {
        if (size_t(i) >= available) {
            // The input ends inside the character: keep what was seen.
            if (available > 4) return -1;
            uint8 keep[4];
            for (size_t k = 0; k < available; k++) keep[k] = at(k);
            for (size_t k = 0; k < available; k++) st->bytes[k] = keep[k];
            st->count = int32(available);
            return -2;
        }
        const uint8 b = at(size_t(i));
        if ((b & 0xC0) != 0x80) return -1;
        if (i == 1) {
            if (lead == 0xC0 || lead == 0xC1) return -1;
            if (lead == 0xE0 && b < 0xA0) return -1;
            if (lead == 0xF0 && b < 0x90) return -1;
            if (lead == 0xF8 && b < 0x88) return -1;
            if (lead == 0xFC && b < 0x84) return -1;
        }
        value = value << 6 | (b & 0x3F);
    }
    if (length == 3 && value >= 0xD800 && value <= 0xDFFF) return -1;
    *pwc = wchar_t(value);
    st->count = 0;
    return length - saved;
}

namespace {

bool sjis_lead(uint8 b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }
bool sjis_trail(uint8 b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool euc_byte(uint8 b) { return b >= 0xA1 && b <= 0xFE; }

// Shift-JIS and EUC-JP: a lead byte and a trail byte, or a single byte.
int32 decode_double(wchar_t *pwc, const uint8 *s, size_t n, mb_state *st, bool sjis)
{
    if (st->count == 1) {
        const uint8 trail = s[0];
        if (sjis ? !sjis_trail(trail) : !euc_byte(trail)) return -1;
        *pwc = wchar_t(st->bytes[0]) << 8 | trail;
        st->count = 0;
        return 1;
    }
    const uint8 b = s[0];
    if (st->count == 0 && (sjis ? sjis_lead(b) : euc_byte(b))) {
        st->bytes[0] = b;
        st->count = 1;
        if (n == 1) return -2;
        const uint8 trail = s[1];
        if (sjis ? !sjis_trail(trail) : !euc_byte(trail)) return -1;
        *pwc = wchar_t(b) << 8 | trail;
        st->count = 0;
        return 2;
    }
    *pwc = b;
    return b ? 1 : 0;
}

// The JIS scanner: character classes, actions and the state table. The
// escapes ESC $ @ and ESC $ B switch to JIS, ESC ( B and ESC ( J back to
// ASCII, in either state; an ESC that begins none of them is an encoding
// error. Every state between bytes lives in the count, so text decoded
// byte by byte gives the same characters as the whole text at once.
enum jis_class : uint8 { c_esc, c_dollar, c_paren, c_at, c_b, c_j, c_nul, c_jis, c_other };
enum jis_action : uint8 { a_noop, a_copy_a, a_copy_j1, a_copy_j2, a_empty, a_error };

struct jis_step {
    uint8 action;
    uint8 next;
};

constexpr jis_step E = {a_error, 0};
constexpr jis_step jis_table[7][9] = {
    // 0 ASCII
    {{a_noop, 2}, {a_copy_a, 0}, {a_copy_a, 0}, {a_copy_a, 0}, {a_copy_a, 0}, {a_copy_a, 0},
     {a_empty, 0}, {a_copy_a, 0}, {a_copy_a, 0}},
    // 1 JIS
    {{a_noop, 5}, {a_copy_j1, 4}, {a_copy_j1, 4}, {a_copy_j1, 4}, {a_copy_j1, 4},
     {a_copy_j1, 4}, E, {a_copy_j1, 4}, E},
    // 2 ESC after ASCII
    {E, {a_noop, 3}, {a_noop, 6}, E, E, E, E, E, E},
    // 3 ESC dollar
    {E, E, E, {a_noop, 1}, {a_noop, 1}, E, E, E, E},
    // 4 first JIS byte
    {E, {a_copy_j2, 1}, {a_copy_j2, 1}, {a_copy_j2, 1}, {a_copy_j2, 1}, {a_copy_j2, 1}, E,
     {a_copy_j2, 1}, E},
    // 5 ESC in JIS
    {E, {a_noop, 3}, {a_noop, 6}, E, E, E, E, E, E},
    // 6 ESC parenthesis
    {E, E, E, E, {a_noop, 0}, {a_noop, 0}, E, E, E},
};

jis_class class_of(uint8 b)
{
    switch (b) {
    case 0x1B: return c_esc;
    case 0x24: return c_dollar;
    case 0x28: return c_paren;
    case 0x40: return c_at;
    case 0x42: return c_b;
    case 0x4A: return c_j;
    case 0x00: return c_nul;
    default: return (b >= 0x21 && b <= 0x7E) ? c_jis : c_other;
    }
}

int32 decode_jis(wchar_t *pwc, const uint8 *s, size_t n, mb_state *st)
{
    int32 state = st->count;
    if (state < 0 || state > 6) return -1;
    for (size_t i = 0; i < n; i++) {
        const jis_step step = jis_table[state][class_of(s[i])];
        switch (step.action) {
        case a_copy_a:
            *pwc = s[i];
            st->count = 0;
            return int32(i + 1);
        case a_copy_j1: st->bytes[0] = s[i]; break;
        case a_copy_j2:
            *pwc = wchar_t(st->bytes[0]) << 8 | s[i];
            st->count = 1;
            return int32(i + 1);
        case a_empty:
            *pwc = 0;
            st->count = 0;
            return 0;
        case a_error: return -1;
        default: break;
        }
        state = step.next;
    }
    st->count = state;
    return -2;
}

} // namespace

int32 decode(charset cs, wchar_t *pwc, const uint8 *s, size_t n, mb_state *st)
{
    wchar_t scratch;
    if (pwc == nullptr) pwc = &scratch;
    if (s == nullptr) {
        if (cs != charset::jis) return 0;
        st->count = 0;
        return 1;
    }
    if (n == 0) return -2;
    switch (cs) {
    case charset::utf8: return decode_utf8(pwc, s, n, st);
    case charset::sjis: return decode_double(pwc, s, n, st, true);
    case charset::eucjp: return decode_double(pwc, s, n, st, false);
    case charset::jis: return decode_jis(pwc, s, n, st);
    default: *pwc = s[0]; return s[0] ? 1 : 0;
    }
}

// --- encoding

int32 encode_utf8(uint8 *s, wchar_t wc)
{
    const int32 v = int32(wc);
    if (v < 0) return -1;
    if (v <= 0x7F) {
        s[0] = uint8(v);
        return 1;
    }
    int32 length;
    uint8 lead;
    if (v <= 0x7FF) length = 2, lead = 0xC0;
    else if (v < 0x10000) {
        if (v >= 0xD800 && v <= 0xDFFF) return -1;
        length = 3, lead = 0xE0;
    } else if (v < 0x200000) length = 4, lead = 0xF0;
    else if (v < 0x4000000) length = 5, lead = 0xF8;
    else length = 6, lead = 0xFC;
    uint32 u = uint32(v);
    for (int32 i = length - 1; i > 0; i--) {
        s[i] = uint8(0x80 | (u & 0x3F));
        u >>= 6;
    }
    s[0] = uint8(lead | u);
    return length;
}

int32 encode(charset cs, uint8 *s, wchar_t wc, mb_state *st)
{
    if (s == nullptr) return cs == charset::jis ? 1 : 0;
    // No charset holds a negative wide value. A character the charset
    // cannot hold is refused whole: writing some of its bits instead would
    // turn it into other bytes (under "C" U+202E would become '.', U+0100 a
    // NUL).
    if (int32(wc) < 0) return -1;
    if (cs == charset::utf8) return encode_utf8(s, wc);
    if (cs == charset::single) {
        if (uint32(wc) > 0xFF) return -1;
        s[0] = uint8(wc);
        return 1;
    }
    // The Japanese charsets hold 16-bit codes only.
    if (uint32(wc) > 0xFFFF) return -1;
    const uint8 lead = uint8(uint32(wc) >> 8);
    const uint8 trail = uint8(wc);
    switch (cs) {
    case charset::sjis:
    case charset::eucjp:
        if (lead == 0) {
            // A single byte that the decoder would take as a lead byte is
            // no character of its own.
            if (cs == charset::sjis ? sjis_lead(trail) : euc_byte(trail)) return -1;
            s[0] = trail;
            return 1;
        }
        if (cs == charset::sjis ? !(sjis_lead(lead) && sjis_trail(trail))
                                : !(euc_byte(lead) && euc_byte(trail)))
            return -1;
        s[0] = lead;
        s[1] = trail;
        return 2;
    default: // JIS
        if (lead != 0) {
            if (lead < 0x21 || lead > 0x7E || trail < 0x21 || trail > 0x7E) return -1;
            if (st->count == 0) {
                s[0] = 0x1B, s[1] = 0x24, s[2] = 0x42, s[3] = lead, s[4] = trail;
                st->count = 1;
                return 5;
            }
            s[0] = lead;
            s[1] = trail;
            return 2;
        }
        // ESC begins the escape sequences and is no character of its own.
        if (trail == 0x1B) return -1;
        if (st->count != 0) {
            s[0] = 0x1B, s[1] = 0x28, s[2] = 0x42, s[3] = trail;
            st->count = 0;
            return 4;
        }
        s[0] = trail;
        return 1;
    }
}

namespace {

const uint8 *bytes_of(const char *s) { return reinterpret_cast<const uint8 *>(s); }
uint8 *bytes_of(char *s) { return reinterpret_cast<uint8 *>(s); }

// RFC 3629 UTF-8, one character of at most n bytes: its length, 0 for NUL,
// -1 for an invalid sequence, -2 when the bytes end inside it.
int32 decode_utf8_strict(wchar_t *pwc, const uint8 *s, size_t n)
{
    const uint8 lead = s[0];
    if (lead < 0x80) {
        *pwc = lead;
        return lead ? 1 : 0;
    }
    int32 length;
    uint32 value;
    uint8 low = 0x80, high = 0xBF;
    if (lead < 0xC2 || lead > 0xF4) return -1;
    if (lead < 0xE0) length = 2, value = lead & 0x1F;
    else if (lead < 0xF0) {
        length = 3, value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else {
        length = 4, value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    for (int32 i = 1; i < length; i++) {
        if (size_t(i) >= n) return -2;
        const uint8 b = s[i];
        if (i == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) return -1;
        value = value << 6 | (b & 0x3F);
    }
    *pwc = wchar_t(value);
    return length;
}

// The engine of mbsrtowcs and mbsnrtowcs: at most nms bytes of *src, at
// most len wide characters into dst (any number when dst is NULL). Under
// "C-UTF-8" it takes RFC 3629 UTF-8 only; under the other charsets the
// locale's decoder. A character cut by nms is left in the source.
size_t convert_to_wide(wchar_t *dst, const char **src, size_t nms, size_t len, mb_state *ps)
{
    const charset cs = current_charset();
    const uint8 *p = bytes_of(*src);
    mb_state local{};
    mb_state *st = ps ? ps : &local;
    size_t count = 0;
    while ((dst == nullptr || count < len) && nms > 0) {
        wchar_t wc = 0;
        // The single-byte range needs no decoder where it stands for itself.
        if (*p != 0 && *p < 0x80 && st->count == 0 && cs != charset::jis) {
            if (dst) dst[count] = *p;
            p++, nms--, count++;
            continue;
        }
        const mb_state before = *st;
        int32 r = (cs == charset::utf8 && st->count == 0) ? decode_utf8_strict(&wc, p, nms)
                                                           : decode(cs, &wc, p, nms, st);
        if (r == -1) {
            st->count = 0;
            if (dst) *src = reinterpret_cast<const char *>(p);
            __set_errno(err_ilseq);
            return error_result;
        }
        if (r == -2) {
            // The cut character stays in the source, to be read again from
            // the state it began in (the JIS shift state carries over).
            *st = before;
            break;
        }
        if (dst) dst[count] = wc;
        if (r == 0) {
            st->count = 0;
            if (dst) *src = nullptr;
            return count;
        }
        p += r, nms -= size_t(r), count++;
    }
    if (dst) *src = reinterpret_cast<const char *>(p);
    return count;
}

} // namespace

} // namespace kelto::locale

using namespace kelto::locale;

// --- the restartable family

KELTO_EXTERN size_t mbrtowc(wchar_t *pwc, const char *s, size_t n, mbstate_t *ps)
{
    mb_state *st = ps ? ps : program_state(state_slot::mbrtowc);
    if (s == nullptr) {
        pwc = nullptr;
        s = "";
        n = 1;
    }
    const charset cs = current_charset();
    // A byte below 0x80 from the initial state stands for itself in every
    // charset but JIS.
    if (n != 0 && st->count == 0 && cs != charset::jis) {
        const uint8 first = uint8(*s);
        if (first != 0 && first < 0x80) {
            if (pwc) *pwc = first;
            return 1;
        }
    }
    int32 r = decode(cs, pwc, bytes_of(s), n, st);
    if (r == -1) {
        st->count = 0;
        __set_errno(err_ilseq);
        return error_result;
    }
    return r == -2 ? incomplete_result : size_t(r);
}

KELTO_EXTERN size_t mbrlen(const char *s, size_t n, mbstate_t *ps)
{
    return mbrtowc(nullptr, s, n, ps ? ps : program_state(state_slot::mbrlen));
}

KELTO_EXTERN int mbsinit(const mbstate_t *ps)
{
    return ps == nullptr || ps->count == 0;
}

KELTO_EXTERN size_t wcrtomb(char *s, wchar_t wc, mbstate_t *ps)
{
    mb_state *st = ps ? ps : program_state(state_slot::wcrtomb);
    int32 r = encode(current_charset(), bytes_of(s), wc, st);
    if (r < 0) {
        __set_errno(err_ilseq);
        return error_result;
    }
    return size_t(r);
}

KELTO_EXTERN size_t mbsrtowcs(wchar_t *dst, const char **src, size_t len, mbstate_t *ps)
{
    if (dst && len == 0) return 0;
    return convert_to_wide(dst, src, size_t(-1), len, ps);
}

KELTO_EXTERN size_t mbsnrtowcs(wchar_t *dst, const char **src, size_t nms, size_t len, mbstate_t *ps)
{
    if (*src == nullptr) return 0;
    if (dst && len == 0) return 0;
    return convert_to_wide(dst, src, nms, len, ps);
}

KELTO_EXTERN size_t wcsnrtombs(char *dst, const wchar_t **src, size_t nwc, size_t len, mbstate_t *ps)
{
    mb_state *st = ps ? ps : program_state(state_slot::wcsrtombs);
    if (dst == nullptr) len = size_t(-1);
    if (len == 0 || nwc == 0) return 0;
    const charset cs = current_charset();
    const wchar_t *w = *src;
    size_t count = 0;
    for (size_t i = 0; i < nwc; i++, w++) {
        const mb_state saved = *st;
        uint8 scratch[10];
        int32 r = encode(cs, scratch, *w, st);
        if (r < 0) {
            st->count = 0;
            if (dst) *src = w;
            __set_errno(err_ilseq);
            return error_result;
        }
        if (size_t(r) > len - count) {
            *st = saved;
            break;
        }
        if (dst) {
            memcpy(dst + count, scratch, size_t(r));
        }
        count += size_t(r);
        if (*w == 0) {
            if (dst) *src = nullptr;
            st->count = 0;
            return count - 1;
        }
        if (count == len) {
            w++;
            break;
        }
    }
    if (dst) *src = w;
    return count;
}

KELTO_EXTERN size_t wcsrtombs(char *dst, const wchar_t **src, size_t len, mbstate_t *ps)
{
    return wcsnrtombs(dst, src, size_t(-1), len, ps);
}

// --- the ISO C 1990 family

KELTO_EXTERN int _mbtowc_r(wchar_t *pwc, const char *s, size_t n, mbstate_t *state)
{
    return decode(current_charset(), pwc, bytes_of(s), n, state);
}

KELTO_EXTERN int mbtowc(wchar_t *pwc, const char *s, size_t n)
{
    mb_state *st = program_state(state_slot::mbtowc);
    int32 r = decode(current_charset(), pwc, bytes_of(s), n, st);
    if (r < 0) {
        st->count = 0;
        return -1;
    }
    return r;
}

KELTO_EXTERN int mblen(const char *s, size_t n)
{
    return mbtowc(nullptr, s, n);
}

KELTO_EXTERN int _wctomb_r(char *s, wchar_t wc, mbstate_t *state)
{
    return encode(current_charset(), bytes_of(s), wc, state);
}

KELTO_EXTERN int wctomb(char *s, wchar_t wc)
{
    if (s == nullptr) return 0;
    return encode(current_charset(), bytes_of(s), wc, program_state(state_slot::wctomb));
}

KELTO_EXTERN size_t _mbstowcs_r(wchar_t *pwcs, const char *s, size_t n, mbstate_t *state)
{
    mb_state *st = state;
    const charset cs = current_charset();
    const uint8 *p = bytes_of(s);
    if (pwcs != nullptr && n == 0) return 0;
    size_t count = 0;
    while (pwcs == nullptr || count < n) {
        wchar_t wc = 0;
        // Every decoder stops at the byte that ends or breaks a character,
        // so the whole of a character of any length is offered.
        int32 r = decode(cs, &wc, p, unbounded, st);
        if (r < 0) {
            st->count = 0;
            return error_result;
        }
        if (pwcs) pwcs[count] = wc;
        if (r == 0) return count;
        p += r;
        count++;
    }
    return n;
}

KELTO_EXTERN size_t mbstowcs(wchar_t *pwcs, const char *s, size_t n)
{
    mb_state st{};
    return _mbstowcs_r(pwcs, s, n, &st);
}

KELTO_EXTERN size_t _wcstombs_r(char *s, const wchar_t *pwcs, size_t n, mbstate_t *state)
{
    mb_state *st = state;
    const charset cs = current_charset();
    if (s != nullptr && n == 0) return 0;
    size_t written = 0;
    for (;; pwcs++) {
        uint8 scratch[8];
        int32 r = encode(cs, scratch, *pwcs, st);
        if (r < 0) return error_result;
        if (s == nullptr) {
            if (*pwcs == 0) return written + size_t(r) - 1;
            written += size_t(r);
            continue;
        }
        // A character that does not fit whole is not begun.
        if (size_t(r) > n - written) return written;
        memcpy(s + written, scratch, size_t(r));
        written += size_t(r);
        if (*pwcs == 0) return written - 1;
        if (written == n) return n;
    }
}

KELTO_EXTERN size_t wcstombs(char *s, const wchar_t *pwcs, size_t n)
{
    mb_state st{};
    return _wcstombs_r(s, pwcs, n, &st);
}

KELTO_EXTERN uint32 btowc(int c)
{
    if (c == -1) return 0xFFFFFFFFu;
    mb_state *st = program_state(state_slot::mbtowc);
    st->count = 0;
    const uint8 byte = uint8(c);
    wchar_t wc = 0;
    int32 r = decode(current_charset(), &wc, &byte, 1, st);
    // A lead byte alone leaves nothing behind for mbtowc.
    st->count = 0;
    if (r == 1) return uint32(wc);
    if (r == 0) return 0;
    return 0xFFFFFFFFu;
}

KELTO_EXTERN int wctob(uint32 c)
{
    if (c == 0xFFFFFFFFu) return -1;
    mb_state st{};
    uint8 scratch[8];
    int32 r = encode(current_charset(), scratch, wchar_t(c), &st);
    return r == 1 ? scratch[0] : -1;
}

// --- UTF-16 and UTF-32

namespace {
// The states of c16rtomb, mbrtoc16 and mbrtoc32 for callers without one,
// shared by all programs.
mb_state c16rtomb_state, mbrtoc16_state, mbrtoc32_state;
} // namespace

KELTO_EXTERN size_t mbrtoc32(char32_t *pc32, const char *s, size_t n, mbstate_t *ps)
{
    if (ps == nullptr) ps = &mbrtoc32_state;
    if (s == nullptr) {
        pc32 = nullptr;
        s = "";
        n = 1;
    }
    wchar_t wc = 0;
    size_t r = mbrtowc(&wc, s, n, ps);
    if (r <= n && pc32) *pc32 = uint32(wc);
    return r;
}

KELTO_EXTERN size_t c32rtomb(char *s, char32_t c32, mbstate_t *ps)
{
    return wcrtomb(s, wchar_t(c32), ps);
}

KELTO_EXTERN size_t mbrtoc16(char16_t *pc16, const char *s, size_t n, mbstate_t *ps)
{
    mb_state *st = ps ? ps : &mbrtoc16_state;
    if (s == nullptr) {
        pc16 = nullptr;
        s = "";
        n = 1;
    }
    if (st->count >= 0xDC00 && st->count <= 0xDFFF) {
        if (pc16) *pc16 = uint16(st->count);
        st->count = 0;
        return pending_result;
    }
    wchar_t wc = 0;
    size_t r = mbrtowc(&wc, s, n, st);
    // Beyond U+10FFFF there is no UTF-16 form.
    if (r <= 4 && uint32(wc) > 0x10FFFF) {
        __set_errno(err_ilseq);
        return error_result;
    }
    if (r <= 4) {
        uint16 unit = uint16(wc);
        if (uint32(wc) >= 0x10000) {
            unit = uint16(0xD7C0 + (uint32(wc) >> 10));
            st->count = int32(0xDC00 + (uint32(wc) & 0x3FF));
        }
        if (pc16) *pc16 = unit;
    }
    return r;
}

KELTO_EXTERN size_t c16rtomb(char *s, char16_t c16, mbstate_t *ps)
{
    mb_state *st = ps ? ps : &c16rtomb_state;
    if (s == nullptr) {
        if (st->count != 0) {
            st->count = 0;
            __set_errno(err_ilseq);
            return error_result;
        }
        return 1;
    }
    if (st->count == 0) {
        if (c16 >= 0xD800 && c16 <= 0xDBFF) {
            st->count = int32(uint32(c16 - 0xD7C0) << 10);
            return 0;
        }
        return wcrtomb(s, wchar_t(c16), nullptr);
    }
    if (c16 < 0xDC00 || c16 > 0xDFFF) {
        st->count = 0;
        __set_errno(err_ilseq);
        return error_result;
    }
    const uint32 value = uint32(st->count) + (c16 - 0xDC00);
    st->count = 0;
    return wcrtomb(s, wchar_t(value), nullptr);
}
