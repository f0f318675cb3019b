/* File status and attributes: stat, lstat and fstat of files, directories,
 * soft links, "NIL:" and the console; the mode and protection mapping read
 * back through chmod; dates through utime and utimes; mkdir and rmdir;
 * truncation; access. */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include "kelto_test.h"

namespace {

// Makes small objects in T:, changes them through the POSIX calls and reads the result back with
// stat, lstat or fstat. make_file supplies the plain files: it creates the file or empties an old
// one, so leftovers of an earlier run do no harm. Its own calls are not checked, so a failure
// there shows up in the checks that follow. errno is cleared before a call that should fail, so
// that the code compared comes from that call. The tests are not fully independent: the access
// test uses the directory T:st_dir, which the first test makes and leaves behind.
void make_file(const char *name, const char *text)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    write(fd, text, strlen(text));
    close(fd);
}

KT_TEST(stat_of_files_directories_and_links)
{
    make_file("T:st_file", "0123456789");
    struct stat st, again;
    KT_EQ_INT(stat("T:st_file", &st), 0);
    KT_CHECK(S_ISREG(st.st_mode));
    KT_EQ_INT(st.st_size, 10);
    KT_EQ_INT(st.st_nlink, 1);
    KT_EQ_INT(st.st_blksize, 512);
    // Ten bytes round up to one block of 512.
    KT_EQ_INT(st.st_blocks, 1);
    KT_CHECK(st.st_dev != 0);
    KT_CHECK(st.st_ino != 0);
    KT_EQ_INT(st.st_atim.tv_nsec, 0);
    KT_EQ_INT(st.st_mtime, st.st_ctime);
    time_t now = time(nullptr);
    // The window allows for a clock that ticks on between the calls and for dates coarser than a
    // second.
    KT_CHECK(st.st_mtime <= now + 2 && st.st_mtime >= now - 60);
    // fstat of the open file agrees with stat of its name.
    int fd = open("T:st_file", O_RDONLY);
    KT_EQ_INT(fstat(fd, &again), 0);
    KT_EQ_INT(again.st_ino, st.st_ino);
    KT_EQ_INT(again.st_dev, st.st_dev);
    KT_EQ_INT(again.st_size, 10);
    close(fd);
    // fstat sees data just written.
    fd = open("T:st_file", O_WRONLY | O_APPEND);
    // The descriptor stays open, so fstat must already count the new data: 10 + 3 = 13.
    write(fd, "abc", 3);
    KT_EQ_INT(fstat(fd, &again), 0);
    KT_EQ_INT(again.st_size, 13);
    close(fd);

    // The result is not checked, since the directory may remain from an earlier run.
    mkdir("T:st_dir", 0755);
    KT_EQ_INT(stat("T:st_dir", &st), 0);
    KT_CHECK(S_ISDIR(st.st_mode));
    KT_EQ_INT(st.st_nlink, 2);
    KT_EQ_INT(st.st_size, 0);

    // A soft link: stat describes the target, lstat the link.
    unlink("T:st_link");
    KT_EQ_INT(symlink("T:st_file", "T:st_link"), 0);
    KT_EQ_INT(stat("T:st_link", &st), 0);
    KT_CHECK(S_ISREG(st.st_mode));
    KT_EQ_INT(st.st_size, 13);
    KT_EQ_INT(lstat("T:st_link", &st), 0);
    // The whole mode is compared, so a stray bit outside type and permissions fails too.
    KT_EQ_INT(st.st_mode, S_IFLNK | 0555);
    KT_EQ_INT(st.st_nlink, 1);
    char text[64];
    ssize_t n = readlink("T:st_link", text, sizeof text);
    KT_CHECK(n > 0);
    // A link's size is the length of its text, not the 13 bytes of its target.
    KT_EQ_INT(st.st_size, n);
    // lstat of something else is stat.
    KT_EQ_INT(lstat("T:st_file", &st), 0);
    KT_CHECK(S_ISREG(st.st_mode));
    // readlink of a plain file is EINVAL; a small buffer cuts the text.
    errno = 0;
    KT_EQ_INT(readlink("T:st_file", text, sizeof text), -1);
    KT_EQ_INT(errno, EINVAL);
    // One byte of the buffer goes to the terminating NUL, so a size of 3 yields 2 characters. The
    // strlen below relies on that NUL, which POSIX readlink does not write.
    KT_EQ_INT(readlink("T:st_link", text, 3), 2);
    KT_EQ_INT(strlen(text), 2);
    unlink("T:st_link");

    // A hard link is the same object.
    unlink("T:st_hard");
    KT_EQ_INT(link("T:st_file", "T:st_hard"), 0);
    KT_EQ_INT(stat("T:st_hard", &st), 0);
    KT_EQ_INT(stat("T:st_file", &again), 0);
    KT_EQ_INT(st.st_ino, again.st_ino);
    unlink("T:st_hard");

    // Names longer than a locate takes.
    char longname[300] = "T:";
    // With "T:" the name has 258 characters, and the zeros left in the array end it.
    memset(longname + 2, 'n', 256);
    errno = 0;
    KT_EQ_INT(lstat(longname, &st), -1);
    KT_EQ_INT(errno, ENAMETOOLONG);
}

