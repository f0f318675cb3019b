/* Names as objects: the current directory in both path modes, unlink of an
 * open file, canonical names, owners, temporary names, the Unix root, IoErr
 * codes reaching their errno through real failing calls, and the terminal
 * and process calls. */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kelto_test.h"

namespace {

// Exercises the calls that take or make names, on real files in T: and under the Unix name /tmp
// for the same place, and checks both the result and the errno. Each test builds the files it
// needs, mostly through make_file, and removes them again, so the tests do not depend on each
// other. What they do share is the current directory and the path mode, and a test that changes
// either puts it back before it ends. The failing_calls table is run by a single test, which first
// creates the T:plain and T:full that its rows name.
void make_file(const char *name)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    write(fd, "data", 4);
    close(fd);
}

// A failure of stat for whatever reason counts as absent, not just ENOENT.
bool exists(const char *name)
{
    struct stat st;
    return stat(name, &st) == 0;
}

KT_TEST(the_current_directory_in_both_modes)
{
    char first[1024];
    KT_CHECK(getcwd(first, sizeof first) != nullptr);
    mkdir("T:cwd", 0755);
    mkdir("T:cwd/sub", 0755);
    KT_EQ_INT(chdir("T:cwd"), 0);
    char buf[1024];
    KT_CHECK(getcwd(buf, sizeof buf) != nullptr);
    size_t n = strlen(buf);
    // Only the end of the name is fixed, because T: may stand for a directory on another volume;
    // the colon shows the AmigaDOS form. Testing n > 4 first keeps buf + n - 4 inside the buffer.
    KT_CHECK(n > 4 && strcmp(buf + n - 4, "/cwd") == 0 && strchr(buf, ':'));
    make_file("here");
    KT_CHECK(exists("T:cwd/here"));
    // A buffer too small for the name.
    errno = 0;
    KT_EQ_PTR(getcwd(buf, 4), nullptr);
    KT_EQ_INT(errno, ERANGE);
    // With no buffer given, getcwd allocates one, as get_current_dir_name does, and the caller
    // must free it.
    char *own = getcwd(nullptr, 0);
    KT_CHECK(own != nullptr);
    free(own);
    own = get_current_dir_name();
    KT_CHECK(own != nullptr);
    free(own);
    errno = 0;
    KT_EQ_INT(chdir("here"), -1);
    KT_EQ_INT(errno, ENOTDIR);
    errno = 0;
    KT_EQ_INT(chdir("nowhere"), -1);
    KT_EQ_INT(errno, ENOENT);
    errno = 0;
    KT_EQ_INT(fchdir(0), -1);
    KT_EQ_INT(errno, ENOSYS);

    // Unix mode: an absolute chdir is recorded as given.
    enable_unix_paths();
    KT_EQ_INT(chdir("/tmp/cwd/sub/../sub"), 0);
    KT_CHECK(getcwd(buf, sizeof buf) != nullptr);
    KT_EQ_STR(buf, "/tmp/cwd/sub/../sub");
    // Finding T:cwd/here through ".." shows that chdir moved into sub itself and did not just
    // record the text.
    KT_CHECK(exists("../here"));
    // A relative chdir records nothing: the name comes from the directory.
    KT_EQ_INT(chdir(".."), 0);
    KT_CHECK(getcwd(buf, sizeof buf) != nullptr);
    KT_EQ_INT(buf[0], '/');
    n = strlen(buf);
    KT_CHECK(n > 4 && strcmp(buf + n - 4, "/cwd") == 0);
    // The Unix root: a directory that is not changed.
    KT_EQ_INT(chdir("/"), 0);
    KT_CHECK(getcwd(buf, sizeof buf) != nullptr);
    KT_EQ_STR(buf, "/");
    KT_CHECK(exists("here")); // the AmigaDOS directory stayed
    struct stat st;
    KT_EQ_INT(stat("/", &st), 0);
    // The root can be read and searched by everybody and written by nobody. The refusals with
    // EACCES below, for W_OK and for mkdir, follow from that mode.
    KT_EQ_INT(st.st_mode, S_IFDIR | 0555);
    KT_EQ_INT(st.st_nlink, 2);
    KT_EQ_INT(access("/", R_OK), 0);
    errno = 0;
    KT_EQ_INT(access("/", W_OK), -1);
    KT_EQ_INT(errno, EACCES);
    errno = 0;
    KT_EQ_INT(mkdir("/", 0755), -1);
    KT_EQ_INT(errno, EACCES);
    errno = 0;
    KT_EQ_INT(open("", O_RDONLY), -1);
    KT_EQ_INT(errno, ENOENT);
    errno = 0;
    KT_EQ_INT(open("/", O_RDONLY), -1);
    KT_EQ_INT(errno, EACCES);
    // realpath gives the Unix form.
    char real[1024];
    // realpath resolves "sub/.." away and ends in "/cwd", unlike getcwd above, which returned
    // "sub/../sub" as it was given.
    KT_CHECK(realpath("/tmp/cwd/sub/..", real) != nullptr);
    n = strlen(real);
    KT_CHECK(real[0] == '/' && n > 4 && strcmp(real + n - 4, "/cwd") == 0);
    disable_unix_paths();
    KT_CHECK(realpath("T:cwd/sub", real) != nullptr);
    KT_CHECK(strchr(real, ':') && strcmp(real + strlen(real) - 4, "/sub") == 0);
    errno = 0;
    KT_EQ_PTR(realpath(nullptr, real), nullptr);
    KT_EQ_INT(errno, EINVAL);
    // The test leaves T:cwd before removing it, then deletes from the inside out, since rmdir
    // refuses a directory that still has entries.
    KT_EQ_INT(chdir(first), 0);
    unlink("T:cwd/here");
    rmdir("T:cwd/sub");
    rmdir("T:cwd");
}

