/* The answers POSIX programs rely on, in Unix path mode, beside what
 * Debian's glibc answers for the same calls on Linux: positions past the end
 * of a file (a database's first look at a new file), negative seeks,
 * truncation below the position, names that end in '/', relative soft-link
 * targets, F_GETFL, link counts, pipe ends, unlink of a directory, the
 * creation modes under the umask, the transfers at an offset, scandir's
 * sorting and walks deeper than the stream bound. */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kelto_test.h"

namespace {

off_t size_of(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_size : -1;
}

off_t size_of(const char *name)
{
    struct stat st;
    return stat(name, &st) == 0 ? st.st_size : -1;
}

void put_file(const char *name, const char *text)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    KT_CHECK(fd >= 0);
    KT_EQ_INT(write(fd, text, strlen(text)), (long)strlen(text));
    close(fd);
}

// The whole content of a file, NUL-terminated (binary zeros kept).
int get_file(const char *name, char *buffer, int size)
{
    int fd = open(name, O_RDONLY);
    if (fd < 0) return -1;
    int n = read(fd, buffer, size - 1);
    close(fd);
    if (n >= 0) buffer[n] = 0;
    return n;
}

int zeros_in(const char *p, int n)
{
    int z = 0;
    for (int i = 0; i < n; i++) z += p[i] == 0;
    return z;
}

KT_TEST(a_database_looks_at_a_new_file)
{
    // The first look of a database engine at a file it creates: a read of
    // 16 bytes at offset 24 finds the end and leaves the file empty; then a
    // page is written at 0 and read back.
    static char page[4096], back[4096];
    for (int i = 0; i < 4096; i++) page[i] = (char)(i * 7 + 1);
    unlink("/tmp/db");
    int fd = open("/tmp/db", O_RDWR | O_CREAT, 0644);
    KT_CHECK(fd >= 0);
    char header[16];
    KT_EQ_INT(lseek(fd, 24, SEEK_SET), 24);
    KT_EQ_INT(read(fd, header, 16), 0);
    KT_EQ_INT(size_of(fd), 0);
    KT_EQ_INT(size_of("/tmp/db"), 0);
    KT_EQ_INT(lseek(fd, 0, SEEK_SET), 0);
    KT_EQ_INT(write(fd, page, 4096), 4096);
    KT_EQ_INT(lseek(fd, 0, SEEK_SET), 0);
    KT_EQ_INT(read(fd, back, 4096), 4096);
    KT_EQ_MEM(back, page, 4096);
    close(fd);

    // The same with pread and pwrite.
    unlink("/tmp/db");
    fd = open("/tmp/db", O_RDWR | O_CREAT, 0644);
    KT_EQ_INT(pread(fd, header, 16, 24), 0);
    KT_EQ_INT(size_of(fd), 0);
    KT_EQ_INT(lseek(fd, 0, SEEK_CUR), 0);
    KT_EQ_INT(pwrite(fd, page, 4096, 0), 4096);
    KT_EQ_INT(pread(fd, back, 4096, 0), 4096);
    KT_EQ_MEM(back, page, 4096);
    // A page written past the end: the gap reads as zeros.
    KT_EQ_INT(pwrite(fd, page, 100, 8192), 100);
    KT_EQ_INT(size_of(fd), 8292);
    static char whole[8292];
    KT_EQ_INT(pread(fd, whole, sizeof whole, 0), 8292);
    KT_EQ_MEM(whole, page, 4096);
    KT_EQ_INT(zeros_in(whole + 4096, 4096), 4096);
    KT_EQ_MEM(whole + 8192, page, 100);
    close(fd);

    // lseek past the end: the position stays there, the file grows only
    // with the write, and reads there find the end.
    unlink("/tmp/db");
    fd = open("/tmp/db", O_RDWR | O_CREAT, 0644);
    KT_EQ_INT(write(fd, "abc", 3), 3);
    KT_EQ_INT(lseek(fd, 1000, SEEK_SET), 1000);
    KT_EQ_INT(lseek(fd, 0, SEEK_CUR), 1000);
    KT_EQ_INT(read(fd, header, 16), 0);
    KT_EQ_INT(size_of(fd), 3);
    KT_EQ_INT(lseek(fd, 10, SEEK_CUR), 1010);
    KT_EQ_INT(lseek(fd, 0, SEEK_END), 3);
    KT_EQ_INT(lseek(fd, 7, SEEK_END), 10);
    KT_EQ_INT(write(fd, "Z", 1), 1);
    KT_EQ_INT(size_of(fd), 11);
    char small[16];
    KT_EQ_INT(get_file("/tmp/db", small, sizeof small), 11);
    KT_EQ_MEM(small, "abc\0\0\0\0\0\0\0Z", 11);
    close(fd);
    // Another descriptor grows the file up to where this one stands: the
    // data there is read, not the end.
    fd = open("/tmp/db", O_RDWR);
    KT_EQ_INT(lseek(fd, 20, SEEK_SET), 20);
    int other = open("/tmp/db", O_WRONLY | O_APPEND);
    KT_EQ_INT(write(other, "0123456789mn", 12), 12);
    close(other);
    KT_EQ_INT(read(fd, small, 2), 2);
    KT_EQ_MEM(small, "9m", 2);
    close(fd);
    unlink("/tmp/db");
}

