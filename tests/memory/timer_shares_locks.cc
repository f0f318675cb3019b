/* The locks of a program's record once a task of the library's own reaches
 * it: the interval timer's process runs the SIGALRM handler on the
 * program's record, so the handler's stream writes and allocations meet the
 * main process's. The program takes both locks many times before the timer
 * process exists (while it is alone with its record) and goes on while the
 * handler runs; every line written by either side must be in the file once
 * and whole, and every block must keep its bytes. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include "kelto_test.h"

namespace {

constexpr int lines_per_alarm = 40;
constexpr int alarms_wanted = 30;
const char main_line[] = "main:0123456789abcdef\n";
const char timer_line[] = "timer:ghijklmnopqrstu\n";

FILE *shared;
volatile int alarms;
volatile int handler_errors;

/* A block filled with `seed`, checked and freed: false when another task's
   block overlapped it. */
bool churn_block(unsigned size, unsigned char seed)
{
    unsigned char *p = static_cast<unsigned char *>(malloc(size));
    if (!p) return false;
    memset(p, seed, size);
    bool intact = true;
    for (unsigned i = 0; i < size; i++) intact = intact && p[i] == seed;
    free(p);
    return intact;
}

void on_alarm(int)
{
    for (int i = 0; i < lines_per_alarm; i++) {
        if (fputs(timer_line, shared) < 0) handler_errors++;
        if (!churn_block(16 + (unsigned)i * 8, 0xA5)) handler_errors++;
    }
    alarms++;
}

} // namespace

KT_TEST(stream_and_allocator_shared_with_the_timer_process)
{
    shared = fopen("T:timer_shares_locks", "w+");
    KT_CHECK(shared != nullptr);
    if (!shared) return;
    KT_EQ_INT(setvbuf(shared, nullptr, _IOFBF, 1024), 0);

    /* The first locks, taken while the program is alone with its record. */
    long main_lines = 0;
    int main_errors = 0;
    for (int i = 0; i < 200; i++, main_lines++) {
        if (fputs(main_line, shared) < 0) main_errors++;
        if (!churn_block(24, 0x5A)) main_errors++;
    }

    KT_CHECK(signal(SIGALRM, on_alarm) != SIG_ERR);
    struct itimerval every = {{0, 2000}, {0, 2000}};
    KT_EQ_INT(setitimer(ITIMER_REAL, &every, nullptr), 0);
    for (long spins = 0; alarms < alarms_wanted && spins < 50000000; spins++, main_lines++) {
        if (fputs(main_line, shared) < 0) main_errors++;
        if (!churn_block(24 + (unsigned)(spins & 15) * 4, 0x5A)) main_errors++;
    }
    struct itimerval stop = {{0, 0}, {0, 0}};
    KT_EQ_INT(setitimer(ITIMER_REAL, &stop, nullptr), 0);
    /* A handler that had started when the timer was stopped ends first. */
    int seen = alarms;
    usleep(100000);
    KT_CHECK(alarms >= alarms_wanted);
    KT_EQ_INT(alarms, seen);
    KT_EQ_INT(main_errors, 0);
    KT_EQ_INT(handler_errors, 0);

    KT_EQ_INT(fflush(shared), 0);
    rewind(shared);
    char line[64];
    long mains = 0, timers = 0, others = 0;
    while (fgets(line, sizeof line, shared)) {
        if (strcmp(line, main_line) == 0) mains++;
        else if (strcmp(line, timer_line) == 0) timers++;
        else others++;
    }
    KT_EQ_INT(others, 0);
    KT_EQ_INT(mains, main_lines);
    KT_EQ_INT(timers, (long)alarms * lines_per_alarm);
    KT_EQ_INT(fclose(shared), 0);
    remove("T:timer_shares_locks");
}

KT_MAIN(stream_and_allocator_shared_with_the_timer_process)
