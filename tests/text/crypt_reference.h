/* The differential tables: hashes of random keys and settings (empty, 8-bit
 * and long keys, every subtype, the round boundaries) computed on the host by
 * its libcrypt and by passlib, see tools/gen_crypt_vectors.py. Each program
 * includes one scheme's table after this header. */
#ifndef CRYPT_REFERENCE_H
#define CRYPT_REFERENCE_H

#include <crypt.h>
#include <errno.h>

#include "kelto_test.h"

struct crypt_case {
    const char *key, *setting, *expected;
};

/* Every hash equals the reference; every tenth is hashed again with the
 * complete hash as its setting, which must give the same hash; errno stays. */
#define CRYPT_REFERENCE_TEST(cases)                                                    \
    KT_TEST(reference_hashes)                                                          \
    {                                                                                  \
        static struct crypt_data data;                                                 \
        errno = 0;                                                                     \
        KT_FOR_CASES(i, cases) {                                                       \
            KT_EQ_STR(crypt_r(cases[i].key, cases[i].setting, &data), cases[i].expected); \
            if (i % 10 == 0)                                                           \
                KT_EQ_STR(crypt_r(cases[i].key, cases[i].expected, &data),             \
                          cases[i].expected);                                          \
        }                                                                              \
        KT_EQ_INT(errno, 0);                                                           \
    }                                                                                  \
    KT_MAIN(reference_hashes)

#endif