KT_TEST(transfers_at_an_offset_leave_the_position)
{
    put_file("/tmp/offsets", "0123456789");
    int fd = open("/tmp/offsets", O_RDWR);
    KT_EQ_INT(lseek(fd, 2, SEEK_SET), 2);
    char two[3] = {};
    KT_EQ_INT(pread(fd, two, 2, 6), 2);
    KT_EQ_STR(two, "67");
    KT_EQ_INT(lseek(fd, 0, SEEK_CUR), 2);
    KT_EQ_INT(read(fd, two, 1), 1);
    KT_EQ_INT(two[0], '2');
    KT_EQ_INT(pwrite(fd, "ab", 2, 7), 2);
    KT_EQ_INT(lseek(fd, 0, SEEK_CUR), 3);
    KT_EQ_INT(read(fd, two, 1), 1);
    KT_EQ_INT(two[0], '3');
    char all[16];
    KT_EQ_INT(get_file("/tmp/offsets", all, sizeof all), 10);
    KT_EQ_STR(all, "0123456ab9");
    KT_FAILS(pread(fd, two, 1, -1), -1, EINVAL);
    close(fd);
    unlink("/tmp/offsets");
}

KT_TEST(seeks_before_the_start_and_truncation)
{
    // What glibc answers: a negative result is EINVAL and the position
    // stays where it was.
    put_file("/tmp/seeks", "0123456789");
    int fd = open("/tmp/seeks", O_RDWR);
    KT_EQ_INT(lseek(fd, 5, SEEK_SET), 5);
    struct {
        off_t offset;
        int whence;
    } const before_start[] = {{-1, SEEK_SET}, {-6, SEEK_CUR}, {-11, SEEK_END}, {-1000, SEEK_END}};
    KT_FOR_CASES(i, before_start)
    {
        KT_FAILS(lseek(fd, before_start[i].offset, before_start[i].whence), -1, EINVAL);
        KT_EQ_INT(lseek(fd, 0, SEEK_CUR), 5);
    }
    KT_EQ_INT(write(fd, "X", 1), 1);
    char all[32];
    KT_EQ_INT(get_file("/tmp/seeks", all, sizeof all), 10);
    KT_EQ_STR(all, "01234X6789");
    close(fd);

    FILE *f = fopen("/tmp/seeks", "r+");
    KT_CHECK(f != nullptr);
    KT_EQ_INT(fseek(f, 3, SEEK_SET), 0);
    KT_FAILS(fseek(f, -4, SEEK_CUR), -1, EINVAL);
    KT_FAILS(fseeko(f, -1, SEEK_SET), -1, EINVAL);
    KT_EQ_INT(ftell(f), 3);
    KT_EQ_INT(fgetc(f), '3');
    fclose(f);

    // Truncation below the position: the position stays, and the next
    // write leaves zeros between the new end and itself.
    fd = open("/tmp/seeks", O_RDWR | O_TRUNC);
    KT_EQ_INT(write(fd, "0123456789", 10), 10);
    KT_EQ_INT(ftruncate(fd, 4), 0);
    KT_EQ_INT(lseek(fd, 0, SEEK_CUR), 10);
    KT_EQ_INT(size_of(fd), 4);
    KT_EQ_INT(write(fd, "XY", 2), 2);
    KT_EQ_INT(lseek(fd, 0, SEEK_CUR), 12);
    KT_EQ_INT(get_file("/tmp/seeks", all, sizeof all), 12);
    KT_EQ_MEM(all, "0123\0\0\0\0\0\0XY", 12);
    // Above the position: the file grows with zeros, the position stays.
    KT_EQ_INT(lseek(fd, 2, SEEK_SET), 2);
    KT_EQ_INT(ftruncate(fd, 20), 0);
    KT_EQ_INT(lseek(fd, 0, SEEK_CUR), 2);
    KT_EQ_INT(size_of(fd), 20);
    close(fd);
    unlink("/tmp/seeks");
}

