/* Translation between Unix names and AmigaDOS names in both directions, and
 * the limits of both. */
#include <errno.h>
#include <kelto/library.h>
#include <string.h>

#include "kelto_test.h"
#include "platform/include/os/dos.h"
#include "platform/include/os/exec.h"

// Runs unix_path_to_amiga and amiga_path_to_unix over tables of names and over strings built at
// the length limit. Both calls take the address of a name pointer and a path_work_record. On
// success the pointer moves to the result, which lies either in the caller's own string or in the
// record, so both must outlive the name. On failure the calls return -1 with errno set and leave
// the pointer as it was. The volume test asks dos.library for its expected answer, through the
// exec interface declared here.
extern "C" ExecIFace *__sdk_IExec;

namespace {

// is_root is the value expected in work.is_root. It is 1 for "/" and also for "/a/..", which
// climbs out of a volume and becomes "a:/", but 0 for "/a", the volume itself.
struct to_amiga_case {
    const char *unix_name;
    const char *amiga_name;
    int is_root;
};

// A ".." removes the component before it, and one with nothing left to remove becomes a leading
// '/'. In "x/../../y" the first ".." cancels x and the second stays, giving "/y". Special names
// match whole components only: "/tmp/x" is "T:x", but "/tmpx" is "tmpx:".
const to_amiga_case to_amiga[] = {
    {"", "", 0},
    {".", "", 0},
    {"./", "", 0},
    {"..", "/", 0},
    {"../a", "/a", 0},
    {"../../a", "//a", 0},
    {"a/", "a", 0},
    {"a//", "a", 0},
    {"a//b", "a/b", 0},
    {"a/./b", "a/b", 0},
    {"./a", "a", 0},
    {"a/.", "a", 0},
    {"a/..", "", 0},
    {"a/../b", "b", 0},
    {"x/../../y", "/y", 0},
    {"a/b/../..", "", 0},
    {"/", ":", 1},
    {"//", ":", 1},
    {"/.", ":", 1},
    {"/a", "a:", 0},
    {"/a/", "a:", 0},
    {"/a/b", "a:b", 0},
    {"/a/..", "a:/", 1},
    {"/a/b/..", "a:", 0},
    {"/a/b/../c", "a:c", 0},
    {"/tmp", "T:", 0},
    {"/tmp/x", "T:x", 0},
    {"/tmpx", "tmpx:", 0},
    {"/tmp/..", "T:/", 1},
    {"/dev/null", "NIL:", 0},
    {"/dev/null/x", "NIL:", 0},
    {"/dev/nullx", "dev:nullx", 0},
    {"/dev/random", "RANDOM:", 0},
    {"/dev/urandom", "RANDOM:", 0},
    {"/dev/urandom/x", "RANDOM:", 0},
    {"DH0:a", "DH0:a", 0},
    {"a:b", "a:b", 0},
    {"/a:b", "/a:b", 0},
    {".hidden", ".hidden", 0},
    {"a/..b", "a/..b", 0},
    {"./././a/b", "a/b", 0},
};

KT_TEST(unix_names_become_amiga_names)
{
    KT_FOR_CASES(i, to_amiga) {
        path_work_record work;
        // The fill pattern leaves is_root and untranslated with wrong values, so the checks below
        // pass only if the call sets both fields.
        memset(&work, 0x55, sizeof work);
        const char *name = to_amiga[i].unix_name;
        KT_EQ_INT(unix_path_to_amiga(&name, &work), 0);
        KT_EQ_STR(name, to_amiga[i].amiga_name);
        KT_EQ_INT(work.is_root, to_amiga[i].is_root);
        KT_EQ_PTR(work.untranslated, to_amiga[i].unix_name);
    }
}

KT_TEST(unchanged_names_stay_in_the_callers_string)
{
    static const char plain[] = "dir/file";
    path_work_record work;
    const char *name = plain;
    KT_EQ_INT(unix_path_to_amiga(&name, &work), 0);
    KT_EQ_PTR(name, plain);
    static const char dotted[] = "./././dir/file";
    name = dotted;
    KT_EQ_INT(unix_path_to_amiga(&name, &work), 0);
    // The three "./" take six characters, so the result is the tail of the same string and needs
    // no copy.
    KT_EQ_PTR(name, dotted + 6);
    static const char rewritten[] = "/a/b";
    name = rewritten;
    KT_EQ_INT(unix_path_to_amiga(&name, &work), 0);
    // "a:b" is no tail of "/a/b", so this result has to be built in the record.
    KT_EQ_PTR(name, work.translated);
}

struct to_unix_case {
    const char *amiga_name;
    const char *unix_name;
};

// In an AmigaDOS name each extra '/' climbs one level: "a//b" leaves a again and gives "b", and
// "a///b" climbs once more to "../b". Only the first colon ends a volume name, so "a:b:c" gives
// "/a/b:c".
const to_unix_case to_unix[] = {
    {"", "."},       {"a", "a"},           {"a/b", "a/b"},       {"a/", "a/"},
    {"/", ".."},     {"//", "../.."},      {"/a", "../a"},       {"a//b", "b"},
    {"a///b", "../b"}, {"a//", "."},       {"DH0:", "/DH0"},     {"DH0:a/b", "/DH0/a/b"},
    {"DH0:/a", "/DH0/../a"}, {"DH0:a//b", "/DH0/b"}, {"a:b:c", "/a/b:c"},
};

KT_TEST(amiga_names_become_unix_names)
{
    KT_FOR_CASES(i, to_unix) {
        path_work_record work;
        const char *name = to_unix[i].amiga_name;
        KT_EQ_INT(amiga_path_to_unix(&name, &work), 0);
        KT_EQ_STR(name, to_unix[i].unix_name);
        KT_EQ_PTR(work.untranslated, to_unix[i].amiga_name);
    }
}

KT_TEST(the_root_of_the_current_volume_gets_its_volume_name)
{
    Library *base = __sdk_IExec->OpenLibrary(__sdk_IExec, "dos.library", 52);
    auto *idos = reinterpret_cast<DosIFace *>(__sdk_IExec->GetInterface(__sdk_IExec, base, "main", 1, nullptr));
    char volume[256];
    KT_CHECK(idos->DevNameFromLock(idos, idos->GetCurrentDir(idos), volume, sizeof volume, 0));
    size_t n = strlen(volume);
    // The last character is overwritten next, so it must be the colon, with at least one character
    // of name before it.
    KT_CHECK(n >= 2 && volume[n - 1] == ':');
    volume[n - 1] = '\0';
    char want[300] = "/";
    strcat(want, volume);
    path_work_record work;
    const char *name = ":";
    KT_EQ_INT(amiga_path_to_unix(&name, &work), 0);
    KT_EQ_STR(name, want);
    strcat(want, "/a");
    name = ":a";
    KT_EQ_INT(amiga_path_to_unix(&name, &work), 0);
    KT_EQ_STR(name, want);
    // The interface comes from the library base, so it is dropped before the library is closed.
    __sdk_IExec->DropInterface(__sdk_IExec, reinterpret_cast<Interface *>(idos));
    __sdk_IExec->CloseLibrary(__sdk_IExec, base);
}

KT_TEST(names_beyond_the_limit_fail_and_change_nothing)
{
    // Static arrays start as zeros, so the byte after each fill ends the string.
    static char name_1023[1024], name_1024[1025];
    memset(name_1023, 'a', 1023);
    memset(name_1024, 'a', 1024);
    path_work_record work;
    work.untranslated = nullptr;
    const char *name = name_1023;
    KT_EQ_INT(unix_path_to_amiga(&name, &work), 0);
    KT_EQ_INT(strlen(name), 1023);
    name = name_1024;
    // The successful call above may have set this field. Cleared here, it shows that the failing
    // call wrote nothing to it.
    work.untranslated = nullptr;
    errno = 0;
    KT_EQ_INT(unix_path_to_amiga(&name, &work), -1);
    KT_EQ_INT(errno, ENAMETOOLONG);
    KT_EQ_PTR(name, name_1024);
    KT_EQ_PTR(work.untranslated, nullptr);
    errno = 0;
    KT_EQ_INT(amiga_path_to_unix(&name, &work), -1);
    KT_EQ_INT(errno, ENAMETOOLONG);

    // 340 parent steps give 1021 characters; 341 would give 1024.
    static char steps[400];
    memset(steps, '/', 340);
    steps[340] = 'a';
    name = steps;
    KT_EQ_INT(amiga_path_to_unix(&name, &work), 0);
    KT_EQ_INT(strlen(name), 1021);
    KT_CHECK(strncmp(name, "../../", 6) == 0 && name[1020] == 'a');
    // The longer fill overwrites the old 'a' at index 340, and the new one follows at 341. The
    // rest of the array is still zero.
    memset(steps, '/', 341);
    steps[341] = 'a';
    name = steps;
    errno = 0;
    KT_EQ_INT(amiga_path_to_unix(&name, &work), -1);
    KT_EQ_INT(errno, ENAMETOOLONG);
    KT_EQ_PTR(name, steps);
}

} // namespace

KT_MAIN(unix_names_become_amiga_names, unchanged_names_stay_in_the_callers_string,
        amiga_names_become_unix_names, the_root_of_the_current_volume_gets_its_volume_name,
        names_beyond_the_limit_fail_and_change_nothing)
