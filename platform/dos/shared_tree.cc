// Entries of a run's system tree that are links into a tree the run must
// not change (the build's system files): before anything is written through
// one, or its protection or date is changed, the link is replaced by a copy
// of its own, so that the change stays in the run's tree.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "dos_internal.h"

namespace plat {
namespace {

std::mutex protected_lock;
std::vector<std::string> protected_roots;

bool under(const std::string &path, const std::string &root)
{
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           path[root.size()] == '/';
}

// Removes the entry `name` of the directory open as `dir`, and all under it.
void remove_entry(int dir, const char *name, unsigned char type)
{
    if (type == DT_UNKNOWN) {
        struct stat st;
        if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (type != DT_DIR) {
        unlinkat(dir, name, 0);
        return;
    }
    const int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR *d = fdopendir(fd)) {
            while (const dirent *e = readdir(d)) {
                const char *n = e->d_name;
                if (n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]))) continue;
                remove_entry(fd, n, e->d_type);
            }
            closedir(d);
        } else {
            close(fd);
        }
    }
    unlinkat(dir, name, AT_REMOVEDIR);
}

} // namespace

void remove_host_tree(const std::string &path)
{
    remove_entry(AT_FDCWD, path.c_str(), DT_UNKNOWN);
    note_name_removed();
}

void protect_host_tree(const std::string &root)
{
    char *canonical = realpath(root.c_str(), nullptr);
    std::lock_guard<std::mutex> g(protected_lock);
    protected_roots.push_back(canonical ? std::string(canonical) : lexically_normal(root));
    std::free(canonical);
}

bool unshare_linked_entry(const std::string &host)
{
    {
        std::lock_guard<std::mutex> g(protected_lock);
        if (protected_roots.empty()) return true;
    }
    struct stat st;
    if (lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::error_code ec;
    std::string target = std::filesystem::weakly_canonical(host, ec).string();
    if (ec) return true;
    bool shared = false;
    {
        std::lock_guard<std::mutex> g(protected_lock);
        for (const std::string &root : protected_roots) shared = shared || under(target, root);
    }
    if (!shared) return true;
    // The copy is made beside the link and put in its place in one step.
    const std::string copy = host + ".kelto-unshare";
    if (!std::filesystem::copy_file(target, copy, std::filesystem::copy_options::overwrite_existing,
                                    ec) ||
        rename(copy.c_str(), host.c_str()) != 0) {
        unlink(copy.c_str());
        return false;
    }
    note_name_removed();
    return true;
}

} // namespace plat