KT_TEST(names_that_end_in_a_slash_name_directories)
{
    put_file("/tmp/plain", "p");
    mkdir("/tmp/adir", 0755);
    unlink("/tmp/new");
    // glibc: ENOTDIR for a file named with '/', EISDIR for a file created
    // under such a name.
    KT_FAILS(unlink("/tmp/plain/"), -1, ENOTDIR);
    KT_FAILS(remove("/tmp/plain/"), -1, ENOTDIR);
    KT_FAILS(open("/tmp/plain/", O_RDONLY), -1, ENOTDIR);
    KT_FAILS(open("/tmp/plain/", O_WRONLY | O_CREAT, 0644), -1, ENOTDIR);
    KT_FAILS(open("/tmp/new/", O_WRONLY | O_CREAT, 0644), -1, EISDIR);
    KT_FAILS(open("/tmp/new/", O_RDONLY), -1, ENOENT);
    KT_FAILS(unlink("/tmp/new/"), -1, ENOENT);
    KT_EQ_INT(size_of("/tmp/plain"), 1);
    KT_EQ_INT(size_of("/tmp/new"), -1);
    int fd = open("/tmp/adir/", O_RDONLY);
    KT_CHECK(fd >= 0);
    close(fd);
    // unlink removes no directory, empty or not; rmdir and remove do.
    KT_FAILS(unlink("/tmp/adir"), -1, EISDIR);
    KT_FAILS(unlink("/tmp/adir/"), -1, EISDIR);
    struct stat st;
    KT_EQ_INT(stat("/tmp/adir", &st), 0);
    KT_EQ_INT(remove("/tmp/adir/"), 0);
    KT_FAILS(stat("/tmp/adir", &st), -1, ENOENT);
    KT_EQ_INT(remove("/tmp/plain"), 0);
}

KT_TEST(relative_link_targets_start_at_the_link)
{
    mkdir("/tmp/links", 0755);
    mkdir("/tmp/links/sub", 0755);
    put_file("/tmp/links/target", "top");
    put_file("/tmp/links/sub/target", "sub");
    KT_EQ_INT(chdir("/tmp/links"), 0);
    KT_EQ_INT(symlink("target", "sub/here"), 0);
    KT_EQ_INT(symlink("../target", "sub/up"), 0);
    KT_EQ_INT(symlink("target", "beside"), 0);
    char text[16];
    KT_EQ_INT(get_file("sub/here", text, sizeof text), 3);
    KT_EQ_STR(text, "sub");
    KT_EQ_INT(get_file("sub/up", text, sizeof text), 3);
    KT_EQ_STR(text, "top");
    KT_EQ_INT(get_file("beside", text, sizeof text), 3);
    KT_EQ_STR(text, "top");
    KT_EQ_INT(chdir("/tmp/links/sub"), 0);
    KT_EQ_INT(get_file("up", text, sizeof text), 3);
    KT_EQ_STR(text, "top");
    KT_EQ_INT(chdir("/tmp"), 0);
}

