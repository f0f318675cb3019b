/* crypt and crypt_r: the dispatch on the setting's prefix, the failure
 * strings, refused and truncated settings of every scheme, the key and round
 * limits, the bcrypt subtypes, the result buffers. Expected hashes come from
 * the host's libcrypt and passlib (tools/gen_crypt_vectors.py edges). */
#include <crypt.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kelto_test.h"

#include "crypt_edges.inc"

/* The long keys of the edge table: 'a' to 'z' over and over. */
static char *pattern_key(unsigned long length)
{
    char *key = malloc(length + 1);
    for (unsigned long i = 0; i < length; i++) key[i] = (char)('a' + i % 26);
    key[length] = 0;
    return key;
}

static int is_failure(const char *r) { return kt_streq(r, "*") || kt_streq(r, "x"); }

KT_TEST(dispatch_and_failure_strings)
{
    /* "*" gives "x", so that the failure string never equals the setting. */
    KT_EQ_STR(crypt("pw", "*"), "x");
    /* A two-character setting starting with '*' is a DES salt like any other. */
    KT_EQ_UINT(strlen(crypt("pw", "*0")), 13);
    static const char *const refused[] = {
        "", "a", "a\n", "\na", "a:", ":a", "_", "_J9..CCC", "_....CCCC", "_J9.!CCCC",
        "_J9..CC\377C", "$2a$03$abcdefghijklmnopqrstuu", "$2a$20$abcdefghijklmnopqrstuu",
        "$2a$99$abcdefghijklmnopqrstuu", "$2a$0a$abcdefghijklmnopqrstuu",
        "$2a$4$abcdefghijklmnopqrstuu", "$2A$04$abcdefghijklmnopqrstuu",
        "$2c$04$abcdefghijklmnopqrstuu", "$2a$04$abcdefghijklmnopqrstu!",
        "$2a$04$abcdefghij\377lmnopqrstuu", "$2a$00$Rk2Zw9mQx7Lp4Tn8Vc1Hbe",
        "$5$rounds=$abc$", "$5$rounds=x$abc$", "$5$rounds=1000", "$5$rounds=1000x$abc$",
        "$5$rounds=10000000$abc$", "$6$rounds=99999999999999999999$abc$",
        "$5$rounds=-5$abc$", "$5$rounds= 5000$abc$", "$5$ab:c$", "$6$ab\nc$", "$6$:$",
    };
    KT_FOR_CASES(i, refused) {
        errno = 0;
        KT_EQ_STR(crypt("password", refused[i]), "*");
        KT_EQ_INT(errno, 0);
    }
    /* Without a key, a setting or an output record: the failure string. */
    struct crypt_data data;
    KT_EQ_STR(crypt(NULL, "ab"), "*");
    KT_EQ_STR(crypt("pw", NULL), "*");
    KT_EQ_STR(crypt(NULL, "*"), "x");
    KT_EQ_STR(crypt_r("pw", "ab", NULL), "*");
    KT_EQ_STR(crypt_r(NULL, "$1$abc$", &data), "*");
}

KT_TEST(other_prefixes_go_to_des)
{
    /* '$', '3', '$' is not a scheme: DES takes "$3" as its salt. */
    KT_EQ_STR(crypt("password", "$3$abc"), des_dollar_three);
    /* "$2$" lacks the subtype letter: bcrypt needs '$' in the fourth place. */
    char *r = crypt("password", "$2$10$abcdefghijklmnopqrstuu");
    KT_EQ_UINT(strlen(r), 13);
    KT_CHECK(strncmp(r, "$2", 2) == 0);
    /* Salt bytes outside the alphabet are mapped and kept in the output. */
    KT_EQ_STR(crypt("password", "!!"), des_bang_salt);
    KT_EQ_STR(crypt("password", "\377\376"), des_high_salt);
    /* A setting of "$1" or "$" alone is two (or one) DES salt characters. */
    KT_EQ_UINT(strlen(crypt("password", "$1")), 13);
    KT_EQ_STR(crypt("password", "$"), "*");
}

