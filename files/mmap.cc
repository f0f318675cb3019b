// The memory-mapping emulation. The system has no virtual-memory mappings:
// mmap copies the file's bytes once into zeroed memory of the program's
// allocator, changes to that memory never reach the file, munmap frees the
// copy and msync has nothing to write back.
#include <errno.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "files_internal.h"

extern "C" void *mmap(void *, size_t length, int, int, int fd, off_t offset)
{
    void *p = calloc(1, length);
    if (!p) {
        __set_errno(ENOMEM);
        return nullptr;
    }
    if (fd > 0) {
        // Bytes that cannot be read stay zero.
        lseek(fd, offset, SEEK_SET);
        read(fd, p, length);
    }
    return p;
}

extern "C" int munmap(void *address, size_t)
{
    if (address) free(address);
    return 0;
}

extern "C" int msync(void *, size_t, int)
{
    return 0;
}
