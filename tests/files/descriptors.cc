/* The descriptor table as a program finds it: descriptors 0 to 2 over the
 * process's own standard handles, and get_fd_dos_handle on descriptors the
 * table does not hold. */
#include <errno.h>
#include <kelto/library.h>
#include <limits.h>
#include <stdio.h>

#include "kelto_test.h"
#include "platform/include/os/dos.h"
#include "platform/include/os/exec.h"

// Exec's interface pointer, with C linkage so that the name links unmangled; the two helpers below
// make their calls through it.
extern "C" ExecIFace *__sdk_IExec;

namespace {

// The base goes back through *base because the interface alone is not enough to undo the opening:
// close_dos takes both.
DosIFace *open_dos(Library **base)
{
    *base = __sdk_IExec->OpenLibrary(__sdk_IExec, "dos.library", 52);
    if (!*base) return nullptr;
    return reinterpret_cast<DosIFace *>(__sdk_IExec->GetInterface(__sdk_IExec, *base, "main", 1, nullptr));
}

void close_dos(Library *base, DosIFace *idos)
{
    // The interface belongs to the library, so it is dropped before the library is closed. Either
    // pointer may be null.
    if (idos) __sdk_IExec->DropInterface(__sdk_IExec, reinterpret_cast<Interface *>(idos));
    if (base) __sdk_IExec->CloseLibrary(__sdk_IExec, base);
}

} // namespace

KT_TEST(standard_descriptors_hold_the_process_handles)
{
    Library *base = nullptr;
    DosIFace *idos = open_dos(&base);
    KT_CHECK(idos != nullptr);
    if (!idos) return;
    const BPTR want[3] = {idos->Input(idos), idos->Output(idos), idos->ErrorOutput(idos)};
    for (int fd = 0; fd < 3; fd++) {
        kt_state.row = fd;
        // A filler value: a call that returned 0 without writing the handle would leave it here
        // and fail the comparison.
        uint32 handle = 0xDEADBEEF;
        errno = 0;
        KT_EQ_INT(get_fd_dos_handle(fd, &handle), 0);
        KT_EQ_HEX(handle, want[fd]);
        // Equality alone would also hold if both sides were 0.
        KT_CHECK(handle != 0);
    }
    kt_state.row = -1;
    close_dos(base, idos);
}

KT_TEST(standard_streams_sit_on_their_descriptors)
{
    FILE *const streams[3] = {stdin, stdout, stderr};
    for (int i = 0; i < 3; i++) {
        kt_state.row = i;
        KT_CHECK(streams[i] != nullptr);
        if (!streams[i]) continue;
        KT_EQ_INT(streams[i]->fd, i);
        KT_EQ_INT(streams[i]->slot, i);
    }
    kt_state.row = -1;
}

// The cases lie on both sides of the table, with INT_MIN and INT_MAX to catch a range check that
// breaks at the extremes.
KT_TEST(descriptors_the_table_does_not_hold)
{
    /* A fresh program has exactly three slots: 3 is already outside. */
    static const int bad[] = {3, 4, 12, 13, 1000, -1, -3, INT_MIN, INT_MAX};
    KT_FOR_CASES(i, bad)
    {
        uint32 handle = 0x12345678;
        errno = 0;
        KT_EQ_INT(get_fd_dos_handle(bad[i], &handle), -1);
        KT_EQ_INT(errno, EBADF);
        KT_EQ_HEX(handle, 0x12345678); /* the output is left alone */
    }
}

KT_TEST(handle_without_a_place_to_go)
{
    errno = 0;
    // Descriptor 1 exists, so the null pointer is the only thing left to refuse.
    KT_EQ_INT(get_fd_dos_handle(1, nullptr), -1);
    KT_EQ_INT(errno, EFAULT);
    /* A bad descriptor is reported first. */
    errno = 0;
    KT_EQ_INT(get_fd_dos_handle(7, nullptr), -1);
    KT_EQ_INT(errno, EBADF);
}

KT_MAIN(standard_descriptors_hold_the_process_handles, standard_streams_sit_on_their_descriptors,
        descriptors_the_table_does_not_hold, handle_without_a_place_to_go)
