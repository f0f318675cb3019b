// bcrypt ("$2a$", "$2b$", "$2x$", "$2y$"): Blowfish with the expensive key
// schedule of 2^cost rounds over a 16-byte salt, then the 24-byte magic text
// encrypted 64 times. The subtypes differ only in how the password's bytes
// are packed into the key words.
#include "crypt_internal.h"

namespace kelto::crypt {

namespace {

#include "crypt_blowfish_pi.inc"

constexpr char bcrypt_alphabet[65] =
    "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The value of a bcrypt base-64 character, or -1 outside the alphabet.
constexpr int8 make_value(uint8 c)
{
    for (int i = 0; i < 64; i++)
        if (uint8(bcrypt_alphabet[i]) == c) return int8(i);
    return -1;
}

struct value_table {
    int8 v[256];
    constexpr value_table() : v()
    {
        for (int c = 0; c < 256; c++) v[c] = make_value(uint8(c));
    }
};
constexpr value_table values;

inline int value_of(char c) { return values.v[uint8(c)]; }

struct blowfish_state {
    uint32 p[18];
    uint32 s[4][256];
};

inline uint32 feistel(const blowfish_state &st, uint32 x)
{
    return ((st.s[0][x >> 24] + st.s[1][(x >> 16) & 0xff]) ^ st.s[2][(x >> 8) & 0xff]) +
           st.s[3][x & 0xff];
}

inline void encipher(const blowfish_state &st, uint32 &left, uint32 &right)
{
    uint32 l = left, r = right;
    for (int i = 0; i < 16; i += 2) {
        l ^= st.p[i];
        r ^= feistel(st, l);
        r ^= st.p[i + 1];
        l ^= feistel(st, r);
    }
    left = r ^ st.p[17];
    right = l ^ st.p[16];
}

// The key setup over P and the S-boxes: each pair of entries receives the
// encryption of the previous pair's output (from L = R = 0), with the salt
// words XORed in first when salt is given, two at a time in turn.
void setup(blowfish_state &st, const uint32 *salt)
{
    uint32 l = 0, r = 0;
    uint32 *entry = st.p;
    constexpr int pairs = (18 + 4 * 256) / 2;
    uint32 *s_entries = &st.s[0][0];
    for (int k = 0; k < pairs; k++) {
        if (salt) {
            l ^= salt[(2 * k) & 3];
            r ^= salt[(2 * k + 1) & 3];
        }
        encipher(st, l, r);
        uint32 *pair = k < 9 ? entry + 2 * k : s_entries + 2 * (k - 9);
        pair[0] = l;
        pair[1] = r;
    }
}

// Decodes count bytes from bcrypt base-64; false at a character outside the
// alphabet (a NUL included, so a short text never reads past its end).
bool decode(uint8 *out, const char *in, int count)
{
    int produced = 0;
    while (produced < count) {
        int c0 = value_of(in[0]), c1 = c0 < 0 ? -1 : value_of(in[1]);
        if (c0 < 0 || c1 < 0) return false;
        out[produced++] = uint8(c0 << 2 | c1 >> 4);
        if (produced == count) break;
        int c2 = value_of(in[2]);
        if (c2 < 0) return false;
        out[produced++] = uint8((c1 & 15) << 4 | c2 >> 2);
        if (produced == count) break;
        int c3 = value_of(in[3]);
        if (c3 < 0) return false;
        out[produced++] = uint8((c2 & 3) << 6 | c3);
        in += 4;
    }
    return true;
}

char *encode(char *out, const uint8 *in, int count)
{
    for (int i = 0; i < count; i += 3) {
        uint32 c1 = in[i];
        *out++ = bcrypt_alphabet[c1 >> 2];
        c1 = (c1 & 3) << 4;
        if (i + 1 >= count) {
            *out++ = bcrypt_alphabet[c1];
            break;
        }
        uint32 c2 = in[i + 1];
        *out++ = bcrypt_alphabet[c1 | c2 >> 4];
        c1 = (c2 & 15) << 2;
        if (i + 2 >= count) {
            *out++ = bcrypt_alphabet[c1];
            break;
        }
        c2 = in[i + 2];
        *out++ = bcrypt_alphabet[c1 | c2 >> 6];
        *out++ = bcrypt_alphabet[c2 & 63];
    }
    return out;
}

} // namespace

int bcrypt_flags(char subtype)
{
    switch (subtype) {
    case 'a': return bcrypt_safety;
    case 'b': return bcrypt_plain;
    case 'x': return bcrypt_sign_extension;
    case 'y': return bcrypt_plain;
    default: return 0;
    }
}

void bcrypt_expand_key(const char *key, uint32 expanded[18], uint32 initial[18], int flags)
{
    const char *p = key;
    uint32 sign_seen = 0, differ = 0;
    for (int i = 0; i < 18; i++) {
        uint32 correct = 0, extended = 0;
        for (int j = 0; j < 4; j++) {
            uint8 byte = uint8(*p);
            correct = correct << 8 | byte;
            extended = extended << 8 | uint32(int32(int8(byte)));
            if (j > 0 && (byte & 0x80)) sign_seen = 1;
            p = byte ? p + 1 : key;
        }
        differ |= correct ^ extended;
        uint32 word = (flags & bcrypt_sign_extension) ? extended : correct;
        expanded[i] = word;
        initial[i] = blowfish_initial_p[i] ^ word;
    }
    // A password whose high-bit bytes the sign extension would have folded
    // into the same words gets a different hash under the safety flag.
    if ((flags & bcrypt_safety) && sign_seen && differ == 0) initial[0] ^= 0x10000u;
}

char *bcrypt(const char *key, const char *setting, char *output, uint32 minimum)
{
    if (setting[0] != '$' || setting[1] != '2') return nullptr;
    int flags = bcrypt_flags(setting[2]);
    if (flags == 0 || setting[3] != '$') return nullptr;
    if (setting[4] < '0' || setting[4] > '1' || setting[5] < '0' || setting[5] > '9' ||
        setting[6] != '$')
        return nullptr;
    uint32 cost = uint32(setting[4] - '0') * 10 + uint32(setting[5] - '0');
    uint32 count = 1u << cost;
    if (count < minimum) return nullptr;
    uint8 salt_bytes[16];
    if (!decode(salt_bytes, setting + 7, 16)) return nullptr;
    uint32 salt[4];
    for (int i = 0; i < 4; i++)
        salt[i] = uint32(salt_bytes[4 * i]) << 24 | uint32(salt_bytes[4 * i + 1]) << 16 |
                  uint32(salt_bytes[4 * i + 2]) << 8 | salt_bytes[4 * i + 3];

    blowfish_state st;
    uint32 expanded[18];
    bcrypt_expand_key(key, expanded, st.p, flags);
    copy_bytes(st.s, blowfish_initial_s, sizeof st.s);

    setup(st, salt);
    do {
        for (int i = 0; i < 18; i++) st.p[i] ^= expanded[i];
        setup(st, nullptr);
        for (int i = 0; i < 16; i++) st.p[i] ^= salt[i & 3];
        st.p[16] ^= salt[0];
        st.p[17] ^= salt[1];
        setup(st, nullptr);
    } while (--count);

    static constexpr char magic[24 + 1] = "OrpheanBeholderScryDoubt";
    uint32 text[6];
    for (int i = 0; i < 6; i++)
        text[i] = uint32(uint8(magic[4 * i])) << 24 | uint32(uint8(magic[4 * i + 1])) << 16 |
                  uint32(uint8(magic[4 * i + 2])) << 8 | uint8(magic[4 * i + 3]);
    for (int i = 0; i < 6; i += 2)
        for (int n = 0; n < 64; n++) encipher(st, text[i], text[i + 1]);

    uint8 result[24];
    for (int i = 0; i < 6; i++) {
        result[4 * i] = uint8(text[i] >> 24);
        result[4 * i + 1] = uint8(text[i] >> 16);
        result[4 * i + 2] = uint8(text[i] >> 8);
        result[4 * i + 3] = uint8(text[i]);
    }
    copy_bytes(output, setting, 28);
    output[28] = bcrypt_alphabet[value_of(setting[28]) & 0x30];
    char *end = encode(output + 29, result, 23);
    *end = '\0';

    wipe(&st, sizeof st);
    wipe(expanded, sizeof expanded);
    wipe(text, sizeof text);
    wipe(result, sizeof result);
    return output;
}

} // namespace kelto::crypt
