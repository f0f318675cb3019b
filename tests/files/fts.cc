/* fts over a fixture tree with files, an empty directory, soft links to a
 * file, to nothing and back to an ancestor: the order and info code of
 * every visit in physical and logical walks, FTS_SKIP, FTS_FOLLOW,
 * FTS_AGAIN, FTS_XDEV, fts_children, sorting, a directory that goes away
 * before it is read, and the bad-input answers. The run's memory check
 * finds any entry left behind. */
#include <errno.h>
#include <fcntl.h>
#include <fts.h>
#include <kelto/library.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kelto_test.h"
#include "tree_fixture.h"

namespace {

// Shared by the tests as the record of one walk. walk empties it first; a test with its own loop
// must do so itself, or the text of the previous walk stays in front.
char log_text[4096];

// Indexed by the fts_info value, so the names must stay in the order of the FTS_ constants, from
// FTS_D at 1 to FTS_W at 14. Anything outside gives "?".
const char *info_name(int info)
{
    static const char *const names[] = {"?",   "D",  "DC", "DEFAULT", "DNR", "DOT", "DP", "ERR",
                                        "F",   "INIT", "NS", "NSOK",  "SL",  "SLNONE", "W"};
    return info >= 0 && info <= 14 ? names[info] : "?";
}

void note(const FTSENT *p)
{
    size_t used = strlen(log_text);
    // The 12 covers the colon, the longest name (DEFAULT, 7), the space and the closing zero, 10
    // in all. An entry that does not fit is left out whole, never cut.
    if (used + strlen(p->fts_path) + 12 > sizeof log_text) return;
    strcat(log_text, p->fts_path);
    strcat(log_text, ":");
    strcat(log_text, info_name(p->fts_info));
    strcat(log_text, " ");
}

// Walks to the end, noting every entry; the count of entries.
int walk(FTS *sp)
{
    int n = 0;
    log_text[0] = 0;
    while (FTSENT *p = fts_read(sp)) {
        note(p);
        n++;
    }
    // Null from fts_read means the end or an error, and errno 0 means the end. Nothing is cleared
    // here because fts_read sets errno to 0 itself at the end, which bad_input_gets_its_answer
    // checks.
    KT_EQ_INT(errno, 0);
    return n;
}

KT_TEST(a_physical_walk_visits_every_entry_twice_for_directories)
{
    make_tree();
    // fts_open takes an array of char * closed by a null pointer, hence the casts on the literals.
    char *roots[] = {const_cast<char *>("T:tree"), nullptr};
    FTS *sp = fts_open(roots, FTS_PHYSICAL, nullptr);
    KT_CHECK(sp != nullptr);
    if (!sp) return;
    walk(sp);
    // No comparison function was given, so this also fixes the order in which the library delivers
    // entries. Each directory comes as D before its contents and as DP after them; links come
    // once, as SL.
    KT_EQ_STR(log_text, "T:tree:D T:tree/a:F T:tree/d1:D T:tree/d1/b:F T:tree/d1/cyc:SL T:tree/d1/e:D "
                        "T:tree/d1/e:DP T:tree/d1:DP T:tree/dang:SL T:tree/lnk:SL T:tree:DP ");
    // Reading past the end keeps giving null.
    KT_EQ_PTR(fts_read(sp), nullptr);
    KT_EQ_INT(fts_close(sp), 0);
}

KT_TEST(a_logical_walk_follows_links_and_reports_cycles)
{
    make_tree();
    char *roots[] = {const_cast<char *>("T:tree/d1"), const_cast<char *>("T:tree/lnk"),
                     const_cast<char *>("T:tree/dang"), nullptr};
    FTS *sp = fts_open(roots, FTS_LOGICAL, nullptr);
    KT_CHECK(sp != nullptr);
    if (!sp) return;
    log_text[0] = 0;
    while (FTSENT *p = fts_read(sp)) {
        note(p);
        if (p->fts_info == FTS_DC) {
            KT_CHECK(p->fts_cycle != nullptr);
        }
    }
    // d1/cyc leads to T:tree, which is no ancestor of the root T:tree/d1: it
    // is entered, and its own d1 is the cycle.
    KT_EQ_STR(log_text, "T:tree/d1:D T:tree/d1/b:F T:tree/d1/cyc:D T:tree/d1/cyc/a:F T:tree/d1/cyc/d1:DC "
                        "T:tree/d1/cyc/dang:SLNONE T:tree/d1/cyc/lnk:F T:tree/d1/cyc:DP T:tree/d1/e:D "
                        "T:tree/d1/e:DP T:tree/d1:DP T:tree/lnk:F T:tree/dang:SLNONE ");
    fts_close(sp);

    // Started one level higher, T:tree is an ancestor of d1/cyc. The link itself is now the cycle,
    // and nothing below it may be listed.
    char *whole[] = {const_cast<char *>("T:tree"), nullptr};
    sp = fts_open(whole, FTS_LOGICAL, nullptr);
    walk(sp);
    KT_CHECK(strstr(log_text, "T:tree/d1/cyc:DC ") != nullptr);
    KT_CHECK(strstr(log_text, "T:tree/d1/cyc/") == nullptr);
    fts_close(sp);
}

KT_TEST(skip_follow_and_again_steer_the_walk)
{
    make_tree();
    char *roots[] = {const_cast<char *>("T:tree"), nullptr};
    FTS *sp = fts_open(roots, FTS_PHYSICAL, nullptr);
    log_text[0] = 0;
    int agains = 0;
    while (FTSENT *p = fts_read(sp)) {
        note(p);
        // The test for FTS_D matters because the directory returns under the same path as DP. With
        // FTS_SKIP the log goes from d1:D straight to d1:DP, without b, cyc or e.
        if (strcmp(p->fts_path, "T:tree/d1") == 0 && p->fts_info == FTS_D)
            KT_EQ_INT(fts_set(sp, p, FTS_SKIP), 0);
        // After FTS_FOLLOW the entry comes again as F under the same path; the test for FTS_SL
        // keeps the request to the first visit.
        if (strcmp(p->fts_path, "T:tree/lnk") == 0 && p->fts_info == FTS_SL)
            KT_EQ_INT(fts_set(sp, p, FTS_FOLLOW), 0);
        // FTS_AGAIN returns the same entry once more. agains counts only visits to this file, so
        // the request is made on the first alone; made on each visit, the walk would never get
        // past it.
        if (strcmp(p->fts_path, "T:tree/a") == 0 && agains++ == 0)
            KT_EQ_INT(fts_set(sp, p, FTS_AGAIN), 0);
    }
    KT_EQ_STR(log_text, "T:tree:D T:tree/a:F T:tree/a:F T:tree/d1:D T:tree/d1:DP T:tree/dang:SL T:tree/lnk:SL "
                        "T:tree/lnk:F T:tree:DP ");
    fts_close(sp);
}

// Sorts descending by taking b before a. The arguments point to entry pointers, hence the double
// indirection.
int by_name_reversed(const FTSENT **a, const FTSENT **b)
{
    return strcmp((*b)->fts_name, (*a)->fts_name);
}

KT_TEST(children_and_sorting)
{
    make_tree();
    char *roots[] = {const_cast<char *>("T:tree/a"), const_cast<char *>("T:tree/d1"),
                     const_cast<char *>("T:tree/lnk"), nullptr};
    FTS *sp = fts_open(roots, FTS_PHYSICAL, by_name_reversed);
    // Before the first fts_read the children are the roots themselves, already sorted. Their
    // fts_name is still the whole path as given.
    FTSENT *c = fts_children(sp, 0);
    log_text[0] = 0;
    for (FTSENT *p = c; p; p = p->fts_link) {
        strcat(log_text, p->fts_name);
        strcat(log_text, " ");
    }
    KT_EQ_STR(log_text, "T:tree/lnk T:tree/d1 T:tree/a ");
    FTSENT *p = fts_read(sp);
    KT_EQ_STR(p->fts_path, "T:tree/lnk");
    p = fts_read(sp);
    KT_EQ_STR(p->fts_path, "T:tree/d1");
    KT_EQ_INT(p->fts_info, FTS_D);
    // d1 has just been returned as D, so this lists its contents, linked through fts_link, without
    // moving the walk.
    c = fts_children(sp, 0);
    log_text[0] = 0;
    for (FTSENT *q = c; q; q = q->fts_link) {
        strcat(log_text, q->fts_name);
        strcat(log_text, ":");
        strcat(log_text, info_name(q->fts_info));
        strcat(log_text, " ");
    }
    KT_EQ_STR(log_text, "e:D cyc:SL b:F ");
    // Names only: nothing is examined.
    c = fts_children(sp, FTS_NAMEONLY);
    KT_CHECK(c && c->fts_info == FTS_NSOK);
    // The walk goes on from inside d1, so d1:D is not in the log again. The entries have their
    // full info codes although the last list held names only.
    walk(sp);
    KT_EQ_STR(log_text, "T:tree/d1/e:D T:tree/d1/e:DP T:tree/d1/cyc:SL T:tree/d1/b:F T:tree/d1:DP T:tree/a:F ");
    fts_close(sp);
}

KT_TEST(nostat_physical_trusts_the_link_count)
{
    make_tree();
    char *roots[] = {const_cast<char *>("T:tree"), nullptr};
    FTS *sp = fts_open(roots, FTS_PHYSICAL | FTS_NOSTAT, nullptr);
    walk(sp);
    // A directory's link count of 2 means no subdirectories: nothing is
    // examined or entered.
    KT_EQ_STR(log_text, "T:tree:D T:tree/a:NSOK T:tree/d1:NSOK T:tree/dang:NSOK T:tree/lnk:NSOK T:tree:DP ");
    fts_close(sp);
}

KT_TEST(a_directory_gone_before_its_reading_is_dnr)
{
    KT_EQ_INT(mkdir("T:gone", 0755), 0);
    KT_EQ_INT(mkdir("T:gone/sub", 0755), 0);
    char *roots[] = {const_cast<char *>("T:gone"), nullptr};
    FTS *sp = fts_open(roots, FTS_PHYSICAL, nullptr);
    FTSENT *p = fts_read(sp);
    KT_EQ_INT(p->fts_info, FTS_D);
    p = fts_read(sp);
    KT_EQ_STR(p->fts_path, "T:gone/sub");
    // sub has been returned as D but its contents are not yet read. Removing it now makes the next
    // read fail, so its second visit is DNR in place of DP, and the walk still goes on to its
    // parent's DP.
    KT_EQ_INT(rmdir("T:gone/sub"), 0);
    p = fts_read(sp);
    KT_EQ_STR(p->fts_path, "T:gone/sub");
    KT_EQ_INT(p->fts_info, FTS_DNR);
    KT_EQ_INT(p->fts_errno, ENOENT);
    p = fts_read(sp);
    KT_EQ_INT(p->fts_info, FTS_DP);
    KT_EQ_PTR(fts_read(sp), nullptr);
    fts_close(sp);
    // A root that does not exist.
    char *missing[] = {const_cast<char *>("T:nothing"), nullptr};
    // A missing root does not make fts_open fail; the error arrives with the entry, as FTS_NS and
    // fts_errno.
    sp = fts_open(missing, FTS_PHYSICAL, nullptr);
    p = fts_read(sp);
    KT_EQ_INT(p->fts_info, FTS_NS);
    KT_EQ_INT(p->fts_errno, ENOENT);
    fts_close(sp);
}

KT_TEST(volume_roots_and_unix_names)
{
    KT_EQ_INT(mkdir("T:vol", 0755), 0);
    make_file("T:vol/x");
    char *roots[] = {const_cast<char *>("T:"), nullptr};
    FTS *sp = fts_open(roots, FTS_PHYSICAL, nullptr);
    int seen = 0;
    while (FTSENT *p = fts_read(sp)) {
        if (strcmp(p->fts_path, "T:vol/x") == 0) seen++;
        // A root that ends in a colon is joined to its children without a slash: "T:vol", not
        // "T:/vol".
        KT_CHECK(strncmp(p->fts_path, "T:/", 3) != 0);
    }
    KT_EQ_INT(seen, 1);
    fts_close(sp);
    enable_unix_paths();
    char *unix_roots[] = {const_cast<char *>("/tmp/vol"), nullptr};
    sp = fts_open(unix_roots, FTS_PHYSICAL, nullptr);
    FTSENT *p = fts_read(sp);
    // Once read, a root's fts_name is the last part of its path, while fts_path keeps the whole.
    KT_EQ_STR(p->fts_name, "vol");
    KT_EQ_STR(p->fts_path, "/tmp/vol");
    p = fts_read(sp);
    KT_EQ_STR(p->fts_path, "/tmp/vol/x");
    fts_close(sp); // in the middle of the walk
    char *dot[] = {const_cast<char *>("."), nullptr};
    KT_EQ_INT(chdir("/tmp/vol"), 0);
    sp = fts_open(dot, FTS_PHYSICAL, nullptr);
    p = fts_read(sp);
    KT_EQ_INT(p->fts_info, FTS_D);
    p = fts_read(sp);
    KT_EQ_STR(p->fts_path, "./x");
    fts_close(sp);
    disable_unix_paths();
}

KT_TEST(xdev_stays_on_the_roots_volume)
{
    // T:xd/host links to a directory of another volume (HOST:).
    KT_EQ_INT(mkdir("T:xd", 0755), 0);
    KT_EQ_INT(symlink("HOST:tmp", "T:xd/host"), 0);
    char *roots[] = {const_cast<char *>("T:xd"), nullptr};
    // FTS_LOGICAL is needed for the link to be followed at all; a physical walk would report it as
    // SL and never reach the other volume.
    FTS *sp = fts_open(roots, FTS_LOGICAL | FTS_XDEV, nullptr);
    walk(sp);
    // The directory on the other volume is itself visited, before and after, but nothing inside it
    // is.
    KT_EQ_STR(log_text, "T:xd:D T:xd/host:D T:xd/host:DP T:xd:DP ");
    fts_close(sp);
}

KT_TEST(bad_input_gets_its_answer)
{
    char *roots[] = {const_cast<char *>("T:"), nullptr};
    errno = 0;
    KT_EQ_PTR(fts_open(roots, 0x100, nullptr), nullptr);
    KT_EQ_INT(errno, EINVAL);
    char *empty_name[] = {const_cast<char *>("T:"), const_cast<char *>(""), nullptr};
    errno = 0;
    KT_EQ_PTR(fts_open(empty_name, FTS_PHYSICAL, nullptr), nullptr);
    KT_EQ_INT(errno, ENOENT);
    char *none[] = {nullptr};
    // An empty list of roots is no error: the stream opens, has no children and ends at the first
    // read.
    FTS *sp = fts_open(none, FTS_PHYSICAL, nullptr);
    KT_CHECK(sp != nullptr);
    KT_EQ_PTR(fts_children(sp, 0), nullptr);
    // Set to a nonzero value to show that fts_read clears errno at the end.
    errno = 5;
    KT_EQ_PTR(fts_read(sp), nullptr);
    KT_EQ_INT(errno, 0);
    KT_EQ_PTR(fts_read(sp), nullptr);
    errno = 0;
    KT_EQ_PTR(fts_children(sp, 7), nullptr);
    KT_EQ_INT(errno, EINVAL);
    fts_close(sp);
    sp = fts_open(roots, FTS_PHYSICAL, nullptr);
    FTSENT *p = fts_read(sp);
    errno = 0;
    // fts_set reports a refused instruction with 1, not -1. An instruction of 0 is accepted.
    KT_EQ_INT(fts_set(sp, p, 5), 1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(fts_set(sp, p, 0), 0);
    fts_close(sp);
    // A null stream reads as ended and closes with success.
    KT_EQ_PTR(fts_read(nullptr), nullptr);
    KT_EQ_INT(fts_close(nullptr), 0);
}

} // namespace

KT_MAIN(a_physical_walk_visits_every_entry_twice_for_directories,
        a_logical_walk_follows_links_and_reports_cycles, skip_follow_and_again_steer_the_walk,
        children_and_sorting, nostat_physical_trusts_the_link_count,
        a_directory_gone_before_its_reading_is_dnr, volume_roots_and_unix_names,
        xdev_stays_on_the_roots_volume, bad_input_gets_its_answer)
