/* Users and groups over the fixture database (tests/process/fixtures): the
 * passwd and group look-ups and scans, the defaults of a users-file entry,
 * the argument checks, ids and supplementary groups, and the login name
 * from the shell variable USER (set to "bob" and a line feed). */
#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include "kelto_test.h"

KT_TEST(passwd_lookups)
{
    struct passwd *p = getpwnam("alice");
    KT_CHECK(p != NULL);
    if (p) {
        KT_EQ_STR(p->pw_name, "alice");
        KT_EQ_STR(p->pw_passwd, "secret");
        KT_EQ_INT(p->pw_uid, 1002);
        KT_EQ_INT(p->pw_gid, 100);
        KT_EQ_STR(p->pw_gecos, "Alice");
        KT_EQ_STR(p->pw_dir, "Work:alice");
        KT_EQ_STR(p->pw_shell, "bash");
    }
    /* an entry with only NAME, UID, GID and DIR: the defaults */
    p = getpwuid(1001);
    KT_CHECK(p != NULL);
    if (p) {
        KT_EQ_STR(p->pw_name, "fred");
        KT_EQ_STR(p->pw_passwd, "*");
        KT_EQ_STR(p->pw_gecos, "fred");
        KT_EQ_STR(p->pw_shell, "CLI");
        KT_EQ_STR(p->pw_dir, "Work:fred");
    }
    KT_CHECK(getpwnam("nobody") == NULL);
    KT_CHECK(getpwuid(4242) == NULL);
    errno = 0;
    KT_CHECK(getpwnam(NULL) == NULL);
    KT_EQ_INT(errno, EFAULT);
    /* the scan gives every entry in order, and again after setpwent */
    static const char *const names[] = {"root", "fred", "alice"};
    for (int round = 0; round < 2; round++) {
        setpwent();
        KT_FOR_CASES(i, names)
        {
            p = getpwent();
            KT_CHECK(p != NULL);
            if (p) KT_EQ_STR(p->pw_name, names[i]);
        }
        KT_CHECK(getpwent() == NULL);
    }
    endpwent();
}

KT_TEST(group_lookups)
{
    struct group *g = getgrnam("users");
    KT_CHECK(g != NULL);
    if (g) {
        KT_EQ_INT(g->gr_gid, 100);
        KT_EQ_STR(g->gr_mem[0], "fred");
        KT_EQ_STR(g->gr_mem[1], "alice");
        KT_CHECK(g->gr_mem[2] == NULL);
    }
    g = getgrgid(50);
    KT_CHECK(g != NULL);
    if (g) KT_EQ_STR(g->gr_name, "staff");
    KT_CHECK(getgrnam("nogroup") == NULL);
    KT_CHECK(getgrgid(999) == NULL);
    errno = 0;
    KT_CHECK(getgrnam(NULL) == NULL);
    KT_EQ_INT(errno, EFAULT);
    setgrent();
    int n = 0;
    while (getgrent()) n++;
    KT_EQ_INT(n, 3);
    endgrent();
}

KT_TEST(ids_and_groups)
{
    uid_t uid = getuid();
    KT_EQ_INT(geteuid(), uid);
    gid_t gid = getgid();
    KT_EQ_INT(getegid(), gid);
    /* an id the program already has may always be set again */
    KT_EQ_INT(setuid(uid), 0);
    KT_EQ_INT(setregid((gid_t)-1, gid), 0);
    KT_EQ_INT(seteuid(uid), 0);
    KT_EQ_INT(getuid(), uid);
    if (uid != 0) {
        errno = 0;
        KT_EQ_INT(setuid(uid + 1), -1);
        KT_EQ_INT(errno, EPERM);
        KT_EQ_INT(setgroups(1, &gid), -1);
        KT_EQ_INT(errno, EPERM);
    } else {
        /* user 0: initgroups gives the user's groups */
        KT_EQ_INT(initgroups("alice", 100), 0);
        gid_t list[8];
        KT_EQ_INT(getgroups(8, list), 2);
        KT_EQ_INT(list[0], 100);
        KT_EQ_INT(list[1], 50);
        errno = 0;
        KT_EQ_INT(getgroups(1, list), -1);
        KT_EQ_INT(errno, EINVAL);
    }
    KT_EQ_INT(getgroups(0, NULL), 0);
    errno = 0;
    KT_EQ_INT(getgroups(5, NULL), -1);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(setgroups(0, NULL), 0);
    KT_EQ_INT(setgroups(5, NULL), -1);
    KT_EQ_INT(initgroups(NULL, 0), -1);
    KT_EQ_INT(errno, EFAULT);
    KT_CHECK(getpass(NULL) == NULL);
    KT_EQ_INT(errno, EFAULT);
    KT_CHECK(getpgrp() > 0);
    KT_EQ_INT(setsid(), getpgrp());
}

KT_TEST(login_name)
{
    char buf[16];
    KT_EQ_INT(getlogin_r(buf, sizeof buf), 0);
    KT_EQ_STR(buf, "bob"); /* the line feed removed */
    KT_EQ_STR(getlogin(), "bob");
    char small[3];
    errno = 0;
    KT_EQ_INT(getlogin_r(small, sizeof small), -1); /* "bob" needs 4 bytes */
    KT_EQ_INT(errno, ERANGE);
}

KT_TEST(reentrant_lookups_from_the_users_file)
{
    struct passwd pw, *result = (struct passwd *)1;
    char buf[512];
    KT_EQ_INT(getpwnam_r("alice", &pw, buf, sizeof buf, &result), 0);
    KT_CHECK(result == &pw);
    KT_EQ_STR(pw.pw_name, "alice");
    KT_EQ_STR(pw.pw_passwd, "secret");
    KT_EQ_INT(pw.pw_uid, 1002);
    KT_EQ_STR(pw.pw_shell, "bash");
    /* the strings are in the caller's buffer */
    KT_CHECK(pw.pw_name >= buf && pw.pw_name < buf + sizeof buf);
    KT_CHECK(pw.pw_shell >= buf && pw.pw_shell < buf + sizeof buf);
    KT_EQ_INT(getpwuid_r(1001, &pw, buf, sizeof buf, &result), 0);
    KT_EQ_STR(pw.pw_name, "fred");
    KT_EQ_STR(pw.pw_gecos, "fred");
    KT_EQ_STR(pw.pw_passwd, "*");
    KT_EQ_STR(pw.pw_shell, "CLI");
    /* the empty line ends in an entry "anonymous" of uid 0 ... after root */
    KT_EQ_INT(getpwuid_r(0, &pw, buf, sizeof buf, &result), 0);
    KT_EQ_STR(pw.pw_name, "root");
    /* short buffers: ERANGE, no result, nothing written past the size */
    for (size_t size = 0; size < 32; size += 7) {
        char small[40];
        memset(small, 'x', sizeof small);
        result = &pw;
        KT_EQ_INT(getpwnam_r("alice", &pw, small, size, &result), ERANGE);
        KT_CHECK(result == NULL);
        KT_EQ_INT(small[size], 'x');
    }
    result = &pw;
    KT_EQ_INT(getpwnam_r("nobody", &pw, buf, sizeof buf, &result), ESRCH);
    KT_CHECK(result == NULL);
    KT_EQ_INT(getpwnam_r(NULL, &pw, buf, sizeof buf, &result), ESRCH);
    KT_EQ_INT(getpwuid_r(4242, &pw, buf, sizeof buf, &result), ESRCH);
}

KT_MAIN(passwd_lookups, group_lookups, ids_and_groups, login_name,
        reentrant_lookups_from_the_users_file)
