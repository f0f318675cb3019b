// Internet address conversions: the permissive IPv4 forms of inet_aton, the
// strict forms of inet_pton, IPv6 texts with "::" compression, and the
// classful split of IPv4 addresses. Network order is the processor's order,
// so an in_addr word is used as it stands.
#include "net_internal.h"

#include <stdio.h>
#include <string.h>

namespace kelto::net {

// Converts IPv4 and IPv6 addresses between text and binary, and provides the state block, number
// writer and line reader that the header declares. inet_aton and inet_addr parse through
// parse_aton; inet_pton goes through __parse_dotted_quad or pton6, which itself calls the strict
// parser for an IPv4 tail. Formatting by inet_ntoa, ntop and ntop6 meets in dotted. The parsers
// build their result in locals and store it only once the whole text is accepted, so a rejected
// text leaves the caller's memory unchanged.
net_state *state(runtime_context *ctx)
{
    if (!ctx) return nullptr;
    // The block starts zeroed, so its texts are empty and its pointers null. After a failed
    // allocation the pointer stays null and the next call tries again.
    if (!ctx->net_state) ctx->net_state = __calloc_r(ctx, 1, sizeof(net_state));
    return static_cast<net_state *>(ctx->net_state);
}

// Collects the digits from the lowest up, then copies them in reverse. Ten places hold the largest
// uint32, 4294967295. No NUL is written; the caller ends the text.
char *put_decimal(char *p, uint32 value)
{
    char digits[10];
    int n = 0;
    // The body runs once even for 0, which gives "0" instead of an empty text.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (n) *p++ = digits[--n];
    return p;
}

bool read_whole_line(__sFILE *f, char *line, int size)
{
    for (;;) {
        if (!fgets(line, size, f)) return false;
        const size_t n = strlen(line);
        if (n && line[n - 1] == '\n') return true;
        if (n + 1 < static_cast<size_t>(size)) return true; // the last line, without a newline
        int c;
        // Reached when the buffer is full without a newline. The rest of the line is consumed
        // here, and the outer loop then overwrites the stored beginning with the next line.
        while ((c = fgetc(f)) != EOF && c != '\n') {
        }
        if (c == EOF) return false;
    }
}

namespace {

// Writes the four bytes of an IPv4 address as a dotted quad with its NUL.
// Returns the length of the text.
int dotted(char *out, const uint8 *b)
{
    char *p = out;
    for (int i = 0; i < 4; i++) {
        if (i) *p++ = '.';
        p = put_decimal(p, b[i]);
    }
    *p = '\0';
    return static_cast<int>(p - out);
}

// Parses the permissive IPv4 text. Every part starts with a decimal digit
// and a 0x prefix needs a hexadecimal digit after it, so an empty text, an
// empty part, a leading blank or a bare prefix is no address. A part whose
// value does not fit its place (also one that would not fit in 32 bits at
// all) makes the text invalid, never a wrapped address.
bool parse_aton(const char *text, uint32 *out)
{
    uint64 parts[4];
    int count = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    for (;;) {
        uint64 value = 0;
        uint32 base = 10;
        if (!is_digit(*p)) return false;
        // The zero is consumed before the prefix test. For a plain "0" the digit loop then finds
        // nothing and value stays 0.
        if (*p == '0') {
            p++;
            if (*p == 'x' || *p == 'X') {
                base = 16;
                p++;
                if (hex_value(*p) < 0) return false;
            } else {
                base = 8;
            }
        }
        for (;;) {
            int digit;
            if (base == 16) digit = hex_value(*p);
            else digit = is_digit(*p) ? *p - '0' : -1;
            if (digit < 0) break;
            value = value * base + static_cast<uint32>(digit);
            // Tested after each digit, so value is at most 0xFFFFFFFF before the next
            // multiplication and the 64-bit product cannot wrap.
            if (value > 0xFFFFFFFFu) return false;
            p++;
        }
        if (*p == '.') {
            // A part with a dot after it fills exactly one byte, and the fourth part may have no
            // dot after it.
            if (count == 3 || value > 255) return false;
            parts[count++] = value;
            p++;
            continue;
        }
        if (*p != '\0' && !is_ascii_space(*p)) return false;
        parts[count++] = value;
        break;
    }
    uint32 result;
    // The last part fills all the bytes that the earlier ones leave: "127.1" gives 0x7F000001 and
    // "1.2.3" gives 0x01020003. Its limit therefore shrinks as the count grows.
    switch (count) {
    case 1: result = static_cast<uint32>(parts[0]); break;
    case 2:
        if (parts[1] > 0xFFFFFF) return false;
        result = static_cast<uint32>(parts[0] << 24 | parts[1]);
        break;
    case 3:
        if (parts[2] > 0xFFFF) return false;
        result = static_cast<uint32>(parts[0] << 24 | parts[1] << 16 | parts[2]);
        break;
    default:
        if (parts[3] > 255) return false;
        result = static_cast<uint32>(parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3]);
        break;
    }
    *out = result;
    return true;
}

int32 pton6(const char *src, uint8 *dst)
{
    uint8 work[16] = {};
    // tp counts the bytes filled so far; colonp is the value of tp where "::" stood, or -1 without
    // one.
    int tp = 0, colonp = -1;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(src);
    // A leading colon is valid only as half of "::". p stays on the second colon, which the loop
    // then records as the gap.
    if (*p == ':' && *++p != ':') return 0;
    const unsigned char *group = p;
    bool saw_digit = false;
    uint32 value = 0;
    while (unsigned char c = *p++) {
        const int digit = hex_value(c);
        if (digit >= 0) {
            value = value << 4 | static_cast<uint32>(digit);
            if (value > 0xFFFF) return 0;
            saw_digit = true;
            continue;
        }
        if (c == ':') {
            // The start of the group is kept because only a later dot shows that its digits were
            // decimal and must be read again.
            group = p;
            if (!saw_digit) {
                if (colonp >= 0) return 0;
                colonp = tp;
                continue;
            }
            // A single colon may not end the text: "1:" fails here, while "1::" passes because
            // another colon follows.
            if (*p == '\0' || tp + 2 > 16) return 0;
            work[tp++] = static_cast<uint8>(value >> 8);
            work[tp++] = static_cast<uint8>(value);
            saw_digit = false;
            value = 0;
            continue;
        }
        if (c == '.' && tp + 4 <= 16 &&
            __parse_dotted_quad(reinterpret_cast<const char *>(group), work + tp)) {
            tp += 4;
            saw_digit = false;
            break;
        }
        return 0;
    }
    if (saw_digit) {
        if (tp + 2 > 16) return 0;
        work[tp++] = static_cast<uint8>(value >> 8);
        work[tp++] = static_cast<uint8>(value);
    }
    if (colonp >= 0) {
        // The gap must stand for at least one group, so eight written groups and a "::" are
        // invalid.
        if (tp == 16) return 0;
        const int moved = tp - colonp;
        // Moves the bytes behind the gap to the end, last byte first because the ranges can
        // overlap. For "1::2" colonp is 2 and tp is 4: bytes 3 and 2 go to 15 and 14, and zeros
        // remain between.
        for (int i = 1; i <= moved; i++) {
            work[16 - i] = work[colonp + moved - i];
            work[colonp + moved - i] = 0;
        }
        tp = 16;
    }
    if (tp != 16) return 0;
    for (int i = 0; i < 16; i++) dst[i] = work[i];
    return 1;
}

// Formats an IPv6 address; returns the text's length (at most 45).
int ntop6(const uint8 *src, char *out)
{
    uint32 groups[8];
    for (int i = 0; i < 8; i++) groups[i] = static_cast<uint32>(src[2 * i] << 8 | src[2 * i + 1]);
    int best = -1, best_len = 0;
    for (int i = 0; i < 8;) {
        if (groups[i]) {
            i++;
            continue;
        }
        int j = i;
        while (j < 8 && !groups[j]) j++;
        // The strict comparison keeps the first of equally long runs: 1:0:0:2:0:0:3:4 becomes
        // "1::2:0:0:3:4".
        if (j - i > best_len) {
            best = i;
            best_len = j - i;
        }
        i = j;
    }
    if (best_len < 2) best = -1;
    static constexpr char hex[] = "0123456789abcdef";
    char *p = out;
    for (int i = 0; i < 8; i++) {
        if (best >= 0 && i >= best && i < best + best_len) {
            // Only one colon of the "::" is written here. The other comes from the group after the
            // run, or from the check after the loop when the run reaches the end.
            if (i == best) *p++ = ':';
            continue;
        }
        if (i) *p++ = ':';
        if (i == 6 && best == 0 && (best_len == 6 || (best_len == 5 && groups[5] == 0xFFFF))) {
            p += dotted(p, src + 12);
            return static_cast<int>(p - out);
        }
        const uint32 g = groups[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const uint32 d = g >> shift & 0xF;
            if (d || started || shift == 0) {
                *p++ = hex[d];
                started = true;
            }
        }
    }
    if (best >= 0 && best + best_len == 8) *p++ = ':';
    *p = '\0';
    return static_cast<int>(p - out);
}

const char *ntop(int af, const void *src, char *dst, socklen_t size)
{
    // Formatting goes to a local buffer first, so dst is untouched when its size proves too small.
    char text[48];
    int length;
    if (af == AF_INET) length = dotted(text, static_cast<const uint8 *>(src));
    else if (af == AF_INET6) length = ntop6(static_cast<const uint8 *>(src), text);
    else {
        __set_errno(EAFNOSUPPORT);
        return nullptr;
    }
    if (size < static_cast<socklen_t>(length) + 1) {
        __set_errno(ENOSPC);
        return nullptr;
    }
    for (int i = 0; i <= length; i++) dst[i] = text[i];
    return dst;
}

} // namespace
} // namespace kelto::net

