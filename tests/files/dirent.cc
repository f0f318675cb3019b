/* Directory streams: a directory of 2,000 files listed once each, changes
 * during a scan, rewinddir, the synthetic "." and ".." of Unix path mode,
 * the volume listing of "/", scandir, fdopendir and the bad-input answers. */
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

namespace {

// Leaves an empty file behind, cutting an existing one to nothing. A failed open is recorded by
// the check and the test goes on.
void make_file(const char *name)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    KT_CHECK(fd >= 0);
    if (fd >= 0) close(fd);
}

// The number in a name "f1234", or -1.
int number_of(const char *name)
{
    // The second condition refuses a bare "f", which would otherwise pass the loop untouched and
    // count as 0.
    if (name[0] != 'f' || !name[1]) return -1;
    int n = 0;
    for (const char *p = name + 1; *p; p++) {
        if (*p < '0' || *p > '9') return -1;
        n = n * 10 + (*p - '0');
    }
    return n;
}

// Writes dir, an "f" and n in decimal to buf. dir must bring its own separator, n must not be
// negative, and buf must have room for it all.
void name_of(char *buf, const char *dir, int n)
{
    char digits[8];
    int len = 0;
    // The digits come out lowest first and are copied backwards below: 307 is stored as 7, 0, 3
    // and written as "f307". Testing after the first digit makes 0 come out as "f0", not "f".
    do digits[len++] = char('0' + n % 10);
    while ((n /= 10) != 0);
    strcpy(buf, dir);
    char *p = buf + strlen(buf);
    *p++ = 'f';
    while (len) *p++ = digits[--len];
    *p = 0;
}

constexpr int many = 2000;

KT_TEST(every_entry_of_2000_files_comes_once)
{
    KT_EQ_INT(mkdir("T:big", 0755), 0);
    char name[64];
    for (int i = 0; i < many; i++) {
        name_of(name, "T:big/", i);
        make_file(name);
    }
    static unsigned char seen[many];
    // Pass 0 reads a stream fresh from opendir; pass 1 must see the same full listing after a
    // rewind.
    for (int pass = 0; pass < 2; pass++) {
        memset(seen, 0, sizeof seen);
        DIR *d = opendir("T:big");
        KT_CHECK(d != nullptr);
        if (!d) return;
        if (pass) { // the second pass after a full read and a rewind
            while (readdir(d)) {}
            rewinddir(d);
        }
        int count = 0, bad = 0;
        // readdir returns null both at the end and on an error, so errno is cleared here and must
        // still be 0 after the loop.
        errno = 0;
        while (struct dirent *e = readdir(d)) {
            int n = number_of(e->d_name);
            // The range tests stand before seen[n] so that a strange name cannot index outside the
            // array. seen[n] catches a repeat. With no bad entry and a count of 2000, each number
            // from 0 to 1999 has come exactly once.
            if (n < 0 || n >= many || seen[n] || e->d_type != DT_REG || e->d_reclen != 264 ||
                e->d_namlen != strlen(e->d_name))
                bad++;
            else seen[n] = 1;
            count++;
        }
        KT_EQ_INT(errno, 0);
        KT_EQ_INT(count, many);
        KT_EQ_INT(bad, 0);
        KT_EQ_INT(closedir(d), 0);
    }
}

