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

// --- SHA-256 and SHA-512: one compression over 32- or 64-bit words ----------

namespace {

struct sha256_words {
    using word = uint32;
    static constexpr int rounds = 64;
    static constexpr const uint32 *constants = sha256_rounds;
    static word load(const uint8 *p) { return load_be32(p); }
    static word rotr(word x, int n) { return rotr32(x, n); }
    static word sigma0(word x) { return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3); }
    static word sigma1(word x) { return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10); }
    static word big_sigma0(word x) { return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22); }
    static word big_sigma1(word x) { return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25); }
};

struct sha512_words {
    using word = uint64;
    static constexpr int rounds = 80;
    static constexpr const uint64 *constants = sha512_rounds;
    static word load(const uint8 *p) { return load_be64(p); }
    static word rotr(word x, int n) { return rotr64(x, n); }
    static word sigma0(word x) { return rotr(x, 1) ^ rotr(x, 8) ^ (x >> 7); }
    static word sigma1(word x) { return rotr(x, 19) ^ rotr(x, 61) ^ (x >> 6); }
    static word big_sigma0(word x) { return rotr(x, 28) ^ rotr(x, 34) ^ rotr(x, 39); }
    static word big_sigma1(word x) { return rotr(x, 14) ^ rotr(x, 18) ^ rotr(x, 41); }
};

template <typename W>
void sha2_block(typename W::word state[8], const uint8 *block)
{
    using word = typename W::word;
    word w[W::rounds];
    for (int i = 0; i < 16; i++) w[i] = W::load(block + sizeof(word) * i);
    for (int i = 16; i < W::rounds; i++)
        w[i] = w[i - 16] + W::sigma0(w[i - 15]) + w[i - 7] + W::sigma1(w[i - 2]);
    word v[8];
    for (int i = 0; i < 8; i++) v[i] = state[i];
    for (int i = 0; i < W::rounds; i++) {
        word t1 = v[7] + W::big_sigma1(v[4]) + ((v[4] & v[5]) ^ (~v[4] & v[6])) +
                  W::constants[i] + w[i];
        word t2 = W::big_sigma0(v[0]) + ((v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]));
        for (int k = 7; k > 0; k--) v[k] = v[k - 1];
        v[4] += t1;
        v[0] = t1 + t2;
    }
    for (int i = 0; i < 8; i++) state[i] += v[i];
    wipe(w, sizeof w);
    wipe(v, sizeof v);
}

template <typename Context, typename Word>
void sha2_init(Context *c, const Word *initial)
{
    for (int i = 0; i < 8; i++) c->state[i] = initial[i];
    c->length = 0;
}

// Padding with the length field (128 bits for SHA-512, its upper half zero
// here), then the state words big-endian.
template <uint32 BlockSize, typename W, typename Context>
void sha2_final(Context *c, uint8 *digest)
{
    pad_blocks<BlockSize, 2 * sizeof(typename W::word)>(c, sha2_block<W>, true);
    for (int i = 0; i < 8; i++) {
        if constexpr (sizeof(typename W::word) == 8) store_be64(digest + 8 * i, c->state[i]);
        else store_be32(digest + 4 * i, c->state[i]);
    }
    wipe(c, sizeof *c);
}

} // namespace

void sha256_block(uint32 state[8], const uint8 *block) { sha2_block<sha256_words>(state, block); }
void sha512_block(uint64 state[8], const uint8 *block) { sha2_block<sha512_words>(state, block); }

void sha256_init(sha256_context *c) { sha2_init(c, sha256_initial); }
void sha512_init(sha512_context *c) { sha2_init(c, sha512_initial); }

void sha256_update(sha256_context *c, const void *data, uint32 length)
{
    update_blocks<64>(c, data, length, sha256_block);
}
void sha512_update(sha512_context *c, const void *data, uint32 length)
{
    update_blocks<128>(c, data, length, sha512_block);
}

void sha256_final(sha256_context *c, uint8 digest[32]) { sha2_final<64, sha256_words>(c, digest); }
void sha512_final(sha512_context *c, uint8 digest[64]) { sha2_final<128, sha512_words>(c, digest); }

} // namespace kelto::crypt
