// kelto-run: boots the simulated system and runs one command line in a
// shell process whose console is the host's standard input, output and
// error; exits with the command's status.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "internal.h"

#ifndef KELTO_SYSTEM_DIR
#define KELTO_SYSTEM_DIR ""
#endif

namespace fs = std::filesystem;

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
                 "  --without NAME      act as if the library NAME (or the handler NAME:) were not installed\n"
                 "  --workbench         start COMMAND (no arguments) as the Workbench starts a tool\n");
}

bool split_pair(const char *arg, std::pair<std::string, std::string> &out)
{
    const char *eq = std::strchr(arg, '=');
    if (!eq || eq == arg) return false;
    out.first.assign(arg, eq);
    out.second = eq + 1;
    return true;
}

bool same_nocase(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Recreates the directories under `from` in `to` and links every file.
void link_files(const fs::path &from, const fs::path &to)
{
    std::error_code ec;
    fs::create_directory(to, ec);
    for (const fs::directory_entry &f : fs::directory_iterator(from, ec)) {
        if (f.is_directory(ec)) link_files(f.path(), to / f.path().filename());
        else fs::create_symlink(fs::absolute(f.path()), to / f.path().filename(), ec);
    }
}

// A fresh system tree: the libraries and commands are linked, the rest is
// copied, so that a run can change its tree without touching the build's
// (the platform copies a linked file before it is opened or changed).
bool make_system_copy(const std::string &from, std::string &to)
{
    to = plat::make_run_directory("system");
    if (to.empty()) return false;
    std::error_code ec;
    if (!from.empty() && fs::is_directory(from, ec)) {
        plat::protect_host_tree(from);
        for (const fs::directory_entry &e : fs::directory_iterator(from, ec)) {
            std::string name = e.path().filename().string();
            fs::path target = fs::path(to) / name;
            if (e.is_directory() && (same_nocase(name, "Libs") || same_nocase(name, "C"))) {
                link_files(e.path(), target);
            } else if (e.is_directory()) {
                fs::copy(e.path(), target,
                         fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
            } else {
                fs::copy(e.path(), target, fs::copy_options::copy_symlinks, ec);
            }
        }
    }
    for (const char *d : {"Libs", "C", "Devs", "ENV", "ENVARC", "T"}) {
        bool found = false;
        for (const fs::directory_entry &e : fs::directory_iterator(to, ec))
            if (same_nocase(e.path().filename().string(), d)) found = true;
        if (!found) fs::create_directory(fs::path(to) / d, ec);
    }
    plat::install_console_termcap(to);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    plat::BootConfig config;
    bool check_memory = false;
    bool workbench = false;
    std::size_t memory_limit = 0;
    uint32 wait_ms = 10000;
    std::string system_dir;
    int i = 1;
    for (; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&](const char *opt) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kelto-run: %s needs a value\n", opt);
                std::exit(2);
            }
            return argv[++i];
        };
        std::pair<std::string, std::string> kv;
        if (a == "--") {
            i++;
            break;
        } else if (a == "--system") {
            system_dir = value("--system");
        } else if (a == "--assign" || a == "--var" || a == "--local") {
            const char *v = value(a.c_str());
            if (!split_pair(v, kv)) {
                std::fprintf(stderr, "kelto-run: %s wants NAME=VALUE, not \"%s\"\n", a.c_str(), v);
                return 2;
            }
            (a == "--assign" ? config.assigns : a == "--var" ? config.global_vars : config.local_vars)
                .push_back(kv);
        } else if (a == "--debug") {
            config.debug_output = value("--debug");
        } else if (a == "--check-memory") {
            check_memory = true;
        } else if (a == "--wait") {
            wait_ms = static_cast<uint32>(std::strtod(value("--wait"), nullptr) * 1000);
        } else if (a == "--workbench") {
            workbench = true;
        } else if (a == "--without") {
            std::string name = value("--without");
            if (!name.empty() && name.back() == ':') plat::withhold_handler(name);
            else plat::withhold_library(name);
        } else if (a == "--memory-limit") {
            memory_limit = std::strtoul(value("--memory-limit"), nullptr, 0);
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "kelto-run: unknown option %s\n", a.c_str());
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

    std::string copy;
    if (system_dir.empty()) {
        if (!make_system_copy(KELTO_SYSTEM_DIR, copy)) {
            std::fprintf(stderr, "kelto-run: cannot make a system tree\n");
            return 2;
        }
        system_dir = copy;
    }
    config.system_dir = system_dir;
    std::error_code ec;
    config.host_cwd = fs::current_path(ec).string();

    plat::boot(config);
    if (!copy.empty()) plat::at_run_end([copy] {
        std::error_code e;
        fs::remove_all(copy, e);
    });
    if (memory_limit) plat::set_memory_limit(memory_limit);

    int32 status = workbench ? plat::run_workbench_command(line) : plat::run_shell_command(line);

    // The run is over when what the command started in the background has
    // ended too.
    const std::vector<std::string> left_running = plat::end_remaining_tasks(wait_ms);
    for (const std::string &t : left_running) std::fprintf(stderr, "kelto-run: %s\n", t.c_str());

    plat::shutdown();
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
