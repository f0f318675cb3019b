/* Streams on files by name: the mode strings against existing and missing
 * files (what each creates, truncates, appends, reads and writes, the
 * stream flags and errno of the refused ones), fdopen over open
 * descriptors, the stream table growing, freopen, fileno, fclose and its
 * bad input, and the temporary names, temporary files, remove, rename and
 * ctermid. */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <kelto/library.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kelto_test.h"

static FILE *volatile no_stream;
static const char *volatile no_name;

/* The whole content of a file through the descriptor layer, or "(none)". */
static const char *content_of(const char *name)
{
    static char text[256];
    int fd = open(name, O_RDONLY);
    if (fd < 0) return "(none)";
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    text[n < 0 ? 0 : n] = '\0';
    return text;
}

static void make_file(const char *name, const char *text)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    KT_CHECK(fd >= 0);
    KT_EQ_INT(write(fd, text, strlen(text)), (long)strlen(text));
    KT_EQ_INT(close(fd), 0);
}

/* Each row opens "T:mode_file" (holding "hello", or missing), reads one
 * byte, writes "XY" at the start (where an appending stream still writes at
 * the end), closes, and looks at what the file holds. */
KT_TEST(mode_table)
{
    static const struct {
        const char *mode;
        int exists;
        int error;          /* 0: the open succeeds */
        unsigned flags;     /* the stream's flag word */
        int first;          /* fgetc's result: a byte or EOF (a refused read) */
        int write_ok;       /* the write reaches the file */
        const char *after;  /* the file afterwards */
    } rows[] = {
        {"r", 1, 0, 0x128, 'h', 0, "hello"},
        {"r", 0, ENOENT, 0, 0, 0, "(none)"},
        {"w", 1, 0, 0x138, EOF, 1, "XY"},
        {"w", 0, 0, 0x138, EOF, 1, "XY"},
        {"a", 1, 0, 0x138, EOF, 1, "helloXY"},
        {"a", 0, 0, 0x138, EOF, 1, "XY"},
        {"r+", 1, 0, 0x138, 'h', 1, "XYllo"},
        {"r+", 0, ENOENT, 0, 0, 0, "(none)"},
        {"w+", 1, 0, 0x138, EOF, 1, "XY"},
        /* "a+" reads from the start; its writes go to the end. */
        {"a+", 1, 0, 0x138, 'h', 1, "helloXY"},
        {"a+", 0, 0, 0x138, EOF, 1, "XY"},
        {"rb", 1, 0, 0x128, 'h', 0, "hello"},
        {"rb+", 1, 0, 0x138, 'h', 1, "XYllo"},
        {"r+b", 1, 0, 0x138, 'h', 1, "XYllo"},
        {"wb", 1, 0, 0x138, EOF, 1, "XY"},
        {"ab+", 1, 0, 0x138, 'h', 1, "helloXY"},
        {"wt", 1, 0, 0x138, EOF, 1, "XY"},
        {"rl", 1, 0, 0x128, 'h', 0, "hello"},
        {"rbl", 1, 0, 0x1128, 'h', 0, "hello"},
        {"wbl", 1, 0, 0x1138, EOF, 1, "XY"},
        {"abl", 1, 0, 0x1138, EOF, 1, "helloXY"},
        {"rbx", 1, 0, 0x128, 'h', 0, "hello"},
        /* "x": an existing file is refused, never truncated. */
        {"wx", 1, EEXIST, 0, 0, 0, "hello"},
        {"wx", 0, 0, 0x138, EOF, 1, "XY"},
        {"w+x", 1, EEXIST, 0, 0, 0, "hello"},
        {"wb+x", 0, 0, 0x138, EOF, 1, "XY"},
        {"x", 1, EINVAL, 0, 0, 0, "hello"},
        {"", 1, EINVAL, 0, 0, 0, "hello"},
        {"+r", 1, EINVAL, 0, 0, 0, "hello"},
        {"br", 1, EINVAL, 0, 0, 0, "hello"},
        {"R", 1, EINVAL, 0, 0, 0, "hello"},
    };
    KT_FOR_CASES(i, rows)
    {
        unlink("T:mode_file");
        if (rows[i].exists) make_file("T:mode_file", "hello");
        errno = 0;
        FILE *f = fopen("T:mode_file", rows[i].mode);
        if (rows[i].error) {
            KT_EQ_PTR(f, NULL);
            KT_EQ_INT(errno, rows[i].error);
        } else if (f) {
            KT_EQ_INT(errno, 0);
            KT_EQ_HEX(f->flags, rows[i].flags);
            KT_EQ_INT(f->buffer_size, BUFSIZ + 31); /* 32-byte alignment + 81919 */
            KT_EQ_PTR(f->buffer, f->owned_buffer);
            /* A descriptor opened for writing only refuses the read. */
            int read_refused = rows[i].mode[0] != 'r' && !strchr(rows[i].mode, '+');
            KT_EQ_INT(fgetc(f), rows[i].first);
            KT_EQ_INT(ferror(f), read_refused);
            KT_EQ_INT(feof(f), rows[i].first == EOF && !read_refused);
            clearerr(f);
            KT_EQ_INT(fseek(f, 0, SEEK_SET), 0);
            /* A stream of "r" alone is not writable at the stream level. */
            KT_EQ_INT(fputs("XY", f), rows[i].write_ok ? 0 : EOF);
            KT_EQ_INT(fflush(f), 0);
            KT_EQ_INT(fclose(f), 0);
        } else {
            KT_CHECK(f != NULL);
        }
        KT_EQ_STR(content_of("T:mode_file"), rows[i].after);
    }
}