KT_TEST(entries_changed_during_a_scan)
{
    KT_EQ_INT(mkdir("T:chg", 0755), 0);
    char name[64];
    for (int i = 0; i < 20; i++) {
        name_of(name, "T:chg/", i);
        make_file(name);
    }
    DIR *d = opendir("T:chg");
    KT_CHECK(d != nullptr);
    if (!d) return;
    // One entry is read first so that the scan is under way when the directory changes. Its number
    // is kept because this file must not be removed: it has already been given.
    struct dirent *first = readdir(d);
    KT_CHECK(first != nullptr);
    int first_n = first ? number_of(first->d_name) : -1;
    // Remove every other entry not yet read, add a new one.
    int removed = 0;
    for (int i = 0; i < 20; i++) {
        // Takes the even numbers except the one already read: 9 files go if first_n is even, 10 if
        // it is odd.
        if (i == first_n || i % 2) continue;
        name_of(name, "T:chg/", i);
        KT_EQ_INT(unlink(name), 0);
        removed++;
    }
    make_file("T:chg/f99");
    // Starts at 1 for the entry read before the changes.
    int count = 1, saw_removed = 0, saw_new = 0;
    while (struct dirent *e = readdir(d)) {
        int n = number_of(e->d_name);
        // An even number here can only be a removed file, since the one even file that may survive
        // was the first entry read.
        if (n == 99) saw_new++;
        else if (n % 2 == 0) saw_removed++;
        count++;
    }
    // A removed entry is never given; a new one comes after a rewind.
    KT_EQ_INT(saw_removed, 0);
    // Whether f99 shows up in the running scan is left open, so saw_new is added rather than
    // expected. If first_n was 4, 9 files were removed and the count is 11, or 12 with f99.
    KT_EQ_INT(count, 20 - removed + saw_new);
    rewinddir(d);
    count = 0;
    saw_new = 0;
    while (struct dirent *e = readdir(d)) {
        count++;
        if (number_of(e->d_name) == 99) saw_new++;
    }
    KT_EQ_INT(saw_new, 1);
    // After the rewind f99 is required: 12 entries if 9 were removed, 11 if 10 were.
    KT_EQ_INT(count, 20 - removed + 1);
    closedir(d);
}

KT_TEST(unix_listings_start_with_dot_and_dot_dot)
{
    KT_EQ_INT(mkdir("T:empty", 0755), 0);
    DIR *d = opendir("T:empty");
    KT_CHECK(d != nullptr);
    if (!d) return;
    errno = 0;
    KT_EQ_PTR(readdir(d), nullptr); // outside Unix path mode: nothing at all
    KT_EQ_INT(errno, 0);
    // The mode is switched with the stream already open; after the rewind the same stream must
    // start with the two dot entries.
    enable_unix_paths();
    rewinddir(d);
    struct dirent *e = readdir(d);
    KT_CHECK(e && strcmp(e->d_name, ".") == 0 && e->d_namlen == 1 && e->d_type == DT_DIR);
    KT_CHECK(e && e->d_ino != 0);
    e = readdir(d);
    KT_CHECK(e && strcmp(e->d_name, "..") == 0 && e->d_namlen == 2 && e->d_type == DT_DIR);
    KT_CHECK(e && e->d_ino != 0);
    // A value other than 0 shows that reaching the end leaves errno alone, rather than setting it
    // to 0.
    errno = 1234;
    KT_EQ_PTR(readdir(d), nullptr);
    KT_EQ_INT(errno, 1234);
    closedir(d);
    // ".." of a volume's root has no object id.
    d = opendir("/SYS");
    KT_CHECK(d != nullptr);
    if (d) {
        // Passes over "." so that the next entry is "..".
        readdir(d);
        e = readdir(d);
        KT_CHECK(e && strcmp(e->d_name, "..") == 0);
        // The 99 makes a missing entry fail, where 0 would pass as the expected number.
        KT_EQ_UINT(e ? e->d_ino : 99, 0);
        closedir(d);
    }
    errno = 0;
    KT_EQ_PTR(opendir(""), nullptr);
    KT_EQ_INT(errno, ENOENT);
    disable_unix_paths();
}

