/* ftw and nftw over a fixture tree: files, an empty directory, an
 * unreadable directory, soft links to a file, to nothing and back to an
 * ancestor (a cycle); the order and type of every visit, the stream bound,
 * the early stop, quit, FTW_DEPTH and FTW_CHDIR, and the bad-input answers. */
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kelto_test.h"
#include "tree_fixture.h"

namespace {

char log_text[4096];

void note(const char *path, int type, int level, int base)
{
    static const char *const names[] = {"F", "D", "DP", "SL", "SLN", "DNR", "NS"};
    char *p = log_text + strlen(log_text);
    size_t room = sizeof log_text - (p - log_text);
    if (room < 300) return;
    strcpy(p, path);
    strcat(p, ":");
    strcat(p, type >= 0 && type <= 6 ? names[type] : "?");
    if (level >= 0) {
        char digits[8] = {char('0' + level), '@', 0};
        int b = base, n = 2;
        if (b >= 10) digits[n++] = char('0' + b / 10);
        digits[n++] = char('0' + b % 10);
        digits[n] = 0;
        strcat(p, ":");
        strcat(p, digits);
    }
    strcat(p, " ");
}

// The shared tree and an unreadable directory: noread has no owner read bit.
void make_walk_tree()
{
    if (!make_tree()) return;
    KT_EQ_INT(mkdir("T:tree/noread", 0755), 0);
    make_file("T:tree/noread/hidden");
    KT_EQ_INT(chmod("T:tree/noread", 0311), 0);
}

int ftw_note(const char *path, const struct stat *, int type)
{
    note(path, type, -1, 0);
    return 0;
}

int nftw_note(const char *path, const struct stat *, int type, struct FTW *f)
{
    KT_EQ_INT(f->quit, 0);
    note(path, type, f->level, f->base);
    return 0;
}

// The lowest free descriptor: a walk must leave it where it was.
int next_fd()
{
    int fd = open("NIL:", O_RDONLY);
    close(fd);
    return fd;
}

KT_TEST(ftw_follows_links_and_leaves_cycles)
{
    // The third argument bounds the open directory streams, not the depth:
    // every limit sees the whole tree. A link back to a directory the walk
    // is inside is not entered again.
    make_walk_tree();
    int fd = next_fd();
    static const int limits[] = {0, 1, 2, 20};
    for (int limit : limits) {
        log_text[0] = 0;
        KT_EQ_INT(ftw("T:tree", ftw_note, limit), 0);
        KT_EQ_STR(log_text, "T:tree:D T:tree/a:F T:tree/d1:D T:tree/d1/b:F T:tree/d1/e:D "
                            "T:tree/dang:NS T:tree/lnk:F T:tree/noread:DNR ");
    }
    log_text[0] = 0;
    KT_EQ_INT(ftw("T:tree/d1/", ftw_note, 1), 0);
    KT_EQ_STR(log_text, "T:tree/d1:D T:tree/d1/b:F T:tree/d1/cyc:D T:tree/d1/cyc/a:F "
                        "T:tree/d1/cyc/dang:NS T:tree/d1/cyc/lnk:F T:tree/d1/cyc/noread:DNR "
                        "T:tree/d1/e:D ");
    log_text[0] = 0;
    KT_EQ_INT(ftw("T:", ftw_note, 1), 0);
    KT_EQ_STR(log_text, "T::D T:tree:D T:tree/a:F T:tree/d1:D T:tree/d1/b:F T:tree/d1/e:D "
                        "T:tree/dang:NS T:tree/lnk:F T:tree/noread:DNR ");
    KT_EQ_INT(next_fd(), fd);
}

KT_TEST(nftw_physical_reports_links_as_links)
{
    make_walk_tree();
    log_text[0] = 0;
    KT_EQ_INT(nftw("T:tree", nftw_note, 10, FTW_PHYS), 0);
    KT_EQ_STR(log_text, "T:tree:D:0@2 T:tree/a:F:1@7 T:tree/d1:D:1@7 T:tree/d1/b:F:2@10 "
                        "T:tree/d1/cyc:SL:2@10 T:tree/d1/e:D:2@10 T:tree/dang:SL:1@7 "
                        "T:tree/lnk:SL:1@7 T:tree/noread:DNR:1@7 ");
    log_text[0] = 0;
    KT_EQ_INT(nftw("T:tree/d1", nftw_note, 10, FTW_PHYS | FTW_DEPTH | FTW_MOUNT), 0);
    KT_EQ_STR(log_text, "T:tree/d1/b:F:1@10 T:tree/d1/cyc:SL:1@10 T:tree/d1/e:DP:1@10 "
                        "T:tree/d1:DP:0@7 ");
}

KT_TEST(nftw_logical_sees_dangling_links)
{
    make_walk_tree();
    log_text[0] = 0;
    KT_EQ_INT(nftw("T:tree", nftw_note, 1, 0), 0);
    KT_EQ_STR(log_text, "T:tree:D:0@2 T:tree/a:F:1@7 T:tree/d1:D:1@7 T:tree/d1/b:F:2@10 "
                        "T:tree/d1/e:D:2@10 T:tree/dang:SLN:1@7 T:tree/lnk:F:1@7 "
                        "T:tree/noread:DNR:1@7 ");
}

int stop_at_d1(const char *path, const struct stat *, int, struct FTW *)
{
    note(path, 0, -1, 0);
    return strcmp(path, "T:tree/d1/b") == 0 ? 42 : 0;
}

int prune_d1(const char *path, const struct stat *, int type, struct FTW *f)
{
    note(path, type, -1, 0);
    if (strcmp(path, "T:tree/d1/e") == 0) f->quit = 2;
    if (strcmp(path, "T:tree/a") == 0) f->quit = 1; // a file: no effect
    return 0;
}

int skip_d1(const char *path, const struct stat *, int type, struct FTW *f)
{
    note(path, type, -1, 0);
    if (strcmp(path, "T:tree/d1") == 0) f->quit = 1;
    return 0;
}

KT_TEST(nftw_stops_early_and_prunes)
{
    make_walk_tree();
    log_text[0] = 0;
    KT_EQ_INT(nftw("T:tree", stop_at_d1, 10, FTW_PHYS), 42);
    KT_EQ_STR(log_text, "T:tree:F T:tree/a:F T:tree/d1:F T:tree/d1/b:F ");
    log_text[0] = 0;
    KT_EQ_INT(nftw("T:tree", skip_d1, 10, FTW_PHYS), 0);
    KT_EQ_STR(log_text, "T:tree:D T:tree/a:F T:tree/d1:D T:tree/dang:SL T:tree/lnk:SL "
                        "T:tree/noread:DNR ");
    // quit 2 on d1/e leaves the rest of d1 (nothing after e) and goes on.
    KT_EQ_INT(mkdir("T:tree/d1/f", 0755), 0);
    log_text[0] = 0;
    KT_EQ_INT(nftw("T:tree", prune_d1, 10, FTW_PHYS), 0);
    KT_EQ_STR(log_text, "T:tree:D T:tree/a:F T:tree/d1:D T:tree/d1/b:F T:tree/d1/cyc:SL "
                        "T:tree/d1/e:D T:tree/dang:SL T:tree/lnk:SL T:tree/noread:DNR ");
    KT_EQ_INT(rmdir("T:tree/d1/f"), 0);
}

char cwd_seen[8][256];
int cwd_count;

int note_cwd(const char *path, const struct stat *, int type, struct FTW *)
{
    if (type == FTW_F && cwd_count < 8) {
        getcwd(cwd_seen[cwd_count], sizeof cwd_seen[0]);
        // The object is reachable by its own name from the current directory.
        struct stat st;
        KT_EQ_INT(stat(strrchr(path, '/') + 1, &st), 0);
        cwd_count++;
    }
    return 0;
}

KT_TEST(nftw_chdir_changes_into_each_directory)
{
    make_walk_tree();
    char before[256];
    KT_CHECK(getcwd(before, sizeof before) != NULL);
    KT_EQ_INT(chdir("T:"), 0);
    cwd_count = 0;
    KT_EQ_INT(nftw("tree", note_cwd, 10, FTW_PHYS | FTW_CHDIR), 0);
    KT_EQ_INT(cwd_count, 2); // tree/a and tree/d1/b
    KT_CHECK(strstr(cwd_seen[0], "tree") != NULL);
    KT_CHECK(strstr(cwd_seen[1], "d1") != NULL);
    char after[256];
    KT_CHECK(getcwd(after, sizeof after) != NULL);
    KT_CHECK(strstr(after, "tree") == NULL);
    cwd_count = 0;
    KT_EQ_INT(nftw("tree", note_cwd, 10, FTW_PHYS | FTW_CHDIR | FTW_DEPTH), 0);
    KT_EQ_INT(cwd_count, 2);
    KT_EQ_INT(chdir(before), 0);
}

// Each visit's status against a fresh stat or lstat of the same path; on
// the first file the walk reaches, d1/b grows and d1/gone goes: the later
// visits see the change, the removed entry is not reported.
int status_checks, status_faults;
int (*examine_again)(const char *, struct stat *);

int compare_status(const char *path, const struct stat *st, int type, struct FTW *)
{
    note(path, type, -1, 0);
    if (strcmp(path, "T:tree/a") == 0) {
        int fd = open("T:tree/d1/b", O_WRONLY | O_APPEND);
        KT_CHECK(fd >= 0 && write(fd, "grown", 5) == 5);
        if (fd >= 0) close(fd);
        KT_EQ_INT(unlink("T:tree/d1/gone"), 0);
    }
    if (type == FTW_NS || type == FTW_DNR) return 0;
    struct stat again;
    status_checks++;
    // A dangling link is handed over as the link.
    if ((type == FTW_SLN ? lstat : examine_again)(path, &again) != 0 || again.st_ino != st->st_ino ||
        again.st_dev != st->st_dev || again.st_mode != st->st_mode ||
        again.st_size != st->st_size || again.st_mtime != st->st_mtime ||
        again.st_nlink != st->st_nlink || again.st_uid != st->st_uid) {
        status_faults++;
        kt_note(path);
    }
    return 0;
}

KT_TEST(nftw_hands_over_each_objects_status_as_it_is_then)
{
    make_walk_tree();
    int (*const examiners[])(const char *, struct stat *) = {lstat, stat};
    const int flags[] = {FTW_PHYS, 0};
    const char *const expected[] = {
        "T:tree:D T:tree/a:F T:tree/d1:D T:tree/d1/b:F T:tree/d1/cyc:SL T:tree/d1/e:D "
        "T:tree/dang:SL T:tree/lnk:SL T:tree/noread:DNR ",
        "T:tree:D T:tree/a:F T:tree/d1:D T:tree/d1/b:F T:tree/d1/e:D "
        "T:tree/dang:SLN T:tree/lnk:F T:tree/noread:DNR "};
    for (int i = 0; i < 2; i++) {
        make_file("T:tree/d1/gone");
        examine_again = examiners[i];
        status_checks = status_faults = 0;
        log_text[0] = 0;
        KT_EQ_INT(nftw("T:tree", compare_status, 2, flags[i]), 0);
        KT_EQ_STR(log_text, expected[i]);
        KT_EQ_INT(status_faults, 0);
        KT_CHECK(status_checks >= 7);
        struct stat st;
        KT_EQ_INT(stat("T:tree/d1/b", &st), 0);
        KT_EQ_INT((int)st.st_size, 5 * (i + 1));
    }
    KT_EQ_INT(truncate("T:tree/d1/b", 0), 0);
}

KT_TEST(a_missing_root_is_an_error)
{
    log_text[0] = 0;
    errno = 0;
    KT_EQ_INT(nftw("T:none", nftw_note, 5, 0), -1);
    KT_EQ_INT(errno, ENOENT);
    errno = 0;
    KT_EQ_INT(nftw("T:none", nftw_note, 5, FTW_PHYS), -1);
    KT_EQ_INT(errno, ENOENT);
    errno = 0;
    KT_EQ_INT(ftw("T:none", ftw_note, 5), -1);
    KT_EQ_INT(errno, ENOENT);
    KT_EQ_STR(log_text, "");
    // A dangling link as the root is still reported.
    make_walk_tree();
    KT_EQ_INT(nftw("T:tree/dang", nftw_note, 5, 0), 0);
    KT_EQ_STR(log_text, "T:tree/dang:SLN:0@7 ");
}

KT_TEST(bad_input_gets_its_errno)
{
    errno = 0;
    KT_EQ_INT(ftw(NULL, ftw_note, 1), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(ftw("T:", NULL, 1), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(ftw("T:", ftw_note, -1), -1);
    KT_EQ_INT(errno, EINVAL);
    errno = 0;
    KT_EQ_INT(nftw(NULL, nftw_note, 1, 0), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(nftw("T:", nftw_note, -1, 0), -1);
    KT_EQ_INT(errno, EINVAL);
    errno = 0;
    KT_EQ_INT(nftw("T:", nftw_note, 1, 16), -1);
    KT_EQ_INT(errno, EINVAL);
}

} // namespace

KT_MAIN(ftw_follows_links_and_leaves_cycles, nftw_physical_reports_links_as_links,
        nftw_logical_sees_dangling_links, nftw_stops_early_and_prunes,
        nftw_chdir_changes_into_each_directory, nftw_hands_over_each_objects_status_as_it_is_then,
        a_missing_root_is_an_error,
        bad_input_gets_its_errno)
