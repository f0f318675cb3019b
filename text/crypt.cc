// crypt and crypt_r: the setting's prefix picks the scheme; each scheme is
// reached through a checked entry that, after the caller's hash, hashes a
// built-in test vector with the same code and compares it with the stored
// result. A failed hash or a failed test gives the failure string "*" ("x"
// for a setting that starts with '*'), never NULL. Running the test over the
// same stack also overwrites what the caller's hash left there.
#include "crypt_internal.h"

#include <crypt.h>

namespace kelto::crypt {

namespace {

#include "crypt_selftest.inc"

constexpr char failure_text[] = "*";
constexpr char failure_text_star[] = "x";

// The constant failure strings (never written through).
inline char *failure() { return const_cast<char *>(failure_text); }
inline char *failure_for(const char *setting)
{
    return setting && setting[0] == '*' ? const_cast<char *>(failure_text_star) : failure();
}

constexpr char test_key[] = "Mw83$%\x03\x04\x90\x7e\xfe\x0b\x0c\x91\x0b ?";
constexpr char bcrypt_test_key[] = "5q \xe3\xb4\xa7\xde\xb9\xc4";
constexpr char bcrypt_test_setting[30] = "$2a$00$Rk2Zw9mQx7Lp4Tn8Vc1Hbe";
// A key whose high-bit bytes the sign extension folds into the same words,
// so that the safety flag of subtype 'a' flips its first initial word.
constexpr char bcrypt_schedule_key[] = "\xff\xb2\x37\x31\xff\xff\xff\xb2\x37\x31\x38";
constexpr char des_test_key[] = "\x90\xfe\x90\x02 \x7e\x91\x90\x90\x0b\x0c\xfe\x7e \x91 demo";

static_assert(sizeof test_key == 18 && sizeof bcrypt_test_key == 10 &&
              sizeof des_test_key == 21 && sizeof bcrypt_schedule_key == 12);

bool equal_strings(const char *a, const char *b)
{
    while (*a && *a == *b) a++, b++;
    return *a == *b;
}

// The shared form of the MD5 and SHA checked entries.
template <uint32 BufferSize, uint32 Compared>
char *checked(char *(*scheme)(const char *, const char *, char *), const char *test_setting,
              const char *expected, const char *key, const char *setting, char *output)
{
    char *r = scheme(key, setting, output);
    char local[BufferSize];
    char *t = scheme(test_key, test_setting, local);
    bool passed = t == local && same_bytes(local, expected, Compared);
    return r && passed ? r : failure();
}

} // namespace

} // namespace kelto::crypt

using namespace kelto::crypt;

extern "C" {

char *__md5_crypt_checked(const char *key, const char *setting, char *output)
{
    static_assert(sizeof md5_expected == 35);
    return checked<64, 35>(md5_crypt, "$1$Wq5tRz84$", md5_expected, key, setting, output);
}

char *__sha256_crypt_checked(const char *key, const char *setting, char *output)
{
    static_assert(sizeof sha256_expected == 73);
    return checked<128, 73>(sha256_crypt, "$5$rounds=1234$Pxk7305918264$", sha256_expected, key,
                            setting, output);
}

char *__sha512_crypt_checked(const char *key, const char *setting, char *output)
{
    static_assert(sizeof sha512_expected == 116);
    return checked<128, 116>(sha512_crypt, "$6$rounds=1234$Pxk7305918264$", sha512_expected, key,
                             setting, output);
}

char *__bcrypt_checked(const char *key, const char *setting, char *output)
{
    char *r = bcrypt(key, setting, output, 16);

    char test_setting[30];
    copy_bytes(test_setting, bcrypt_test_setting, sizeof test_setting);
    const char *tail = bcrypt_tail_a;
    if (r) {
        test_setting[2] = setting[2];
        if (bcrypt_flags(setting[2]) & bcrypt_sign_extension) tail = bcrypt_tail_x;
    }
    char local[63];
    for (char &c : local) c = 0x55;
    local[62] = '\0';
    char *t = bcrypt(bcrypt_test_key, test_setting, local, 1);
    bool passed = t == local && same_bytes(local, test_setting, 29) &&
                  same_bytes(local + 29, tail, 34);

    uint32 a_expanded[18], a_initial[18], y_expanded[18], y_initial[18];
    bcrypt_expand_key(bcrypt_schedule_key, a_expanded, a_initial, bcrypt_flags('a'));
    bcrypt_expand_key(bcrypt_schedule_key, y_expanded, y_initial, bcrypt_flags('y'));
    a_initial[0] ^= 0x10000u;
    passed = passed && a_initial[0] == bcrypt_key_initial0 &&
             y_expanded[17] == bcrypt_key_word17 &&
             same_bytes(a_expanded, y_expanded, sizeof a_expanded) &&
             same_bytes(a_initial, y_initial, sizeof a_initial);
    return r && passed ? r : failure();
}

char *__des_crypt_checked(const char *key, const char *setting, char *output)
{
    bool extended = setting[0] == '_';
    char *r = des_crypt(key, setting, output);
    char local[21];
    char *t = des_crypt(des_test_key, extended ? "_0...Kd3q" : "\xb6J", local);
    if (t && equal_strings(local, extended ? des_extended_expected : des_traditional_expected) &&
        r)
        return r;
    return failure_for(setting);
}

} // extern "C"

namespace {

char *dispatch(const char *key, const char *setting, char *output)
{
    // Without a key or a setting there is nothing to hash: the failure string.
    if (key == nullptr || setting == nullptr || output == nullptr) return failure_for(setting);
    if (setting[0] == '$' && setting[1] != '\0' && setting[2] != '\0') {
        if (setting[1] == '1' && setting[2] == '$') return __md5_crypt_checked(key, setting, output);
        if (setting[1] == '2' && setting[3] == '$') return __bcrypt_checked(key, setting, output);
        if (setting[1] == '5' && setting[2] == '$')
            return __sha256_crypt_checked(key, setting, output);
        if (setting[1] == '6' && setting[2] == '$')
            return __sha512_crypt_checked(key, setting, output);
    }
    return __des_crypt_checked(key, setting, output);
}

} // namespace

extern "C" {

char *crypt_r(const char *key, const char *setting, struct crypt_data *data)
{
    return dispatch(key, setting, data ? data->output : nullptr);
}

crypt_state *__crypt_state(runtime_context *ctx)
{
    if (!ctx) return nullptr;
    if (!ctx->crypt_state) ctx->crypt_state = __calloc_r(ctx, 1, sizeof(crypt_state));
    return static_cast<crypt_state *>(ctx->crypt_state);
}

char *crypt(const char *key, const char *setting)
{
    crypt_state *state = __crypt_state(get_runtime_context());
    return dispatch(key, setting, state ? state->result : nullptr);
}

} // extern "C"
