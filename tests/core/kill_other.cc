/* kill of another running program. The test starts a second copy of itself
 * in the background (dos SystemTags, asynchronous); the copy says when it
 * waits in sigsuspend. kill with SIGUSR1 leaves it waiting, SIGTERM reaches
 * it as Ctrl-C and ends it with 20; once it has gone its process id gives
 * ESRCH. */
#include <errno.h>
#include <signal.h>
#include <string.h>

#include "kelto_test.h"
#include "platform/include/os/dos.h"
#include "platform/include/os/exec.h"

extern "C" ExecIFace *__sdk_IExec;

namespace {

constexpr uint32 ready_signal = SIGBREAKF_CTRL_F;
constexpr uint32 ended_signal = SIGBREAKF_CTRL_D;
constexpr char target_name[] = "kill target";

// Shared by the test and the copy it starts (one address space).
struct meeting {
    Task *test;
    volatile uint32 pid;
    volatile int32 status;
    volatile int32 ended;
};

DosIFace *idos;
Library *dos_base;
char **program_argv;

bool open_dos()
{
    dos_base = __sdk_IExec->OpenLibrary(__sdk_IExec, "dos.library", 0);
    if (dos_base)
        idos = reinterpret_cast<DosIFace *>(
            __sdk_IExec->GetInterface(__sdk_IExec, dos_base, "main", 1, nullptr));
    return idos != nullptr;
}

void close_dos()
{
    if (idos) __sdk_IExec->DropInterface(__sdk_IExec, reinterpret_cast<Interface *>(idos));
    if (dos_base) __sdk_IExec->CloseLibrary(__sdk_IExec, dos_base);
}

// Waits up to five seconds for one of `mask`; returns what came.
uint32 wait_for(uint32 mask)
{
    for (int tick = 0; tick < 250; tick++) {
        uint32 got = __sdk_IExec->SetSignal(__sdk_IExec, 0, mask) & mask;
        if (got) return got;
        idos->Delay(idos, 1);
    }
    return 0;
}

void hex(char *out, uint32 v)
{
    out[0] = '0';
    out[1] = 'x';
    for (int i = 0; i < 8; i++) out[2 + i] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 15];
    out[10] = '\0';
}

uint32 parse_hex(const char *s)
{
    uint32 v = 0;
    for (s += 2; *s; s++) v = v * 16 + static_cast<uint32>(*s <= '9' ? *s - '0' : *s - 'a' + 10);
    return v;
}

// Runs on the copy's process when it ends.
void copy_ended(int32 status, int32 data)
{
    meeting *m = reinterpret_cast<meeting *>(static_cast<uintptr>(data));
    m->status = status;
    m->ended = 1;
    __sdk_IExec->Signal(__sdk_IExec, m->test, ended_signal);
}

// The copy: tells the test its process id, then waits.
int run_target(meeting *m)
{
    m->pid = idos->GetPID(idos, nullptr, GPID_PROCESS);
    __sdk_IExec->Signal(__sdk_IExec, m->test, ready_signal);
    sigset_t none;
    sigemptyset(&none);
    sigsuspend(&none);
    return 5; // woken without SIGINT ending the program
}

KT_TEST(kill_reaches_another_program)
{
    static meeting m;
    m.test = __sdk_IExec->FindTask(__sdk_IExec, nullptr);
    __sdk_IExec->SetSignal(__sdk_IExec, 0, ready_signal | ended_signal);

    char address[11];
    hex(address, static_cast<uint32>(reinterpret_cast<uintptr>(&m)));
    static char command[600];
    strcpy(command, "\"");
    strcat(command, program_argv[0]);
    strcat(command, "\" target ");
    strcat(command, address);
    KT_EQ_INT(idos->SystemTags(idos, command, SYS_Asynch, TRUE, NP_Name, target_name, NP_ExitCode,
                               copy_ended, NP_ExitData, &m, TAG_DONE),
              0);
    KT_EQ_UINT(wait_for(ready_signal), ready_signal);
    KT_CHECK(m.pid != 0);
    if (!m.pid) return;
    const int pid = static_cast<int>(m.pid);

    // Signals other than SIGINT, SIGQUIT and SIGTERM are dropped.
    KT_EQ_INT(kill(pid, SIGUSR1), 0);
    idos->Delay(idos, 5);
    KT_EQ_INT(m.ended, 0);

    KT_EQ_INT(kill(pid, SIGTERM), 0);
    KT_EQ_UINT(wait_for(ended_signal), ended_signal);
    KT_EQ_INT(m.ended, 1);
    KT_EQ_INT(m.status, 20);

    // Wait until the copy's process has gone; its id is then nobody's.
    for (int tick = 0; tick < 250 && __sdk_IExec->FindTask(__sdk_IExec, target_name); tick++)
        idos->Delay(idos, 1);
    KT_CHECK(__sdk_IExec->FindTask(__sdk_IExec, target_name) == nullptr);
    errno = 0;
    KT_EQ_INT(kill(pid, SIGTERM), -1);
    KT_EQ_INT(errno, ESRCH);
}

} // namespace

int main(int argc, char **argv)
{
    if (!open_dos()) return 1;
    int status;
    if (argc == 3 && strcmp(argv[1], "target") == 0) {
        status = run_target(reinterpret_cast<meeting *>(static_cast<uintptr>(parse_hex(argv[2]))));
    } else {
        static const kt_fn fns[] = {kill_reaches_another_program};
        program_argv = argv;
        status = kt_run(fns, 1, "kill_reaches_another_program");
    }
    close_dos();
    return status;
}
