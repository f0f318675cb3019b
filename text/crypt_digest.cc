// The digests under the password hashes: MD5 (RFC 1321, little-endian words)
// and SHA-256 and SHA-512 (FIPS 180, big-endian words), each as a streaming
// context with init, update (any length) and final (padding and length).
#include "crypt_internal.h"

namespace kelto::crypt {

namespace {

#include "crypt_digest_constants.inc"

inline uint32 rotl32(uint32 x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32 rotr32(uint32 x, int n) { return (x >> n) | (x << (32 - n)); }
inline uint64 rotr64(uint64 x, int n) { return (x >> n) | (x << (64 - n)); }

inline uint32 load_le32(const uint8 *p)
{
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}
inline uint32 load_be32(const uint8 *p)
{
    return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | uint32(p[3]);
}
inline uint64 load_be64(const uint8 *p) { return uint64(load_be32(p)) << 32 | load_be32(p + 4); }

inline void store_le32(uint8 *p, uint32 v)
{
    p[0] = uint8(v);
    p[1] = uint8(v >> 8);
    p[2] = uint8(v >> 16);
    p[3] = uint8(v >> 24);
}
inline void store_be32(uint8 *p, uint32 v)
{
    p[0] = uint8(v >> 24);
    p[1] = uint8(v >> 16);
    p[2] = uint8(v >> 8);
    p[3] = uint8(v);
}
inline void store_be64(uint8 *p, uint64 v)
{
    store_be32(p, uint32(v >> 32));
    store_be32(p + 4, uint32(v));
}

// The buffering shared by the three digests: fill the block buffer, run the
// block function on every whole block (straight from the data when possible).
template <uint32 BlockSize, typename Context, typename Block>
void update_blocks(Context *c, const void *data, uint32 length, Block block)
{
    const uint8 *in = static_cast<const uint8 *>(data);
    uint32 used = uint32(c->length % BlockSize);
    c->length += length;
    if (used) {
        uint32 take = BlockSize - used;
        if (take > length) take = length;
        copy_bytes(c->block + used, in, take);
        in += take;
        length -= take;
        used += take;
        if (used < BlockSize) return;
        block(c->state, c->block);
    }
    while (length >= BlockSize) {
        block(c->state, in);
        in += BlockSize;
        length -= BlockSize;
    }
    copy_bytes(c->block, in, length);
}

// Pads with 0x80 and zeros up to the length field of LengthBytes bytes,
// which the caller's store writes; runs the last one or two blocks.
template <uint32 BlockSize, uint32 LengthBytes, typename Context, typename Block>
void pad_blocks(Context *c, Block block, bool big_endian_length)
{
    uint32 used = uint32(c->length % BlockSize);
    uint64 bits = c->length * 8;
    c->block[used++] = 0x80;
    if (used > BlockSize - LengthBytes) {
        for (uint32 i = used; i < BlockSize; i++) c->block[i] = 0;
        block(c->state, c->block);
        used = 0;
    }
    for (uint32 i = used; i < BlockSize - 8; i++) c->block[i] = 0;
    uint8 *field = c->block + BlockSize - 8;
    if (big_endian_length) {
        store_be64(field, bits);
    } else {
        store_le32(field, uint32(bits));
        store_le32(field + 4, uint32(bits >> 32));
    }
    block(c->state, c->block);
}

} // namespace

// --- MD5 -------------------------------------------------------------------

void md5_block(uint32 state[4], const uint8 *block)
{
    static constexpr uint8 shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23},
                                           {6, 10, 15, 21}};
    uint32 x[16];
    for (int i = 0; i < 16; i++) x[i] = load_le32(block + 4 * i);
    uint32 a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; i++) {
        uint32 f;
        int g;
        switch (i >> 4) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) & 15; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) & 15; break;
        default: f = c ^ (b | ~d); g = (7 * i) & 15; break;
        }
        uint32 t = d;
        d = c;
        c = b;
        b = b + rotl32(a + f + md5_table[i] + x[g], shifts[i >> 4][i & 3]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    wipe(x, sizeof x);
}