KT_TEST(the_unix_root_lists_the_volumes)
{
    enable_unix_paths();
    DIR *d = opendir("/");
    KT_CHECK(d != nullptr);
    if (!d) {
        // The mode outlasts the test, so the early way out has to switch it off too; later tests
        // count on listings without dot entries.
        disable_unix_paths();
        return;
    }
    struct dirent *e = readdir(d);
    KT_CHECK(e && strcmp(e->d_name, ".") == 0 && e->d_type == DT_DIR);
    int sys = 0, ram = 0, host = 0, other = 0;
    while ((e = readdir(d)) != nullptr) {
        // Holds for everything after ".", so the root listing has no "..": it would fail here as a
        // directory.
        KT_EQ_INT(e->d_type, DT_VOLUME);
        KT_CHECK(strchr(e->d_name, ':') == nullptr);
        if (strcmp(e->d_name, "SYS") == 0) sys++;
        else if (strcmp(e->d_name, "RAM") == 0) ram++;
        else if (strcmp(e->d_name, "HOST") == 0) host++;
        else other++;
    }
    KT_EQ_INT(sys, 1);
    KT_EQ_INT(ram, 1);
    KT_EQ_INT(host, 1);
    // Expects exactly these three volumes, so the test depends on the system it runs on having no
    // others.
    KT_EQ_INT(other, 0);
    KT_EQ_PTR(readdir(d), nullptr);
    rewinddir(d);
    e = readdir(d);
    KT_CHECK(e && strcmp(e->d_name, ".") == 0);
    e = readdir(d);
    KT_CHECK(e && e->d_type == DT_VOLUME);
    // Outside Unix path mode the root listing gives nothing.
    disable_unix_paths();
    // Only "." and one volume have been read since the rewind, so the null comes from the mode and
    // not from the end of the listing.
    KT_EQ_PTR(readdir(d), nullptr);
    KT_EQ_INT(closedir(d), 0);
}

// Filter for scandir: nonzero keeps the entry. The test for n >= 0 is needed because -1 % 2 is -1
// in C++, so a name without a number would otherwise be kept as odd.
int keep_odd(const struct dirent *e)
{
    int n = number_of(e->d_name);
    return n >= 0 && n % 2;
}

KT_TEST(scandir_filters_and_sorts)
{
    KT_EQ_INT(mkdir("T:scan", 0755), 0);
    static const char *const names[] = {"T:scan/f5", "T:scan/f3", "T:scan/f10", "T:scan/f7",
                                        "T:scan/f2", "T:scan/f1"};
    // The files are made out of order, so the sorted result below has to come from alphasort. The
    // filter drops f10 and f2 and leaves four of the six.
    for (const char *n : names) make_file(n);
    struct dirent **list = nullptr;
    int n = scandir("T:scan", &list, keep_odd, alphasort);
    KT_EQ_INT(n, 4);
    static const char *const want[] = {"f1", "f3", "f5", "f7"};
    // Bounded by 4 as well as n, so that a wrong count does not read past want.
    for (int i = 0; i < n && i < 4; i++) {
        KT_EQ_STR(list[i]->d_name, want[i]);
        // The caller owns the entries and the array, and frees each entry before the array that
        // points to it.
        free(list[i]);
    }
    free(list);
    list = nullptr;
    n = scandir("T:scan", &list, nullptr, nullptr);
    KT_EQ_INT(n, 6);
    for (int i = 0; i < n; i++) free(list[i]);
    free(list);
    // A pointer that is not null shows that scandir itself stores null for an empty directory.
    // T:empty was made by unix_listings_start_with_dot_and_dot_dot.
    list = reinterpret_cast<struct dirent **>(1);
    KT_EQ_INT(scandir("T:empty", &list, nullptr, alphasort), 0);
    KT_EQ_PTR(list, nullptr);
    errno = 0;
    KT_EQ_INT(scandir("T:missing", &list, nullptr, nullptr), -1);
    // scandir answers EACCES for a missing directory, where opendir gives ENOENT in
    // bad_input_gets_its_errno.
    KT_EQ_INT(errno, EACCES);
}