KT_TEST(little_endian_reads)
{
    make_file("T:le", "\x01\x02\x03\x04\x05\x06");
    FILE *f = fopen("T:le", "rbl");
    unsigned char word[4];
    KT_EQ_UINT(fread(word, 4, 1, f), 1);
    KT_EQ_MEM(word, "\x04\x03\x02\x01", 4);
    KT_EQ_UINT(fread(word, 1, 2, f), 2); /* two items: as in the file */
    KT_EQ_MEM(word, "\x05\x06", 2);
    KT_EQ_INT(fclose(f), 0);
}

KT_TEST(write_only_stream_refuses_reads)
{
    FILE *f = fopen("T:wo", "w");
    KT_EQ_INT(fputs("abc", f), 0);
    char line[8];
    errno = 0;
    KT_EQ_PTR(fgets(line, sizeof line, f), NULL); /* the pending bytes are written first */
    KT_EQ_INT(ferror(f), 1);
    KT_CHECK(errno != 0);
    KT_EQ_INT(fclose(f), 0);
    KT_EQ_STR(content_of("T:wo"), "abc");
}

KT_TEST(fdopen_over_descriptors)
{
    /* "a" makes the descriptor append, whatever the position. */
    make_file("T:fd_a", "hello");
    int fd = open("T:fd_a", O_RDWR);
    FILE *f = fdopen(fd, "a");
    KT_CHECK(f != NULL);
    KT_EQ_INT(fileno(f), fd);
    KT_EQ_INT(fputs("Z", f), 0);
    KT_EQ_INT(fclose(f), 0);
    KT_EQ_STR(content_of("T:fd_a"), "helloZ");
    /* The close of the stream closed the descriptor. */
    KT_FAILS(close(fd), -1, EBADF);

    /* The other modes keep the descriptor's flags: an O_APPEND descriptor
       goes on appending under "r+" and "w". */
    static const char *const keeping[] = {"r+", "w"};
    KT_FOR_CASES(i, keeping)
    {
        make_file("T:fd_a", "hello");
        fd = open("T:fd_a", O_RDWR | O_APPEND);
        f = i == 0 ? fdopen64(fd, keeping[i]) : fdopen(fd, keeping[i]);
        KT_CHECK(f != NULL);
        if (!f) continue;
        KT_EQ_INT(fseek(f, 0, SEEK_SET), 0);
        KT_EQ_INT(fputs("Q", f), 0);
        KT_EQ_INT(fclose(f), 0);
        KT_EQ_STR(content_of("T:fd_a"), "helloQ");
    }

    static const struct {
        int fd;
        const char *mode;
        int error;
    } bad[] = {{-1, "r", EBADF}, {57, "r", EBADF}, {0, NULL, EFAULT}, {0, "q", EINVAL}};
    KT_FOR_CASES(i, bad)
    {
        errno = 0;
        KT_EQ_PTR(fdopen(bad[i].fd, bad[i].mode), NULL);
        KT_EQ_INT(errno, bad[i].error);
    }
}

