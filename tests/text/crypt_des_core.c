/* setkey and encrypt: DES (FIPS 46) with one bit per byte, against DES of
 * passlib on the host (tools/gen_crypt_vectors.py des); decryption; only bit
 * 0 of each byte counts; all-zero round keys before the first setkey. */
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include "kelto_test.h"

struct des_row {
    unsigned long long key, plain, cipher;
};

#include "crypt_des_blocks.inc"

static void to_bits(char *bits, unsigned long long v, char zero, char one)
{
    for (int i = 0; i < 64; i++) bits[i] = (v >> (63 - i) & 1) ? one : zero;
}

static unsigned long long from_bits(const char *bits)
{
    unsigned long long v = 0;
    for (int i = 0; i < 64; i++) v = v << 1 | (unsigned long long)(bits[i] & 1);
    return v;
}

static int all_bits(const char *bits)
{
    for (int i = 0; i < 64; i++)
        if (bits[i] != 0 && bits[i] != 1) return 0;
    return 1;
}

/* Runs first: the program's schedule starts all zero, which is the schedule
 * of the all-zero key. */
KT_TEST(encrypt_before_setkey)
{
    char block[64];
    to_bits(block, 0, 0, 1);
    encrypt(block, 0);
    KT_EQ_HEX(from_bits(block), des_zero_key_of_zero);
}

KT_TEST(encrypt_and_decrypt)
{
    char key[64], block[64];
    errno = 0;
    KT_FOR_CASES(i, des_rows) {
        to_bits(key, des_rows[i].key, 0, 1);
        setkey(key);
        to_bits(block, des_rows[i].plain, 0, 1);
        encrypt(block, 0);
        KT_CHECK(all_bits(block));
        KT_EQ_HEX(from_bits(block), des_rows[i].cipher);
        /* Any nonzero edflag decrypts. */
        encrypt(block, i % 2 ? 1 : -7);
        KT_EQ_HEX(from_bits(block), des_rows[i].plain);
    }
    KT_EQ_INT(errno, 0); /* neither sets an error number */
}

KT_TEST(only_bit_zero_counts)
{
    /* ASCII '0' and '1' carry the bit in bit 0, with other bits set. */
    char key[64], block[64];
    to_bits(key, des_rows[0].key, '0', '1');
    setkey(key);
    to_bits(block, des_rows[0].plain, (char)0xfe, (char)0x81);
    encrypt(block, 0);
    KT_CHECK(all_bits(block));
    KT_EQ_HEX(from_bits(block), des_rows[0].cipher);
    /* The parity bits (the last of each key byte) are ignored. */
    to_bits(key, des_rows[0].key ^ 0x0101010101010101ull, 0, 1);
    setkey(key);
    to_bits(block, des_rows[0].plain, 0, 1);
    encrypt(block, 0);
    KT_EQ_HEX(from_bits(block), des_rows[0].cipher);
}

KT_MAIN(encrypt_before_setkey, encrypt_and_decrypt, only_bit_zero_counts)
