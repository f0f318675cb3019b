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

// Whether `task` is the only task that can reach the lock words of its
// record (its record's count of other tasks is 0; ground/context.h). Such a
// task takes and gives back its locks with plain loads and stores: no
// other task can see them half done. A task without a record of its own
// always counts as one of several.
inline bool lock_words_alone(Task *task);

// The give-back of a lock that other tasks may wait for swaps the word
// rather than storing it and fencing: set on the 4xx models, whose full
// fence (sync) the emulator runs as a no-op, so that a plain load after
// the store could miss a task that has just named itself as waiter. It is
// set by the open routine and starts set, the form that is sound on every
// model.
KELTO_HIDDEN extern bool lock_release_swaps;

inline Task *lock_word_holder(const lock_word *word)
{
    return __atomic_load_n(&word->holder, __ATOMIC_RELAXED);
}

// Takes a free lock word; `alone` as lock_words_alone tells. With other
// tasks, one compare-and-swap; the acquiring order comes from a fence after
// it: the instruction that orders an acquiring swap by itself is a costly
// one under the emulator.
inline bool lock_word_take_free(lock_word *word, bool alone)
{
    if (__builtin_expect(alone, 1)) {
        if (__atomic_load_n(&word->state, __ATOMIC_RELAXED) != 0) return false;
        __atomic_store_n(&word->state, 1u, __ATOMIC_RELAXED);
        __atomic_signal_fence(__ATOMIC_ACQUIRE);
        return true;
    }
    uint32 expected = 0;
    if (!__atomic_compare_exchange_n(&word->state, &expected, 1u, false, __ATOMIC_RELAXED,
                                     __ATOMIC_RELAXED))
        return false;
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    return true;
}

// Takes the lock for `task`, waiting on `mutex` while another task holds it.
inline void lock_word_take(lock_word *word, APTR mutex, Task *task, bool alone)
{
    if (__builtin_expect(!lock_word_take_free(word, alone), 0)) __lock_word_wait(word, mutex, task);
    __atomic_store_n(&word->holder, task, __ATOMIC_RELAXED);
}

inline void lock_word_take(lock_word *word, APTR mutex, Task *task)
{
    lock_word_take(word, mutex, task, lock_words_alone(task));
}

// Takes the lock for `task` only when it is free; `alone` as
// lock_words_alone tells.
inline bool lock_word_try(lock_word *word, Task *task, bool alone)
{
    if (!lock_word_take_free(word, alone)) return false;
    __atomic_store_n(&word->holder, task, __ATOMIC_RELAXED);
    return true;
}

inline bool lock_word_try(lock_word *word, Task *task)
{
    return lock_word_try(word, task, lock_words_alone(task));
}

inline uint32 lock_word_state(const lock_word *word)
{
    return __atomic_load_n(&word->state, __ATOMIC_RELAXED);
}

// Takes for `task` a lock that it has found free (lock_word_state 0) while
// it is alone (lock_words_alone): plain stores, as lock_word_take_free.
inline void lock_word_take_found_free(lock_word *word, Task *task)
{
    __atomic_store_n(&word->state, 1u, __ATOMIC_RELAXED);
    __atomic_signal_fence(__ATOMIC_ACQUIRE);
    __atomic_store_n(&word->holder, task, __ATOMIC_RELAXED);
}

// Gives the lock back (the caller holds it; `alone` as when it is taken)
// and wakes a task that waits. With other tasks: the store that frees the
// word comes after the fence that orders the holder's work before it, and
// a full fence parts it from the look at `waiter`, which a waiter sets
// before its swap of the word: either the waiter's swap finds the word
// free, or the release finds the waiter.
inline void lock_word_give(lock_word *word, bool alone)
{
    __atomic_store_n(&word->holder, nullptr, __ATOMIC_RELAXED);
    if (__builtin_expect(alone, 1)) {
        __atomic_signal_fence(__ATOMIC_RELEASE);
        __atomic_store_n(&word->state, 0u, __ATOMIC_RELAXED);
        return;
    }
    if (lock_release_swaps) {
        if (__builtin_expect(__atomic_exchange_n(&word->state, 0u, __ATOMIC_RELEASE) == 2, 0))
            __lock_word_wake(word);
        return;
    }
    __atomic_thread_fence(__ATOMIC_RELEASE);
    __atomic_store_n(&word->state, 0u, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    if (__builtin_expect(__atomic_load_n(&word->waiter, __ATOMIC_RELAXED) != nullptr, 0))
        __lock_word_wake(word);
}

// Gives the lock back for its holder, the calling task.
inline void lock_word_give(lock_word *word)
{
    lock_word_give(word, lock_words_alone(lock_word_holder(word)));
}

}  // namespace kelto::core