KT_TEST(unlink_of_an_open_file)
{
    // AmigaDOS mode: the file is in use.
    make_file("T:busy");
    int fd = open("T:busy", O_RDONLY);
    errno = 0;
    KT_EQ_INT(unlink("T:busy"), -1);
    KT_EQ_INT(errno, EBUSY);
    close(fd);
    KT_EQ_INT(unlink("T:busy"), 0);
    KT_CHECK(!exists("T:busy"));
    errno = 0;
    KT_EQ_INT(unlink("T:busy"), -1);
    KT_EQ_INT(errno, ENOENT);

    // Unix mode: the name goes at once, the file with the last close.
    enable_unix_paths();
    make_file("/tmp/later");
    fd = open("/tmp/later", O_RDWR);
    // The copy refers to the same open file, so closing fd alone is not the last close; the file
    // may go only when other is closed too.
    int other = dup(fd);
    KT_EQ_INT(unlink("/tmp/later"), 0);
    KT_CHECK(!exists("/tmp/later"));
    errno = 0;
    KT_EQ_INT(unlink("/tmp/later"), -1); // the name is gone
    KT_EQ_INT(errno, ENOENT);
    char buf[4];
    // The four bytes written by make_file can still be read although the name is gone.
    KT_EQ_INT(read(fd, buf, 4), 4);
    close(fd);
    close(other);
    KT_CHECK(!exists("/tmp/later"));
    disable_unix_paths();
}

KT_TEST(owners_and_their_limits)
{
    make_file("T:owned");
    struct stat st;
    KT_EQ_INT(stat("T:owned", &st), 0);
    // An id of -1 means leave this one as it is, so this call succeeds without changing anything.
    // The fchown below uses it to change the group alone.
    KT_EQ_INT(chown("T:owned", static_cast<uid_t>(-1), static_cast<gid_t>(-1)), 0);
    KT_EQ_INT(chown("T:owned", st.st_uid, 5), 0);
    struct stat after;
    KT_EQ_INT(stat("T:owned", &after), 0);
    KT_EQ_INT(after.st_gid, 5);
    int fd = open("T:owned", O_RDONLY);
    KT_EQ_INT(fchown(fd, static_cast<uid_t>(-1), 7), 0);
    close(fd);
    KT_EQ_INT(stat("T:owned", &after), 0);
    KT_EQ_INT(after.st_gid, 7);
    errno = 0;
    // 70000 is above 65535 and does not fit in 16 bits, so it is refused, not cut down to a
    // different owner.
    KT_EQ_INT(chown("T:owned", 70000, 0), -1);
    KT_EQ_INT(errno, EINVAL);
    errno = 0;
    KT_EQ_INT(lchown(nullptr, 0, 0), -1);
    KT_EQ_INT(errno, EFAULT);
    unlink("T:owned");
}

