// The host's status of an object, asked of the kernel in one call.
//
// The host's stat, lstat and fstat on this 32-bit target ask the kernel for
// its extended record and then convert it twice (to the 64-bit-time record,
// then to the one with the host's time_t): most of the instructions of a
// name's look-up and of a directory scan's entry. These fill the record
// from the kernel's answer directly, with the same results and errors: a
// time that the host's time_t cannot hold fails with EOVERFLOW, as the
// host's own calls do.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "dos/dos_internal.h"

namespace plat {

namespace {

static_assert(sizeof(((struct stat *)nullptr)->st_ino) == 8, "64-bit file offsets and inodes");

inline bool fits_time(int64_t seconds)
{
    using host_time = decltype(((struct stat *)nullptr)->st_mtim.tv_sec);
    return static_cast<int64_t>(static_cast<host_time>(seconds)) == seconds;
}

int from_statx(const struct statx &x, struct stat *st)
{
    if (!fits_time(x.stx_atime.tv_sec) || !fits_time(x.stx_mtime.tv_sec) ||
        !fits_time(x.stx_ctime.tv_sec)) {
        errno = EOVERFLOW;
        return -1;
    }
    st->st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    st->st_ino = x.stx_ino;
    st->st_mode = x.stx_mode;
    st->st_nlink = x.stx_nlink;
    st->st_uid = x.stx_uid;
    st->st_gid = x.stx_gid;
    st->st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
    st->st_size = static_cast<off_t>(x.stx_size);
    st->st_blksize = static_cast<blksize_t>(x.stx_blksize);
    st->st_blocks = static_cast<blkcnt_t>(x.stx_blocks);
    st->st_atim.tv_sec = static_cast<time_t>(x.stx_atime.tv_sec);
    st->st_atim.tv_nsec = x.stx_atime.tv_nsec;
    st->st_mtim.tv_sec = static_cast<time_t>(x.stx_mtime.tv_sec);
    st->st_mtim.tv_nsec = x.stx_mtime.tv_nsec;
    st->st_ctim.tv_sec = static_cast<time_t>(x.stx_ctime.tv_sec);
    st->st_ctim.tv_nsec = x.stx_ctime.tv_nsec;
    return 0;
}

int statx_at(int dir_fd, const char *path, int flags, struct stat *st)
{
    struct statx x;
    if (syscall(SYS_statx, dir_fd, path, flags | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &x) != 0)
        return -1;
    return from_statx(x, st);
}

} // namespace

int host_stat_at(int dir_fd, const char *path, struct stat *st, bool follow)
{
    // An empty name is the directory itself only with AT_EMPTY_PATH, which
    // stat and lstat do not pass: it fails as theirs does.
    return statx_at(dir_fd, path, follow ? 0 : AT_SYMLINK_NOFOLLOW, st);
}

int host_stat(const char *path, struct stat *st) { return statx_at(AT_FDCWD, path, 0, st); }

int host_lstat(const char *path, struct stat *st)
{
    return statx_at(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, st);
}

int host_fstat(int fd, struct stat *st) { return statx_at(fd, "", AT_EMPTY_PATH, st); }

} // namespace plat
