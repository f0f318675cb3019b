// Shared set-up of the platform tests: one boot per test program in a fresh
// system tree (with the test library and program in it), and helpers that
// run code on a task or process of the simulated system.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include "dos/dos_internal.h"
#include "dos/dos_methods.h"
#include "exec/exec_internal.h"
#include "exec/exec_methods.h"

namespace plat::test {

inline std::string &system_root()
{
    static std::string root;
    return root;
}

inline void write_file(const std::string &path, const std::string &text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Boots the system once for the test program.
inline void ensure_booted()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::string root = make_run_directory("ptest");
        system_root() = root;
        for (const char *d : {"Libs", "C", "Devs", "ENV", "ENVARC", "T"})
            std::filesystem::create_directories(root + "/" + d);
        std::filesystem::copy_file(PLATFORM_TEST_LIBRARY, root + "/Libs/testlib.library");
        std::filesystem::copy_file(PLATFORM_TEST_PROGRAM, root + "/C/testprog");
        BootConfig config;
        config.system_dir = root;
        config.host_cwd = root;
        boot(config);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(system_root(), ec);
            run_end_hooks();
        });
    });
}

class Platform : public ::testing::Test {
  protected:
    void SetUp() override { ensure_booted(); }
    static ExecIFace *IExec() { return iexec(); }
    static DosIFace *IDOS() { return idos(); }
    static const std::string &root() { return system_root(); }
};

// Runs `fn` on a new plain task and waits for its end; returns the task's
// exit code (fn's result).
inline int32 run_on_task(std::function<int32()> fn, const char *name = "test task")
{
    Task *t = spawn_task(name, 0, false, 0, nullptr,
                         [fn](TaskState &) -> int32 { return fn(); });
    return t ? wait_task_end(task_state(t)) : -1000;
}

// Runs `fn` on a new process (current directory: the root of the system
// tree, console handles over the host's descriptors) and waits for it.
inline int32 run_in_process(std::function<int32()> fn, const char *name = "test process")
{
    NewProcess np;
    np.name = name;
    np.input = console_handle(0, 1);
    np.output = console_handle(0, 1);
    np.error = console_handle(0, 2);
    np.has_input = np.has_output = np.has_error = true;
    np.close_input = np.close_output = np.close_error = true;
    np.current_dir = new_lock(system_root(), SHARED_LOCK);
    np.has_current_dir = true;
    np.body = fn;
    Process *p = create_process(np);
    return p ? wait_task_end(task_state(&p->task)) : -1000;
}

} // namespace plat::test
