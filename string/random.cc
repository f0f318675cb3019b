// Pseudo-random numbers: rand and srand (a 64-bit linear congruential
// generator per program), rand_r (a 32-bit generator with a tempering step
// whose state the caller holds), random and its relatives (the additive
// feedback generator, whose default table is shared by every program), the
// rand48 family (one library-wide state) and getrandom, which reads the
// "RANDOM:" device.
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "../ground/ground.h"
#include "string_internal.h"

// The library-wide tables: one copy for all programs while the library is loaded.
// Word 0 of the random() table is its packed state word, words 1 to 31 the
// degree-31 table.
extern "C" {
__attribute__((visibility("hidden"))) uint32 __random_table[32] = {
    0x00000000, 0x5851f42d, 0xc0b18ccf, 0xcbb5f646, 0xc7033129, 0x30705b04, 0x20fd5db4,
    0x9a8b7f78, 0x502959d8, 0xab894868, 0x6c0356a7, 0x88cdb7ff, 0xb477d43f, 0x70a3a52b,
    0xa8e4baf1, 0xfd8341fc, 0x8ae16fd9, 0x742d2f7a, 0x0d1f0796, 0x76035e09, 0x40f7702c,
    0x6fa72ca5, 0xaaa84157, 0x58a0df74, 0xc74a0364, 0xae533cc4, 0x04185faf, 0x6de3b115,
    0x0cab8628, 0xf043bfa4, 0x398150e9, 0x37521657,
};

// X[0..2] (X[0] least significant), a[0..2], c.
__attribute__((visibility("hidden"))) uint16 __rand48_state[7] = {
    0, 0, 0, 0xE66D, 0xDEEC, 0x5, 0xB,
};
__attribute__((visibility("hidden"))) uint16 __seed48_saved[3] = {0, 0, 0};
}

namespace {

using kelto::core::semaphore_guard;

constexpr uint64 lcg64_multiplier = 6364136223846793005ull;

uint32 lcg31(uint32 x)
{
    return (1103515245u * x + 12345u) & 0x7FFFFFFFu;
}

void srandom_locked(runtime_context *ctx, uint32 seed)
{
    uint32 *x = ctx->random_state;
    int32 n = ctx->random_n;
    if (n == 0) {
        x[0] = seed;
        return;
    }
    ctx->random_i = (n == 31 || n == 7) ? 3 : 1;
    ctx->random_j = 0;
    uint64 s = seed;
    for (int32 k = 0; k < n; k++) {
        s = s * lcg64_multiplier + 1;
        x[k] = static_cast<uint32>(s >> 32);
    }
    x[0] |= 1;
}

// The packed word goes into the word before the current table; its address
// is the buffer the caller handed over (or the library's own table).
char *save_state_locked(runtime_context *ctx)
{
    uint32 *word = ctx->random_state - 1;
    *word = (static_cast<uint32>(ctx->random_n) << 16) |
            ((static_cast<uint32>(ctx->random_i) & 0xFF) << 8) |
            (static_cast<uint32>(ctx->random_j) & 0xFF);
    return reinterpret_cast<char *>(word);
}

void load_state_locked(runtime_context *ctx, char *state)
{
    uint32 *word = reinterpret_cast<uint32 *>(state);
    ctx->random_n = static_cast<int32>(*word >> 16);
    ctx->random_i = static_cast<int32>((*word >> 8) & 0xFF);
    ctx->random_j = static_cast<int32>(*word & 0xFF);
    ctx->random_state = word + 1;
}

uint64 load48(const uint16 *x)
{
    return static_cast<uint64>(x[0]) | static_cast<uint64>(x[1]) << 16 |
           static_cast<uint64>(x[2]) << 32;
}

void store48(uint16 *x, uint64 v)
{
    x[0] = static_cast<uint16>(v);
    x[1] = static_cast<uint16>(v >> 16);
    x[2] = static_cast<uint16>(v >> 32);
}

// One step of the 48-bit generator on X with the library-wide a and c.
uint64 rand48_step(uint16 *xsubi)
{
    uint64 a = load48(__rand48_state + 3);
    uint64 x = (a * load48(xsubi) + __rand48_state[6]) & 0xFFFFFFFFFFFFull;
    store48(xsubi, x);
    return x;
}

} // namespace

extern "C" int rand(void)
{
    runtime_context *ctx = __current_context();
    ctx->rand_seed = ctx->rand_seed * lcg64_multiplier + 1;
    return static_cast<int>(ctx->rand_seed >> 33);
}

extern "C" void srand(unsigned int seed)
{
    get_runtime_context()->rand_seed = static_cast<uint32>(seed - 1u);
}

