/* The copying mmap: a file's bytes followed by zeros, anonymous memory, a
 * changed copy that leaves the file alone, munmap and msync. */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "kelto_test.h"

static int all_zero(const unsigned char *p, unsigned long n)
{
    for (unsigned long i = 0; i < n; i++)
        if (p[i]) return 0;
    return 1;
}

KT_TEST(mmap_copies_the_file_then_zeros)
{
    unsigned char data[100];
    for (int i = 0; i < 100; i++) data[i] = (unsigned char)(i * 7 + 1);
    int fd = open("T:map", O_RDWR | O_CREAT | O_TRUNC, 0644);
    KT_CHECK(fd > 0);
    KT_EQ_INT(write(fd, data, 100), 100);
    unsigned char *p = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    KT_CHECK(p != NULL);
    if (!p) return;
    KT_EQ_MEM(p, data, 100);
    KT_CHECK(all_zero(p + 100, 4096 - 100));
    /* A change of the copy never reaches the file. */
    memset(p, 0xEE, 50);
    KT_EQ_INT(msync(p, 4096, MS_SYNC), 0);
    KT_EQ_INT(munmap(p, 4096), 0);
    unsigned char back[100];
    KT_EQ_INT(lseek(fd, 0, SEEK_SET), 0);
    KT_EQ_INT(read(fd, back, 100), 100);
    KT_EQ_MEM(back, data, 100);
    /* An offset starts the copy there. */
    p = mmap(NULL, 10, PROT_READ, MAP_PRIVATE, fd, 95);
    KT_CHECK(p != NULL);
    if (p) {
        KT_EQ_MEM(p, data + 95, 5);
        KT_CHECK(all_zero(p + 5, 5));
        munmap(p, 10);
    }
    close(fd);
}

KT_TEST(anonymous_memory_is_zero)
{
    unsigned char *p = mmap(NULL, 4096, PROT_READ, MAP_ANON, -1, 0);
    KT_CHECK(p != NULL && all_zero(p, 4096));
    munmap(p, 4096);
    p = mmap(NULL, 4096, PROT_READ, MAP_ANON, 0, 0); /* descriptor 0 is not read */
    KT_CHECK(p != NULL && all_zero(p, 4096));
    munmap(p, 4096);
    KT_EQ_INT(munmap(NULL, 10), 0);
}

KT_TEST(mmap_without_memory_is_enomem)
{
    errno = 0;
    KT_EQ_PTR(mmap(NULL, 0xFFFFFFF0u, PROT_READ, MAP_ANON, -1, 0), NULL);
    KT_EQ_INT(errno, ENOMEM);
}

KT_MAIN(mmap_copies_the_file_then_zeros, anonymous_memory_is_zero, mmap_without_memory_is_enomem)