void md5_init(md5_context *c)
{
    c->state[0] = 0x67452301u;
    c->state[1] = 0xefcdab89u;
    c->state[2] = 0x98badcfeu;
    c->state[3] = 0x10325476u;
    c->length = 0;
}

void md5_update(md5_context *c, const void *data, uint32 length)
{
    update_blocks<64>(c, data, length, md5_block);
}

void md5_final(md5_context *c, uint8 digest[16])
{
    pad_blocks<64, 8>(c, md5_block, false);
    for (int i = 0; i < 4; i++) store_le32(digest + 4 * i, c->state[i]);
    wipe(c, sizeof *c);
}

// --- SHA-256 ---------------------------------------------------------------

void sha256_block(uint32 state[8], const uint8 *block)
{
    uint32 w[64];
    for (int i = 0; i < 16; i++) w[i] = load_be32(block + 4 * i);
    for (int i = 16; i < 64; i++) {
        uint32 s0 = rotr32(w[i - 15], 7) ^ rotr32(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32 s1 = rotr32(w[i - 2], 17) ^ rotr32(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32 a = state[0], b = state[1], c = state[2], d = state[3];
    uint32 e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; i++) {
        uint32 t1 = h + (rotr32(e, 6) ^ rotr32(e, 11) ^ rotr32(e, 25)) + ((e & f) ^ (~e & g)) +
                    sha256_rounds[i] + w[i];
        uint32 t2 = (rotr32(a, 2) ^ rotr32(a, 13) ^ rotr32(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
    wipe(w, sizeof w);
}

void sha256_init(sha256_context *c)
{
    for (int i = 0; i < 8; i++) c->state[i] = sha256_initial[i];
    c->length = 0;
}

void sha256_update(sha256_context *c, const void *data, uint32 length)
{
    update_blocks<64>(c, data, length, sha256_block);
}

void sha256_final(sha256_context *c, uint8 digest[32])
{
    pad_blocks<64, 8>(c, sha256_block, true);
    for (int i = 0; i < 8; i++) store_be32(digest + 4 * i, c->state[i]);
    wipe(c, sizeof *c);
}

// --- SHA-512 ---------------------------------------------------------------

void sha512_block(uint64 state[8], const uint8 *block)
{
    uint64 w[80];
    for (int i = 0; i < 16; i++) w[i] = load_be64(block + 8 * i);
    for (int i = 16; i < 80; i++) {
        uint64 s0 = rotr64(w[i - 15], 1) ^ rotr64(w[i - 15], 8) ^ (w[i - 15] >> 7);
        uint64 s1 = rotr64(w[i - 2], 19) ^ rotr64(w[i - 2], 61) ^ (w[i - 2] >> 6);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint64 a = state[0], b = state[1], c = state[2], d = state[3];
    uint64 e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 80; i++) {
        uint64 t1 = h + (rotr64(e, 14) ^ rotr64(e, 18) ^ rotr64(e, 41)) + ((e & f) ^ (~e & g)) +
                    sha512_rounds[i] + w[i];
        uint64 t2 = (rotr64(a, 28) ^ rotr64(a, 34) ^ rotr64(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
    wipe(w, sizeof w);
}

void sha512_init(sha512_context *c)
{
    for (int i = 0; i < 8; i++) c->state[i] = sha512_initial[i];
    c->length = 0;
}

void sha512_update(sha512_context *c, const void *data, uint32 length)
{
    update_blocks<128>(c, data, length, sha512_block);
}

// The length field of SHA-512 is 128 bits; its upper half is zero here.
void sha512_final(sha512_context *c, uint8 digest[64])
{
    pad_blocks<128, 16>(c, sha512_block, true);
    for (int i = 0; i < 8; i++) store_be64(digest + 8 * i, c->state[i]);
    wipe(c, sizeof *c);
}

} // namespace kelto::crypt
