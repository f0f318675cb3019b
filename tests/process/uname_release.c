/* uname's release and version for the version.library that the run has:
 * the expected texts are the arguments (run once per release). */
#include <string.h>
#include <sys/systeminfo.h>
#include <sys/utsname.h>

#include "kelto_test.h"

static const char *want_release = "";
static const char *want_version = "";

KT_TEST(release_and_version)
{
    struct utsname u;
    KT_EQ_INT(uname(&u), 0);
    KT_EQ_STR(u.release, want_release);
    KT_EQ_STR(u.version, want_version);
    char buf[16];
    KT_EQ_INT(sysinfo(SI_VERSION, buf, sizeof buf), (long)strlen(want_version));
    KT_EQ_STR(buf, want_version);
}

int main(int argc, char **argv)
{
    static const kt_fn fns[] = {release_and_version};
    if (argc == 3) {
        want_release = argv[1];
        want_version = argv[2];
    }
    return kt_run(fns, 1, "release_and_version");
}