KT_TEST(fclose_of_unwritable_output)
{
    /* A "w" stream over a read-only descriptor takes bytes into its buffer;
       the close cannot write them but still closes everything. */
    make_file("T:ro", "data");
    int fd = open("T:ro", O_RDONLY);
    FILE *f = fdopen(fd, "w");
    KT_EQ_INT(fputs("lost", f), 0);
    errno = 0;
    KT_EQ_INT(fclose(f), EOF);
    KT_CHECK(errno != 0);
    KT_EQ_INT(f->flags, 0); /* the record is vacant */
    KT_EQ_INT(close(fd), -1);
    KT_EQ_STR(content_of("T:ro"), "data");
}

KT_TEST(bad_input)
{
    FILE *f = fopen("T:twice", "w");
    KT_EQ_INT(fclose(f), 0);
    KT_FAILS(fclose(f), EOF, EBADF);
    KT_FAILS(fileno(f), -1, EBADF);
    KT_FAILS(fclose(no_stream), EOF, EFAULT);
    KT_FAILS(fileno(no_stream), -1, EFAULT);
    KT_FAILS(fopen(no_name, "r"), NULL, EFAULT);
    KT_FAILS(fopen("T:twice", no_name), NULL, EFAULT);
    KT_FAILS(freopen("T:twice", "r", no_stream), NULL, EFAULT);
    /* Directories and missing directories. */
    mkdir("T:a_dir", 0755);
    KT_FAILS(fopen("T:a_dir", "w"), NULL, EISDIR);
    KT_FAILS(fopen("T:no_dir/file", "w"), NULL, ENOENT);
    FILE *dir = fopen("T:a_dir", "r");
    KT_CHECK(dir != NULL);
    if (dir) {
        KT_EQ_INT(fgetc(dir), EOF);
        KT_EQ_INT(ferror(dir), 1);
        KT_EQ_INT(fclose(dir), 0);
    }
    /* A record that is not in the table is refused. */
    FILE outside;
    memset(&outside, 0, sizeof outside);
    KT_FAILS(freopen("T:twice", "r", &outside), NULL, EBADF);
    /* Calls on the closed stream fail without touching anything. */
    KT_FAILS(fputc('x', f), EOF, EBADF);
    KT_FAILS(fgetc(f), EOF, EBADF);
    KT_FAILS(fseek(f, 0, SEEK_SET), -1, EBADF);
    KT_FAILS(ftell(f), -1, EBADF);
}

/* More streams than the table's first entries, all open at once. */
KT_TEST(table_grows)
{
    enum { count = 40 };
    FILE *streams[count];
    char name[32];
    for (int i = 0; i < count; i++) {
        snprintf(name, sizeof name, "T:many%d", i);
        streams[i] = fopen(name, "w");
        KT_CHECK(streams[i] != NULL);
        if (!streams[i]) return;
        for (int j = 0; j < i; j++) KT_CHECK(streams[j] != streams[i]);
        fprintf(streams[i], "stream %d", i);
    }
    /* A closed slot is the first to be taken again. */
    int slot = streams[5]->slot;
    KT_EQ_INT(fclose(streams[5]), 0);
    FILE *again = fopen("T:many5", "a");
    KT_EQ_PTR(again, streams[5]);
    KT_EQ_INT(again->slot, slot);
    streams[5] = again;
    for (int i = 0; i < count; i++) KT_EQ_INT(fclose(streams[i]), 0);
    for (int i = 0; i < count; i++) {
        char want[32];
        snprintf(name, sizeof name, "T:many%d", i);
        snprintf(want, sizeof want, "stream %d", i);
        KT_EQ_STR(content_of(name), want);
    }
}