KT_TEST(temporary_names)
{
    errno = 0;
    char none[] = "T:abc";
    KT_EQ_PTR(mktemp(none), nullptr);
    KT_EQ_INT(errno, EINVAL);
    // A single X is enough for mktemp. It stands at index 5, after the five characters of "T:one".
    char one[] = "T:oneX";
    KT_EQ_PTR(mktemp(one), one);
    KT_CHECK(one[5] >= 'A' && one[5] <= 'Z');
    char inner[] = "T:aXbXX";
    KT_EQ_PTR(mktemp(inner), inner);
    // Only the final run of X is the counter; its letters may be any of A-Z.
    KT_EQ_MEM(inner, "T:aXb", 5);
    KT_CHECK(inner[5] >= 'A' && inner[5] <= 'Z' && inner[6] >= 'A' && inner[6] <= 'Z');
    KT_EQ_INT(inner[7], '\0');

    char file[] = "T:fileXXXXXX";
    int fd = mkstemp(file);
    KT_CHECK(fd >= 0);
    KT_CHECK(strcmp(file, "T:fileXXXXXX") != 0);
    KT_EQ_INT(write(fd, "t", 1), 1);
    close(fd);
    KT_CHECK(exists(file));
    unlink(file);

    char dir[] = "T:dirXXXXXX";
    KT_EQ_PTR(mkdtemp(dir), dir);
    struct stat st;
    KT_EQ_INT(stat(dir, &st), 0);
    KT_EQ_INT(st.st_mode, S_IFDIR | 0700);
    rmdir(dir);

    char suffixed[] = "T:fileXXXXXX.txt";
    // The 4 is the length of ".txt": the run of X is looked for in front of that suffix, which
    // must come through unchanged.
    fd = mkostemps(suffixed, 4, O_WRONLY);
    KT_CHECK(fd >= 0);
    KT_EQ_STR(suffixed + strlen(suffixed) - 4, ".txt");
    char c;
    KT_EQ_INT(read(fd, &c, 1), 0); // opened for reading too
    close(fd);
    unlink(suffixed);
    // Five X are one too few here, although mktemp accepts a single one.
    char short_run[] = "T:fileXXXXX.txt";
    errno = 0;
    KT_EQ_INT(mkostemps(short_run, 4, 0), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(mkstemp(nullptr), -1);

    // Unix mode: /tmp is T:.
    enable_unix_paths();
    char unix_name[] = "/tmp/aXXXXXX";
    fd = mkostemp(unix_name, 0);
    KT_CHECK(fd >= 0);
    close(fd);
    disable_unix_paths();
    char amiga_name[] = "T:aXXXXXX";
    // Carries the six generated letters over to the AmigaDOS name: they start at index 6, after
    // "/tmp/a", and at index 3, after "T:a". Finding that file shows that both names mean the same
    // place.
    memcpy(amiga_name + 3, unix_name + 6, 6);
    KT_CHECK(exists(amiga_name));
    unlink(amiga_name);
}

// Each IoErr code that a real failing call produces reaches its errno.
struct failing_call {
    const char *what;
    // The function must return with errno as the tested call left it, because the test reads errno
    // right after it.
    int (*call)();
    // 0 marks a call that must succeed; its errno is then not looked at.
    int error;
};

const failing_call failing_calls[] = {
    {"205 object not found", [] { return open("T:missing_thing", O_RDONLY); }, ENOENT},
    {"205 on the way", [] { return open("T:no_dir/x", O_RDONLY); }, ENOENT},
    {"212 a file as directory", [] { return open("T:plain/x", O_RDONLY); }, ENOTDIR},
    {"212 a directory to write", [] { return open("T:full", O_WRONLY); }, EISDIR},
    {"218 no such volume", [] { return open("NOSUCHVOLUME:x", O_RDONLY); }, ENXIO},
    {"216 directory not empty", [] { return rmdir("T:full"); }, ENOTEMPTY},
    {"203 object exists", [] { return mkdir("T:full", 0755); }, EEXIST},
    {"210 invalid component", [] { return open("T:.", O_RDONLY); }, EINVAL},
    {"202 object in use", [] {
         int fd = open("T:plain", O_RDONLY);
         int r = unlink("T:plain");
         // close may change errno, so the code from unlink is kept aside and put back before
         // returning.
         int e = errno;
         close(fd);
         errno = e;
         return r;
     }, EBUSY},
    {"202 exclusive", [] {
         int fd = open("T:plain", O_WRONLY | O_TRUNC);
         int r = open("T:plain", O_RDONLY);
         int e = errno;
         close(fd);
         // r is closed here but still returned: the test looks only at whether the number is
         // negative.
         close(r);
         errno = e;
         return r;
     }, 0},
};

KT_TEST(failing_calls_carry_their_ioerr_to_errno)
{
    make_file("T:plain");
    mkdir("T:full", 0755);
    // The child is what makes rmdir of T:full fail with ENOTEMPTY. Without it that row would
    // delete the directory, and the mkdir row after it would succeed instead of giving EEXIST.
    make_file("T:full/child");
    KT_FOR_CASES(i, failing_calls) {
        errno = 0;
        int r = failing_calls[i].call();
        if (failing_calls[i].error) {
            KT_EQ_INT(r, -1);
            KT_EQ_INT(errno, failing_calls[i].error);
        } else {
            // The library makes a new file shared at once: others may open it.
            KT_CHECK(r >= 0);
        }
    }
    unlink("T:full/child");
    rmdir("T:full");
    unlink("T:plain");
}

KT_TEST(terminals_processes_and_entropy)
{
    int fd = open("NIL:", O_RDONLY);
    KT_EQ_INT(isatty(fd), 0);
    char name[16];
    // ttyname_r returns the error code itself, while ttyname returns null and sets errno.
    KT_EQ_INT(ttyname_r(fd, name, sizeof name), ENOTTY);
    errno = 0;
    KT_EQ_PTR(ttyname(fd), nullptr);
    KT_EQ_INT(errno, ENOTTY);
    close(fd);
    errno = 0;
    // isatty gives 0 for NIL: and for a closed descriptor alike; only errno shows that this one is
    // not open.
    KT_EQ_INT(isatty(fd), 0);
    KT_EQ_INT(errno, EBADF);
    KT_EQ_INT(ttyname_r(fd, name, sizeof name), EBADF);
    int p[2];
    KT_EQ_INT(pipe(p), 0);
    KT_EQ_INT(ttyname_r(p[0], name, 9), ENOTTY); // a pipe end is no terminal
    int console = open("CONSOLE:", O_RDWR);
    if (isatty(console)) {
        // "CONSOLE:" has eight characters and needs a ninth byte for the terminating zero, so a
        // size of 8 is one short.
        KT_EQ_INT(ttyname_r(console, name, 8), ERANGE);
        KT_EQ_INT(ttyname_r(console, name, 9), 0);
        KT_EQ_STR(name, "CONSOLE:");
    } else {
        KT_EQ_INT(ttyname_r(console, name, 9), ENOTTY);
    }
    close(console);
    close(p[0]);
    close(p[1]);
    errno = 0;
    KT_EQ_INT(fsync(77), -1);
    KT_EQ_INT(errno, EBADF);
    errno = 0;
    // The standard output is refused just like 77, a number that was never opened.
    KT_EQ_INT(fsync(1), -1);
    KT_EQ_INT(errno, EBADF);
    fd = open("T:synced", O_WRONLY | O_CREAT, 0644);
    KT_EQ_INT(fsync(fd), 0);
    KT_EQ_INT(fdatasync(fd), 0);
    close(fd);
    unlink("T:synced");

    KT_CHECK(getpid() > 0);
    KT_CHECK(getppid() != getpid());
    unsigned char bytes[256], more[256];
    // Both buffers start out equal, so a getentropy that reported success without writing anything
    // would fail the comparison below.
    memset(bytes, 0, sizeof bytes);
    memset(more, 0, sizeof more);
    KT_EQ_INT(getentropy(bytes, sizeof bytes), 0);
    KT_EQ_INT(getentropy(more, sizeof more), 0);
    KT_CHECK(memcmp(bytes, more, sizeof bytes) != 0);
    errno = 0;
    // 256 bytes are the most one call gives; 257 is refused as a whole.
    KT_EQ_INT(getentropy(bytes, 257), -1);
    KT_EQ_INT(errno, EIO);
    KT_EQ_INT(getentropy(bytes, 0), 0);
    // RANDOM: as /dev/urandom.
    enable_unix_paths();
    fd = open("/dev/urandom", O_RDONLY);
    KT_CHECK(fd >= 0);
    KT_EQ_INT(read(fd, bytes, 64), 64);
    close(fd);
    disable_unix_paths();
}

} // namespace

KT_MAIN(the_current_directory_in_both_modes, unlink_of_an_open_file, owners_and_their_limits,
        temporary_names, failing_calls_carry_their_ioerr_to_errno, terminals_processes_and_entropy)
