/* statvfs and statfs of the host's root volume ("HOST:") against the host's
 * own figures, which the script gives as arguments: the fragment size, the
 * block count and the free blocks of the host's "/". */
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include "kelto_test.h"

static unsigned long long host_frsize, host_blocks, host_free;

KT_TEST(statvfs_agrees_with_the_host)
{
    struct statvfs v;
    KT_EQ_INT(statvfs("HOST:", &v), 0);
    unsigned long long total = (unsigned long long)v.f_blocks * v.f_frsize;
    unsigned long long want = host_blocks * host_frsize;
    /* The counts are 32-bit in the system's record: a large volume takes
       larger blocks, which can drop one block of the host's. */
    KT_CHECK(total <= want && want - total < v.f_frsize);
    unsigned long long free_bytes = (unsigned long long)v.f_bfree * v.f_frsize;
    unsigned long long host_free_bytes = host_free * host_frsize;
    unsigned long long diff = free_bytes > host_free_bytes ? free_bytes - host_free_bytes
                                                           : host_free_bytes - free_bytes;
    KT_CHECK(diff < want / 100 + 2 * v.f_frsize); /* other programs write meanwhile */
    KT_EQ_UINT(v.f_bavail, v.f_bfree);
    KT_EQ_UINT(v.f_ffree, 0x7FFFFFFF);
    KT_CHECK(v.f_fsid != 0);
    struct statfs s;
    KT_EQ_INT(statfs("HOST:", &s), 0);
    KT_EQ_UINT((unsigned long)s.f_blocks, (unsigned long)v.f_blocks);
    KT_EQ_UINT((unsigned long)s.f_bsize, v.f_bsize);
    KT_EQ_STR(s.f_fstypename, "DOS\\3");
}

static const kt_fn fns[] = {statvfs_agrees_with_the_host};

int main(int argc, char **argv)
{
    if (argc != 4) {
        __sdk_debug_write("usage: statvfs_host FRSIZE BLOCKS FREE\n");
        return 2;
    }
    host_frsize = strtoull(argv[1], 0, 10);
    host_blocks = strtoull(argv[2], 0, 10);
    host_free = strtoull(argv[3], 0, 10);
    return kt_run(fns, 1, "statvfs_agrees_with_the_host");
}