extern "C" int rand_r(unsigned int *seedp)
{
    __check_break(get_runtime_context());
    *seedp = *seedp * 1103515245u + 12345u;
    uint32 x = *seedp;
    x ^= x >> 11;
    x ^= (x << 7) & 0x9D2C5680u;
    x ^= (x << 15) & 0xEFC60000u;
    x ^= x >> 18;
    return static_cast<int>(x >> 1);
}

extern "C" long random(void)
{
    runtime_context *ctx = __current_context();
    semaphore_guard guard(ctx->random_lock);
    uint32 *x = ctx->random_state;
    int32 n = ctx->random_n;
    if (n == 0) {
        x[0] = lcg31(x[0]);
        return static_cast<long>(x[0]);
    }
    int32 i = ctx->random_i, j = ctx->random_j;
    x[i] += x[j];
    long result = static_cast<long>(x[i] >> 1);
    if (++i >= n) i = 0;
    if (++j >= n) j = 0;
    ctx->random_i = i;
    ctx->random_j = j;
    return result;
}

extern "C" void srandom(unsigned int seed)
{
    runtime_context *ctx = get_runtime_context();
    semaphore_guard guard(ctx->random_lock);
    srandom_locked(ctx, seed);
}

extern "C" char *initstate(unsigned int seed, char *state, size_t size)
{
    if (size < 8) return nullptr;
    runtime_context *ctx = get_runtime_context();
    semaphore_guard guard(ctx->random_lock);
    char *previous = save_state_locked(ctx);
    ctx->random_n = size < 32 ? 0 : size < 64 ? 7 : size < 128 ? 15 : size < 256 ? 31 : 63;
    ctx->random_state = reinterpret_cast<uint32 *>(state) + 1;
    srandom_locked(ctx, seed);
    save_state_locked(ctx);
    return previous;
}

extern "C" char *setstate(char *state)
{
    runtime_context *ctx = get_runtime_context();
    semaphore_guard guard(ctx->random_lock);
    char *previous = save_state_locked(ctx);
    load_state_locked(ctx, state);
    return previous;
}

// ---------------------------------------------------------------------------
// rand48

extern "C" double erand48(unsigned short xsubi[3])
{
    uint64 x = rand48_step(xsubi);
    // 1.0 with X as the top 48 bits of the fraction is 1 + X / 2^48 exactly.
    union {
        uint64 bits;
        double value;
    } u;
    u.bits = 0x3FF0000000000000ull | (x << 4);
    return u.value - 1.0;
}

extern "C" double drand48(void)
{
    return erand48(__rand48_state);
}

extern "C" long nrand48(unsigned short xsubi[3])
{
    return static_cast<long>(rand48_step(xsubi) >> 17);
}

extern "C" long lrand48(void)
{
    return nrand48(__rand48_state);
}

extern "C" long jrand48(unsigned short xsubi[3])
{
    return static_cast<long>(static_cast<int32>(static_cast<uint32>(rand48_step(xsubi) >> 16)));
}

extern "C" long mrand48(void)
{
    return jrand48(__rand48_state);
}

extern "C" unsigned short *seed48(unsigned short seed16v[3])
{
    for (int k = 0; k < 3; k++) __seed48_saved[k] = __rand48_state[k];
    for (int k = 0; k < 3; k++) __rand48_state[k] = seed16v[k];
    return __seed48_saved;
}

extern "C" void srand48(long seedval)
{
    unsigned short seed[3] = {0x330E, static_cast<uint16>(seedval),
                              static_cast<uint16>(static_cast<uint32>(seedval) >> 16)};
    seed48(seed);
}

extern "C" void lcong48(unsigned short param[7])
{
    for (int k = 0; k < 7; k++) __rand48_state[k] = param[k];
}

// ---------------------------------------------------------------------------
// getrandom

extern "C" ssize_t getrandom(void *buffer, size_t length, unsigned int flags)
{
    runtime_context *ctx = get_runtime_context();
    int32 &fd = ctx->random_device_fd[(flags & GRND_RANDOM) ? 1 : 0];
    if (fd < 0) {
        int32 opened = open("RANDOM:", O_RDONLY | ((flags & GRND_NONBLOCK) ? O_NONBLOCK : 0));
        if (opened < 0) {
            int32 e = *__errno_r(ctx);
            // No device: also an unmounted one, which the system reports as
            // such (ENXIO) rather than as a missing name.
            if (e == ENOENT || e == ENOTDIR || e == ENXIO) __set_errno_r(ctx, ENOSYS);
            return -1;
        }
        fd = opened;
    }
    return read(fd, buffer, length);
}