KT_TEST(fdopendir_takes_the_descriptor)
{
    make_file("T:plain");
    int fd = open("T:plain", O_RDONLY);
    KT_CHECK(fd >= 0);
    errno = 0;
    KT_EQ_PTR(fdopendir(fd), nullptr);
    KT_EQ_INT(errno, ENOTDIR);
    // The refused fdopendir did not take the descriptor over, so it is closed here.
    close(fd);
    fd = open("T:scan", O_RDONLY);
    KT_CHECK(fd >= 0);
    DIR *d = fdopendir(fd);
    KT_CHECK(d != nullptr);
    if (!d) return;
    KT_EQ_INT(dirfd(d), fd);
    int count = 0;
    while (readdir(d)) count++;
    KT_EQ_INT(count, 6);
    KT_EQ_INT(closedir(d), 0);
    errno = 0;
    KT_EQ_INT(close(fd), -1); // closedir closed it
    KT_EQ_INT(errno, EBADF);
    errno = 0;
    KT_EQ_PTR(fdopendir(-1), nullptr);
    KT_EQ_INT(errno, EBADF);
    d = opendir("T:scan");
    // A stream made by opendir answers 0, unlike the one from fdopendir above, which gives back
    // its descriptor.
    KT_EQ_INT(dirfd(d), 0);
    closedir(d);
}

KT_TEST(bad_input_gets_its_errno)
{
    errno = 0;
    KT_EQ_PTR(opendir(nullptr), nullptr);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_PTR(readdir(nullptr), nullptr);
    KT_EQ_INT(errno, EBADF);
    errno = 0;
    KT_EQ_INT(closedir(nullptr), -1);
    KT_EQ_INT(errno, EBADF);
    errno = 0;
    KT_EQ_INT(dirfd(nullptr), -1);
    KT_EQ_INT(errno, EBADF);
    // There is no result to check; the call only has to return.
    rewinddir(nullptr);
    // Starts as something other than null so that the check sees the null being written. For a
    // null stream readdir_r returns 0 and no entry, the same answer as at the end, while readdir
    // reports EBADF.
    struct dirent *result = reinterpret_cast<struct dirent *>(1);
    struct dirent entry;
    KT_EQ_INT(readdir_r(nullptr, &entry, &result), 0);
    KT_EQ_PTR(result, nullptr);
    errno = 0;
    KT_EQ_PTR(opendir("T:plain"), nullptr);
    KT_EQ_INT(errno, ENOTDIR);
    errno = 0;
    KT_EQ_PTR(opendir("T:nothing"), nullptr);
    KT_EQ_INT(errno, ENOENT);
    errno = 0;
    // A plain file in the middle of a path gives ENOTDIR, not the ENOENT of a missing name.
    KT_EQ_PTR(opendir("T:plain/x"), nullptr);
    KT_EQ_INT(errno, ENOTDIR);
    // A stream once closed is refused like NULL.
    DIR *d = opendir("T:scan");
    KT_EQ_INT(closedir(d), 0);
    errno = 0;
    KT_EQ_PTR(readdir(d), nullptr);
    KT_EQ_INT(errno, EBADF);
    errno = 0;
    KT_EQ_INT(closedir(d), -1);
    KT_EQ_INT(errno, EBADF);
    errno = 0;
    KT_EQ_INT(dirfd(d), -1);
    KT_EQ_INT(errno, EBADF);
    rewinddir(d);
    // Points at memory that opendir never handed out, so the library must tell its own streams
    // from other addresses.
    DIR *foreign = reinterpret_cast<DIR *>(&entry);
    KT_EQ_PTR(readdir(foreign), nullptr);
    KT_EQ_INT(closedir(foreign), -1);
}

KT_TEST(readdir_r_copies_the_entry)
{
    DIR *d = opendir("T:scan");
    KT_CHECK(d != nullptr);
    if (!d) return;
    struct dirent entry, *result = nullptr;
    int count = 0;
    // The return value is 0 for an entry and at the end alike; only a null result marks the end,
    // so both are tested.
    while (readdir_r(d, &entry, &result) == 0 && result) {
        KT_EQ_PTR(result, &entry);
        KT_EQ_INT(number_of(entry.d_name) >= 0, 1);
        count++;
    }
    KT_EQ_INT(count, 6);
    KT_EQ_INT(readdir64_r(d, &entry, &result), 0);
    KT_EQ_PTR(result, nullptr);
    // Left open on purpose: the library closes it at the program's end (the
    // memory check of the run finds anything left).
    opendir("T:big");
}