KT_TEST(md5_crypt_settings)
{
    KT_EQ_STR(crypt("password", "$1$"), md5_empty_salt);
    KT_EQ_STR(crypt("password", "$1$$"), md5_empty_salt);
    /* Only the first eight salt characters count. */
    KT_EQ_STR(crypt("password", "$1$abcdefghij$"), md5_long_salt);
    KT_EQ_STR(crypt("password", "$1$abcdefghij"), md5_long_salt);
    /* A salt with ':' or a newline could not stand in a password file:
       refused. Past the eighth character they are not salt. */
    static const char *const unfit[] = {"$1$ab:cd$", "$1$:", "$1$abcdefg:$", "$1$ab\ncd$",
                                        "$1$\n$"};
    KT_FOR_CASES(i, unfit) KT_EQ_STR(crypt("password", unfit[i]), "*");
    KT_EQ_STR(crypt("password", "$1$abcdefgh:$"), md5_long_salt);
    KT_EQ_STR(crypt("password", "$1$abcdefgh\n"), md5_long_salt);
    /* A complete hash as the setting gives the same hash. */
    KT_EQ_STR(crypt("password", md5_long_salt), md5_long_salt);

    char *key = pattern_key(30001);
    KT_EQ_STR(crypt(key, "$1$long$"), "*");
    key[30000] = 0;
    KT_EQ_STR(crypt(key, "$1$long$"), md5_key_30000);
    free(key);
}

KT_TEST(sha_crypt_settings)
{
    char *key = pattern_key(257);
    KT_EQ_STR(crypt(key, "$5$rounds=1000$long$"), "*");
    KT_EQ_STR(crypt(key, "$6$rounds=1000$long$"), "*");
    key[256] = 0;
    KT_EQ_STR(crypt(key, "$5$rounds=1000$long$"), sha256_key_256);
    KT_EQ_STR(crypt(key, "$6$rounds=1000$long$"), sha512_key_256);
    free(key);

    /* Sixteen salt characters at most. */
    KT_EQ_STR(crypt("password", "$5$rounds=1000$abcdefghijklmnopqrst$"), sha256_long_salt);
    KT_EQ_STR(crypt("password", "$6$rounds=1000$abcdefghijklmnopqrst$"), sha512_long_salt);
    /* No rounds part: 5000 rounds and none in the output. */
    KT_EQ_STR(crypt("password", "$5$saltsalt$"), sha256_default_rounds);
    KT_EQ_STR(crypt("password", "$5$saltsalt"), sha256_default_rounds);
    /* Fewer than 1000 rounds are raised to 1000, leading zeros dropped. */
    static const char *const raised[] = {"$5$rounds=10$saltsalt$", "$5$rounds=0$saltsalt$",
                                         "$5$rounds=999$saltsalt$", "$5$rounds=0001000$saltsalt$"};
    KT_FOR_CASES(i, raised) KT_EQ_STR(crypt("password", raised[i]), sha256_rounds_raised);
    KT_EQ_STR(crypt("password", "$6$rounds=1$saltsalt$"), sha512_rounds_raised);
    /* Without '=' the word is salt. */
    char saved[128];
    strcpy(saved, crypt("password", "$5$rounds$saltsalt$"));
    KT_EQ_STR(crypt("password", "$5$rounds$"), saved);
    KT_CHECK(strncmp(saved, "$5$rounds$", 10) == 0);
}

