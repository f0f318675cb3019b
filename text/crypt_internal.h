// Internal declarations of the password hashing: the digests, the scheme
// routines behind crypt_r, their checked entries and the DES core shared with
// setkey and encrypt.
//
// A scheme routine takes (key, setting, output) and returns the output buffer
// holding the hash, or nullptr when it refuses the key or the setting; the
// checked entries turn nullptr into the failure string. No routine sets errno.
#pragma once

#include "ground/context.h"

// The 16 round keys of a DES key, each 48 bits as two 24-bit halves.
struct des_key_schedule {
    uint32 left[16];
    uint32 right[16];
};

KELTO_EXTERN void *__calloc_r(runtime_context *ctx, __SIZE_TYPE__ count, __SIZE_TYPE__ size);

namespace kelto::crypt {

// "./0-9A-Za-z": the alphabet of the MD5, SHA and DES hashes.
extern const char crypt_alphabet[65];

// Byte helpers that never touch errno (the library's memcpy and memset set
// EFAULT for empty ranges).
inline void copy_bytes(void *to, const void *from, uint32 count)
{
    uint8 *d = static_cast<uint8 *>(to);
    const uint8 *s = static_cast<const uint8 *>(from);
    for (uint32 i = 0; i < count; i++) d[i] = s[i];
}

inline bool same_bytes(const void *a, const void *b, uint32 count)
{
    const uint8 *x = static_cast<const uint8 *>(a);
    const uint8 *y = static_cast<const uint8 *>(b);
    uint8 diff = 0;
    for (uint32 i = 0; i < count; i++) diff |= static_cast<uint8>(x[i] ^ y[i]);
    return diff == 0;
}

// Overwrites password material; the volatile stores cannot be dropped as dead.
inline void wipe(void *area, uint32 count)
{
    volatile uint8 *p = static_cast<volatile uint8 *>(area);
    for (uint32 i = 0; i < count; i++) p[i] = 0;
}

// The length of text, counting at most limit bytes.
inline uint32 bounded_length(const char *text, uint32 limit)
{
    uint32 n = 0;
    while (n < limit && text[n] != '\0') n++;
    return n;
}

// Writes the low count*6 bits of value, least significant 6 bits first.
inline char *put_base64(char *out, uint32 value, int count)
{
    while (count-- > 0) {
        *out++ = crypt_alphabet[value & 0x3f];
        value >>= 6;
    }
    return out;
}

// --- Digests (streaming: init, update with any length, final) ------------

// A digest's streaming state: its state words, the bytes hashed so far and
// the block buffer of the bytes not yet run through the block function.
template <typename Word, int Words, uint32 BlockSize>
struct digest_context {
    Word state[Words];
    uint64 length;
    uint8 block[BlockSize];
};

using md5_context = digest_context<uint32, 4, 64>;
void md5_init(md5_context *c);
void md5_update(md5_context *c, const void *data, uint32 length);
void md5_final(md5_context *c, uint8 digest[16]);
void md5_block(uint32 state[4], const uint8 *block);

using sha256_context = digest_context<uint32, 8, 64>;
void sha256_init(sha256_context *c);
void sha256_update(sha256_context *c, const void *data, uint32 length);
void sha256_final(sha256_context *c, uint8 digest[32]);
void sha256_block(uint32 state[8], const uint8 *block);

using sha512_context = digest_context<uint64, 8, 128>;
void sha512_init(sha512_context *c);
void sha512_update(sha512_context *c, const void *data, uint32 length);
void sha512_final(sha512_context *c, uint8 digest[64]);
void sha512_block(uint64 state[8], const uint8 *block);

// --- Scheme routines ------------------------------------------------------

char *md5_crypt(const char *key, const char *setting, char *output);
char *sha256_crypt(const char *key, const char *setting, char *output);
char *sha512_crypt(const char *key, const char *setting, char *output);

// bcrypt with a minimum key-setup round count (2^cost below it is refused).
char *bcrypt(const char *key, const char *setting, char *output, uint32 minimum);
// The subtype letter's key-packing flags, or 0 for an unknown letter.
constexpr int bcrypt_sign_extension = 1, bcrypt_safety = 2, bcrypt_plain = 4;
int bcrypt_flags(char subtype);
// Expands a key into 18 words and the initial P-array (Blowfish's XOR them).
void bcrypt_expand_key(const char *key, uint32 expanded[18], uint32 initial[18], int flags);

char *des_crypt(const char *key, const char *setting, char *output);

} // namespace kelto::crypt

// The DES core, also behind setkey and encrypt.
KELTO_EXTERN void __des_key_schedule(const uint8 key[8], des_key_schedule *schedule);
KELTO_EXTERN void __des_run(uint32 left_in, uint32 right_in, uint32 *left_out, uint32 *right_out,
                            uint32 count, uint32 salt_mask, const des_key_schedule *schedule);

// The per-program state of crypt, setkey and encrypt, made on first use in the
// program's memory (released with it at close): NULL when that fails.
struct crypt_state {
    char result[128];            // the result of crypt
    des_key_schedule schedule;   // the key of setkey and encrypt, all zero until set
};
KELTO_EXTERN crypt_state *__crypt_state(runtime_context *ctx);

// The checked entry of each scheme: the hash in output, or the failure string.
KELTO_EXTERN char *__md5_crypt_checked(const char *key, const char *setting, char *output);
KELTO_EXTERN char *__bcrypt_checked(const char *key, const char *setting, char *output);
KELTO_EXTERN char *__sha256_crypt_checked(const char *key, const char *setting, char *output);
KELTO_EXTERN char *__sha512_crypt_checked(const char *key, const char *setting, char *output);
KELTO_EXTERN char *__des_crypt_checked(const char *key, const char *setting, char *output);