// Names of the current directory: the device follows the volume the object
// lies on (a link to RAM: is RAM:'s), a name in another case is the same
// object, and every call sees the object as it is then (grown, replaced,
// gone).
KT_TEST(stat_and_lstat_in_the_current_directory_see_each_change)
{
    char before[256];
    // Saved because the test has to leave T:st_here before it can remove it.
    KT_CHECK(getcwd(before, sizeof before) != NULL);
    mkdir("T:st_here", 0755);
    KT_EQ_INT(chdir("T:st_here"), 0);
    make_file("dev_file", "12345");
    // A link left by an earlier run would make symlink fail.
    unlink("to_ram");
    KT_EQ_INT(symlink("RAM:", "to_ram"), 0);
    struct stat file, other, ram, link;
    KT_EQ_INT(stat("dev_file", &file), 0);
    KT_EQ_INT(stat("T:st_here/dev_file", &other), 0);
    KT_EQ_INT(other.st_dev, file.st_dev);
    KT_EQ_INT(other.st_ino, file.st_ino);
    // Neither number may depend on the spelling of the name or on which call looked it up.
    KT_EQ_INT(lstat("DEV_FILE", &other), 0);
    KT_EQ_INT(other.st_dev, file.st_dev);
    KT_EQ_INT(other.st_ino, file.st_ino);
    int fd = open("Dev_File", O_RDONLY);
    KT_EQ_INT(fstat(fd, &other), 0);
    KT_EQ_INT(other.st_dev, file.st_dev);
    KT_EQ_INT(other.st_ino, file.st_ino);
    close(fd);

    KT_EQ_INT(stat("RAM:", &ram), 0);
    KT_EQ_INT(stat("to_ram", &link), 0);
    KT_CHECK(S_ISDIR(link.st_mode));
    KT_EQ_INT(link.st_dev, ram.st_dev);
    KT_EQ_INT(link.st_ino, ram.st_ino);
    // Holds only where T: lies on a volume other than RAM:.
    KT_CHECK(link.st_dev != file.st_dev);
    KT_EQ_INT(lstat("to_ram", &link), 0);
    KT_CHECK(S_ISLNK(link.st_mode));

    // Grown between two calls.
    fd = open("dev_file", O_WRONLY | O_APPEND);
    KT_EQ_INT(write(fd, "678", 3), 3);
    close(fd);
    KT_EQ_INT(stat("dev_file", &other), 0);
    KT_EQ_INT(other.st_size, 8);
    // The link replaced by a plain file, then everything gone.
    KT_EQ_INT(unlink("to_ram"), 0);
    // The name that led to RAM: is now a file of this directory, so an answer remembered for the
    // name would give the wrong type and device.
    make_file("to_ram", "x");
    KT_EQ_INT(stat("to_ram", &link), 0);
    KT_CHECK(S_ISREG(link.st_mode));
    KT_EQ_INT(link.st_dev, file.st_dev);
    KT_EQ_INT(unlink("to_ram"), 0);
    KT_EQ_INT(unlink("dev_file"), 0);
    errno = 0;
    KT_EQ_INT(stat("dev_file", &other), -1);
    KT_EQ_INT(errno, ENOENT);
    errno = 0;
    KT_EQ_INT(lstat("to_ram", &other), -1);
    KT_EQ_INT(errno, ENOENT);
    KT_EQ_INT(chdir(before), 0);
    KT_EQ_INT(rmdir("T:st_here"), 0);
}