KT_TEST(bcrypt_settings)
{
    static const char salt[] = "$2b$04$abcdefghijklmnopqrstuu";
    char buffer[64];
    /* 'b' and 'y' pack keys alike; 'a' too unless the safety flag applies. */
    static const char *const keys[] = {"", "password", "\xe9t\xe9", "\xa3\xa3\xa3\xa3\xa3"};
    KT_FOR_CASES(i, keys) {
        char setting[32];
        strcpy(setting, salt);
        strcpy(buffer, crypt(keys[i], setting));
        setting[2] = 'y';
        char *y = crypt(keys[i], setting);
        KT_EQ_STR(y + 4, buffer + 4);
        setting[2] = 'a';
        KT_EQ_STR(crypt(keys[i], setting) + 4, buffer + 4);
    }
    KT_EQ_STR(crypt("", salt), bcrypt_empty);
    /* A password that the sign extension would pack the same: 'a' flips a
       bit, 'x' equals 'b'. */
    static const char safety_key[] = "\xff\xa3" "34" "\xff\xff\xff\xa3" "345";
    KT_EQ_STR(crypt(safety_key, "$2a$04$abcdefghijklmnopqrstuu"), bcrypt_safety_a);
    KT_EQ_STR(crypt(safety_key, "$2b$04$abcdefghijklmnopqrstuu"), bcrypt_safety_b);
    KT_EQ_STR(crypt(safety_key, "$2x$04$abcdefghijklmnopqrstuu"), bcrypt_safety_x);
    /* 'x' differs for a byte above 127 in the second place of a group. */
    strcpy(buffer, crypt("a\xe9", "$2b$04$abcdefghijklmnopqrstuu"));
    KT_CHECK(strcmp(crypt("a\xe9", "$2x$04$abcdefghijklmnopqrstuu") + 4, buffer + 4) != 0);

    /* Only the top two bits of the 22nd salt character count: the output
       carries it cleared, and hashing with the output reproduces it. */
    strcpy(buffer, crypt("password", "$2b$04$abcdefghijklmnopqrstuv"));
    KT_EQ_STR(buffer, crypt("password", "$2b$04$abcdefghijklmnopqrstuu"));
    KT_EQ_UINT(strlen(buffer), 60);
    KT_EQ_INT(buffer[28], 'u');
    KT_EQ_STR(crypt("password", buffer), buffer);

    /* 72 key bytes count; a 73rd changes nothing. */
    char key[80];
    for (int i = 0; i < 79; i++) key[i] = (char)('A' + i % 26);
    key[79] = 0;
    strcpy(buffer, crypt(key, salt));
    key[72] = 0;
    KT_EQ_STR(crypt(key, salt), buffer);
    key[71] = 0;
    KT_CHECK(strcmp(crypt(key, salt), buffer) != 0);

    /* The built-in test vector's setting at cost 4 (callers may not use 0). */
    KT_EQ_STR(crypt("5q \xe3\xb4\xa7\xde\xb9\xc4", "$2a$04$Rk2Zw9mQx7Lp4Tn8Vc1Hbe"),
              bcrypt_test_vector_cost4);
}

KT_TEST(truncated_settings)
{
    /* Every prefix of a valid setting: a failure or a hash of the same
       scheme, never a crash or a read past the end. */
    static const char *const full[] = {
        "$1$abcdefgh$", "$5$rounds=1000$abcdefghijklmnop$", "$6$rounds=1000$abcdef$",
        "$2b$04$abcdefghijklmnopqrstuu", "_J9..CCCC",
    };
    KT_FOR_CASES(i, full) {
        unsigned long n = strlen(full[i]);
        for (unsigned long k = 0; k <= n; k++) {
            char *setting = malloc(k + 1);
            memcpy(setting, full[i], k);
            setting[k] = 0;
            char *r = crypt("password", setting);
            if (is_failure(r)) KT_PASS_();
            else if (full[i][1] == '2' && k >= 4 && k < 29) KT_CHECK(!"a short bcrypt setting hashed");
            else if (full[i][0] == '_' && k < 9) KT_CHECK(!"a short extended DES setting hashed");
            else KT_CHECK(strlen(r) >= 13 && strlen(r) <= 123);
            free(setting);
        }
    }
}

