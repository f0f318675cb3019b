/* Standard input that grows after its end was read: the wrapper
 * (run_growing_input.sh) gives the program a host file holding "ab" as
 * standard input and assigns GROW: to the file's directory. The program
 * reads to the end, appends "cd" to the file through dos.library, still meets
 * the end (it stays until clearerr), reads on after clearerr, and pushes a
 * byte back: ungetc clears the end-of-file indicator. */
#include <stdio.h>

#include "kelto_test.h"
#include "platform/include/os/dos.h"
#include "platform/include/os/exec.h"

extern "C" ExecIFace *__sdk_IExec;

namespace {

bool append_to_input(const char *text, int32 length)
{
    Library *base = __sdk_IExec->OpenLibrary(__sdk_IExec, "dos.library", 52);
    if (!base) return false;
    auto *idos = reinterpret_cast<DosIFace *>(__sdk_IExec->GetInterface(__sdk_IExec, base, "main", 1, nullptr));
    bool ok = false;
    if (idos) {
        BPTR file = idos->Open(idos, "GROW:input", MODE_OLDFILE);
        if (file) {
            ok = idos->ChangeFilePosition(idos, file, 0, OFFSET_END) != 0 &&
                 idos->Write(idos, file, text, length) == length;
            ok = idos->Close(idos, file) && ok;
        }
        __sdk_IExec->DropInterface(__sdk_IExec, reinterpret_cast<Interface *>(idos));
    }
    __sdk_IExec->CloseLibrary(__sdk_IExec, base);
    return ok;
}

} // namespace

KT_TEST(ungetc_after_the_end_clears_it)
{
    char buf[4];
    KT_EQ_INT(getchar(), 'a');
    KT_EQ_INT(getchar(), 'b');
    KT_EQ_INT(getchar(), EOF);
    KT_EQ_INT(feof(stdin), 1);

    KT_CHECK(append_to_input("cd", 2));
    /* End of file stays, though more input arrived, until clearerr. */
    KT_EQ_INT(getchar(), EOF);
    KT_EQ_UINT(fread(buf, 1, 1, stdin), 0);
    KT_EQ_PTR(fgets(buf, sizeof buf, stdin), nullptr);
    KT_EQ_INT(scanf("%c", &buf[0]), -1);
    KT_EQ_INT(feof(stdin), 1);
    clearerr(stdin);
    KT_EQ_INT(getchar(), 'c');
    KT_EQ_INT(ungetc('x', stdin), 'x');
    KT_EQ_INT(feof(stdin), 0);
    KT_EQ_INT(ferror(stdin), 0);
    KT_EQ_INT(getchar(), 'x');
    KT_EQ_INT(getchar(), 'd');
    KT_EQ_INT(getchar(), EOF);
    KT_EQ_INT(feof(stdin), 1);
}

KT_MAIN(ungetc_after_the_end_clears_it)
