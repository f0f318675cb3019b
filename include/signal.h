/* Software signals of the program (BSD numbering). */
#ifndef _SIGNAL_H
#define _SIGNAL_H

#include <kelto/cdefs.h>
#include <kelto/types.h>
#include <kelto/time_types.h>

#ifndef __KELTO_DEF_sigset_t
#define __KELTO_DEF_sigset_t
typedef __kelto_sigset_t sigset_t;
#endif
#ifndef __KELTO_DEF_pid_t
#define __KELTO_DEF_pid_t
typedef __kelto_pid_t pid_t;
#endif

typedef int sig_atomic_t;
typedef void (*sig_t)(int);
typedef void (*sighandler_t)(int);

#define SIGHUP 1
#define SIGINT 2
#define SIGQUIT 3
#define SIGILL 4
#define SIGTRAP 5
#define SIGABRT 6
#define SIGIOT SIGABRT
#define SIGEMT 7
#define SIGFPE 8
#define SIGKILL 9
#define SIGBUS 10
#define SIGSEGV 11
#define SIGSYS 12
#define SIGPIPE 13
#define SIGALRM 14
#define SIGTERM 15
#define SIGURG 16
#define SIGSTOP 17
#define SIGTSTP 18
#define SIGCONT 19
#define SIGCHLD 20
#define SIGTTIN 21
#define SIGTTOU 22
#define SIGIO 23
#define SIGXCPU 24
#define SIGXFSZ 25
#define SIGVTALRM 26
#define SIGPROF 27
#define SIGWINCH 28
#define SIGLOST 29
#define SIGUSR1 30
#define SIGUSR2 31

/* Signals are 1 to 31; a set has bit n for signal n. */
#define NSIG 32
#define _NSIG NSIG

#define SIG_DFL ((void (*)(int))0)
#define SIG_IGN ((void (*)(int))1)
#define SIG_ERR ((void (*)(int))-1)

/* how of sigprocmask */
#define SIG_BLOCK 0
#define SIG_UNBLOCK 1
#define SIG_SETMASK 2

/* sa_flags */
#define SA_RESETHAND 0x1 /* back to SIG_DFL after one delivery */
#define SA_NODEFER 0x2   /* do not block the signal in its own handler */

struct sigaction {
    void (*sa_handler)(int);
    sigset_t sa_mask;
    int sa_flags;
};

/* What the signal waits report: only si_signo is filled in. */
typedef struct {
    int si_signo;
    int si_errno;
    int si_code;
    int __si_reserved[5];
} siginfo_t;

__KELTO_BEGIN_DECLS

void (*signal(int sig, void (*handler)(int)))(int);
int raise(int sig);
int kill(pid_t pid, int sig);
int sigaction(int sig, const struct sigaction *__KELTO_RESTRICT act,
              struct sigaction *__KELTO_RESTRICT oact);

/* BSD masks: sigmask gives the bit of a signal (0 outside 1 to 31). */
int sigmask(int sig);
int sigblock(int mask);
int sigsetmask(int mask);

int sigprocmask(int how, const sigset_t *__KELTO_RESTRICT set, sigset_t *__KELTO_RESTRICT oset);
int sigismember(const sigset_t *set, int sig);
int sigemptyset(sigset_t *set);
int sigfillset(sigset_t *set);
int sigdelset(sigset_t *set, int sig);
int sigaddset(sigset_t *set, int sig);

int sigsuspend(const sigset_t *mask);
/* is_signal 0 (the BSD mask form) is refused with -1. */
int __sigpause(int sig, int is_signal);
#define sigpause(sig) __sigpause((sig), 1)
int sigwait(const sigset_t *__KELTO_RESTRICT set, int *__KELTO_RESTRICT sig);
int sigwaitinfo(const sigset_t *__KELTO_RESTRICT set, siginfo_t *__KELTO_RESTRICT info);
int sigtimedwait(const sigset_t *__KELTO_RESTRICT set, siginfo_t *__KELTO_RESTRICT info,
                 const struct timespec *__KELTO_RESTRICT timeout);

__KELTO_END_DECLS

#endif