using namespace kelto::net;

extern "C" int32 __parse_dotted_quad(const char *text, uint8 *out)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    uint8 bytes[4];
    for (int part = 0; part < 4; part++) {
        if (part) {
            if (*p != '.') return 0;
            p++;
        }
        if (!is_digit(*p)) return 0;
        // A lone 0 is a valid part, but "01" is not.
        if (*p == '0' && is_digit(p[1])) return 0;
        uint32 value = 0;
        while (is_digit(*p)) {
            value = value * 10 + static_cast<uint32>(*p++ - '0');
            if (value > 255) return 0;
        }
        bytes[part] = static_cast<uint8>(value);
    }
    if (*p) return 0;
    for (int i = 0; i < 4; i++) out[i] = bytes[i];
    return 1;
}

extern "C" int inet_aton(const char *text, struct in_addr *out)
{
    if (!text || !out) {
        __set_errno(EFAULT);
        return 0;
    }
    uint32 value;
    if (!parse_aton(text, &value)) return 0;
    out->s_addr = value;
    return 1;
}

extern "C" in_addr_t inet_addr(const char *text)
{
    uint32 value;
    if (!text || !parse_aton(text, &value)) {
        __set_errno(EFAULT);
        return INADDR_NONE;
    }
    return value;
}

extern "C" char *inet_ntoa(struct in_addr in)
{
    net_state *s = state(get_runtime_context());
    if (!s) return nullptr;
    const uint8 bytes[4] = {static_cast<uint8>(in.s_addr >> 24), static_cast<uint8>(in.s_addr >> 16),
                            static_cast<uint8>(in.s_addr >> 8), static_cast<uint8>(in.s_addr)};
    dotted(s->inet_ntoa_buffer, bytes);
    return s->inet_ntoa_buffer;
}

