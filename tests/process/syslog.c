/* The system log: lines in the log file T:<identity> with the header
 * "<level>\tMon dd hh:mm:ss T:<identity>[pid]: ", the mask filtering levels,
 * priorities with bits above 0x3ff dropped, a long message cut to the line,
 * a second openlog changing only the options, an identity too long, and an
 * identity with a path kept inside T:. */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "kelto_test.h"

/* The log file's lines, read back whole. */
static char text[8192];

static int read_log(const char *name)
{
    FILE *f = fopen(name, "r");
    if (!f) return -1;
    size_t n = fread(text, 1, sizeof text - 1, f);
    text[n] = 0;
    fclose(f);
    int lines = 0;
    for (char *p = text; *p; p++) lines += *p == '\n';
    return lines;
}

/* Whether the line at `line` has the header of level `level` for T:app. */
static int header_ok(const char *line, const char *level, int with_pid)
{
    char want[64];
    snprintf(want, sizeof want, "<%s>\t", level);
    if (strncmp(line, want, strlen(want)) != 0) return 0;
    const char *when = line + strlen(want);
    /* "Mar  5 14:03:07 " */
    if (strlen(when) < 16 || when[3] != ' ' || when[6] != ' ' || when[9] != ':' || when[12] != ':' ||
        when[15] != ' ')
        return 0;
    const char *rest = when + 16;
    if (with_pid) {
        snprintf(want, sizeof want, "T:app[%d]: ", (int)getpid());
    } else {
        snprintf(want, sizeof want, "T:app: ");
    }
    return strncmp(rest, want, strlen(want)) == 0;
}

KT_TEST(lines_in_the_log_file)
{
    openlog("app", LOG_PID, LOG_USER);
    syslog(LOG_INFO, "hello %d", 42);
    syslog(LOG_ERR, "with newline\n");
    KT_EQ_INT(read_log("T:app"), 2);
    KT_CHECK(header_ok(text, "info", 1));
    KT_CHECK(strstr(text, "]: hello 42\n") != NULL);
    char *second = strchr(text, '\n') + 1;
    KT_CHECK(header_ok(second, "err", 1));
    KT_CHECK(strstr(second, "with newline\n") != NULL && strstr(second, "\n\n") == NULL);

    /* the mask */
    KT_EQ_INT(setlogmask(0x3f), 0xff);
    syslog(LOG_INFO, "dropped");
    syslog(LOG_DEBUG, "dropped");
    syslog(LOG_NOTICE, "kept");
    KT_EQ_INT(setlogmask(0), 0x3f); /* 0 leaves the mask */
    KT_EQ_INT(setlogmask(0xff), 0x3f);
    syslog(0x400 | LOG_ERR, "dropped");
    KT_EQ_INT(read_log("T:app"), 3);
    KT_CHECK(strstr(text, "dropped") == NULL);
    KT_CHECK(strstr(text, "<notice>") != NULL);

    /* a second openlog changes only the options: no pid now */
    openlog("other", 0, LOG_DAEMON);
    syslog(LOG_WARNING, "no pid");
    KT_EQ_INT(read_log("T:app"), 4);
    char *last = text;
    for (int i = 0; i < 3; i++) last = strchr(last, '\n') + 1;
    KT_CHECK(header_ok(last, "warn", 0));

    /* a message of 2000 characters: cut to the line, ending in a newline */
    char big[2001];
    memset(big, 'm', 2000);
    big[2000] = 0;
    syslog(LOG_INFO, "%s", big);
    KT_EQ_INT(read_log("T:app"), 5);
    last = text;
    for (int i = 0; i < 4; i++) last = strchr(last, '\n') + 1;
    KT_EQ_INT(strlen(last), 1023);
    KT_EQ_INT(last[1022], '\n');
    closelog();
}

KT_TEST(identities)
{
    char long_ident[40];
    memset(long_ident, 'a', 33);
    long_ident[33] = 0;
    errno = 0;
    openlog(long_ident, 0, LOG_USER);
    KT_EQ_INT(errno, ENAMETOOLONG);
    KT_CHECK(fopen("T:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "r") == NULL);
    /* an identity with a path: the log is the file part's, in T: */
    openlog("SYS:Libs/../x/tool", 0, LOG_USER);
    syslog(LOG_INFO, "from a path");
    closelog();
    KT_EQ_INT(read_log("T:tool"), 1);
    KT_CHECK(strstr(text, "T:tool: from a path\n") != NULL);
    /* without an open log the network stack's logger takes the message */
    syslog(LOG_INFO, "to the stack");
    openlog(NULL, 0, LOG_USER);
    syslog(LOG_INFO, "dummy");
    closelog();
    KT_EQ_INT(read_log("T:DUMMY"), 1);
}

KT_MAIN(lines_in_the_log_file, identities)
