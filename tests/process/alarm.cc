/* alarm and ualarm: SIGALRM raised to a handler on the timer process while
 * the program waits in pause, the previous values they report, and
 * alarm(0) stopping the timer process. */
#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "kelto_test.h"
#include "../../platform/include/os/exec.h"

extern "C" ExecIFace *__sdk_IExec;

namespace {

volatile int alarms;
const char *volatile handler_task_name;

void on_alarm(int sig)
{
    if (sig == SIGALRM) alarms++;
    handler_task_name = __sdk_IExec->FindTask(__sdk_IExec, NULL)->node.name;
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

// The timer process leaves on its own schedule once told to: wait for it to
// be gone, for at most five seconds (a loaded host may take a while).
bool timer_process_ends()
{
    for (int i = 0; i < 500 && timer_process_exists(); i++) usleep(10000);
    return !timer_process_exists();
}

} // namespace

KT_TEST(alarm_raises_sigalrm_to_a_handler)
{
    signal(SIGALRM, on_alarm);
    alarms = 0;
    handler_task_name = NULL;
    long long t0 = now_us();
    KT_EQ_UINT(alarm(1), 0);
    errno = 0;
    /* the handled expiry wakes pause */
    KT_EQ_INT(pause(), -1);
    KT_EQ_INT(errno, EINTR);
    long long took = now_us() - t0;
    KT_EQ_INT(alarms, 1);
    KT_CHECK(took >= 950000 && took < 2500000);
    KT_EQ_STR(handler_task_name, "ITIMER_TASK");
    /* a one-shot timer ends after its expiry */
    KT_CHECK(timer_process_ends());
    signal(SIGALRM, SIG_DFL);
}

KT_TEST(alarm_reports_the_previous_value)
{
    KT_EQ_UINT(alarm(5), 1); /* the value the test above armed */
    KT_CHECK(timer_process_exists());
    KT_EQ_UINT(alarm(0), 5);
    KT_CHECK(timer_process_ends());
    KT_EQ_UINT(alarm(0), 0);

    /* microseconds round the seconds up */
    struct itimerval v = {{0, 0}, {2, 500000}};
    KT_EQ_INT(setitimer(ITIMER_REAL, &v, NULL), 0);
    KT_EQ_UINT(alarm(0), 3);
    KT_CHECK(timer_process_ends());
}

KT_TEST(ualarm_reports_microseconds)
{
    KT_EQ_UINT(ualarm(500000, 0), 0);
    KT_EQ_UINT(ualarm(500000, 0), 500000);
    /* values past a second are passed as given */
    KT_EQ_UINT(ualarm(1500000, 0), 500000);
    struct itimerval cur;
    KT_EQ_INT(getitimer(ITIMER_REAL, &cur), 0);
    KT_EQ_INT(cur.it_interval.tv_usec, 0);
    KT_EQ_UINT(ualarm(0, 0), 1500000);
    KT_CHECK(timer_process_ends());

    /* a periodic ualarm keeps raising */
    signal(SIGALRM, on_alarm);
    alarms = 0;
    ualarm(30000, 30000);
    for (int i = 0; i < 100 && alarms < 3; i++) usleep(10000);
    KT_CHECK(alarms >= 3);
    KT_EQ_UINT(ualarm(0, 0), 30000);
    KT_CHECK(timer_process_ends());
    signal(SIGALRM, SIG_DFL);
}

KT_MAIN(alarm_raises_sigalrm_to_a_handler, alarm_reports_the_previous_value,
        ualarm_reports_microseconds)
