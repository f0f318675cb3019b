/* Directories, patterns and random numbers: a full listing of a directory
 * of 2,000 files, nftw over a tree of 10,000 files (100 directories of 100),
 * fnmatch of typical patterns, glob of a pattern of eight stars against a
 * directory holding one name of 60 a's (which it does not match), random()
 * and arc4random(). The trees are
 * made in a directory of their own and removed at the end. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <ftw.h>
#include <glob.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench.h"

#ifdef BENCH_GLIBC
/* Builds the file trees on the first call of prepare, which the directory and glob cases make
   before their loops, and removes them through an exit handler. The listing and walking cases
   check their counts on every call, so a run that missed entries stops instead of reporting a
   time. The fnmatch and random number cases touch no files and need no preparation. */
static char base[64] = "/tmp/kelto-bench-dirs-XXXXXX";
static void make_base(void) { mkdtemp(base); }
#else
static char base[64] = "T:bench-dirs";
static void make_base(void) { mkdir(base, 0755); }
#endif

static char flat[96], tree[96], stars[96];
static int prepared;

/* Writes dir, a slash, name and the decimal number n to out, which the caller must make large
   enough. The number is added even when it is 0: "flat" with 0 ends in "flat0", "entry-" with 42
   in "entry-42". Digits come out lowest first and are copied back in reverse; 8 places are ample
   for the largest number used, 1999. */
static void join(char *out, const char *dir, const char *name, unsigned n)
{
    char *p = out;
    for (const char *s = dir; *s; s++) *p++ = *s;
    *p++ = '/';
    for (const char *s = name; *s; s++) *p++ = *s;
    char digits[8];
    int k = 0;
    do digits[k++] = (char)('0' + n % 10);
    while ((n /= 10) != 0);
    while (k) *p++ = digits[--k];
    *p = 0;
}

static void touch(const char *name)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) close(fd);
}

static int remove_one(const char *path, const struct stat *st, int type, struct FTW *f);

static void clean_up(void)
{
    /* FTW_DEPTH reports a directory after its contents, so rmdir finds it empty; FTW_PHYS keeps
       the walk from following symbolic links. */
    nftw(base, remove_one, 20, FTW_PHYS | FTW_DEPTH);
}

static void prepare(void)
{
    if (prepared) return;
    prepared = 1;
    /* Must come before the joins: in the host build mkdtemp replaces the X's in base with the
       final name, and the paths below copy it. */
    make_base();
    atexit(clean_up);
    join(flat, base, "flat", 0);
    join(tree, base, "tree", 0);
    join(stars, base, "stars", 0);
    mkdir(flat, 0755);
    mkdir(tree, 0755);
    mkdir(stars, 0755);
    char name[160], sub[128];
    join(name, stars, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0);
    touch(name);
    for (unsigned i = 0; i < 2000; i++) {
        join(name, flat, "entry-", i);
        touch(name);
    }
    for (unsigned d = 0; d < 100; d++) {
        join(sub, tree, "dir-", d);
        mkdir(sub, 0755);
        for (unsigned f = 0; f < 100; f++) {
            join(name, sub, "file-", f);
            touch(name);
        }
    }
}

static int remove_one(const char *path, const struct stat *st, int type, struct FTW *f)
{
    (void)st;
    (void)f;
    /* With FTW_DEPTH a directory arrives as FTW_DP; other entries are unlinked. Returning 0 lets
       the walk go on. */
    if (type == FTW_DP) rmdir(path);
    else unlink(path);
    return 0;
}

static void readdir_2000(uint32_t calls)
{
    prepare();
    for (uint32_t i = 0; i < calls; i++) {
        DIR *d = opendir(flat);
        BENCH_CHECK(d != NULL);
        unsigned n = 0;
        struct dirent *e;
        /* The prefix test leaves out "." and "..", which readdir may also return. */
        while ((e = readdir(d)) != NULL)
            if (strncmp(e->d_name, "entry-", 6) == 0) n++;
        closedir(d);
        BENCH_CHECK(n == 2000);
    }
}

static unsigned visited;
static int count_one(const char *path, const struct stat *st, int type, struct FTW *f)
{
    (void)path;
    (void)st;
    (void)type;
    (void)f;
    visited++;
    return 0;
}

static void nftw_10000(uint32_t calls)
{
    prepare();
    for (uint32_t i = 0; i < calls; i++) {
        visited = 0;
        BENCH_CHECK(nftw(tree, count_one, 20, FTW_PHYS) == 0);
        /* the tree itself, its 100 directories and their 10,000 files */
        BENCH_CHECK(visited == 10101);
    }
}

static const char *const names[] = {"main.c", "Makefile", "src/lib/util.h", ".hidden.o",
                                    "README.md", "a/b/c/d/e.txt", "test_fnmatch.cc", "x"};
static const char *const patterns[] = {"*.c", "*.[ch]", "src/*/*.h", "*.o", "[A-Z]*",
                                       "a/*/c/*", "test_*.c?", "?"};

/* The name index shifts by one per call, so 8 calls try each pattern on each of the 8 names: in
   call 3, pattern 6 meets name (6 + 3) & 7 = 1. */
static void fnmatch_typical(uint32_t calls)
{
    int matched = 0;
    for (uint32_t i = 0; i < calls; i++)
        for (int k = 0; k < 8; k++)
            matched += fnmatch(patterns[k], names[(k + i) & 7], FNM_PATHNAME | FNM_PERIOD) == 0;
    BENCH_KEEP(matched);
}

static void glob_many_stars(uint32_t calls)
{
    prepare();
    char pattern[160];
    join(pattern, stars, "*a*a*a*a*a*a*a*", 0);
    /* join ends the name with its number: the 0 stands for the final b. */
    pattern[strlen(pattern) - 1] = 'b';
    int found = 0;
    for (uint32_t i = 0; i < calls; i++) {
        glob_t g;
        /* No match is the expected result, so found stays 0; the time is that of the failed
           search. */
        found += glob(pattern, 0, NULL, &g) == 0;
        globfree(&g);
    }
    BENCH_KEEP(found);
}

static void random_call(uint32_t calls)
{
    long sum = 0;
    for (uint32_t i = 0; i < calls; i++) sum += random();
    BENCH_KEEP(sum);
}

static void arc4random_call(uint32_t calls)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < calls; i++) sum += arc4random();
    BENCH_KEEP(sum);
}


/* Listing and walking are reported per entry: 10100 counts the 100 directories and 10,000 files,
   without the root. The cap of 4 bounds the walks per measurement. */
static const struct bench_case cases[] = {
    {"readdir_2000_entries", readdir_2000, 2000, 0},
    {"nftw_10000_files", nftw_10000, 10100, 4},
    {"fnmatch_typical", fnmatch_typical, 8, 0},
    {"glob_many_stars", glob_many_stars, 1, 0},
    {"random", random_call, 1, 0},
    {"arc4random", arc4random_call, 1, 0},
};
BENCH_MAIN(cases)
