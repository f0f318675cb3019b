/* POSIX system interface: descriptors, files, processes, users. */
#ifndef _UNISTD_H
#define _UNISTD_H

#include <kelto/cdefs.h>
#include <sys/types.h>
#define __need_size_t
#define __need_NULL
#include <stddef.h>

#define _POSIX_VERSION 200809L

#define STDIN_FILENO 0
#define STDOUT_FILENO 1
#define STDERR_FILENO 2

#ifndef SEEK_SET
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif

/* access modes */
#define F_OK 0
#define X_OK 1
#define W_OK 2
#define R_OK 4

/* lockf commands */
#define F_ULOCK 0
#define F_LOCK 1
#define F_TLOCK 2
#define F_TEST 3

/* spawnv modes */
#define P_WAIT 1   /* run the program to its end; the result is its return code */
#define P_NOWAIT 2 /* start it; the result is its process id */

/* pathconf and fpathconf names. The per-volume limits depend on the file
 * system; _PC_DISK_TYPE gives the volume's disk type word. */
#define _PC_LINK_MAX 0
#define _PC_MAX_CANON 1
#define _PC_MAX_INPUT 2
#define _PC_SYMLINK_MAX 3
#define _PC_NAME_MAX 4
#define _PC_PIPE_BUF 5
#define _PC_CHOWN_RESTRICTED 6
#define _PC_NO_TRUNC 7
#define _PC_VDISABLE 8
#define _PC_ASYNC_IO 9
#define _PC_PRIO_IO 10
#define _PC_SYNC_IO 11
#define _PC_FILESIZEBITS 13
#define _PC_PATH_MAX 19
#define _PC_DISK_TYPE 300

/* sysconf names (the names the system answers). */
#define _SC_ARG_MAX 0
#define _SC_CLK_TCK 2
#define _SC_OPEN_MAX 4
#define _SC_PAGESIZE 8
#define _SC_PAGE_SIZE _SC_PAGESIZE
#define _SC_NPROCESSORS_CONF 9
#define _SC_NPROCESSORS_ONLN 10
#define _SC_TZNAME_MAX 20
#define _SC_HOST_NAME_MAX 21
#define _SC_VERSION 29
#define _SC_GETPW_R_SIZE_MAX 65
#define _SC_STREAM_MAX 70
#define _SC_NL_ARGMAX 72

__KELTO_BEGIN_DECLS

/* The program's environment. */
char ***__environ_ptr(void);
#define environ (*__environ_ptr())

int close(int fd);
ssize_t read(int fd, void *buffer, size_t n);
ssize_t write(int fd, const void *buffer, size_t n);
ssize_t pread(int fd, void *buffer, size_t n, off_t offset);
ssize_t pwrite(int fd, const void *buffer, size_t n, off_t offset);
ssize_t pread64(int fd, void *buffer, size_t n, off64_t offset);
ssize_t pwrite64(int fd, const void *buffer, size_t n, off64_t offset);
off_t lseek(int fd, off_t offset, int whence);
off64_t lseek64(int fd, off64_t offset, int whence);
int dup(int fd);
int dup2(int fd, int fd2);
int pipe(int fd[2]);
int pipe2(int fd[2], int flags);
int isatty(int fd);
char *ttyname(int fd);
/* 0, or an error number. */
int ttyname_r(int fd, char *buffer, size_t size);
int fsync(int fd);
int fdatasync(int fd);
int ftruncate(int fd, off_t length);
int ftruncate64(int fd, off64_t length);
int truncate(const char *name, off_t length);
int truncate64(const char *name, off64_t length);
int lockf(int fd, int cmd, off_t len);

int access(const char *name, int mode);
int chown(const char *name, uid_t uid, gid_t gid);
int fchown(int fd, uid_t uid, gid_t gid);
int lchown(const char *name, uid_t uid, gid_t gid);
int link(const char *existing, const char *new_name);
int unlink(const char *name);
int symlink(const char *target, const char *new_name);
ssize_t readlink(const char *__KELTO_RESTRICT name, char *__KELTO_RESTRICT buffer, size_t size);
int chdir(const char *name);
int fchdir(int fd);
char *getcwd(char *buffer, size_t size);
char *getwd(char *buffer);
char *get_current_dir_name(void);
char *realpath(const char *__KELTO_RESTRICT name, char *__KELTO_RESTRICT resolved);
long pathconf(const char *name, int which);
long fpathconf(int fd, int which);
long sysconf(int name);
int getpagesize(void);

unsigned int alarm(unsigned int seconds);
useconds_t ualarm(useconds_t microseconds, useconds_t interval);
unsigned int sleep(unsigned int seconds);
int usleep(useconds_t microseconds);
int pause(void);

void _exit(int status) __KELTO_NORETURN;
pid_t getpid(void);
pid_t getppid(void);
pid_t getpgrp(void);
pid_t tcgetpgrp(int fd);
int tcsetpgrp(int fd, pid_t pgrp);
pid_t setsid(void);
int execl(const char *path, const char *arg0, ...);
int execle(const char *path, const char *arg0, ...);
int execlp(const char *file, const char *arg0, ...);
int execv(const char *path, char *const argv[]);
int execve(const char *path, char *const argv[], char *const envp[]);
int execvp(const char *file, char *const argv[]);
/* Runs a program as a child process (mode P_WAIT or P_NOWAIT). The first
 * element of argv is not passed on. */
int spawnv(int mode, const char *path, char *const argv[]);
int spawnvp(int mode, const char *path, char *const argv[]);
int spawnv_alt(int mode, const char *path, char *const argv[]);
/* Starts file with its current directory dir (or the caller's when NULL)
 * and the descriptors in, out and err (NIL: for a negative one); returns
 * the child's process id. envp is not used. */
pid_t spawnvpe(const char *file, char *const argv[], char *const envp[], const char *dir,
               int in, int out, int err);

uid_t getuid(void);
uid_t geteuid(void);
gid_t getgid(void);
gid_t getegid(void);
int setuid(uid_t uid);
int seteuid(uid_t uid);
int setgid(gid_t gid);
int setegid(gid_t gid);
int setreuid(uid_t ruid, uid_t euid);
int setregid(gid_t rgid, gid_t egid);
int getgroups(int count, gid_t list[]);
int setgroups(int count, const gid_t *list);
int initgroups(const char *name, gid_t group);
char *getlogin(void);
int getlogin_r(char *buffer, size_t size);
int setlogin(const char *name);
char *getpass(const char *prompt);
char *crypt(const char *key, const char *setting);
void encrypt(char block[64], int edflag);

long gethostid(void);
int gethostname(char *name, size_t len);
int getdomainname(char *name, size_t len);
int setdomainname(const char *name, size_t len);
int getentropy(void *buffer, size_t len);

/* The reserved slots of the main interface: errno ENOSYS, result -1. */
int __not_implemented(void);

/* Unix path semantics of the program: on, off, and the current state. */
void enable_unix_paths(void);
void disable_unix_paths(void);
int unix_paths_enabled(void);

__KELTO_END_DECLS

#endif
