// DES (FIPS 46) with the crypt salt perturbation: the traditional password
// hash (two salt characters, eight key characters, 25 encryptions), the
// extended one ('_', four count and four salt characters, keys of any
// length), and setkey and encrypt with one bit per byte.
#include "crypt_internal.h"

#include <stdlib.h>
#include <unistd.h>

namespace kelto::crypt {

namespace {

// The standard's tables, bit numbers counted from 1 at the most significant.
constexpr uint8 initial_permutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

constexpr uint8 permuted_choice_1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr uint8 permuted_choice_2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr uint8 key_shifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr uint8 p_permutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                     26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                     3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

constexpr uint8 s_boxes[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// Each row of an S-box is a permutation of 0 to 15.
constexpr bool s_boxes_well_formed()
{
    for (const auto &box : s_boxes)
        for (const auto &row : box) {
            uint32 seen = 0;
            for (uint8 v : row) seen |= 1u << v;
            if (seen != 0xffffu) return false;
        }
    return true;
}
static_assert(s_boxes_well_formed(), "the S-box rows are permutations");

// The S-boxes combined with the P permutation: sp[k][v] is P applied to the
// four output bits of S-box k for the six input bits v, in their places.
struct sp_table {
    uint32 sp[8][64];
    constexpr sp_table() : sp()
    {
        for (int k = 0; k < 8; k++)
            for (int v = 0; v < 64; v++) {
                int row = (v >> 4 & 2) | (v & 1), column = v >> 1 & 15;
                uint32 s = uint32(s_boxes[k][row][column]) << (28 - 4 * k);
                uint32 out = 0;
                for (int i = 0; i < 32; i++)
                    if (s >> (32 - p_permutation[i]) & 1) out |= 1u << (31 - i);
                sp[k][v] = out;
            }
    }
};
constexpr sp_table sp_boxes;

// The initial permutation and its inverse as bit-position maps over a
// 64-bit block.
struct permutation_maps {
    uint8 forward[64];
    uint8 inverse[64];
    constexpr permutation_maps() : forward(), inverse()
    {
        for (int i = 0; i < 64; i++) {
            forward[i] = uint8(initial_permutation[i] - 1);
            inverse[initial_permutation[i] - 1] = uint8(i);
        }
    }
};
constexpr permutation_maps ip_maps;

// Output bit i (from the most significant) is input bit map[i].
uint64 permute(uint64 in, const uint8 map[64])
{
    uint64 out = 0;
    for (int i = 0; i < 64; i++) out = out << 1 | (in >> (63 - map[i]) & 1);
    return out;
}

inline uint32 rotl(uint32 x, int n) { return n ? (x << n) | (x >> (32 - n)) : x; }

// The round function: the 48-bit expansion of r as two 24-bit halves, the
// salt mask's bits swapped between them, the round key, the S-boxes and P.
inline uint32 feistel(uint32 r, uint32 key_left, uint32 key_right, uint32 salt_mask)
{
    // Group k of the expansion is input bits 4k to 4k + 5 (bit 0 being
    // bit 32): the top six bits of r rotated left by 4k - 1.
    uint32 left = (rotl(r, 31) >> 26) << 18 | (rotl(r, 3) >> 26) << 12 |
                  (rotl(r, 7) >> 26) << 6 | (rotl(r, 11) >> 26);
    uint32 right = (rotl(r, 15) >> 26) << 18 | (rotl(r, 19) >> 26) << 12 |
                   (rotl(r, 23) >> 26) << 6 | (rotl(r, 27) >> 26);
    uint32 swap = (left ^ right) & salt_mask;
    left ^= swap ^ key_left;
    right ^= swap ^ key_right;
    const auto &sp = sp_boxes.sp;
    return sp[0][left >> 18] | sp[1][left >> 12 & 63] | sp[2][left >> 6 & 63] |
           sp[3][left & 63] | sp[4][right >> 18] | sp[5][right >> 12 & 63] |
           sp[6][right >> 6 & 63] | sp[7][right & 63];
}

// The value of a setting character; bytes outside the alphabet are mapped
// too (as signed bytes), keeping the low six bits.
inline uint32 char_value(char c)
{
    int32 b = int32(int8(c));
    int32 v = b >= 'a' ? b - 'a' + 38 : b >= 'A' ? b - 'A' + 12 : b - '.';
    return uint32(v) & 63;
}

// The salt perturbation mask: bit 23 - i for every set bit i of the salt.
uint32 salt_mask_of(uint32 salt)
{
    uint32 mask = 0;
    for (int i = 0; i < 24; i++)
        if (salt >> i & 1) mask |= 1u << (23 - i);
    return mask;
}

inline uint32 load_be32(const uint8 *p)
{
    return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | uint32(p[3]);
}
inline void store_be32(uint8 *p, uint32 v)
{
    p[0] = uint8(v >> 24);
    p[1] = uint8(v >> 16);
    p[2] = uint8(v >> 8);
    p[3] = uint8(v);
}

// Six bits at a time from the most significant of a group of count*6 bits.
char *put_group(char *out, uint32 bits, int count)
{
    for (int i = count - 1; i >= 0; i--) *out++ = crypt_alphabet[bits >> (6 * i) & 63];
    return out;
}

} // namespace

namespace {

// The key buffer and its schedule, wiped on every way out.
struct des_key_material {
    uint8 keybuf[8];
    des_key_schedule schedule;
    ~des_key_material() { wipe(this, sizeof *this); }
};

} // namespace

char *des_crypt(const char *key, const char *setting, char *output)
{
    des_key_material m;
    const char *k = key;
    for (int i = 0; i < 8; i++) {
        m.keybuf[i] = uint8(uint8(*k) << 1);
        if (*k) k++;
    }
    __des_key_schedule(m.keybuf, &m.schedule);

    uint32 count, salt;
    char *out;
    if (setting[0] == '_') {
        count = salt = 0;
        for (int i = 0; i < 8; i++) {
            char c = setting[1 + i];
            uint32 v = char_value(c);
            if (c == '\0' || crypt_alphabet[v] != c) return nullptr;
            if (i < 4) count |= v << (6 * i);
            else salt |= v << (6 * (i - 4));
        }
        if (count == 0) return nullptr;
        // Longer keys fold in eight characters at a time.
        while (*k) {
            uint32 l, r;
            __des_run(load_be32(m.keybuf), load_be32(m.keybuf + 4), &l, &r, 1, 0, &m.schedule);
            store_be32(m.keybuf, l);
            store_be32(m.keybuf + 4, r);
            for (int i = 0; i < 8 && *k; i++, k++) m.keybuf[i] ^= uint8(uint8(*k) << 1);
            __des_key_schedule(m.keybuf, &m.schedule);
        }
        copy_bytes(output, setting, 9);
        out = output + 9;
    } else {
        for (int i = 0; i < 2; i++)
            if (setting[i] == '\0' || setting[i] == '\n' || setting[i] == ':') return nullptr;
        salt = char_value(setting[1]) << 6 | char_value(setting[0]);
        count = 25;
        output[0] = setting[0];
        output[1] = setting[1];
        out = output + 2;
    }

    uint32 l, r;
    __des_run(0, 0, &l, &r, count, salt_mask_of(salt), &m.schedule);
    out = put_group(out, l >> 8, 4);
    out = put_group(out, (l & 0xff) << 16 | r >> 16, 4);
    out = put_group(out, (r & 0xffff) << 2, 3);
    *out = '\0';
    return output;
}

} // namespace kelto::crypt

using namespace kelto::crypt;

extern "C" {

void __des_key_schedule(const uint8 key[8], des_key_schedule *schedule)
{
    uint64 block = 0;
    for (int i = 0; i < 8; i++) block = block << 8 | key[i];
    // C and D: the two 28-bit halves chosen by PC-1 (parity bits dropped).
    uint32 c = 0, d = 0;
    for (int i = 0; i < 28; i++) {
        c = c << 1 | uint32(block >> (64 - permuted_choice_1[i]) & 1);
        d = d << 1 | uint32(block >> (64 - permuted_choice_1[28 + i]) & 1);
    }
    for (int round = 0; round < 16; round++) {
        for (int s = 0; s < key_shifts[round]; s++) {
            c = ((c << 1) | (c >> 27)) & 0x0fffffffu;
            d = ((d << 1) | (d >> 27)) & 0x0fffffffu;
        }
        uint64 cd = uint64(c) << 28 | d;
        uint32 left = 0, right = 0;
        for (int i = 0; i < 24; i++) {
            left = left << 1 | uint32(cd >> (56 - permuted_choice_2[i]) & 1);
            right = right << 1 | uint32(cd >> (56 - permuted_choice_2[24 + i]) & 1);
        }
        schedule->left[round] = left;
        schedule->right[round] = right;
    }
}

void __des_run(uint32 left_in, uint32 right_in, uint32 *left_out, uint32 *right_out,
               uint32 count, uint32 salt_mask, const des_key_schedule *schedule)
{
    uint64 block = permute(uint64(left_in) << 32 | right_in, ip_maps.forward);
    uint32 l = uint32(block >> 32), r = uint32(block);
    // The final and initial permutations between passes cancel: each pass
    // starts from the previous one's swapped halves.
    for (uint32 pass = 0; pass < count; pass++) {
        for (int round = 0; round < 16; round++) {
            uint32 t = l ^ feistel(r, schedule->left[round], schedule->right[round], salt_mask);
            l = r;
            r = t;
        }
        uint32 t = l;
        l = r;
        r = t;
    }
    block = permute(uint64(l) << 32 | r, ip_maps.inverse);
    *left_out = uint32(block >> 32);
    *right_out = uint32(block);
}

void setkey(const char *key)
{
    uint8 bytes[8];
    for (int i = 0; i < 8; i++) {
        uint8 b = 0;
        for (int j = 0; j < 8; j++) b = uint8(b << 1 | (key[8 * i + j] & 1));
        bytes[i] = b;
    }
    if (crypt_state *state = __crypt_state(get_runtime_context()))
        __des_key_schedule(bytes, &state->schedule);
    wipe(bytes, sizeof bytes);
}

void encrypt(char block[64], int edflag)
{
    // Without state (no memory for it) the key is the all-zero one of a
    // program that never called setkey.
    static constexpr des_key_schedule zero_key{};
    crypt_state *state = __crypt_state(get_runtime_context());
    const des_key_schedule *schedule = state ? &state->schedule : &zero_key;
    des_key_schedule reversed;
    if (edflag != 0) {
        // Decryption: the same rounds with the round keys in reverse order.
        for (int i = 0; i < 16; i++) {
            reversed.left[i] = schedule->left[15 - i];
            reversed.right[i] = schedule->right[15 - i];
        }
        schedule = &reversed;
    }
    uint32 l = 0, r = 0;
    for (int i = 0; i < 32; i++) {
        l = l << 1 | uint32(block[i] & 1);
        r = r << 1 | uint32(block[32 + i] & 1);
    }
    __des_run(l, r, &l, &r, 1, 0, schedule);
    for (int i = 0; i < 32; i++) {
        block[i] = char(l >> (31 - i) & 1);
        block[32 + i] = char(r >> (31 - i) & 1);
    }
    if (edflag != 0) wipe(&reversed, sizeof reversed);
}

} // extern "C"
