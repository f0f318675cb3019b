/* The fixture tree of the walking tests (fts, ftw and nftw), made once per
 * program under T:tree:
 *   a            a file
 *   d1/b         a file
 *   d1/e/        an empty directory
 *   d1/cyc       a soft link back to T:tree (a cycle)
 *   lnk          a soft link to d1/b
 *   dang         a soft link to nothing
 * The name "T:tree" sorts every listing below (the platform lists a
 * directory in name order). */
#ifndef TREE_FIXTURE_H
#define TREE_FIXTURE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kelto_test.h"

static void make_file(const char *name)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    KT_CHECK(fd >= 0);
    if (fd >= 0) close(fd);
}

/* True the first time (the tree has just been made). */
static bool make_tree()
{
    static bool made;
    if (made) return false;
    made = true;
    KT_EQ_INT(mkdir("T:tree", 0755), 0);
    make_file("T:tree/a");
    KT_EQ_INT(mkdir("T:tree/d1", 0755), 0);
    make_file("T:tree/d1/b");
    KT_EQ_INT(mkdir("T:tree/d1/e", 0755), 0);
    KT_EQ_INT(symlink("T:tree/d1/b", "T:tree/lnk"), 0);
    KT_EQ_INT(symlink("T:tree/none", "T:tree/dang"), 0);
    KT_EQ_INT(symlink("T:tree", "T:tree/d1/cyc"), 0);
    return true;
}

#endif
