/* The real-time interval timer: setitimer and getitimer (ITIMER_REAL only),
 * the timer process "ITIMER_TASK" that it starts and stops, periodic
 * expiries, a blocked SIGALRM ending the process, arming again after an
 * expiry, the timed signal wait built on the timer, and a program that ends
 * with the timer running (the memory check of the run sees what is left). */
#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "kelto_test.h"
#include "../../platform/include/os/exec.h"

extern "C" ExecIFace *__sdk_IExec;

namespace {

volatile int alarms;
Task *volatile handler_task;

void count_alarm(int sig)
{
    if (sig == SIGALRM) alarms++;
    handler_task = __sdk_IExec->FindTask(__sdk_IExec, NULL);
}

long long now_us()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

bool timer_process_exists()
{
    return __sdk_IExec->FindTask(__sdk_IExec, "ITIMER_TASK") != NULL;
}

int arm(long value_s, long value_us, long interval_s, long interval_us)
{
    struct itimerval v = {{interval_s, interval_us}, {value_s, value_us}};
    return setitimer(ITIMER_REAL, &v, NULL);
}

// Polls (up to about a second) until `alarms` reaches n.
bool wait_alarms(int n)
{
    for (int i = 0; i < 100 && alarms < n; i++) usleep(10000);
    return alarms >= n;
}

bool wait_process_gone()
{
    for (int i = 0; i < 100 && timer_process_exists(); i++) usleep(10000);
    return !timer_process_exists();
}

} // namespace

KT_TEST(only_the_real_timer)
{
    static const struct {
        int which;
        int null_record;
        int err;
    } cases[] = {
        {3, 0, EINVAL}, {-1, 0, EINVAL}, {3, 1, EINVAL}, {0, 1, EFAULT},
        {1, 0, ENOSYS}, {2, 0, ENOSYS},  {1, 1, EFAULT},
    };
    struct itimerval v = {{0, 0}, {1, 0}};
    KT_FOR_CASES(i, cases)
    {
        errno = 0;
        KT_EQ_INT(setitimer(cases[i].which, cases[i].null_record ? NULL : &v, NULL), -1);
        KT_EQ_INT(errno, cases[i].err);
        errno = 0;
        KT_EQ_INT(getitimer(cases[i].which, cases[i].null_record ? NULL : &v), -1);
        KT_EQ_INT(errno, cases[i].err);
    }
    /* none of them started a timer */
    KT_CHECK(!timer_process_exists());
}

KT_TEST(set_and_get_round_trip)
{
    struct itimerval first = {{0, 300000}, {2, 0}}, second = {{1, 5}, {3, 7}}, zero = {{0, 0}, {0, 0}};
    struct itimerval old = {{9, 9}, {9, 9}};
    KT_EQ_INT(setitimer(ITIMER_REAL, &first, &old), 0);
    KT_EQ_INT(old.it_value.tv_sec, 0);
    KT_EQ_INT(old.it_value.tv_usec, 0);
    KT_EQ_INT(old.it_interval.tv_usec, 0);
    KT_CHECK(timer_process_exists());

    usleep(50000);
    struct itimerval cur;
    KT_EQ_INT(getitimer(ITIMER_REAL, &cur), 0);
    KT_EQ_INT(cur.it_interval.tv_sec, 0);
    KT_EQ_INT(cur.it_interval.tv_usec, 300000);
    /* it_value is the time gone in the current period, counted from when
       the timer process began it: within the first 2 s period however
       loaded the host is, and growing while the period runs */
    long long gone = (long long)cur.it_value.tv_sec * 1000000 + cur.it_value.tv_usec;
    KT_CHECK(gone >= 0 && gone < 2000000);
    KT_CHECK(cur.it_value.tv_usec >= 0 && cur.it_value.tv_usec < 1000000);
    usleep(30000);
    struct itimerval later;
    KT_EQ_INT(getitimer(ITIMER_REAL, &later), 0);
    long long gone_later = (long long)later.it_value.tv_sec * 1000000 + later.it_value.tv_usec;
    KT_CHECK(gone_later > gone && gone_later < 2000000);

    /* re-arming reports the values last armed, and keeps one process */
    KT_EQ_INT(setitimer(ITIMER_REAL, &second, &old), 0);
    KT_EQ_INT(old.it_interval.tv_sec, 0);
    KT_EQ_INT(old.it_interval.tv_usec, 300000);
    KT_EQ_INT(old.it_value.tv_sec, 2);
    KT_EQ_INT(old.it_value.tv_usec, 0);
    KT_EQ_INT(getitimer(ITIMER_REAL, &cur), 0);
    KT_EQ_INT(cur.it_interval.tv_sec, 1);
    KT_EQ_INT(cur.it_interval.tv_usec, 5);
    /* the timer process begins the new period as soon as it has seen the
       new values: the time gone starts again from 0 */
    for (int i = 0; i < 100; i++) {
        getitimer(ITIMER_REAL, &cur);
        gone = (long long)cur.it_value.tv_sec * 1000000 + cur.it_value.tv_usec;
        if (gone < 40000) break;
        usleep(5000);
    }
    KT_CHECK(gone >= 0 && gone < 40000);

    /* a zero value stops the process before setitimer returns */
    KT_EQ_INT(setitimer(ITIMER_REAL, &zero, &old), 0);
    KT_EQ_INT(old.it_value.tv_sec, 3);
    KT_EQ_INT(old.it_value.tv_usec, 7);
    KT_CHECK(!timer_process_exists());
    /* disarming with no timer is harmless */
    KT_EQ_INT(setitimer(ITIMER_REAL, &zero, NULL), 0);
}

