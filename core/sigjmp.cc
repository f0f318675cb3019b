// The signal-mask half of sigsetjmp and siglongjmp: bytes 464..467 of the
// buffer hold the mask-saved flag, bytes 468..471 the saved blocked mask.
#include <setjmp.h>
#include <signal.h>

#include "core_internal.h"

static_assert(sizeof(sigset_t) == 4, "the saved mask is one word of the buffer");

namespace {
constexpr int sig_block = 0;
constexpr int sig_setmask = 2;

int32 *saved_flag(void *env)
{
    return reinterpret_cast<int32 *>(static_cast<uint8 *>(env) + 464);
}

sigset_t *saved_mask(void *env)
{
    return reinterpret_cast<sigset_t *>(static_cast<uint8 *>(env) + 468);
}
} // namespace

extern "C" int __sigjmp_save(sigjmp_buf env, int savemask)
{
    if (savemask == 0) {
        *saved_flag(env) = 0;
    } else {
        *saved_flag(env) = sigprocmask(sig_block, nullptr, saved_mask(env)) == 0 ? 1 : 0;
    }
    return 0;
}

extern "C" void siglongjmp(sigjmp_buf env, int value)
{
    if (*saved_flag(env)) sigprocmask(sig_setmask, saved_mask(env), nullptr);
    __longjmp(env, value == 0 ? 1 : value);
}
