// kelto-run: boots the simulated system and runs one command line in a
// shell process whose console is the host's standard input, output and
// error; exits with the command's status.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "internal.h"

#ifndef KELTO_SYSTEM_DIR
#define KELTO_SYSTEM_DIR ""
#endif

namespace {

int break_pipe[2] = {-1, -1};

void on_sigint(int)
{
    const int saved = errno;
    char c = 0;
    ssize_t n = write(break_pipe[1], &c, 1);
    (void)n;
    errno = saved;
}

void usage()
{
    std::fprintf(stderr,
                 "usage: kelto-run [options] [--] COMMAND [ARGS...]\n"
                 "  --system DIR        the system tree to use (default: a fresh copy of the build's)\n"
                 "  --assign NAME=PATH  an assign (PATH a host path or a name like SYS:dir)\n"
                 "  --var NAME=VALUE    a global shell variable (a file under ENV:)\n"
                 "  --local NAME=VALUE  a local shell variable of the shell process\n"
                 "  --debug FILE        where the debug output goes (default: standard error)\n"
                 "  --check-memory      report exec memory, handles, locks and tasks left at the end\n"
                 "  --wait SECONDS      how long the end waits for processes still running (default 10)\n"
                 "  --memory-limit N    let exec hand out at most N bytes\n"
                 "  --without NAME      act as if the library NAME (or the handler RANDOM:, CON: or NIL:) were not installed\n"
                 "  --workbench         start COMMAND (no arguments) as the Workbench starts a tool\n"
                 "  --tool-window NAME  with --workbench: the tool window its start-up message names (CON:...)\n"
                 "  --window-dir DIR    where the host files of CON: windows go (default: $TMPDIR or /tmp)\n"
                 "  --window-terminal   CON: windows are the host's terminal instead of host files\n");
}

bool split_pair(const char *arg, std::pair<std::string, std::string> &out)
{
    const char *eq = std::strchr(arg, '=');
    if (!eq || eq == arg) return false;
    out.first.assign(arg, eq);
    out.second = eq + 1;
    return true;
}

// Copies a file's bytes into a new file of the protection `mode`.
bool copy_file_data(const std::string &from, const std::string &to, mode_t mode)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    bool ok = out >= 0;
    char buf[65536];
    while (ok) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w;
        }
    }
    close(in);
    if (out >= 0 && close(out) != 0) ok = false;
    return ok;
}

void fill_tree(const std::string &from, const std::string &to, bool link_files);

// Puts the entry `src` of the build's tree into the run's tree as `dst`: a
// directory is made anew and filled; under Libs/ and C/ (`link_files`) a
// file is linked, elsewhere copied with its protection, a link as a link.
void copy_entry(const std::string &src, const std::string &dst, bool link_files)
{
    struct stat st;
    if (lstat(src.c_str(), &st) != 0) return;
    const bool dir = S_ISDIR(st.st_mode) || (link_files && S_ISLNK(st.st_mode) &&
                                             stat(src.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    if (dir) {
        if (mkdir(dst.c_str(), link_files ? 0777 : (st.st_mode & 07777) | 0700) == 0)
            fill_tree(src, dst, link_files);
    } else if (link_files) {
        (void)symlink(src.c_str(), dst.c_str());
    } else if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = readlink(src.c_str(), target, sizeof target - 1);
        if (n < 0) return;
        target[n] = '\0';
        (void)symlink(target, dst.c_str());
    } else {
        copy_file_data(src, dst, st.st_mode);
    }
}

bool is_dot_name(const char *name)
{
    return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]));
}

void fill_tree(const std::string &from, const std::string &to, bool link_files)
{
    DIR *d = opendir(from.c_str());
    if (!d) return;
    while (const dirent *e = readdir(d))
        if (!is_dot_name(e->d_name))
            copy_entry(from + "/" + e->d_name, to + "/" + e->d_name, link_files);
    closedir(d);
}