KT_TEST(temporary_names)
{
    char *first = tmpnam(NULL);
    KT_EQ_STR(first, "tmp000000");
    char buffer[L_tmpnam];
    KT_EQ_PTR(tmpnam(buffer), buffer);
    KT_EQ_STR(buffer, "tmp100000");
    /* A name that exists in the current directory is skipped: counter 2
       is "tmp200000", 3 is "tmp300000". */
    make_file("tmp200000", "taken");
    KT_EQ_STR(tmpnam(buffer), "tmp300000");
    unlink("tmp200000");

    /* 1000 more: each of the form "tmp" + six octal digits, all different. */
    static unsigned char seen[1u << 18 >> 3];
    memset(seen, 0, sizeof seen);
    int duplicates = 0, malformed = 0;
    for (int i = 0; i < 1000; i++) {
        char *name = tmpnam(buffer);
        unsigned value = 0;
        if (!name || strlen(name) != 9 || memcmp(name, "tmp", 3) != 0) {
            malformed++;
            continue;
        }
        for (int d = 8; d >= 3; d--) {
            if (name[d] < '0' || name[d] > '7') malformed++;
            value = value * 8 + (unsigned)(name[d] - '0');
        }
        if (seen[value >> 3] & (1u << (value & 7))) duplicates++;
        seen[value >> 3] |= (unsigned char)(1u << (value & 7));
    }
    KT_EQ_INT(malformed, 0);
    KT_EQ_INT(duplicates, 0);
}

KT_TEST(tempnam_forms)
{
    static const struct {
        const char *dir;
        const char *prefix;
        const char *starts; /* the name starts so, then hex digits, '.', a hex counter */
    } rows[] = {
        {NULL, NULL, "T:"},
        {NULL, "pf", "T:pf"},
        {"T:", "x", "T:x"},
        {"RAM:", "p", "RAM:p"},
        {"T:sub", "p", "T:sub/p"},
        {"T:sub/", "", "T:sub/"},
        {"", "q", "q"},
    };
    unsetenv("TMPDIR");
    KT_FOR_CASES(i, rows)
    {
        char *name = tempnam(rows[i].dir, rows[i].prefix);
        KT_CHECK(name != NULL);
        if (!name) continue;
        size_t n = strlen(rows[i].starts);
        KT_EQ_MEM(name, rows[i].starts, n);
        const char *p = name + n;
        int hex = 0;
        while ((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'F')) p++, hex++;
        KT_CHECK(hex >= 1 && hex <= 6);
        KT_EQ_INT(*p, '.');
        KT_CHECK(p[1] != '\0' && strspn(p + 1, "0123456789abcdef") == strlen(p + 1));
        free(name);
    }
    /* TMPDIR stands for a missing directory argument. */
    setenv("TMPDIR", "ENVDIR:", 1);
    char *name = tempnam(NULL, "e");
    KT_CHECK(name && strncmp(name, "ENVDIR:e", 8) == 0);
    free(name);
    unsetenv("TMPDIR");

    static char long_dir[1021];
    memset(long_dir, 'd', 1020);
    KT_FAILS(tempnam(long_dir, NULL), NULL, ENAMETOOLONG);
}

KT_TEST(temporary_files)
{
    FILE *f = tmpfile();
    KT_CHECK(f != NULL);
    if (!f) return;
    char name[L_tmpnam];
    strcpy(name, f->temp_name);
    KT_EQ_INT(access(name, F_OK), 0);
    KT_EQ_INT(fputs("scratch", f), 0);
    rewind(f);
    char line[16];
    KT_EQ_PTR(fgets(line, sizeof line, f), line);
    KT_EQ_STR(line, "scratch");
    /* The file goes at the close even from another current directory. */
    char here[256];
    KT_CHECK(getcwd(here, sizeof here) != NULL);
    KT_EQ_INT(chdir("SYS:"), 0);
    KT_EQ_INT(fclose(f), 0);
    KT_EQ_INT(chdir(here), 0);
    KT_FAILS(access(name, F_OK), -1, ENOENT);

    /* One left open is removed at exit (the run's memory check sees its
       lock and name otherwise). */
    f = tmpfile64();
    KT_CHECK(f != NULL);
    KT_EQ_INT(fputs("left open", f), 0);
}