KT_TEST(stat_of_nil_and_the_console)
{
    struct stat st;
    int fd = open("NIL:", O_RDWR);
    KT_EQ_INT(fstat(fd, &st), 0);
    // "NIL:" counts as a regular file with device 0, whereas real files must have a device other
    // than 0.
    KT_CHECK(S_ISREG(st.st_mode));
    KT_EQ_INT(st.st_mode & 0777, 0700);
    KT_EQ_INT(st.st_dev, 0);
    KT_EQ_INT(st.st_size, 0);
    close(fd);
    // The standard descriptors are the process's own handles.
    KT_EQ_INT(fstat(1, &st), 0);
    // What descriptor 1 is depends on how the program was started, so either type is accepted.
    KT_CHECK(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode));
    errno = 0;
    KT_EQ_INT(fstat(99, &st), -1);
    KT_EQ_INT(errno, EBADF);
    errno = 0;
    KT_EQ_INT(fstat(1, nullptr), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(stat(nullptr, &st), -1);
    KT_EQ_INT(errno, EFAULT);
}

// read_back differs from mode only for 04755, where the set-user-ID bit is not kept and stat gives
// 0755.
struct mode_case {
    mode_t mode;
    mode_t read_back;
};

const mode_case mode_cases[] = {
    {0644, 0644}, {0755, 0755}, {0600, 0600}, {0, 0}, {0777, 0777},
    {020, 020},   {0400, 0400}, {0111, 0111}, {04755, 0755},
};

KT_TEST(chmod_and_stat_agree_on_the_bits)
{
    make_file("T:st_mode", "x");
    KT_FOR_CASES(i, mode_cases) {
        KT_EQ_INT(chmod("T:st_mode", mode_cases[i].mode), 0);
        struct stat st;
        KT_EQ_INT(stat("T:st_mode", &st), 0);
        KT_EQ_INT(st.st_mode, S_IFREG | mode_cases[i].read_back);
    }
    // A descriptor opened for reading is enough to change the mode.
    int fd = open("T:st_mode", O_RDONLY);
    KT_EQ_INT(fchmod(fd, 0640), 0);
    close(fd);
    struct stat st;
    KT_EQ_INT(stat("T:st_mode", &st), 0);
    KT_EQ_INT(st.st_mode & 07777, 0640);
    errno = 0;
    KT_EQ_INT(chmod("T:st_missing", 0644), -1);
    KT_EQ_INT(errno, ENOENT);
    errno = 0;
    // fchmod refuses descriptor 1 although fstat accepts it.
    KT_EQ_INT(fchmod(1, 0644), -1);
    KT_EQ_INT(errno, EBADF);
}

KT_TEST(access_follows_the_protection_bits)
{
    make_file("T:st_access", "x");
    KT_EQ_INT(chmod("T:st_access", 0644), 0);
    KT_EQ_INT(access("T:st_access", F_OK), 0);
    KT_EQ_INT(access("T:st_access", R_OK | W_OK), 0);
    errno = 0;
    KT_EQ_INT(access("T:st_access", X_OK), -1);
    KT_EQ_INT(errno, EACCES);
    KT_EQ_INT(chmod("T:st_access", 0444), 0);
    errno = 0;
    KT_EQ_INT(access("T:st_access", W_OK), -1);
    KT_EQ_INT(errno, EACCES);
    // Makes the file writable again, so that make_file can open it in a later run.
    KT_EQ_INT(chmod("T:st_access", 0644), 0);
    // Needs the directory left by stat_of_files_directories_and_links.
    KT_EQ_INT(access("T:st_dir", X_OK), 0);
    errno = 0;
    // R_OK, W_OK and X_OK together make 7, so 8 is no valid request.
    KT_EQ_INT(access("T:st_access", 8), -1);
    KT_EQ_INT(errno, EINVAL);
    errno = 0;
    KT_EQ_INT(access("T:st_none", F_OK), -1);
    KT_EQ_INT(errno, ENOENT);
    errno = 0;
    KT_EQ_INT(access("T:st_access/x", F_OK), -1);
    KT_EQ_INT(errno, ENOTDIR);
}