KT_TEST(periodic_until_disarmed)
{
    signal(SIGALRM, count_alarm);
    alarms = 0;
    handler_task = NULL;
    KT_EQ_INT(arm(0, 30000, 0, 30000), 0);
    usleep(300000);
    int seen = alarms;
    KT_CHECK(seen >= 4 && seen <= 11);
    /* the handler runs on the timer process */
    KT_CHECK(handler_task != NULL && handler_task != __sdk_IExec->FindTask(__sdk_IExec, NULL));
    KT_EQ_INT(arm(0, 0, 0, 0), 0);
    seen = alarms;
    usleep(100000);
    KT_EQ_INT(alarms, seen);
    KT_CHECK(!timer_process_exists());
    signal(SIGALRM, SIG_DFL);
}

KT_TEST(blocked_alarm_ends_the_process)
{
    signal(SIGALRM, count_alarm);
    alarms = 0;
    KT_EQ_INT(arm(0, 20000, 0, 20000), 0);
    KT_CHECK(wait_alarms(2));
    sigset_t s, old;
    sigemptyset(&s);
    sigaddset(&s, SIGALRM);
    sigprocmask(SIG_BLOCK, &s, &old);
    int seen = alarms;
    KT_CHECK(wait_process_gone());
    usleep(50000);
    KT_CHECK(alarms <= seen + 1); /* at most one that was already under way */
    sigprocmask(SIG_SETMASK, &old, NULL);

    /* the ended process is no longer the program's timer: arming starts a
       new one */
    seen = alarms;
    KT_EQ_INT(arm(0, 20000, 0, 0), 0);
    KT_CHECK(wait_alarms(seen + 1));
    KT_CHECK(wait_process_gone());
    signal(SIGALRM, SIG_DFL);
}

KT_TEST(arming_again_after_an_expiry)
{
    signal(SIGALRM, count_alarm);
    alarms = 0;
    /* a zero interval expires once */
    KT_EQ_INT(arm(0, 20000, 0, 0), 0);
    KT_CHECK(wait_alarms(1));
    KT_CHECK(wait_process_gone());
    usleep(60000);
    KT_EQ_INT(alarms, 1);
    KT_EQ_INT(arm(0, 20000, 0, 0), 0);
    KT_CHECK(wait_alarms(2));
    KT_CHECK(wait_process_gone());
    KT_EQ_INT(alarms, 2);
    signal(SIGALRM, SIG_DFL);
}

namespace {

void rearm_alarm(int)
{
    if (++alarms < 3) ualarm(20000, 0);
}

} // namespace

KT_TEST(handler_arms_the_next_expiry)
{
    signal(SIGALRM, rearm_alarm);
    alarms = 0;
    ualarm(20000, 0);
    KT_CHECK(wait_alarms(3));
    KT_CHECK(wait_process_gone());
    usleep(60000);
    KT_EQ_INT(alarms, 3);
    signal(SIGALRM, SIG_DFL);
}

KT_TEST(timed_signal_wait_runs_out)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    struct timespec timeout = {0, 200000000};
    /* twice in a row: the first wait's timer must not be taken for a
       running one by the second */
    for (int round = 0; round < 2; round++) {
        long long t0 = now_us();
        errno = 0;
        KT_EQ_INT(sigtimedwait(&set, NULL, &timeout), -1);
        KT_EQ_INT(errno, EAGAIN);
        long long took = now_us() - t0;
        KT_CHECK(took >= 190000 && took < 1500000);
    }
    KT_CHECK(wait_process_gone());
    /* SIGALRM is back at its default action and not blocked */
    sigset_t mask;
    sigprocmask(SIG_BLOCK, NULL, &mask);
    KT_EQ_INT(sigismember(&mask, SIGALRM), 0);
}

/* Last: the program ends while a periodic timer runs; the run's memory
   check reports anything the timer process left. */
KT_TEST(program_ends_with_the_timer_running)
{
    signal(SIGALRM, count_alarm);
    alarms = 0;
    KT_EQ_INT(arm(0, 30000, 0, 30000), 0);
    KT_CHECK(wait_alarms(2));
    KT_CHECK(timer_process_exists());
}

KT_MAIN(only_the_real_timer, set_and_get_round_trip, periodic_until_disarmed,
        blocked_alarm_ends_the_process, arming_again_after_an_expiry, handler_arms_the_next_expiry,
        timed_signal_wait_runs_out, program_ends_with_the_timer_running)
