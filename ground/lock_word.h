// A lock word: a lock taken and given back with one swap of a word while it
// is free, the exec mutex beside it used only to queue the tasks that find
// it held. The stream lock and the allocator's lock are built on it.
#pragma once

#include "os.h"

namespace kelto::core {

// `state` is 0 while the lock is free, 1 while a task holds it and 2 while
// it is held and another task may wait; `holder` is the task that holds it
// (written by that task only), `waiter` the task that waits first. The
// words may live inside another record's reserved bytes, hence may_alias.
struct __attribute__((may_alias)) lock_word {
    uint32 state;
    Task *holder;
    Task *waiter;
};
static_assert(sizeof(lock_word) == 12, "three words");

}  // namespace kelto::core

// The lock is held by another task: waits for it (on `mutex`, then on the
// holder's release) and takes it. The release that found a waiter wakes
// the first one. A task that waits for a lock it holds itself (a lock that
// is not taken again by its holder) is reported and stopped.
KELTO_EXTERN void __lock_word_wait(kelto::core::lock_word *word, APTR mutex, Task *task);
KELTO_EXTERN void __lock_word_wake(kelto::core::lock_word *word);

namespace kelto::core {

inline Task *lock_word_holder(const lock_word *word)
{
    return __atomic_load_n(&word->holder, __ATOMIC_RELAXED);
}

// Takes a free lock word. The acquiring order comes from a fence after the
// swap: the instruction that orders an acquiring swap by itself is a
// costly one under the emulator.
inline bool lock_word_take_free(lock_word *word)
{
    uint32 expected = 0;
    if (!__atomic_compare_exchange_n(&word->state, &expected, 1u, false, __ATOMIC_RELAXED,
                                     __ATOMIC_RELAXED))
        return false;
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    return true;
}

// Takes the lock for `task`, waiting on `mutex` while another task holds it.
inline void lock_word_take(lock_word *word, APTR mutex, Task *task)
{
    if (__builtin_expect(!lock_word_take_free(word), 0)) __lock_word_wait(word, mutex, task);
    __atomic_store_n(&word->holder, task, __ATOMIC_RELAXED);
}

// Takes the lock for `task` only when it is free.
inline bool lock_word_try(lock_word *word, Task *task)
{
    if (!lock_word_take_free(word)) return false;
    __atomic_store_n(&word->holder, task, __ATOMIC_RELAXED);
    return true;
}

// Gives the lock back (the caller holds it) and wakes a task that waits.
inline void lock_word_give(lock_word *word)
{
    __atomic_store_n(&word->holder, nullptr, __ATOMIC_RELAXED);
    if (__builtin_expect(__atomic_exchange_n(&word->state, 0u, __ATOMIC_RELEASE) == 2, 0))
        __lock_word_wake(word);
}

}  // namespace kelto::core