KT_TEST(dates_set_and_read_back)
{
    make_file("T:st_date", "x");
    // The access time comes first, the modification time second; only the second is checked.
    struct utimbuf times = {1000000000, 1200000000};
    KT_EQ_INT(utime("T:st_date", &times), 0);
    struct stat st;
    KT_EQ_INT(stat("T:st_date", &st), 0);
    KT_EQ_INT(st.st_mtime, 1200000000);
    // The half second is cut off, not rounded up: st_mtime reads 1300000000.
    struct timeval tv[2] = {{0, 0}, {1300000000, 500000}};
    KT_EQ_INT(utimes("T:st_date", tv), 0);
    KT_EQ_INT(stat("T:st_date", &st), 0);
    KT_EQ_INT(st.st_mtime, 1300000000);
    // One second before the start of 1978, where AmigaDOS dates begin: 2922 days of 86400 seconds
    // are 252460800.
    tv[1].tv_sec = 252460799;
    errno = 0;
    KT_EQ_INT(utimes("T:st_date", tv), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(utime("T:st_date", nullptr), 0);
    KT_EQ_INT(stat("T:st_date", &st), 0);
    time_t now = time(nullptr);
    KT_CHECK(st.st_mtime >= now - 5 && st.st_mtime <= now + 2);
    // futimens works on the descriptor's own file.
    int fd = open("T:st_date", O_RDONLY);
    struct timespec ts[2] = {{0, 0}, {1400000000, 0}};
    KT_EQ_INT(futimens(fd, ts), 0);
    close(fd);
    KT_EQ_INT(stat("T:st_date", &st), 0);
    KT_EQ_INT(st.st_mtime, 1400000000);
    errno = 0;
    KT_EQ_INT(utime("T:st_nothing", nullptr), -1);
    KT_EQ_INT(errno, ENOENT);
}

KT_TEST(directories_made_and_removed)
{
    // Clears what a broken run may have left, the inner directory first because rmdir refuses one
    // that is not empty. Normally both calls fail, so their results are ignored.
    rmdir("T:st_tree/inner");
    rmdir("T:st_tree");
    KT_EQ_INT(mkdir("T:st_tree/", 0755), 0);
    struct stat st;
    KT_EQ_INT(stat("T:st_tree", &st), 0);
    KT_CHECK(S_ISDIR(st.st_mode));
    errno = 0;
    KT_EQ_INT(mkdir("T:st_tree", 0755), -1);
    KT_EQ_INT(errno, EEXIST);
    errno = 0;
    KT_EQ_INT(mkdir("a:b:c", 0755), -1);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(mkdir("T:st_tree/inner", 0700), 0);
    errno = 0;
    KT_EQ_INT(rmdir("T:st_tree"), -1);
    KT_EQ_INT(errno, ENOTEMPTY);
    make_file("T:st_plain", "x");
    errno = 0;
    KT_EQ_INT(rmdir("T:st_plain"), -1);
    KT_EQ_INT(errno, ENOTDIR);
    KT_EQ_INT(rmdir("T:st_tree/inner"), 0);
    KT_EQ_INT(rmdir("T:st_tree"), 0);
    errno = 0;
    KT_EQ_INT(stat("T:st_tree", &st), -1);
    KT_EQ_INT(errno, ENOENT);
}

KT_TEST(truncation_keeps_the_position)
{
    make_file("T:st_trunc", "");
    int fd = open("T:st_trunc", O_RDWR);
    char zeros[100] = {};
    // Moves the position to 100, which the growth to 200 must not change.
    write(fd, zeros, 100);
    KT_EQ_INT(ftruncate(fd, 200), 0);
    KT_EQ_INT(lseek(fd, 0, SEEK_CUR), 100);
    struct stat st;
    KT_EQ_INT(fstat(fd, &st), 0);
    KT_EQ_INT(st.st_size, 200);
    KT_EQ_INT(ftruncate(fd, 50), 0);
    KT_EQ_INT(fstat(fd, &st), 0);
    KT_EQ_INT(st.st_size, 50);
    errno = 0;
    KT_EQ_INT(ftruncate(fd, -1), -1);
    KT_EQ_INT(errno, EINVAL);
    close(fd);
    fd = open("T:st_trunc", O_RDONLY);
    errno = 0;
    // The length is valid here; the call fails because the descriptor is open for reading only.
    KT_EQ_INT(ftruncate(fd, 10), -1);
    KT_EQ_INT(errno, EINVAL);
    close(fd);
    KT_EQ_INT(truncate("T:st_trunc", 7), 0);
    KT_EQ_INT(stat("T:st_trunc", &st), 0);
    KT_EQ_INT(st.st_size, 7);
    errno = 0;
    KT_EQ_INT(truncate("T:st_gone", 7), -1);
    KT_EQ_INT(errno, ENOENT);
    errno = 0;
    KT_EQ_INT(ftruncate(1, 0), -1);
    KT_EQ_INT(errno, EBADF);
}

} // namespace

// The first test stands before access_follows_the_protection_bits, which needs its directory.
KT_MAIN(stat_of_files_directories_and_links, stat_and_lstat_in_the_current_directory_see_each_change,
        stat_of_nil_and_the_console, chmod_and_stat_agree_on_the_bits, access_follows_the_protection_bits, dates_set_and_read_back,
        directories_made_and_removed, truncation_keeps_the_position)