KT_TEST(status_flags_links_and_pipes)
{
    put_file("/tmp/flags", "f");
    struct {
        int flags;
        int answer; // F_GETFL
    } const opens[] = {
        {O_RDONLY, O_RDONLY},
        {O_WRONLY, O_WRONLY},
        {O_RDWR, O_RDWR},
        {O_WRONLY | O_APPEND, O_WRONLY | O_APPEND},
        {O_RDWR | O_APPEND | O_TRUNC, O_RDWR | O_APPEND},
    };
    KT_FOR_CASES(i, opens)
    {
        int fd = open("/tmp/flags", opens[i].flags);
        KT_EQ_INT(fcntl(fd, F_GETFL), opens[i].answer);
        int copy = dup(fd);
        KT_EQ_INT(fcntl(copy, F_GETFL), opens[i].answer);
        close(copy);
        close(fd);
    }

    // Hard links: both names count.
    unlink("/tmp/flags2");
    struct stat st;
    KT_EQ_INT(stat("/tmp/flags", &st), 0);
    KT_EQ_INT(st.st_nlink, 1);
    KT_EQ_INT(link("/tmp/flags", "/tmp/flags2"), 0);
    KT_EQ_INT(stat("/tmp/flags", &st), 0);
    KT_EQ_INT(st.st_nlink, 2);
    int fd = open("/tmp/flags2", O_RDONLY);
    KT_EQ_INT(fstat(fd, &st), 0);
    KT_EQ_INT(st.st_nlink, 2);
    close(fd);
    KT_EQ_INT(unlink("/tmp/flags2"), 0);
    KT_EQ_INT(stat("/tmp/flags", &st), 0);
    KT_EQ_INT(st.st_nlink, 1);
    unlink("/tmp/flags");

    // Pipe ends: FIFOs that cannot seek; a write without readers is EPIPE.
    int p[2];
    KT_EQ_INT(pipe(p), 0);
    KT_EQ_INT(fstat(p[0], &st), 0);
    KT_CHECK(S_ISFIFO(st.st_mode));
    KT_EQ_INT(fstat(p[1], &st), 0);
    KT_CHECK(S_ISFIFO(st.st_mode));
    KT_EQ_INT(fcntl(p[0], F_GETFL), O_RDONLY);
    KT_EQ_INT(fcntl(p[1], F_GETFL), O_WRONLY);
    KT_FAILS(lseek(p[0], 0, SEEK_CUR), -1, ESPIPE);
    KT_FAILS(lseek(p[1], 0, SEEK_SET), -1, ESPIPE);
    KT_EQ_INT(write(p[1], "x", 1), 1);
    close(p[0]);
    KT_FAILS(write(p[1], "y", 1), -1, EPIPE);
    close(p[1]);
    KT_EQ_INT(pipe2(p, O_NONBLOCK), 0);
    KT_EQ_INT(fcntl(p[0], F_GETFL), O_RDONLY | O_NONBLOCK);
    close(p[0]);
    close(p[1]);
}

mode_t mode_of(const char *name)
{
    struct stat st;
    return stat(name, &st) == 0 ? st.st_mode & 0777 : 07777;
}

