// A small program file for the platform tests. It records what it was
// started with in the resource "testprog.resource" that the test publishes
// and returns its own run count, so that two loads can be told apart.
// Without the resource (run by kelto-run) its first word says what to do:
// "exit N" returns N, "show" prints its arguments, two shell variables and
// its current directory, "leak" leaves exec memory allocated, "deadend"
// raises a dead-end alert, "background FILE" starts "slowwrite FILE" (wait
// a second, then write "written" to FILE) asynchronously and returns at
// once, "hang" starts "forever" (hold 100 bytes and wait for ever)
// asynchronously and returns, "open" leaves a lock and a file handle open,
// "change NAME" writes "changed" into the file NAME, reads it back, empties
// it and changes its protection and date, "syncchild" runs "waitbreak" (wait
// for Ctrl-C, then return 7) synchronously and returns its status,
// "crashtask FILE" starts "slowwrite FILE" in the background and a task that
// writes through a null pointer, then waits for Ctrl-C; "overflow" starts a
// task whose stack overflows and waits; "selfcrash" writes through a null
// pointer itself, "linger FILE" starts a task that writes "written" to FILE
// after a second, and returns at once.
#include "include/os/dos.h"

namespace {

struct ProgramReport {
    Library header;       // node name "testprog.resource"
    char args[256];       // the argument string _start was given
    int32 length;         // its length
    char arg_str[256];    // GetArgStr
    char program_name[256];
    char progdir[256];    // NameFromLock of GetProgramDir
    int32 runs;           // times any copy ran
    int32 end_early;      // non-zero: return with Forbid held
    Hook *callback;       // called before the program returns, when set
};

int32 run_count; // per loaded copy

void copy(char *dst, const char *src, int n)
{
    int i = 0;
    if (src)
        for (; i < n - 1 && src[i]; i++) dst[i] = src[i];
    dst[i] = 0;
}

bool starts(const char *s, const char *word)
{
    while (*word)
        if (*s++ != *word++) return false;
    return true;
}

int32 show(ExecIFace *iexec, DosIFace *idos, const char *args);

int *volatile nowhere = nullptr;
volatile int32 deep_enough = 0x7fffffff;

void crash_entry(APTR)
{
    *nowhere = 1;
}

int32 recurse(int32 n)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(n);
    if (n >= deep_enough) return 0;
    return recurse(n + 1) + frame[0];
}

void overflow_entry(APTR)
{
    recurse(0);
}

DosIFace *linger_dos;
char linger_name[256];

void linger_entry(APTR)
{
    linger_dos->Delay(linger_dos, 50);
    BPTR fh = linger_dos->Open(linger_dos, linger_name, MODE_NEWFILE);
    if (!fh) return;
    linger_dos->Write(linger_dos, fh, "written\n", 8);
    linger_dos->Close(linger_dos, fh);
}

