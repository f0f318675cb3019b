/* pathconf and fpathconf by disk type, sysconf and getpagesize, statfs,
 * statvfs, fstatvfs and getfsstat, with the Unix root and bad input. */
#include <errno.h>
#include <fcntl.h>
#include <kelto/library.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "kelto_test.h"

namespace {

// Queries limits and file-system figures on volumes, devices and the Unix root, and compares each
// answer with a fixed value or with a second call that must agree. The pathconf and sysconf tests
// walk tables of these rows; the statfs tests check single fields. The pathconf test leaves T:pc
// behind, and the volume test opens it without creating it, so the first must run before the
// second. Unix paths stay on until they are turned off, so a test that enables them disables them
// before it ends.
struct conf_case {
    int name;
    long result;
    int error; // errno after a -1 result, 0 when errno stays
};

// A validated DOS\3 volume: the simulated volumes.
const conf_case dos3[] = {
    {_PC_LINK_MAX, -1, 0},  {_PC_MAX_CANON, 510, 0}, {_PC_MAX_INPUT, 4096, 0},
    {_PC_SYMLINK_MAX, -1, 0}, {_PC_NAME_MAX, 30, 0},  {_PC_PIPE_BUF, 512, 0},
    {_PC_CHOWN_RESTRICTED, 0, 0}, {_PC_SYNC_IO, 0, 0}, {_PC_FILESIZEBITS, 31, 0},
    {_PC_PATH_MAX, 254, 0}, {20, 0, 0}, {21, 0, 0},
    {_PC_DISK_TYPE, 0x444F5303, 0}, {12, -1, EINVAL}, {14, -1, EINVAL}, {-1, -1, EINVAL},
    {22, -1, EINVAL},       {299, -1, EINVAL},       {301, -1, EINVAL},
};

KT_TEST(pathconf_reads_the_row_of_the_disk_type)
{
    // Clearing errno before the call is what tells two kinds of -1 apart: _PC_LINK_MAX gives -1
    // with errno still 0, which means no limit, while the name 12 gives -1 with EINVAL, which
    // means an unknown name.
    KT_FOR_CASES(i, dos3) {
        errno = 0;
        KT_EQ_INT(pathconf("SYS:", dos3[i].name), dos3[i].result);
        KT_EQ_INT(errno, dos3[i].error);
    }
    int fd = open("T:pc", O_WRONLY | O_CREAT, 0644);
    KT_EQ_INT(fpathconf(fd, _PC_NAME_MAX), 30);
    KT_EQ_INT(fpathconf(fd, _PC_DISK_TYPE), 0x444F5303);
    close(fd);
    errno = 0;
    // The number in fd no longer names an open file. fpathconf reports that as EINVAL, whereas
    // fstatfs gives EBADF for a descriptor that is not open.
    KT_EQ_INT(fpathconf(fd, _PC_NAME_MAX), -1);
    KT_EQ_INT(errno, EINVAL);
    // NIL: has no handler: the row of no disk.
    fd = open("NIL:", O_RDONLY);
    KT_EQ_INT(fpathconf(fd, _PC_NAME_MAX), 0);
    KT_EQ_INT(fpathconf(fd, _PC_MAX_CANON), 510);
    close(fd);
    errno = 0;
    KT_EQ_INT(pathconf("CONSOLE:", _PC_NAME_MAX), -1);
    KT_EQ_INT(errno, ENODEV);
    errno = 0;
    KT_EQ_INT(pathconf(nullptr, _PC_NAME_MAX), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(pathconf("NOSUCH:x", _PC_NAME_MAX), -1);
    KT_EQ_INT(errno, ENXIO);
    // The Unix root gets the same row as NIL:, a name length of 0 beside 510 for the input line,
    // while "/SYS" reaches the volume and its 30.
    enable_unix_paths();
    KT_EQ_INT(pathconf("/", _PC_NAME_MAX), 0);
    KT_EQ_INT(pathconf("/", _PC_MAX_CANON), 510);
    KT_EQ_INT(pathconf("/SYS", _PC_NAME_MAX), 30);
    errno = 0;
    KT_EQ_INT(pathconf("", _PC_NAME_MAX), -1);
    KT_EQ_INT(errno, ENOENT);
    disable_unix_paths();
}

// The names are plain numbers here. 70 is known and has no limit, so errno stays 0; its neighbour
// 71 also returns -1 but sets EINVAL.
const conf_case sys[] = {
    {0, 65536, 0}, {2, 1000000, 0}, {4, 64, 0}, {8, 4096, 0}, {9, 1, 0}, {10, 1, 0},
    {20, 6, 0},    {21, 64, 0},     {29, 200809, 0}, {65, 256, 0}, {70, -1, 0}, {72, 9, 0},
    {1, -1, EINVAL}, {3, -1, EINVAL}, {71, -1, EINVAL}, {73, -1, EINVAL}, {-1, -1, EINVAL},
};

KT_TEST(sysconf_table)
{
    KT_FOR_CASES(i, sys) {
        errno = 0;
        KT_EQ_INT(sysconf(sys[i].name), sys[i].result);
        KT_EQ_INT(errno, sys[i].error);
    }
    KT_EQ_INT(getpagesize(), sysconf(_SC_PAGESIZE));
}

KT_TEST(statfs_and_statvfs_of_a_volume)
{
    struct statfs s;
    // The 0x55 filling proves that the call writes the fields expected to be zero, such as f_files
    // and the reserved bytes.
    memset(&s, 0x55, sizeof s);
    KT_EQ_INT(statfs("SYS:", &s), 0);
    KT_CHECK(s.f_bsize >= 512 && s.f_iosize == s.f_bsize);
    KT_CHECK(s.f_blocks >= s.f_bfree && s.f_bavail == s.f_bfree);
    KT_EQ_INT(s.f_files, 0);
    KT_EQ_INT(s.f_ffree, 0x7FFFFFFF);
    KT_CHECK(s.f_flags == 0xE || s.f_flags == 0xF);
    KT_EQ_STR(s.f_fstypename, "DOS\\3");
    KT_CHECK(kt_memeq(s.__f_reserved3, "\0\0\0\0\0\0\0\0", 8));
    struct statvfs v;
    memset(&v, 0x55, sizeof v);
    KT_EQ_INT(statvfs("T:", &v), 0);
    // The figures of T: are held against those of SYS:, so this test needs both names to lie on
    // the same volume.
    KT_EQ_UINT(v.f_blocks, (unsigned long)s.f_blocks);
    KT_EQ_UINT(v.f_bsize, (unsigned long)s.f_bsize);
    KT_EQ_UINT(v.f_frsize, v.f_bsize);
    KT_EQ_UINT(v.f_namemax, 0);
    // statvfs leaves both names empty, but as terminated strings over the 0x55 filling. getfsstat
    // does fill them in.
    KT_EQ_STR(v.f_mntfromname, "");
    KT_EQ_STR(v.f_fstypename, "");
    int fd = open("T:pc", O_RDONLY);
    struct statvfs f;
    KT_EQ_INT(fstatvfs(fd, &f), 0);
    KT_EQ_UINT(f.f_blocks, v.f_blocks);
    KT_EQ_UINT(f.f_fsid, v.f_fsid);
    struct statfs fs;
    KT_EQ_INT(fstatfs(fd, &fs), 0);
    KT_EQ_INT(fs.f_blocks, s.f_blocks);
    close(fd);
    // A directory descriptor answers too.
    fd = open("T:", O_RDONLY);
    KT_EQ_INT(fstatvfs(fd, &f), 0);
    KT_EQ_INT(fstatfs(fd, &fs), 0);
    close(fd);
    // The HOST: volume is another one.
    struct statvfs h;
    KT_EQ_INT(statvfs("HOST:", &h), 0);
    KT_CHECK(h.f_fsid != v.f_fsid);
}

// The root lies on no volume: statfs makes up one free block of 512 bytes for it, but statvfs
// refuses it with EINVAL. "/tmp" leads to a real volume, so statvfs answers there.
KT_TEST(the_unix_root_has_its_own_figures)
{
    enable_unix_paths();
    struct statfs s;
    KT_EQ_INT(statfs("/", &s), 0);
    KT_EQ_INT(s.f_bsize, 512);
    KT_EQ_INT(s.f_iosize, 512);
    KT_EQ_INT(s.f_blocks, 1);
    KT_EQ_INT(s.f_bfree, 1);
    KT_EQ_INT(s.f_flags, 0xF);
    struct statvfs v;
    errno = 0;
    KT_EQ_INT(statvfs("/", &v), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(statvfs("/tmp", &v), 0);
    errno = 0;
    KT_EQ_INT(statfs("", &s), -1);
    KT_EQ_INT(errno, ENOENT);
    disable_unix_paths();
}

KT_TEST(getfsstat_lists_the_file_systems)
{
    // Without a buffer the call only counts, which gives the number the filled list must match.
    int n = getfsstat(nullptr, 0, MNT_WAIT);
    KT_EQ_INT(n, 3); // SYS:, RAM: and HOST:; the other handlers give no figures
    static struct statvfs list[8];
    KT_EQ_INT(getfsstat(list, sizeof list, MNT_NOWAIT), n);
    static const char *const devices[] = {"DH0", "RAD", "DH1"};
    // The second bound keeps the index inside devices should the count differ from 3.
    for (int i = 0; i < n && i < 3; i++) {
        KT_EQ_STR(list[i].f_mntfromname, devices[i]);
        // The type has two digits after the backslash here, where statfs writes only one.
        KT_EQ_STR(list[i].f_fstypename, "DOS\\03");
        KT_CHECK(list[i].f_blocks > 0);
    }
    // Only whole records are stored, and one takes 360 bytes: 359 bytes hold none and 360 hold
    // one. The mode 2 is accepted in both calls; 3 is the first one refused.
    KT_EQ_INT(getfsstat(list, 359, 2), 0);
    KT_EQ_INT(getfsstat(list, 360, 2), 1);
    errno = 0;
    KT_EQ_INT(getfsstat(list, sizeof list, 3), -1);
    KT_EQ_INT(errno, EINVAL);
}

// Several calls in a row expect the same code, so errno is cleared before each one; otherwise a
// code left by the call before could pass for this one's.
KT_TEST(bad_input_gets_its_errno)
{
    struct statfs s;
    struct statvfs v;
    errno = 0;
    KT_EQ_INT(statfs(nullptr, &s), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(statfs("SYS:", nullptr), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(statvfs(nullptr, &v), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(statvfs("NOSUCH:", &v), -1);
    KT_EQ_INT(errno, ENXIO);
    errno = 0;
    KT_EQ_INT(statfs("T:missing", &s), -1);
    KT_EQ_INT(errno, ENOENT);
    errno = 0;
    KT_EQ_INT(fstatfs(99, &s), -1);
    KT_EQ_INT(errno, EBADF);
    errno = 0;
    KT_EQ_INT(fstatvfs(99, &v), -1);
    KT_EQ_INT(errno, EBADF);
    errno = 0;
    KT_EQ_INT(fstatfs(0, &s), -1); // the borrowed standard input
    KT_EQ_INT(errno, EBADF);
    int fd = open("NIL:", O_RDONLY);
    errno = 0;
    KT_EQ_INT(fstatvfs(fd, &v), -1); // no parent directory
    KT_EQ_INT(errno, EINVAL);
    close(fd);
}

} // namespace

KT_MAIN(pathconf_reads_the_row_of_the_disk_type, sysconf_table, statfs_and_statvfs_of_a_volume,
        the_unix_root_has_its_own_figures, getfsstat_lists_the_file_systems,
        bad_input_gets_its_errno)
