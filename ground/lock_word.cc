// The slow paths of the lock word (ground/lock_word.h): the wait of a task
// that finds the lock held, and the wake of the first waiter.
#include "ground/context.h"

using kelto::core::lock_word;

bool kelto::core::lock_release_swaps = true;

// Only the task that holds the mutex waits on the lock word: the others
// queue on the mutex behind it. It names itself in `waiter` before it
// marks the word as waited for, and the holder's release swaps the word
// back to free before it reads `waiter`, so a release either lets the
// waiter's swap find the lock free or finds the waiter and signals it
// (SIGF_SINGLE, the signal of waits for a lock). A signal that comes after
// the waiter got the lock by itself is dropped at the next wait.
extern "C" void __lock_word_wait(lock_word *word, APTR mutex, Task *task)
{
    if (__builtin_expect(__atomic_load_n(&word->holder, __ATOMIC_RELAXED) == task, 0)) {
        // The holder of a lock that is not taken again would wait for
        // itself for ever.
        IExec->DebugPrintF(IExec,
                           "kelto.library: the task that holds a lock (0x%08lx) takes it again "
                           "(deadlock); the task stops\n",
                           (unsigned long)(uintptr)word);
        IExec->Alert(IExec, AT_DeadEnd | 0x0d);
        for (;;) IExec->RemTask(IExec, nullptr);
    }
    IExec->MutexObtain(IExec, mutex);
    IExec->SetSignal(IExec, 0, SIGF_SINGLE);
    for (;;) {
        __atomic_store_n(&word->waiter, task, __ATOMIC_SEQ_CST);
        if (__atomic_exchange_n(&word->state, 2u, __ATOMIC_SEQ_CST) == 0) break;
        IExec->Wait(IExec, SIGF_SINGLE);
    }
    __atomic_store_n(&word->waiter, nullptr, __ATOMIC_SEQ_CST);
    IExec->MutexRelease(IExec, mutex);
}

extern "C" void __lock_word_wake(lock_word *word)
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    Task *waiter = __atomic_load_n(&word->waiter, __ATOMIC_SEQ_CST);
    if (waiter) IExec->Signal(IExec, waiter, SIGF_SINGLE);
}