KT_TEST(remove_and_rename)
{
    make_file("T:old", "old");
    make_file("T:target", "target");
    KT_EQ_INT(rename("T:old", "T:old"), 0); /* onto itself: nothing happens */
    KT_EQ_STR(content_of("T:old"), "old");
    /* The system's names: an existing target is refused. */
    KT_FAILS(rename("T:old", "T:target"), -1, EEXIST);
    KT_EQ_STR(content_of("T:target"), "target");
    KT_EQ_INT(rename("T:old", "T:new"), 0);
    KT_EQ_STR(content_of("T:new"), "old");
    KT_EQ_STR(content_of("T:old"), "(none)");
    KT_FAILS(rename("T:missing", "T:other"), -1, ENOENT);

    /* Unix names: the target is replaced; a missing source leaves it. */
    enable_unix_paths();
    KT_EQ_INT(rename("/T/new", "/T/target"), 0);
    KT_EQ_STR(content_of("/T/target"), "old");
    KT_EQ_STR(content_of("/T/new"), "(none)");
    KT_FAILS(rename("/T/missing", "/T/target"), -1, ENOENT);
    KT_EQ_STR(content_of("/T/target"), "old");
    KT_FAILS(rename("", "/T/target"), -1, ENOENT);
    KT_FAILS(rename("/", "/T/x"), -1, EACCES);
    KT_EQ_INT(remove("/T/target"), 0);
    KT_EQ_STR(content_of("/T/target"), "(none)");
    disable_unix_paths();

    /* remove takes files and empty directories alike. */
    KT_EQ_INT(mkdir("T:dir", 0755), 0);
    make_file("T:dir/inner", "x");
    errno = 0;
    KT_EQ_INT(remove("T:dir"), -1);
    KT_CHECK(errno != 0);
    KT_EQ_INT(remove("T:dir/inner"), 0);
    KT_EQ_INT(remove("T:dir"), 0);
    struct stat st;
    KT_EQ_INT(stat("T:dir", &st), -1);
    KT_FAILS(remove("T:dir"), -1, ENOENT);

    KT_FAILS(remove(no_name), -1, EFAULT);
    KT_FAILS(rename(no_name, "T:x"), -1, EFAULT);
}

/* rename onto an existing target with Unix names, each row as glibc
 * answers it: the target is replaced only when the move can be done, and a
 * failed rename leaves both names as they were. */
static int stray_rename_names(void)
{
    DIR *d = opendir("/T");
    int n = 0;
    struct dirent *e;
    while (d && (e = readdir(d)) != NULL)
        if (strncmp(e->d_name, ".rename.", 8) == 0) n++;
    if (d) closedir(d);
    return n;
}

KT_TEST(rename_checks_before_replacing)
{
    enable_unix_paths();
    static const struct {
        const char *from, *to;
        int from_dir, to_dir; /* 0 a file, 1 an empty directory, 2 one holding a file */
        int error;            /* 0: replaced */
    } rows[] = {
        {"/T/r_src", "/RAM/r_dst", 0, 0, EXDEV},    /* another volume */
        {"/T/r_dir", "/T/r_file", 1, 0, ENOTDIR},   /* a directory onto a file */
        {"/T/r_src", "/T/r_empty", 0, 1, EISDIR},   /* a file onto a directory */
        {"/T/r_dir", "/T/r_full", 1, 2, ENOTEMPTY}, /* onto a directory that holds one */
        {"/T/r_dir", "/T/r_dir2", 1, 1, 0},
        {"/T/r_src", "/T/r_file", 0, 0, 0},
    };
    KT_FOR_CASES(i, rows)
    {
        const char *names[2] = {rows[i].from, rows[i].to};
        const int kinds[2] = {rows[i].from_dir, rows[i].to_dir};
        char inner[2][64];
        for (int k = 0; k < 2; k++) {
            snprintf(inner[k], sizeof inner[k], "%s/inner", names[k]);
            if (kinds[k] == 0) {
                make_file(names[k], k == 0 ? "from" : "to");
            } else {
                KT_EQ_INT(mkdir(names[k], 0755), 0);
                if (kinds[k] == 2) make_file(inner[k], "held");
            }
        }
        errno = 0;
        KT_EQ_INT(rename(rows[i].from, rows[i].to), rows[i].error ? -1 : 0);
        KT_EQ_INT(errno, rows[i].error);
        struct stat st;
        int from_left = stat(rows[i].from, &st) == 0;
        KT_EQ_INT(from_left, rows[i].error != 0);
        KT_EQ_INT(stat(rows[i].to, &st), 0);
        if (rows[i].error) {
            /* Both as they were. */
            if (kinds[0] == 0) KT_EQ_STR(content_of(rows[i].from), "from");
            if (kinds[1] == 0) KT_EQ_STR(content_of(rows[i].to), "to");
            if (kinds[1] == 2) KT_EQ_STR(content_of(inner[1]), "held");
        } else if (kinds[0] == 0) {
            KT_EQ_STR(content_of(rows[i].to), "from");
        }
        KT_EQ_INT(stray_rename_names(), 0);
        for (int k = 0; k < 2; k++) {
            remove(inner[k]);
            remove(names[k]);
        }
    }

    /* Onto a file that is open: replaced; the open descriptor still reads
       the old file, which goes when it is closed. */
    make_file("/T/r_src", "from");
    make_file("/T/r_open", "to");
    int fd = open("/T/r_open", O_RDONLY);
    KT_CHECK(fd >= 0);
    KT_EQ_INT(rename("/T/r_src", "/T/r_open"), 0);
    KT_EQ_STR(content_of("/T/r_open"), "from");
    char text[8] = {0};
    KT_EQ_INT(read(fd, text, sizeof text - 1), 2);
    KT_EQ_STR(text, "to");
    KT_EQ_INT(close(fd), 0);
    KT_EQ_INT(stray_rename_names(), 0);
    KT_EQ_INT(remove("/T/r_open"), 0);
    disable_unix_paths();
}

