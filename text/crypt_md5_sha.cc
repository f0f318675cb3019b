// MD5-crypt ("$1$") and SHA-256-crypt and SHA-512-crypt ("$5$", "$6$" with
// "rounds="): the published schemes over the library's own digests, with
// their input limits. Every intermediate that depends on the password is
// wiped before the routine returns.
#include "crypt_internal.h"

namespace kelto::crypt {

const char crypt_alphabet[65] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

namespace {

// Writes the digest as groups of three bytes, the first the most significant,
// each as four characters; the order table ends with the tail bytes.
char *encode_groups(char *out, const uint8 *digest, const uint8 *order, int groups)
{
    for (int g = 0; g < groups; g++, order += 3)
        out = put_base64(out, uint32(digest[order[0]]) << 16 | uint32(digest[order[1]]) << 8 |
                                  digest[order[2]],
                         4);
    return out;
}

char *put_text(char *out, const char *text, uint32 length)
{
    copy_bytes(out, text, length);
    return out + length;
}

// The salt's length: the characters up to '$' or NUL, at most max of them;
// -1 when it holds ':' or a newline, which would break the line and field
// of a password file that stores the hash.
int32 salt_length(const char *salt, uint32 max)
{
    uint32 n = 0;
    while (n < max && salt[n] != '\0' && salt[n] != '$') {
        if (salt[n] == '\n' || salt[n] == ':') return -1;
        n++;
    }
    return int32(n);
}

} // namespace

// --- MD5-crypt -------------------------------------------------------------

char *md5_crypt(const char *key, const char *setting, char *output)
{
    constexpr uint32 key_limit = 30000;
    uint32 klen = bounded_length(key, key_limit + 1);
    if (klen > key_limit) return nullptr;
    if (setting[0] != '$' || setting[1] != '1' || setting[2] != '$') return nullptr;
    const char *salt = setting + 3;
    const int32 salt_chars = salt_length(salt, 8);
    if (salt_chars < 0) return nullptr;
    const uint32 slen = uint32(salt_chars);

    md5_context ctx;
    uint8 digest[16];
    md5_init(&ctx);
    md5_update(&ctx, key, klen);
    md5_update(&ctx, salt, slen);
    md5_update(&ctx, key, klen);
    md5_final(&ctx, digest);

    md5_init(&ctx);
    md5_update(&ctx, key, klen);
    md5_update(&ctx, "$1$", 3);
    md5_update(&ctx, salt, slen);
    uint32 left = klen;
    for (; left > 16; left -= 16) md5_update(&ctx, digest, 16);
    md5_update(&ctx, digest, left);
    static constexpr uint8 zero = 0;
    for (uint32 bits = klen; bits > 0; bits >>= 1)
        md5_update(&ctx, (bits & 1) ? static_cast<const void *>(&zero) : key, 1);
    md5_final(&ctx, digest);

    for (int i = 0; i < 1000; i++) {
        md5_init(&ctx);
        if (i & 1) md5_update(&ctx, key, klen);
        else md5_update(&ctx, digest, 16);
        if (i % 3) md5_update(&ctx, salt, slen);
        if (i % 7) md5_update(&ctx, key, klen);
        if (i & 1) md5_update(&ctx, digest, 16);
        else md5_update(&ctx, key, klen);
        md5_final(&ctx, digest);
    }

    static constexpr uint8 order[] = {0, 6, 12, 1, 7, 13, 2, 8, 14, 3, 9, 15, 4, 10, 5};
    char *out = put_text(output, "$1$", 3);
    out = put_text(out, salt, slen);
    *out++ = '$';
    out = encode_groups(out, digest, order, 5);
    out = put_base64(out, digest[11], 2);
    *out = '\0';
    wipe(digest, sizeof digest);
    return output;
}

// --- SHA-256-crypt and SHA-512-crypt -------------------------------------------

namespace {

struct sha256_digest {
    using context = sha256_context;
    static constexpr uint32 size = 32;
    static constexpr char id = '5';
    static constexpr int groups = 10;
    // Groups of three digest bytes, then the two tail bytes.
    static constexpr uint8 order[32] = {0,  10, 20, 21, 1,  11, 12, 22, 2,  3,  13,
                                        23, 24, 4,  14, 15, 25, 5,  6,  16, 26, 27,
                                        7,  17, 18, 28, 8,  9,  19, 29, 31, 30};
    static void init(context *c) { sha256_init(c); }
    static void update(context *c, const void *d, uint32 n) { sha256_update(c, d, n); }
    static void final(context *c, uint8 *out) { sha256_final(c, out); }
    static char *tail(char *out, const uint8 *digest)
    {
        return put_base64(out, uint32(digest[31]) << 8 | digest[30], 3);
    }
};

struct sha512_digest {
    using context = sha512_context;
    static constexpr uint32 size = 64;
    static constexpr char id = '6';
    static constexpr int groups = 21;
    static constexpr uint8 order[64] = {
        0,  21, 42, 22, 43, 1,  44, 2,  23, 3,  24, 45, 25, 46, 4,  47, 5,  26, 6,  27, 48, 28,
        49, 7,  50, 8,  29, 9,  30, 51, 31, 52, 10, 53, 11, 32, 12, 33, 54, 34, 55, 13, 56, 14,
        35, 15, 36, 57, 37, 58, 16, 59, 17, 38, 18, 39, 60, 40, 61, 19, 62, 20, 41, 63};
    static void init(context *c) { sha512_init(c); }
    static void update(context *c, const void *d, uint32 n) { sha512_update(c, d, n); }
    static void final(context *c, uint8 *out) { sha512_final(c, out); }
    static char *tail(char *out, const uint8 *digest) { return put_base64(out, digest[63], 2); }
};

// Feeds length bytes of a sequence that repeats block (of Digest::size bytes).
template <typename Digest>
void update_repeated(typename Digest::context *c, const uint8 *block, uint32 length)
{
    for (; length > Digest::size; length -= Digest::size) Digest::update(c, block, Digest::size);
    Digest::update(c, block, length);
}

template <typename Digest>
char *sha_crypt(const char *key, const char *setting, char *output)
{
    constexpr uint32 key_limit = 256, rounds_default = 5000, rounds_min = 1000,
                     rounds_max = 9999999;
    constexpr uint32 L = Digest::size;
    uint32 klen = bounded_length(key, key_limit + 1);
    if (klen > key_limit) return nullptr;
    if (setting[0] != '$' || setting[1] != Digest::id || setting[2] != '$') return nullptr;
    const char *p = setting + 3;

    uint32 rounds = rounds_default;
    char rounds_text[24];
    uint32 rounds_length = 0;
    static constexpr char rounds_prefix[] = "rounds=";
    uint32 k = 0;
    while (k < 7 && p[k] == rounds_prefix[k]) k++;
    if (k == 7) {
        p += 7;
        if (*p < '0' || *p > '9') return nullptr;
        // A decimal number, saturating so that an overlong one stays too large.
        uint32 value = 0;
        for (; *p >= '0' && *p <= '9'; p++) {
            value = value * 10 + uint32(*p - '0');
            if (value > rounds_max) value = rounds_max + 1;
        }
        if (*p != '$') return nullptr;
        p++;
        if (value > rounds_max) return nullptr;
        rounds = value < rounds_min ? rounds_min : value;
        char digits[8];
        int n = 0;
        for (uint32 v = rounds; v; v /= 10) digits[n++] = char('0' + v % 10);
        copy_bytes(rounds_text, rounds_prefix, 7);
        rounds_length = 7;
        while (n) rounds_text[rounds_length++] = digits[--n];
        rounds_text[rounds_length++] = '$';
    }

    const char *salt = p;
    const int32 salt_chars = salt_length(salt, 16);
    if (salt_chars < 0) return nullptr;
    const uint32 slen = uint32(salt_chars);

    typename Digest::context ctx;
    uint8 b[L], a[L], dp[L], ds[L];

    // B = H(key, salt, key)
    Digest::init(&ctx);
    Digest::update(&ctx, key, klen);
    Digest::update(&ctx, salt, slen);
    Digest::update(&ctx, key, klen);
    Digest::final(&ctx, b);

    // A = H(key, salt, B repeated to klen bytes, B or key per bit of klen)
    Digest::init(&ctx);
    Digest::update(&ctx, key, klen);
    Digest::update(&ctx, salt, slen);
    update_repeated<Digest>(&ctx, b, klen);
    for (uint32 bits = klen; bits > 0; bits >>= 1) {
        if (bits & 1) Digest::update(&ctx, b, L);
        else Digest::update(&ctx, key, klen);
    }
    Digest::final(&ctx, a);

    // DP = H(key repeated klen times); P is DP repeated to klen bytes.
    Digest::init(&ctx);
    for (uint32 i = 0; i < klen; i++) Digest::update(&ctx, key, klen);
    Digest::final(&ctx, dp);

    // DS = H(salt repeated 16 + A[0] times); S is its first slen bytes.
    Digest::init(&ctx);
    for (uint32 i = 0; i < 16u + a[0]; i++) Digest::update(&ctx, salt, slen);
    Digest::final(&ctx, ds);

    uint8 *c = a;
    for (uint32 i = 0; i < rounds; i++) {
        Digest::init(&ctx);
        if (i & 1) update_repeated<Digest>(&ctx, dp, klen);
        else Digest::update(&ctx, c, L);
        if (i % 3) Digest::update(&ctx, ds, slen);
        if (i % 7) update_repeated<Digest>(&ctx, dp, klen);
        if (i & 1) Digest::update(&ctx, c, L);
        else update_repeated<Digest>(&ctx, dp, klen);
        Digest::final(&ctx, c);
    }

    char *out = output;
    *out++ = '$';
    *out++ = Digest::id;
    *out++ = '$';
    out = put_text(out, rounds_text, rounds_length);
    out = put_text(out, salt, slen);
    *out++ = '$';
    out = encode_groups(out, c, Digest::order, Digest::groups);
    out = Digest::tail(out, c);
    *out = '\0';

    wipe(b, L);
    wipe(a, L);
    wipe(dp, L);
    wipe(ds, L);
    return output;
}

} // namespace

char *sha256_crypt(const char *key, const char *setting, char *output)
{
    return sha_crypt<sha256_digest>(key, setting, output);
}

char *sha512_crypt(const char *key, const char *setting, char *output)
{
    return sha_crypt<sha512_digest>(key, setting, output);
}

} // namespace kelto::crypt