extern "C" in_addr_t inet_netof(struct in_addr in)
{
    const uint32 w = in.s_addr;
    if (w >> 24 < 128) return w >> 24;
    if (w >> 24 < 192) return w >> 16;
    __check_break(get_runtime_context());
    return w >> 8;
}

extern "C" in_addr_t inet_lnaof(struct in_addr in)
{
    const uint32 w = in.s_addr;
    if (w >> 24 < 128) return w & 0xFFFFFF;
    if (w >> 24 < 192) return w & 0xFFFF;
    __check_break(get_runtime_context());
    return w & 0xFF;
}

// Reverses inet_netof and inet_lnaof: the size of net tells how far to shift, so 0xC00002 and 5
// give 192.0.2.5. host is not masked and must fit below the network bits.
extern "C" struct in_addr inet_makeaddr(in_addr_t net, in_addr_t host)
{
    struct in_addr a;
    if (net < 256) a.s_addr = host | net << 24;
    else if (net < 65536) a.s_addr = host | net << 16;
    else a.s_addr = host | net << 8;
    __check_break(get_runtime_context());
    return a;
}

extern "C" const char *inet_ntop(int af, const void *src, char *dst, socklen_t size)
{
    const char *result = ntop(af, src, dst, size);
    __check_break(get_runtime_context());
    return result;
}

// Returns 1 on success, 0 for a malformed text without setting errno here, and -1 with errno for
// an unknown family.
extern "C" int inet_pton(int af, const char *src, void *dst)
{
    int32 result;
    if (af == AF_INET) result = __parse_dotted_quad(src, static_cast<uint8 *>(dst));
    else if (af == AF_INET6) result = pton6(src, static_cast<uint8 *>(dst));
    else {
        __set_errno(EAFNOSUPPORT);
        result = -1;
    }
    __check_break(get_runtime_context());
    return result;
}
