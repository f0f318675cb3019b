/* Deterministic key/data pairs for the hashed database tests, shared by the
   programs in the simulated system and by the host program that drives the
   peer implementation. Pair i's key starts with i as 4 big-endian bytes, so a
   scan can tell which pair it got; version v of its data is generated from
   (i, v). */
#ifndef HASH_PAIRS_H
#define HASH_PAIRS_H

static unsigned hp_mix(unsigned x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

/* Key lengths 4 to 43, with every 997th key big (over two 4096-byte pages). */
static unsigned hp_key_len(unsigned i)
{
    if (i % 997 == 3) return 4 + 5000 + hp_mix(i) % 4000;
    return 4 + hp_mix(i * 3 + 1) % 40;
}

/* Data lengths 0 to 299, every 89th of 4000 to 13999 bytes. */
static unsigned hp_data_len(unsigned i, unsigned v)
{
    unsigned h = hp_mix(i * 7919U + v * 104729U);
    if (h % 89 == 0) return 4000 + h % 10000;
    return (h >> 8) % 300;
}

static void hp_key(unsigned i, unsigned char *out)
{
    unsigned n = hp_key_len(i), j;
    out[0] = (unsigned char)(i >> 24);
    out[1] = (unsigned char)(i >> 16);
    out[2] = (unsigned char)(i >> 8);
    out[3] = (unsigned char)i;
    for (j = 4; j < n; j++) out[j] = (unsigned char)hp_mix(i ^ (j << 20));
}

static void hp_data(unsigned i, unsigned v, unsigned char *out)
{
    unsigned n = hp_data_len(i, v), j;
    for (j = 0; j < n; j++) out[j] = (unsigned char)hp_mix(i * 31U + v * 131U + j * 65537U);
}

static unsigned hp_key_index(const unsigned char *k)
{
    return ((unsigned)k[0] << 24) | ((unsigned)k[1] << 16) | ((unsigned)k[2] << 8) | k[3];
}

/* A xorshift step for the tests' random orders. */
static inline unsigned hp_xorshift(unsigned *state)
{
    unsigned x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return *state = x;
}

#define HP_MAX_KEY 9100
#define HP_MAX_DATA 14100

#endif