KT_TEST(des_keys_and_settings)
{
    char first[32];
    /* Eight key characters count in the traditional form. */
    strcpy(first, crypt("abcdefgh", "ab"));
    KT_EQ_UINT(strlen(first), 13);
    KT_EQ_STR(crypt("abcdefghXYZ", "ab"), first);
    KT_CHECK(strcmp(crypt("abcdefg", "ab"), first) != 0);
    /* Bit 7 of each character is dropped (the key is shifted left by one). */
    KT_EQ_STR(crypt("\xe1\x62\x63\xe4\x65\x66\x67\x68", "ab"), first);
    /* The extended form takes the whole key. */
    strcpy(first, crypt("abcdefgh", "_J9..CCCC"));
    KT_EQ_UINT(strlen(first), 20);
    KT_CHECK(strcmp(crypt("abcdefghX", "_J9..CCCC"), first) != 0);
    /* The rest of a complete earlier hash is ignored. */
    KT_EQ_STR(crypt("abcdefgh", first), first);
}

KT_TEST(result_buffers)
{
    /* crypt has one result buffer per program: the second call overwrites it. */
    char *a = crypt("one", "$1$salt$");
    char saved[64];
    strcpy(saved, a);
    char *b = crypt("two", "$1$salt$");
    KT_EQ_PTR(a, b);
    KT_CHECK(strcmp(b, saved) != 0);

    /* crypt_r writes only its own record, and not past its 128 bytes. */
    struct {
        struct crypt_data one;
        char guard1[16];
        struct crypt_data two;
        char guard2[16];
    } records;
    memset(&records, 0x5a, sizeof records);
    char *r1 = crypt_r("one", "$6$rounds=1000$abcdefghijklmnop$", &records.one);
    char *r2 = crypt_r("two", "$5$rounds=1000$abcdefghijklmnop$", &records.two);
    KT_EQ_PTR(r1, records.one.output);
    KT_EQ_PTR(r2, records.two.output);
    KT_EQ_STR(r1, crypt("one", "$6$rounds=1000$abcdefghijklmnop$"));
    KT_EQ_STR(r2, crypt("two", "$5$rounds=1000$abcdefghijklmnop$"));
    for (int i = 0; i < 16; i++) {
        KT_EQ_INT(records.guard1[i], 0x5a);
        KT_EQ_INT(records.guard2[i], 0x5a);
    }
    /* A failure returns the constant string and leaves crypt's buffer alone. */
    char *kept = crypt("one", "$1$salt$");
    strcpy(saved, kept);
    char *f = crypt("one", "$2a$03$abcdefghijklmnopqrstuu");
    KT_EQ_STR(f, "*");
    KT_CHECK(f != kept);
    KT_EQ_STR(kept, saved);
}

KT_TEST(mutated_settings)
{
    /* Random damage to valid settings: any result is a failure string or a
       NUL-terminated hash that fits the record. */
    static const char *const base[] = {
        "$1$abcdefgh$", "$5$rounds=1000$abcdefgh$", "$6$rounds=1000$abcdefgh$",
        "$2b$04$abcdefghijklmnopqrstuu", "_J9..CCCC", "ab",
    };
    unsigned long seed = 2500;
    struct crypt_data data;
    for (int n = 0; n < 600; n++) {
        char setting[40];
        const char *from = base[n % 6];
        strcpy(setting, from);
        unsigned long len = strlen(setting);
        for (int m = 0; m < 2; m++) {
            seed = seed * 1103515245u + 12345u;
            unsigned long at = (seed >> 8) % (len + 1);
            seed = seed * 1103515245u + 12345u;
            setting[at] = (char)(seed >> 16);
            if (at == len) setting[len + 1] = 0;
            len = strlen(setting);
        }
        memset(data.output, 0x5a, sizeof data.output);
        char *r = crypt_r("password", setting, &data);
        if (is_failure(r)) KT_PASS_();
        else {
            KT_EQ_PTR(r, data.output);
            KT_CHECK(memchr(data.output, 0, sizeof data.output) != NULL);
        }
    }
}

KT_MAIN(dispatch_and_failure_strings, other_prefixes_go_to_des, md5_crypt_settings,
        sha_crypt_settings, bcrypt_settings, truncated_settings, des_keys_and_settings,
        result_buffers, mutated_settings)
