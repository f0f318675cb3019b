/* Non-local jumps: the non-volatile registers come back, the value rules,
 * unaligned buffers, the signal-mask form. */
#include <setjmp.h>
#include <signal.h>
#include <stddef.h>

#include "kelto_test.h"

/* jump_and_check(env, fn): loads known values into r14-r31 and f14-f31,
 * calls setjmp(env) through the slot, and on the direct return clobbers them
 * all and calls fn(env), which longjmps back with 5; then it counts the
 * registers that did not come back (result = mismatches * 1000 + value). */
extern int jump_and_check(void *env, void (*fn)(void *));
__asm__(
    "\t.text\n\t.align 2\n\t.globl jump_and_check\n\t.type jump_and_check,@function\n"
    "jump_and_check:\n"
    "\tstwu 1,-256(1)\n\tmflr 0\n\tstw 0,260(1)\n"
    "\tstmw 14,16(1)\n"                      /* save the caller's r14-r31 */
    "\tstfd 14,88(1)\n\tstfd 15,96(1)\n\tstfd 16,104(1)\n\tstfd 17,112(1)\n"
    "\tstfd 18,120(1)\n\tstfd 19,128(1)\n\tstfd 20,136(1)\n\tstfd 21,144(1)\n"
    "\tstfd 22,152(1)\n\tstfd 23,160(1)\n\tstfd 24,168(1)\n\tstfd 25,176(1)\n"
    "\tstfd 26,184(1)\n\tstfd 27,192(1)\n\tstfd 28,200(1)\n\tstfd 29,208(1)\n"
    "\tstfd 30,216(1)\n\tstfd 31,224(1)\n"
    "\tstw 3,232(1)\n\tstw 4,236(1)\n"
    /* known values: rN = N; fN = 2^52 + N */
    "\tli 14,14\n\tli 15,15\n\tli 16,16\n\tli 17,17\n\tli 18,18\n\tli 19,19\n"
    "\tli 20,20\n\tli 21,21\n\tli 22,22\n\tli 23,23\n\tli 24,24\n\tli 25,25\n"
    "\tli 26,26\n\tli 27,27\n\tli 28,28\n\tli 29,29\n\tli 30,30\n\tli 31,31\n"
    "\tlis 5,0x4330\n\tstw 5,240(1)\n"
    "\t.irp n,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31\n"
    "\tli 5,\\n\n\tstw 5,244(1)\n\tlfd \\n,240(1)\n"
    "\t.endr\n"
    "\tlwz 3,232(1)\n\tbl setjmp\n"
    "\tcmpwi 3,0\n\tbne 1f\n"
    /* direct return: clobber everything, then jump */
    "\tli 14,-1\n\tli 15,-1\n\tli 16,-1\n\tli 17,-1\n\tli 18,-1\n\tli 19,-1\n"
    "\tli 20,-1\n\tli 21,-1\n\tli 22,-1\n\tli 23,-1\n\tli 24,-1\n\tli 25,-1\n"
    "\tli 26,-1\n\tli 27,-1\n\tli 28,-1\n\tli 29,-1\n\tli 30,-1\n\tli 31,-1\n"
    "\t.irp n,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31\n"
    "\tfsub \\n,\\n,\\n\n"
    "\t.endr\n"
    "\tlwz 3,232(1)\n\tlwz 0,236(1)\n\tmtctr 0\n\tbctrl\n"
    "\tli 3,-1\n\tb 2f\n"
    "1:\n"
    /* returned through longjmp with r3: count the registers that differ */
    "\tmr 6,3\n\tli 3,0\n"
    "\t.irp n,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31\n"
    "\tcmpwi \\n,\\n\n\tbeq 3f\n\taddi 3,3,1\n3:\n"
    "\tli 5,\\n\n\tstw 5,244(1)\n\tlfd 0,240(1)\n\tfcmpu 0,0,\\n\n\tbeq 4f\n\taddi 3,3,1\n4:\n"
    "\t.endr\n"
    "\tmulli 3,3,1000\n\tadd 3,3,6\n"
    "2:\n"
    "\tlmw 14,16(1)\n"
    "\tlfd 14,88(1)\n\tlfd 15,96(1)\n\tlfd 16,104(1)\n\tlfd 17,112(1)\n"
    "\tlfd 18,120(1)\n\tlfd 19,128(1)\n\tlfd 20,136(1)\n\tlfd 21,144(1)\n"
    "\tlfd 22,152(1)\n\tlfd 23,160(1)\n\tlfd 24,168(1)\n\tlfd 25,176(1)\n"
    "\tlfd 26,184(1)\n\tlfd 27,192(1)\n\tlfd 28,200(1)\n\tlfd 29,208(1)\n"
    "\tlfd 30,216(1)\n\tlfd 31,224(1)\n"
    "\tlwz 0,260(1)\n\tmtlr 0\n\taddi 1,1,256\n\tblr\n"
    "\t.size jump_and_check,.-jump_and_check\n");

static void jump5(void *env)
{
    longjmp(env, 5);
}