// Each kind of entry gets the type and the number that stat gives its
// object (the type lstat gives for a link that leads nowhere), and a name renamed or
// removed before readdir reaches it is not given.
KT_TEST(entries_have_the_type_and_number_of_their_object)
{
    KT_EQ_INT(mkdir("T:kinds", 0755), 0);
    make_file("T:kinds/plain");
    KT_EQ_INT(mkdir("T:kinds/sub", 0755), 0);
    KT_EQ_INT(symlink("plain", "T:kinds/to-plain"), 0);
    KT_EQ_INT(symlink("sub", "T:kinds/to-sub"), 0);
    KT_EQ_INT(symlink("none", "T:kinds/dangling"), 0);
    make_file("T:kinds/moved");
    make_file("T:kinds/removed");
    static const struct {
        const char *name;
        unsigned char type;
        bool follow;
    } expected[] = {
        {"dangling", DT_LNK, false}, {"plain", DT_REG, true},  {"sub", DT_DIR, true},
        {"to-plain", DT_REG, true},  {"to-sub", DT_DIR, true},
    };
    constexpr int kinds = sizeof expected / sizeof expected[0];
    // Pass 0 changes nothing, pass 1 moves one file away and pass 2 also deletes the other. The
    // move goes into sub, so the file does not turn up in this listing under a new name.
    for (int pass = 0; pass < 3; pass++) {
        DIR *d = opendir("T:kinds");
        KT_CHECK(d != nullptr);
        if (!d) return;
        // Changed after the listing was read.
        if (pass == 1) KT_EQ_INT(rename("T:kinds/moved", "T:kinds/sub/moved"), 0);
        if (pass == 2) KT_EQ_INT(unlink("T:kinds/removed"), 0);
        int found = 0, others = 0;
        while (struct dirent *e = readdir(d)) {
            int k = 0;
            while (k < kinds && strcmp(expected[k].name, e->d_name) != 0) k++;
            // k equal to kinds means that the search ran off the table: the name can only be one
            // of the two files that the passes take away.
            if (k == kinds) {
                others++;
                KT_CHECK((pass == 0 && strcmp(e->d_name, "moved") == 0) ||
                         (pass < 2 && strcmp(e->d_name, "removed") == 0));
                continue;
            }
            found++;
            char path[64] = "T:kinds/";
            strcat(path, e->d_name);
            struct stat st;
            // stat would fail on the dangling link, which leads to nothing, so that row uses
            // lstat.
            KT_EQ_INT((expected[k].follow ? stat : lstat)(path, &st), 0);
            // A link that leads somewhere carries the type of its target: to-plain is DT_REG and
            // to-sub is DT_DIR.
            KT_EQ_INT(e->d_type, expected[k].type);
            // (lstat gives a link no number to compare with.)
            if (expected[k].follow) KT_EQ_UINT(e->d_ino, (ino_t)st.st_ino);
            KT_EQ_INT(e->d_namlen, (int)strlen(expected[k].name));
        }
        KT_EQ_INT(found, kinds);
        // Gives 2, 1 and 0 for the three passes, as "moved" and then "removed" disappear.
        KT_EQ_INT(others, 2 - pass);
        KT_EQ_INT(closedir(d), 0);
    }
}

} // namespace

// Some tests use what earlier ones made: T:empty, T:scan, T:plain and T:big. Their makers must
// stay ahead of their users in this list.
KT_MAIN(every_entry_of_2000_files_comes_once, entries_changed_during_a_scan,
        unix_listings_start_with_dot_and_dot_dot, the_unix_root_lists_the_volumes,
        scandir_filters_and_sorts, fdopendir_takes_the_descriptor, bad_input_gets_its_errno,
        readdir_r_copies_the_entry, entries_have_the_type_and_number_of_their_object)
