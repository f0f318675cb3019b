/* open, openat, creat and close: a table of open flags against existing,
 * missing, write-protected and directory targets with the errno of every
 * failure, then the calls' own edge cases and bad input. */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kelto_test.h"

namespace {

// The targets each row is tried on, made fresh for every row.
enum target { existing, missing, protected_file, directory, through_file };

// through_file lies beneath flags_file, which is a plain file, so the path itself cannot be
// followed and opening it gives ENOTDIR, even with O_CREAT.
const char *target_name(target t)
{
    switch (t) {
    case existing: return "T:flags_file";
    case missing: return "T:flags_missing";
    case protected_file: return "T:flags_protected";
    case directory: return "T:flags_dir";
    case through_file: return "T:flags_file/inner";
    }
    return "";
}

// Puts the targets back whatever the last row did to them: flags_missing is gone, flags_file holds
// 5 bytes, and flags_protected holds 4 and is read-only. The results of unlink are ignored, since
// a file may not be there. Removing flags_protected matters, because opening the old read-only
// file for writing would fail with EACCES.
void make_targets()
{
    unlink("T:flags_missing");
    unlink("T:flags_file");
    unlink("T:flags_protected");
    int fd = open("T:flags_file", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    KT_EQ_INT(write(fd, "hello", 5), 5);
    KT_EQ_INT(close(fd), 0);
    fd = open("T:flags_protected", O_WRONLY | O_CREAT, 0644);
    KT_EQ_INT(write(fd, "keep", 4), 4);
    KT_EQ_INT(close(fd), 0);
    // The protection is set last, once the content has been written.
    KT_EQ_INT(chmod("T:flags_protected", 0444), 0);
    // The directory stays from one row to the next, so this fails from the second call on, and the
    // result is not checked.
    mkdir("T:flags_dir", 0755);
}

// Returns -1 when stat fails for whatever reason, which covers both a missing file and a path that
// leads through a file.
off_t size_of(const char *name)
{
    struct stat st;
    return stat(name, &st) == 0 ? st.st_size : -1;
}

// The size is checked for failing opens too, to show that they had no side effect: O_WRONLY |
// O_TRUNC on the protected file must give EACCES and still leave its 4 bytes.
struct flag_case {
    int flags;
    target on;
    int error;      // 0: the open succeeds
    off_t size;     // the size of the target afterwards (-1: it does not exist)
};

// Where two errors are possible, the rows fix which one wins: a directory opened with O_RDWR |
// O_CREAT gives EISDIR, but with O_EXCL added to a creating open it gives EEXIST.
const flag_case flag_cases[] = {
    {O_RDONLY, existing, 0, 5},
    {O_RDONLY, missing, ENOENT, -1},
    {O_RDONLY, protected_file, 0, 4},
    {O_RDONLY, directory, 0, 0},
    {O_RDONLY, through_file, ENOTDIR, -1},
    {O_WRONLY, existing, 0, 5},
    {O_WRONLY, missing, ENOENT, -1},
    {O_WRONLY, protected_file, EACCES, 4},
    {O_WRONLY, directory, EISDIR, 0},
    {O_RDWR, existing, 0, 5},
    {O_RDWR, missing, ENOENT, -1},
    {O_RDWR, directory, EISDIR, 0},
    {O_WRONLY | O_CREAT, existing, 0, 5},
    {O_WRONLY | O_CREAT, missing, 0, 0},
    {O_WRONLY | O_CREAT, through_file, ENOTDIR, -1},
    {O_RDWR | O_CREAT, directory, EISDIR, 0},
    {O_RDONLY | O_CREAT, missing, 0, 0},
    {O_WRONLY | O_CREAT | O_EXCL, existing, EEXIST, 5},
    {O_WRONLY | O_CREAT | O_EXCL, missing, 0, 0},
    {O_WRONLY | O_CREAT | O_EXCL, directory, EEXIST, 0},
    {O_WRONLY | O_TRUNC, existing, 0, 0},
    {O_RDWR | O_TRUNC, existing, 0, 0},
    {O_WRONLY | O_TRUNC, missing, ENOENT, -1},
    {O_WRONLY | O_TRUNC, protected_file, EACCES, 4},
    {O_WRONLY | O_TRUNC, directory, EISDIR, 0},
    {O_WRONLY | O_CREAT | O_TRUNC, existing, 0, 0},
    {O_WRONLY | O_CREAT | O_TRUNC, missing, 0, 0},
    {O_WRONLY | O_APPEND, existing, 0, 5},
    {O_RDONLY | O_NONBLOCK, existing, 0, 5},
    {O_RDWR | O_NONBLOCK | O_CREAT, missing, 0, 0},
    {O_RDONLY | O_DIRECTORY, existing, ENOTDIR, 5},
    {O_RDONLY | O_DIRECTORY, directory, 0, 0},
};

KT_TEST(open_flags_against_each_kind_of_target)
{
    KT_FOR_CASES(i, flag_cases) {
        make_targets();
        const flag_case &c = flag_cases[i];
        const char *name = target_name(c.on);
        errno = 0;
        int fd = open(name, c.flags, 0644);
        if (c.error) {
            KT_EQ_INT(fd, -1);
            KT_EQ_INT(errno, c.error);
        } else {
            // 0, 1 and 2 belong to the standard descriptors, so a new one starts at 3.
            KT_CHECK(fd >= 3);
            // The descriptor must be closed before the next row, because make_targets unlinks
            // these files and AmigaDOS mode refuses to unlink an open one.
            KT_EQ_INT(close(fd), 0);
        }
        KT_EQ_INT(size_of(name), c.size);
    }
    chmod("T:flags_protected", 0644);
}

KT_TEST(access_modes_decide_what_the_descriptor_may_do)
{
    make_targets();
    char buf[8];
    int fd = open("T:flags_file", O_RDONLY);
    errno = 0;
    // The refusal comes from the access mode and does no harm to the descriptor: the read after it
    // still gets all five bytes.
    KT_EQ_INT(write(fd, "x", 1), -1);
    KT_EQ_INT(errno, EBADF);
    KT_EQ_INT(read(fd, buf, 5), 5);
    KT_EQ_MEM(buf, "hello", 5);
    close(fd);

    fd = open("T:flags_file", O_WRONLY);
    errno = 0;
    KT_EQ_INT(read(fd, buf, 1), -1);
    KT_EQ_INT(errno, EBADF);
    KT_EQ_INT(write(fd, "J", 1), 1);
    close(fd);
    fd = open("T:flags_file", O_RDONLY);
    // Eight bytes are asked for and five come back, since the read stops at the end of the file.
    // Opening with O_WRONLY alone kept the content, so writing one byte turned "hello" into
    // "Jello".
    KT_EQ_INT(read(fd, buf, 8), 5);
    KT_EQ_MEM(buf, "Jello", 5);
    close(fd);

    // A directory descriptor reads nothing but can be examined.
    fd = open("T:flags_dir", O_RDONLY);
    KT_CHECK(fd >= 0);
    errno = 0;
    KT_EQ_INT(read(fd, buf, 1), -1);
    KT_EQ_INT(errno, EBADF);
    struct stat st;
    // fstat works on the same descriptor that read has just refused.
    KT_EQ_INT(fstat(fd, &st), 0);
    KT_CHECK(S_ISDIR(st.st_mode));
    close(fd);

    // The mode argument decides the new file's protection; the descriptor
    // keeps the access it was opened with.
    unlink("T:flags_new");
    fd = open("T:flags_new", O_WRONLY | O_CREAT, 0);
    KT_CHECK(fd >= 0);
    KT_EQ_INT(write(fd, "x", 1), 1);
    close(fd);
    KT_EQ_INT(stat("T:flags_new", &st), 0);
    KT_EQ_INT(st.st_mode & 0777, 0);
    chmod("T:flags_new", 0600);
    unlink("T:flags_new");
}

KT_TEST(nil_opens_for_anything_and_swallows_writes)
{
    int fd = open("NIL:", O_WRONLY | O_CREAT | O_TRUNC, 0);
    KT_CHECK(fd >= 0);
    KT_EQ_INT(write(fd, "gone", 4), 4);
    close(fd);
    // The device name is found in lower case as well.
    fd = open("nil:", O_RDONLY);
    char c;
    // NIL: is at its end from the start, so the read gives 0 and no error.
    KT_EQ_INT(read(fd, &c, 1), 0);
    errno = 0;
    // NIL: has no position to report. The error is EBADF although the descriptor is open.
    KT_EQ_INT(lseek(fd, 0, SEEK_CUR), -1);
    KT_EQ_INT(errno, EBADF);
    close(fd);
}

KT_TEST(creat_empties_and_openat_joins_names)
{
    make_targets();
    int fd = creat("T:flags_file", 0644);
    KT_CHECK(fd >= 0);
    close(fd);
    KT_EQ_INT(size_of("T:flags_file"), 0);
    errno = 0;
    KT_EQ_INT(creat(nullptr, 0644), -1);
    KT_EQ_INT(errno, EFAULT);

    // Relative to a directory descriptor: "T:flags_dir" + "/" + name.
    int dir = open("T:flags_dir", O_RDONLY);
    // dir stays open for the calls below, so that the absolute name and the null name are tried
    // with a valid directory.
    fd = openat(dir, "inside", O_WRONLY | O_CREAT, 0644);
    KT_CHECK(fd >= 0);
    KT_EQ_INT(write(fd, "in", 2), 2);
    close(fd);
    KT_EQ_INT(size_of("T:flags_dir/inside"), 2);
    // Relative to a volume root: no separator is added.
    int root = open("T:", O_RDONLY);
    fd = openat(root, "flags_file", O_RDONLY);
    KT_CHECK(fd >= 0);
    close(fd);
    close(root);
    // An absolute name ignores the descriptor; AT_FDCWD is the current directory.
    fd = openat(dir, "T:flags_file", O_RDONLY);
    KT_CHECK(fd >= 0);
    close(fd);
    // A file descriptor is no directory; a closed one is nothing.
    int file = open("T:flags_file", O_RDONLY);
    errno = 0;
    KT_EQ_INT(openat(file, "x", O_RDONLY), -1);
    KT_EQ_INT(errno, ENOTDIR);
    close(file);
    errno = 0;
    KT_EQ_INT(openat(file, "x", O_RDONLY), -1);
    KT_EQ_INT(errno, EBADF);
    errno = 0;
    // A null name gives EINVAL here, while open and creat answer it with EFAULT.
    KT_EQ_INT(openat(dir, nullptr, O_RDONLY), -1);
    KT_EQ_INT(errno, EINVAL);
    close(dir);
    unlink("T:flags_dir/inside");
}

KT_TEST(bad_input_gives_errors_not_crashes)
{
    errno = 0;
    KT_EQ_INT(open(nullptr, O_RDONLY), -1);
    KT_EQ_INT(errno, EFAULT);
    // One number below the valid range and two far above the few descriptors these tests open.
    const int bad[] = {-1, 3000, 100000};
    for (int fd : bad) {
        char c;
        errno = 0;
        KT_EQ_INT(close(fd), -1);
        KT_EQ_INT(errno, EBADF);
        errno = 0;
        KT_EQ_INT(read(fd, &c, 1), -1);
        KT_EQ_INT(errno, EBADF);
        errno = 0;
        KT_EQ_INT(write(fd, "x", 1), -1);
        KT_EQ_INT(errno, EBADF);
        errno = 0;
        KT_EQ_INT(lseek(fd, 0, SEEK_SET), -1);
        KT_EQ_INT(errno, EBADF);
    }
    make_targets();
    int fd = open("T:flags_file", O_RDWR);
    KT_CHECK(fd >= 0);
    errno = 0;
    KT_EQ_INT(read(fd, nullptr, 1), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    // A null buffer is refused even when no bytes are asked for, so a length of 0 does not excuse
    // the pointer.
    KT_EQ_INT(read(fd, nullptr, 0), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(write(fd, nullptr, 1), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    // 3 is the first value after SEEK_SET, SEEK_CUR and SEEK_END, which are 0, 1 and 2.
    KT_EQ_INT(lseek(fd, 0, 3), -1);
    KT_EQ_INT(errno, EINVAL);
    // A seek before the start is refused.
    KT_FAILS(lseek(fd, -10, SEEK_SET), -1, EINVAL);
    // The descriptor has come through all the refused calls and still closes normally; only the
    // second close fails.
    KT_EQ_INT(close(fd), 0);
    errno = 0;
    KT_EQ_INT(close(fd), -1);
    KT_EQ_INT(errno, EBADF);
    // No slot is used up by a failed open: the next open gets the lowest.
    int first = open("T:flags_file", O_RDONLY);
    KT_EQ_INT(open("T:flags_missing", O_RDONLY), -1);
    int second = open("T:flags_file", O_RDONLY);
    // If first is 3, the failed open must not hold on to 4, so second gets it. This relies on the
    // slot after first being free, which it is once fd is closed.
    KT_EQ_INT(second, first + 1);
    close(first);
    close(second);
}

} // namespace

// The order is free: a test that needs the T:flags_ targets calls make_targets itself.
KT_MAIN(open_flags_against_each_kind_of_target, access_modes_decide_what_the_descriptor_may_do,
        nil_opens_for_anything_and_swallows_writes, creat_empties_and_openat_joins_names,
        bad_input_gives_errors_not_crashes)