KT_TEST(registers_restored)
{
    /* the buffer at every offset 0 and 4 modulo 8 */
    static union { double align; char bytes[sizeof(jmp_buf) + 16]; } storage;
    for (int offset = 0; offset <= 4; offset += 4) {
        void *env = storage.bytes + offset;
        KT_EQ_INT(jump_and_check(env, jump5), 5);
    }
}

static jmp_buf env0;
static volatile int reached;

KT_TEST(value_rules)
{
    reached = 0;
    int r = setjmp(env0);
    if (r == 0) {
        reached = 1;
        longjmp(env0, 0);
    }
    KT_EQ_INT(r, 1); /* longjmp with 0 gives 1 */
    KT_EQ_INT(reached, 1);

    static sigjmp_buf senv;
    r = sigsetjmp(senv, 0);
    if (r == 0) siglongjmp(senv, 0);
    KT_EQ_INT(r, 1);

    volatile int pass = 0;
    r = sigsetjmp(senv, 0);
    pass++;
    if (pass == 1) __longjmp(senv, 0);
    KT_EQ_INT(r, 0); /* __longjmp keeps 0 */
    KT_EQ_INT(pass, 2);
}

KT_TEST(signal_mask_form)
{
    static sigjmp_buf senv;
    sigset_t none, usr1, now;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, NULL);
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);

    if (sigsetjmp(senv, 1) == 0) {
        sigprocmask(SIG_BLOCK, &usr1, NULL);
        siglongjmp(senv, 1);
    }
    sigprocmask(SIG_BLOCK, NULL, &now);
    KT_EQ_INT(sigismember(&now, SIGUSR1), 0); /* the mask came back */

    if (sigsetjmp(senv, 0) == 0) {
        sigprocmask(SIG_BLOCK, &usr1, NULL);
        siglongjmp(senv, 1);
    }
    sigprocmask(SIG_BLOCK, NULL, &now);
    KT_EQ_INT(sigismember(&now, SIGUSR1), 1); /* not saved: stays changed */
    sigprocmask(SIG_SETMASK, &none, NULL);
}

/* Leaving a handler by a jump ends its signal's in-progress state, so the
 * next raise runs the handler again instead of being kept as pending (the
 * alarm-and-jump timeout idiom). */
static sigjmp_buf handler_senv;
static jmp_buf handler_env;
static volatile int handler_runs;
static volatile int jump_kind;

enum { by_siglongjmp, by_longjmp, by__longjmp };

static void jump_out(int sig)
{
    (void)sig;
    handler_runs++;
    if (jump_kind == by_siglongjmp) siglongjmp(handler_senv, 1);
    if (jump_kind == by__longjmp) _longjmp(handler_senv, 1);
    longjmp(handler_env, 1);
}

static void leave_handler_three_times(int kind, int by_sigaction)
{
    jump_kind = kind;
    handler_runs = 0;
    if (by_sigaction) {
        struct sigaction sa;
        sa.sa_handler = jump_out;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        KT_EQ_INT(sigaction(SIGALRM, &sa, NULL), 0);
    } else {
        signal(SIGALRM, jump_out);
    }
    for (volatile int round = 0; round < 3; round++) {
        int jumped = kind == by_longjmp ? setjmp(handler_env) : sigsetjmp(handler_senv, 1);
        if (jumped == 0) {
            raise(SIGALRM);
            KT_CHECK(!"the handler ran and returned, or did not run");
            break;
        }
        KT_EQ_INT(handler_runs, round + 1);
    }
    KT_EQ_INT(handler_runs, 3);
    signal(SIGALRM, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, NULL);
}

KT_TEST(jump_out_of_handler_ends_in_progress)
{
    static const struct {
        int kind;
        int by_sigaction;
    } cases[] = {
        {by_siglongjmp, 0}, {by_siglongjmp, 1}, {by_longjmp, 0}, {by__longjmp, 0},
    };
    KT_FOR_CASES(i, cases) leave_handler_three_times(cases[i].kind, cases[i].by_sigaction);
}

/* A jump that stays inside the handler does not leave it: a raise after it
 * is still kept as pending. */
static volatile int inner_runs;
static volatile int inner_raise_result;

static void jump_inside(int sig)
{
    jmp_buf inner;
    inner_runs++;
    if (setjmp(inner) == 0) longjmp(inner, 1);
    if (inner_runs == 1) inner_raise_result = raise(sig);
}

KT_TEST(jump_inside_handler_keeps_in_progress)
{
    inner_runs = 0;
    signal(SIGUSR1, jump_inside);
    KT_EQ_INT(raise(SIGUSR1), 0);
    KT_EQ_INT(inner_raise_result, 0);
    KT_EQ_INT(inner_runs, 1); /* the inner raise was recorded, not nested */
    signal(SIGUSR1, SIG_DFL);
}

KT_MAIN(registers_restored, value_rules, signal_mask_form, jump_out_of_handler_ends_in_progress,
        jump_inside_handler_keeps_in_progress)