int32 command(ExecIFace *iexec, const char *args)
{
    if (starts(args, "exit ")) {
        int32 n = 0;
        for (const char *p = args + 5; *p >= '0' && *p <= '9'; p++) n = n * 10 + (*p - '0');
        return n;
    }
    if (starts(args, "leak")) {
        iexec->AllocVecTags(iexec, 100, TAG_DONE);
        return 0;
    }
    if (starts(args, "deadend")) {
        iexec->Alert(iexec, AT_DeadEnd | 0x42);
        return 0;
    }
    if (starts(args, "forever")) {
        iexec->AllocVecTags(iexec, 100, TAG_DONE);
        iexec->Wait(iexec, SIGBREAKF_CTRL_F);
        return 0;
    }
    Library *dos = iexec->OpenLibrary(iexec, "dos.library", 52);
    DosIFace *idos = reinterpret_cast<DosIFace *>(iexec->GetInterface(iexec, dos, "main", 1, nullptr));
    int32 rc = 10;
    if (starts(args, "linger ")) {
        // The task keeps its own dos interface: this one goes with the program.
        Library *dos2 = iexec->OpenLibrary(iexec, "dos.library", 52);
        linger_dos = reinterpret_cast<DosIFace *>(iexec->GetInterface(iexec, dos2, "main", 1, nullptr));
        copy(linger_name, args + 7, sizeof linger_name);
        for (char *p = linger_name; *p; p++)
            if (*p == '\n') *p = 0;
        rc = iexec->CreateTaskTags(iexec, "linger", 0, reinterpret_cast<APTR>(&linger_entry), 0,
                                   TAG_DONE) ? 0 : 20;
    } else if (starts(args, "selfcrash")) {
        *nowhere = 2;
        rc = 0;
    } else if (starts(args, "overflow")) {
        iexec->CreateTaskTags(iexec, "deep", 0, reinterpret_cast<APTR>(&overflow_entry), 0, TAG_DONE);
        iexec->Wait(iexec, SIGBREAKF_CTRL_C);
        rc = 0;
    } else if (starts(args, "waitbreak")) {
        rc = iexec->Wait(iexec, SIGBREAKF_CTRL_C) == SIGBREAKF_CTRL_C ? 7 : 20;
    } else if (starts(args, "syncchild")) {
        char self[256], line[300];
        idos->GetProgramName(idos, self, sizeof self);
        int n = 0;
        for (const char *p = self; *p && n < 280; p++) line[n++] = *p;
        for (const char *p = " waitbreak"; *p; p++) line[n++] = *p;
        line[n] = 0;
        rc = idos->SystemTags(idos, line, TAG_DONE);
    } else if (starts(args, "background ") || starts(args, "hang") || starts(args, "crashtask ")) {
        // Runs this program again in the background.
        char self[256], line[600];
        idos->GetProgramName(idos, self, sizeof self);
        const char *what = starts(args, "hang") ? "forever" : "slowwrite ";
        int n = 0;
        for (const char *p = self; *p && n < 300; p++) line[n++] = *p;
        line[n++] = ' ';
        for (const char *p = what; *p; p++) line[n++] = *p;
        if (!starts(args, "hang"))
            for (const char *p = args + (starts(args, "crashtask ") ? 10 : 11);
                 *p && *p != '\n' && n < 590; p++)
                line[n++] = *p;
        line[n] = 0;
        rc = idos->SystemTags(idos, line, SYS_Asynch, TRUE, SYS_Input,
                              idos->Open(idos, "NIL:", MODE_OLDFILE), SYS_Output,
                              idos->Open(idos, "NIL:", MODE_NEWFILE), TAG_DONE);
        if (starts(args, "crashtask ")) {
            iexec->CreateTaskTags(iexec, "crasher", 0, reinterpret_cast<APTR>(&crash_entry), 0,
                                  TAG_DONE);
            iexec->Wait(iexec, SIGBREAKF_CTRL_C);
        }
    } else if (starts(args, "slowwrite ")) {
        char name[256];
        int n = 0;
        for (const char *p = args + 10; *p && *p != '\n' && n < 255; p++) name[n++] = *p;
        name[n] = 0;
        idos->Delay(idos, 50);
        BPTR fh = idos->Open(idos, name, MODE_NEWFILE);
        rc = fh && idos->Write(idos, fh, "written\n", 8) == 8 ? 0 : 20;
        if (fh) idos->Close(idos, fh);
    } else if (starts(args, "change ")) {
        char name[256], back[8] = {};
        int n = 0;
        for (const char *p = args + 7; *p && *p != '\n' && n < 255; p++) name[n++] = *p;
        name[n] = 0;
        rc = 0;
        BPTR fh = idos->Open(idos, name, MODE_OLDFILE);
        if (!fh || idos->Write(idos, fh, "changed", 7) != 7) rc = 1;
        if (fh) idos->Close(idos, fh);
        fh = idos->Open(idos, name, MODE_OLDFILE);
        if (!fh || idos->Read(idos, fh, back, 7) != 7 || !starts(back, "changed")) rc = 2;
        if (fh) idos->Close(idos, fh);
        fh = idos->Open(idos, name, MODE_NEWFILE);
        if (!fh) rc = 3;
        else idos->Close(idos, fh);
        if (!idos->SetProtection(idos, name, FIBF_WRITE | FIBF_DELETE)) rc = 4;
        DateStamp old_date = {1, 0, 0};
        if (!idos->SetDate(idos, name, &old_date)) rc = 5;
    } else if (starts(args, "open")) {
        idos->Lock(idos, "", SHARED_LOCK);
        idos->Open(idos, "NIL:", MODE_OLDFILE);
        rc = 0;
    } else if (starts(args, "show")) {
        rc = show(iexec, idos, args);
    }
    iexec->DropInterface(iexec, reinterpret_cast<Interface *>(idos));
    iexec->CloseLibrary(iexec, dos);
    return rc;
}

int32 show(ExecIFace *, DosIFace *idos, const char *args)
{
    char local[64], global[64], dir[256];
    if (idos->GetVar(idos, "LOCALV", local, sizeof local, GVF_LOCAL_ONLY) < 0) copy(local, "-", 2);
    if (idos->GetVar(idos, "GLOBALV", global, sizeof global, GVF_GLOBAL_ONLY) < 0) copy(global, "-", 2);
    if (!idos->NameFromLock(idos, idos->GetCurrentDir(idos), dir, sizeof dir)) copy(dir, "-", 2);
    idos->Printf(idos, "args=[%s] local=%s global=%s dir=%s\n", args, local, global, dir);
    return 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32 _start(const char *args, int32 length,
                                                               ExecBase *sysbase)
{
    ExecIFace *iexec = sysbase->main_interface;
    ProgramReport *r = static_cast<ProgramReport *>(iexec->OpenResource(iexec, "testprog.resource"));
    run_count++;
    if (!r) return command(iexec, args);
    Library *dos = iexec->OpenLibrary(iexec, "dos.library", 52);
    DosIFace *idos = reinterpret_cast<DosIFace *>(iexec->GetInterface(iexec, dos, "main", 1, nullptr));
    copy(r->args, args, sizeof r->args);
    r->length = length;
    copy(r->arg_str, idos->GetArgStr(idos), sizeof r->arg_str);
    if (!idos->GetProgramName(idos, r->program_name, sizeof r->program_name)) r->program_name[0] = 0;
    if (!idos->NameFromLock(idos, idos->GetProgramDir(idos), r->progdir, sizeof r->progdir))
        r->progdir[0] = 0;
    r->runs++;
    iexec->DropInterface(iexec, reinterpret_cast<Interface *>(idos));
    iexec->CloseLibrary(iexec, dos);
    if (r->end_early) iexec->Forbid(iexec); // returns with Forbid held
    if (r->callback) r->callback->entry(r->callback, nullptr, nullptr);
    return run_count;
}