// A fresh system tree: the libraries and commands are linked, the rest is
// copied, so that a run can change its tree without touching the build's
// (the platform copies a linked file before it is opened or changed). Plain
// host calls: under the emulator every piece of host code run for the first
// time is translated first, and the tree is made on every run.
bool make_system_copy(const std::string &build_tree, const std::string &run_dir, std::string &to)
{
    to = run_dir + "/system";
    if (mkdir(to.c_str(), 0700) != 0) return false;
    std::string from = build_tree;
    if (!from.empty() && from[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) from = std::string(cwd) + "/" + from;
    }
    const char *const standard[] = {"Libs", "C", "Devs", "ENV", "ENVARC", "T"};
    bool present[6] = {};
    struct stat st;
    if (!from.empty() && stat(from.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        plat::protect_host_tree(from);
        if (DIR *d = opendir(from.c_str())) {
            while (const dirent *e = readdir(d)) {
                const char *name = e->d_name;
                if (is_dot_name(name)) continue;
                bool linked = false;
                for (int k = 0; k < 6; k++) {
                    if (strcasecmp(name, standard[k]) != 0) continue;
                    present[k] = true;
                    linked = k < 2;
                }
                copy_entry(from + "/" + name, to + "/" + name, linked);
            }
            closedir(d);
        }
    }
    for (int k = 0; k < 6; k++)
        if (!present[k]) mkdir((to + "/" + standard[k]).c_str(), 0777);
    plat::install_console_termcap(to);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    plat::BootConfig config;
    bool check_memory = false;
    bool workbench = false;
    std::string tool_window;
    std::string window_dir;
    bool window_terminal = false;
    std::size_t memory_limit = 0;
    uint32 wait_ms = 10000;
    std::string system_dir;
    int i = 1;
    for (; i < argc; i++) {
        const char *a = argv[i];
        auto is = [a](const char *option) { return std::strcmp(a, option) == 0; };
        auto value = [&](const char *opt) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kelto-run: %s needs a value\n", opt);
                std::exit(2);
            }
            return argv[++i];
        };
        std::pair<std::string, std::string> kv;
        if (is("--")) {
            i++;
            break;
        } else if (is("--system")) {
            system_dir = value("--system");
        } else if (is("--assign") || is("--var") || is("--local")) {
            const char *v = value(a);
            if (!split_pair(v, kv)) {
                std::fprintf(stderr, "kelto-run: %s wants NAME=VALUE, not \"%s\"\n", a, v);
                return 2;
            }
            (is("--assign") ? config.assigns : is("--var") ? config.global_vars : config.local_vars)
                .push_back(kv);
        } else if (is("--debug")) {
            config.debug_output = value("--debug");
        } else if (is("--check-memory")) {
            check_memory = true;
        } else if (is("--wait")) {
            wait_ms = static_cast<uint32>(std::strtod(value("--wait"), nullptr) * 1000);
        } else if (is("--workbench")) {
            workbench = true;
        } else if (is("--tool-window")) {
            tool_window = value("--tool-window");
        } else if (is("--window-dir")) {
            window_dir = value("--window-dir");
        } else if (is("--window-terminal")) {
            window_terminal = true;
        } else if (is("--without")) {
            std::string name = value("--without");
            if (!name.empty() && name.back() == ':') {
                if (!plat::withhold_handler(name)) {
                    std::fprintf(stderr, "kelto-run: --without %s: only RANDOM:, CON: and NIL: can be left out\n",
                                 name.c_str());
                    return 2;
                }
            } else {
                plat::withhold_library(name);
            }
        } else if (is("--memory-limit")) {
            memory_limit = std::strtoul(value("--memory-limit"), nullptr, 0);
        } else if (is("-h") || is("--help")) {
            usage();
            return 0;
        } else if (a[0] == '-' && a[1]) {
            std::fprintf(stderr, "kelto-run: unknown option %s\n", a);
            usage();
            return 2;
        } else {
            break;
        }
    }
    if (i >= argc) {
        usage();
        return 2;
    }
    if (!tool_window.empty() && !workbench) {
        std::fprintf(stderr, "kelto-run: --tool-window goes with --workbench\n");
        return 2;
    }
    if (workbench && i + 1 < argc) {
        std::fprintf(stderr, "kelto-run: --workbench starts a tool without arguments\n");
        return 2;
    }
    // The words of the command are joined as if typed in the shell.
    std::string line;
    for (int j = i; j < argc; j++) {
        if (j > i) line += ' ';
        line += argv[j];
    }

    // A closed pipe on the host makes the writer's Write fail rather than
    // end the whole run.
    signal(SIGPIPE, SIG_IGN);

    // The host's SIGINT becomes Ctrl-C of the command in the foreground: the
    // handler only writes a byte to a pipe, and one thread passes each on.
    // (A SIGINT ignored by the parent, as a shell does for a background
    // command, is taken again: kelto-run passes it on.)
    if (pipe2(break_pipe, O_CLOEXEC) == 0) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_sigint;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, nullptr);
        std::thread([] {
            for (;;) {
                char c;
                ssize_t n = read(break_pipe[0], &c, 1);
                if (n > 0) plat::break_foreground(SIGBREAKF_CTRL_C);
                else if (n < 0 && errno == EINTR) continue;
                else break;
            }
        }).detach();
    }

    // One directory of the run's own holds the fresh system tree and the
    // private files (loaded copies, RAM:), and goes at the end.
    const std::string run_dir = plat::make_run_directory("run");
    if (run_dir.empty()) {
        std::fprintf(stderr, "kelto-run: cannot make a run directory\n");
        return 2;
    }
    config.run_dir = run_dir;
    std::string copy;
    if (system_dir.empty()) {
        if (!make_system_copy(KELTO_SYSTEM_DIR, run_dir, copy)) {
            std::fprintf(stderr, "kelto-run: cannot make a system tree\n");
            plat::remove_host_tree(run_dir);
            return 2;
        }
        system_dir = copy;
    }
    config.system_dir = system_dir;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) config.host_cwd = cwd;

    plat::set_window_output(window_dir, window_terminal);
    plat::boot(config);
    plat::at_run_end([run_dir] { plat::remove_host_tree(run_dir); });
    if (memory_limit) plat::set_memory_limit(memory_limit);

    int32 status = workbench ? plat::run_workbench_command(line, tool_window)
                             : plat::run_shell_command(line);

    // The run is over when what the command started in the background has
    // ended too.
    const std::vector<std::string> left_running = plat::end_remaining_tasks(wait_ms);
    for (const std::string &t : left_running) std::fprintf(stderr, "kelto-run: %s\n", t.c_str());
    // Where the bytes of each console window went.
    for (const std::string &w : plat::window_report()) std::fprintf(stderr, "kelto-run: %s\n", w.c_str());

    // The libraries are expunged only for the memory check: nothing else
    // sees them go before the host process ends.
    plat::shutdown(check_memory);
    if (check_memory) {
        bool clean = left_running.empty();
        plat::MemoryUse use = plat::memory_left_by_run();
        if (use.blocks) {
            std::fprintf(stderr, "kelto-run: %zu blocks (%zu bytes) of exec memory are still allocated\n",
                         use.blocks, use.bytes);
            clean = false;
        }
        for (const std::string &o : plat::open_files_and_locks()) {
            std::fprintf(stderr, "kelto-run: still open: %s\n", o.c_str());
            clean = false;
        }
        if (!clean && status == 0) status = 98;
    }
    std::fflush(nullptr);
    _exit(status);
}
