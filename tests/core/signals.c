/* Software signals: handlers, masks, pending signals, sigaction flags and
 * the set functions. */
#include <errno.h>
#include <signal.h>
#include <stddef.h>

#include "kelto_test.h"

/* Raises software signals within the program and checks what the handlers recorded. The handlers
   count runs per signal number in caught, and the tests compare those counts after each raise,
   mask change or sigwait. Handlers and the signal mask outlast a test, so the tests that change
   them put the defaults or the old mask back before they end. */
static int caught[40];
static int last_signal;

static void count(int sig)
{
    caught[sig]++;
    last_signal = sig;
}

/* Raises its own signal only on the first run, so even if raise did nest, the recursion would stop
   at a count of 2. */
static void nested(int sig)
{
    caught[sig]++;
    if (caught[sig] == 1) raise(sig); /* recorded as pending, not nested */
}

KT_TEST(raise_runs_handlers)
{
    KT_EQ_INT(raise(0), 0);
    KT_EQ_INT(raise(SIGUSR1), 0); /* default: ignored */
    KT_CHECK(signal(SIGUSR1, count) == SIG_DFL);
    KT_EQ_INT(raise(SIGUSR1), 0);
    /* The count is not cleared first, so this test must run before any other that counts SIGUSR1. */
    KT_EQ_INT(caught[SIGUSR1], 1);
    KT_EQ_INT(last_signal, SIGUSR1);
    KT_CHECK(signal(SIGUSR1, SIG_IGN) == count);
    KT_EQ_INT(raise(SIGUSR1), 0);
    KT_EQ_INT(caught[SIGUSR1], 1);
    errno = 0;
    KT_EQ_INT(raise(33), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_CHECK(signal(33, count) == SIG_ERR);
    signal(SIGUSR1, SIG_DFL);
}

KT_TEST(blocked_stays_pending)
{
    sigset_t set, old;
    signal(SIGUSR2, count);
    caught[SIGUSR2] = 0;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR2);
    KT_EQ_INT(sigprocmask(SIG_BLOCK, &set, &old), 0);
    KT_EQ_INT(raise(SIGUSR2), 0);
    KT_EQ_INT(caught[SIGUSR2], 0);
    /* unblocking does not deliver it */
    KT_EQ_INT(sigprocmask(SIG_SETMASK, &old, NULL), 0);
    KT_EQ_INT(caught[SIGUSR2], 0);
    /* a wait for it takes the pending one at once */
    KT_EQ_INT(sigprocmask(SIG_BLOCK, &set, NULL), 0);
    /* Starts at 0 so that the check below proves sigwait stored the number. */
    int sig = 0;
    KT_EQ_INT(sigwait(&set, &sig), 0);
    KT_EQ_INT(sig, SIGUSR2);
    sigprocmask(SIG_SETMASK, &old, NULL);
    signal(SIGUSR2, SIG_DFL);
    errno = 0;
    KT_EQ_INT(sigprocmask(3, &set, NULL), -1);
    KT_EQ_INT(errno, EINVAL);
}

KT_TEST(no_nesting)
{
    /* nested raises again only when its count reaches 1, so a count left over would skip the inner
       raise. */
    caught[SIGHUP] = 0;
    signal(SIGHUP, nested);
    raise(SIGHUP);
    KT_EQ_INT(caught[SIGHUP], 1);
    signal(SIGHUP, SIG_DFL);
}

KT_TEST(sigaction_reset_once)
{
    struct sigaction act, old;
    act.sa_handler = count;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESETHAND;
    caught[SIGUSR1] = 0;
    KT_EQ_INT(sigaction(SIGUSR1, &act, &old), 0);
    /* Holds only if earlier tests put SIGUSR1 back to its default. */
    KT_CHECK(old.sa_handler == SIG_DFL);
    raise(SIGUSR1);
    raise(SIGUSR1); /* now the default: ignored */
    KT_EQ_INT(caught[SIGUSR1], 1);
    errno = 0;
    KT_EQ_INT(sigaction(SIGKILL, &act, NULL), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(sigaction(SIGSTOP, &act, NULL), -1);
}

KT_TEST(set_functions)
{
    sigset_t s;
    KT_EQ_INT(sigemptyset(&s), 0);
    KT_EQ_INT(sigaddset(&s, 0), 0);  /* outside 1..31: unchanged */
    KT_EQ_INT(sigaddset(&s, 32), 0);
    KT_EQ_INT(sigismember(&s, 5), 0);
    KT_EQ_INT(sigaddset(&s, 5), 0);
    KT_EQ_INT(sigismember(&s, 5), 1);
    /* Unlike sigaddset, which accepts 0 and 32 and returns 0, sigdelset reports them as errors. */
    KT_EQ_INT(sigdelset(&s, 0), -1);
    KT_EQ_INT(sigdelset(&s, 32), -1);
    KT_EQ_INT(sigdelset(&s, 5), 0);
    KT_EQ_INT(sigismember(&s, 5), 0);
    KT_EQ_INT(sigfillset(&s), 0);
    KT_EQ_INT(sigismember(&s, 31), 1);
    /* Signal n is bit n, not n - 1: 14 gives 16384. */
    KT_EQ_INT(sigmask(14), 1 << 14);
    KT_EQ_INT(sigmask(0), 0);
    KT_EQ_INT(sigmask(32), 0);
    errno = 0;
    KT_EQ_INT(sigemptyset(NULL), -1);
    KT_EQ_INT(errno, EFAULT);
}

KT_TEST(kill_self_and_others)
{
    errno = 0;
    KT_EQ_INT(kill(0x7FFFFFF0, SIGTERM), -1);
    KT_EQ_INT(errno, ESRCH);
}

KT_MAIN(raise_runs_handlers, blocked_stays_pending, no_nesting, sigaction_reset_once,
        set_functions, kill_self_and_others)
