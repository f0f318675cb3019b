// The arc4random family: an RC4 keystream per program, keyed from 128 bytes of
// "RANDOM:" (or, without the device, the time of day and the process id),
// keyed again after 1,600,000 bytes, with the first 1024 bytes after every
// keying thrown away. It shares the program's random_lock with random().
#include <fcntl.h>
#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#include "../ground/ground.h"
#include "string_internal.h"

namespace {

using kelto::core::semaphore_guard;

constexpr int32 seed_size = 128;
constexpr int32 bytes_per_key = 1600000;
constexpr int32 discarded = 1024;

uint8 next_byte(runtime_context *ctx)
{
    uint8 *s = ctx->arc4_sbox;
    uint8 i = static_cast<uint8>(ctx->arc4_ij[0] + 1);
    uint8 si = s[i];
    uint8 j = static_cast<uint8>(ctx->arc4_ij[1] + si);
    uint8 sj = s[j];
    s[i] = sj;
    s[j] = si;
    ctx->arc4_ij[0] = i;
    ctx->arc4_ij[1] = j;
    return s[static_cast<uint8>(si + sj)];
}

// The key schedule run on the running state.
void mix(runtime_context *ctx, const uint8 *data, int32 len)
{
    uint8 *s = ctx->arc4_sbox;
    uint8 i = static_cast<uint8>(ctx->arc4_ij[0] - 1);
    uint8 j = ctx->arc4_ij[1];
    for (int32 n = 0; n < 256; n++) {
        i = static_cast<uint8>(i + 1);
        uint8 si = s[i];
        j = static_cast<uint8>(j + si + data[n % len]);
        s[i] = s[j];
        s[j] = si;
    }
    ctx->arc4_ij[0] = i;
    ctx->arc4_ij[1] = i;
}

void fetch_seed(runtime_context *ctx)
{
    int32 fd = open("RANDOM:", O_RDONLY);
    bool ok = false;
    if (fd >= 0) {
        ok = read(fd, ctx->arc4_seed, seed_size) == seed_size;
        close(fd);
    }
    if (!ok) {
        struct timeval tv;
        gettimeofday(&tv, nullptr);
        uint32 words[3];
        words[0] = static_cast<uint32>(tv.tv_sec);
        words[1] = static_cast<uint32>(tv.tv_usec);
        words[2] = static_cast<uint32>(getpid());
        memcpy(ctx->arc4_seed, words, sizeof words);
    }
}

void stir_locked(runtime_context *ctx)
{
    if (!ctx->arc4_seeded) fetch_seed(ctx);
    ctx->arc4_seeded = 0;
    mix(ctx, ctx->arc4_seed, seed_size);
    for (int32 k = 0; k < discarded; k++) next_byte(ctx);
    ctx->arc4_count = bytes_per_key;
    ctx->arc4_ready = 1;
}

// Keys the state when it needs it; true when it did.
bool key_when_needed(runtime_context *ctx)
{
    if (ctx->arc4_ready && ctx->arc4_count > 0) return false;
    stir_locked(ctx);
    return true;
}

// After a keying, a fresh seed waits for the next one (read without the lock).
void refill_seed(runtime_context *ctx)
{
    fetch_seed(ctx);
    ctx->arc4_seeded = 1;
}

} // namespace

extern "C" uint32_t arc4random(void)
{
    runtime_context *ctx = get_runtime_context();
    bool keyed;
    uint32 value;
    {
        semaphore_guard guard(ctx->random_lock);
        keyed = key_when_needed(ctx);
        value = static_cast<uint32>(next_byte(ctx)) << 24;
        value |= static_cast<uint32>(next_byte(ctx)) << 16;
        value |= static_cast<uint32>(next_byte(ctx)) << 8;
        value |= next_byte(ctx);
        ctx->arc4_count -= 4;
    }
    if (keyed) refill_seed(ctx);
    return value;
}

extern "C" void arc4random_buf(void *buf, size_t n)
{
    if (n == 0) return;
    runtime_context *ctx = get_runtime_context();
    uint8 *out = static_cast<uint8 *>(buf);
    bool keyed = false;
    {
        semaphore_guard guard(ctx->random_lock);
        for (size_t k = 0; k < n; k++) {
            if (key_when_needed(ctx)) keyed = true;
            out[n - 1 - k] = next_byte(ctx);
            ctx->arc4_count--;
        }
    }
    if (keyed) refill_seed(ctx);
}

extern "C" uint32_t arc4random_uniform(uint32_t upper)
{
    if (upper < 2) return 0;
    // 2^32 mod upper: the draws below it would favour the small results.
    uint32 min = upper > 0x80000000u ? 0u - upper : (0u - 2u * upper) % upper;
    uint32 r;
    do r = arc4random();
    while (r < min);
    return r % upper;
}

extern "C" void arc4random_stir(void)
{
    runtime_context *ctx = get_runtime_context();
    semaphore_guard guard(ctx->random_lock);
    stir_locked(ctx);
}

extern "C" void arc4random_addrandom(unsigned char *data, int len)
{
    runtime_context *ctx = get_runtime_context();
    semaphore_guard guard(ctx->random_lock);
    key_when_needed(ctx);
    // Nothing to mix for an empty or negative length (the schedule would
    // divide by it).
    if (data && len > 0) mix(ctx, data, len);
}