KT_TEST(terminal_name)
{
    KT_EQ_STR(ctermid(NULL), "CONSOLE:");
    char buffer[L_ctermid];
    memset(buffer, 'z', sizeof buffer);
    KT_EQ_PTR(ctermid(buffer), buffer);
    KT_EQ_STR(buffer, "CONSOLE:");
}

/* Last: standard output is reopened onto a file (nothing more reaches the
   host's standard output). */
KT_TEST(freopen_keeps_the_slot)
{
    FILE *before = stdout;
    errno = 0;
    FILE *f = freopen("T:reopened", "w", stdout);
    KT_EQ_INT(errno, 0);
    KT_EQ_PTR(f, before);
    KT_EQ_PTR(stdout, before);
    KT_EQ_INT(f->slot, 1);
    KT_EQ_INT(printf("into the file"), 13);
    KT_EQ_INT(fflush(stdout), 0);
    KT_EQ_STR(content_of("T:reopened"), "into the file");
    /* A failed reopen leaves the stream closed. */
    errno = 0;
    KT_EQ_PTR(freopen("T:no_such_file", "r", stdout), NULL);
    KT_CHECK(errno != 0);
    KT_EQ_INT(stdout->flags & 0x20, 0);
    /* The closed record is reopened into its own slot, not slot 0 that its
       zero-filled fields name. */
    FILE *input = stdin;
    f = freopen64("T:reopened", "a", stdout);
    KT_EQ_PTR(f, before);
    KT_EQ_INT(f->slot, 1);
    KT_EQ_PTR(stdin, input);
    KT_EQ_HEX(f->flags & 0x800, 0x800);
    KT_EQ_INT(fputs(" and more", f), 0);
    KT_EQ_INT(fflush(f), 0);
    KT_EQ_STR(content_of("T:reopened"), "into the file and more");
    /* A closed record in the table (slot 0 in its fields) takes its own
       slot back as well. */
    FILE *g = fopen("T:plain", "w");
    int slot = g->slot;
    KT_EQ_INT(fclose(g), 0);
    KT_EQ_PTR(freopen("T:plain", "r", g), g);
    KT_EQ_INT(g->slot, slot);
    KT_EQ_INT(fclose(g), 0);
}

int main(void)
{
    static const kt_fn fns[] = {mode_table,       little_endian_reads, write_only_stream_refuses_reads,
                                fdopen_over_descriptors, fclose_of_unwritable_output,
                                bad_input,        table_grows,         temporary_names,
                                tempnam_forms,    temporary_files,     remove_and_rename,
                                rename_checks_before_replacing, terminal_name,    freopen_keeps_the_slot};
    /* Temporary names go into the current directory: T: here. */
    if (chdir("T:") != 0) return 2;
    return kt_run(fns, sizeof fns / sizeof fns[0],
                  "mode_table, little_endian_reads, write_only_stream_refuses_reads, "
                  "fdopen_over_descriptors, fclose_of_unwritable_output, bad_input, table_grows, "
                  "temporary_names, tempnam_forms, temporary_files, remove_and_rename, "
                  "rename_checks_before_replacing, terminal_name, freopen_keeps_the_slot");
}