KT_TEST(creation_modes_pass_the_umask)
{
    mode_t old = umask(022);
    struct {
        mode_t mask;
        mode_t mode;
        mode_t created;
    } const cases[] = {
        {022, 0644, 0644}, {022, 0666, 0644}, {077, 0666, 0600},
        {022, 0640, 0640}, {0, 0755, 0755},   {027, 0777, 0750},
    };
    KT_FOR_CASES(i, cases)
    {
        umask(cases[i].mask);
        unlink("/tmp/made");
        int fd = open("/tmp/made", O_RDWR | O_CREAT | O_EXCL, cases[i].mode);
        KT_CHECK(fd >= 0);
        KT_EQ_INT(write(fd, "m", 1), 1);
        close(fd);
        KT_EQ_INT(mode_of("/tmp/made"), cases[i].created);
    }
    struct {
        mode_t mask;
        mode_t mode;
        mode_t created;
    } const directories[] = {
        {022, 0777, 0755}, {077, 0777, 0700}, {027, 0775, 0750}, {0, 0711, 0711}};
    KT_FOR_CASES(i, directories)
    {
        umask(directories[i].mask);
        rmdir("/tmp/madedir");
        KT_EQ_INT(mkdir("/tmp/madedir", directories[i].mode), 0);
        KT_EQ_INT(mode_of("/tmp/madedir"), directories[i].created);
    }
    umask(022);
    // A file that exists keeps its protection.
    KT_EQ_INT(chmod("/tmp/made", 0604), 0);
    int fd = open("/tmp/made", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    close(fd);
    KT_EQ_INT(mode_of("/tmp/made"), 0604);
    // creat of a read-only mode: the descriptor still writes.
    unlink("/tmp/made");
    fd = creat("/tmp/made", 0444);
    KT_EQ_INT(write(fd, "ro", 2), 2);
    close(fd);
    KT_EQ_INT(mode_of("/tmp/made"), 0444);
    KT_EQ_INT(size_of("/tmp/made"), 2);
    chmod("/tmp/made", 0644);
    unlink("/tmp/made");
    rmdir("/tmp/madedir");

    // Temporary files and directories are their owner's alone.
    umask(0);
    char name[] = "/tmp/tmpXXXXXX";
    fd = mkstemp(name);
    KT_CHECK(fd >= 0);
    close(fd);
    KT_EQ_INT(mode_of(name), 0600);
    unlink(name);
    char dir[] = "/tmp/tmpdXXXXXX";
    KT_CHECK(mkdtemp(dir) != nullptr);
    KT_EQ_INT(mode_of(dir), 0700);
    rmdir(dir);
    umask(old);
}

int reversed(const struct dirent **a, const struct dirent **b)
{
    return -alphasort(a, b);
}

KT_TEST(scandir_sorts_by_the_bytes_of_the_names)
{
    // The system lists "a" before "B"; alphasort orders the bytes.
    mkdir("/tmp/sorted", 0755);
    put_file("/tmp/sorted/a", "");
    put_file("/tmp/sorted/B", "");
    // As with glibc, "." and ".." are listed too.
    static const char *const sorted[] = {".", "..", "B", "a"};
    struct dirent **list;
    int n = scandir("/tmp/sorted", &list, nullptr, alphasort);
    KT_EQ_INT(n, 4);
    for (int i = 0; i < n; i++) {
        if (n == 4) KT_EQ_STR(list[i]->d_name, sorted[i]);
        free(list[i]);
    }
    if (n >= 0) free(list);
    n = scandir("/tmp/sorted", &list, nullptr, reversed);
    KT_EQ_INT(n, 4);
    for (int i = 0; i < n; i++) {
        if (n == 4) KT_EQ_STR(list[i]->d_name, sorted[3 - i]);
        free(list[i]);
    }
    if (n >= 0) free(list);
    unlink("/tmp/sorted/a");
    unlink("/tmp/sorted/B");
    rmdir("/tmp/sorted");
}

int visited, deepest;
int count_visit(const char *, const struct stat *, int, struct FTW *f)
{
    visited++;
    if (f->level > deepest) deepest = f->level;
    return 0;
}

int count_ftw(const char *, const struct stat *, int)
{
    visited++;
    return 0;
}

KT_TEST(walks_reach_below_their_stream_bound)
{
    // A chain of 6 directories, each with 2 files: 1 + 6 * 3 = 19 objects
    // with the root; every bound reports all of them.
    char path[128] = "/tmp/deep";
    mkdir(path, 0755);
    for (int d = 0; d < 6; d++) {
        char file[160];
        snprintf(file, sizeof file, "%s/f1", path);
        put_file(file, "");
        snprintf(file, sizeof file, "%s/f2", path);
        put_file(file, "");
        strcat(path, "/d");
        KT_EQ_INT(mkdir(path, 0755), 0);
    }
    static const int bounds[] = {1, 2, 3, 4, 20};
    KT_FOR_CASES(i, bounds)
    {
        visited = deepest = 0;
        KT_EQ_INT(nftw("/tmp/deep", count_visit, bounds[i], FTW_PHYS), 0);
        KT_EQ_INT(visited, 19);
        KT_EQ_INT(deepest, 6);
        visited = deepest = 0;
        KT_EQ_INT(nftw("/tmp/deep", count_visit, bounds[i], FTW_PHYS | FTW_DEPTH), 0);
        KT_EQ_INT(visited, 19);
        visited = 0;
        KT_EQ_INT(ftw("/tmp/deep", count_ftw, bounds[i]), 0);
        KT_EQ_INT(visited, 19);
    }
}

} // namespace

int main(void)
{
    enable_unix_paths();
    static const kt_fn tests[] = {a_database_looks_at_a_new_file,
                                  transfers_at_an_offset_leave_the_position,
                                  seeks_before_the_start_and_truncation,
                                  names_that_end_in_a_slash_name_directories,
                                  relative_link_targets_start_at_the_link,
                                  status_flags_links_and_pipes,
                                  creation_modes_pass_the_umask,
                                  scandir_sorts_by_the_bytes_of_the_names,
                                  walks_reach_below_their_stream_bound};
    return kt_run(tests, sizeof tests / sizeof tests[0],
                  "a_database_looks_at_a_new_file, transfers_at_an_offset_leave_the_position, "
                  "seeks_before_the_start_and_truncation, "
                  "names_that_end_in_a_slash_name_directories, "
                  "relative_link_targets_start_at_the_link, status_flags_links_and_pipes, "
                  "creation_modes_pass_the_umask, scandir_sorts_by_the_bytes_of_the_names, "
                  "walks_reach_below_their_stream_bound");
}
