// The platform's internal interfaces between its parts: exec (tasks, memory,
// libraries), dos (names, files, processes, programs) and the built-in
// libraries and devices. Hosted C++20; never seen by the library.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "include/os/dos.h"
#include "include/os/exec.h"

namespace plat {

// ---------------------------------------------------------------------------
// exec

ExecBase *exec_base();
ExecIFace *iexec();

// The calling task (every host thread that calls into the platform is a
// task; a thread that is not yet one becomes a plain task on first use).
Task *current_task();
// The calling task as a process, or nullptr when it is a plain task.
Process *current_process();

// A mutex for the platform's short critical sections over its tables of
// live records: one compare-and-swap to take it while it is free and one
// swap to give it back; a task that finds it held sleeps in the host's
// futex until the holder gives it back and wakes it. The host's mutex runs
// several times the instructions for the same two atomic steps. It is
// BasicLockable (std::lock_guard), not recursive.
class QuickMutex {
public:
    void lock()
    {
        int expected = 0;
        if (!__atomic_compare_exchange_n(&state_, &expected, 1, false, __ATOMIC_ACQUIRE,
                                         __ATOMIC_RELAXED))
            lock_held(expected);
    }
    void unlock()
    {
        if (__atomic_exchange_n(&state_, 0, __ATOMIC_RELEASE) != 1) wake();
    }

private:
    void lock_held(int seen);
    void wake();
    int state_ = 0; // 0 free, 1 held, 2 held and a task may sleep on it
};

// Exec memory accounting: bytes and blocks currently allocated through
// AllocVecTags/AllocVec/AllocSysObject/pools (used by kelto-run's check).
struct MemoryUse {
    std::size_t bytes;
    std::size_t blocks;
};
MemoryUse memory_in_use();

// The block fill and copy of the memory services (SetMem, ClearMem,
// CopyMem, MoveMem and the cleared allocations): plain stores, and
// copies that merge words where the two blocks lie on different
// alignments. The host's own memset clears with dcbz and its memcpy
// touches the destination with it, which the emulator runs several times
// slower than plain stores. copy_block allows the blocks to overlap.
void fill_block(void *dst, uint8 value, std::size_t size);
void copy_block(void *dst, const void *src, std::size_t size);

// Builds an interface record (64-byte header, then the methods) from a
// vector of code pointers. The record is writable; Obtain/Release methods
// are supplied by the caller as entries 0 and 1 (or nullptr for the
// platform's default pair).
Interface *make_interface(Library *lib, const char *name, uint32 version,
                          const std::vector<void *> &methods);

// A library, device or resource that the platform provides itself. `open`
// runs on OpenLibrary/OpenDevice and returns the base (created on first use
// and kept); `get_interface` answers GetInterface for a name and version.
struct BuiltinLibrary {
    const char *name;
    uint16 version;
    uint16 revision;
    // Called once to create the base (a Library-headed record).
    std::function<Library *()> create;
    // Interfaces of the base by name ("main", "debug", ...), version checked by exec.
    std::function<Interface *(Library *, const char *name, uint32 version)> get_interface;
    // For devices: called by OpenDevice (0 = success, else an IOERR_ value),
    // by BeginIO for each request (SendIO/DoIO), by AbortIO and CloseDevice.
    std::function<int32(IORequest *, uint32 unit, uint32 flags)> open_device;
    std::function<void(IORequest *)> begin_io;
    std::function<int32(IORequest *)> abort_io;
    std::function<void(IORequest *)> close_device;
};
void register_builtin(const BuiltinLibrary &lib);

// Marks an I/O request done: sets its node type to NT_REPLYMSG and replies
// it to its port (devices call this when a request completes).
void reply_io(IORequest *req);

// Forbid state of the calling task ends when the task ends.

// ---------------------------------------------------------------------------
// dos

// A loaded program or shared object: what LoadSeg returns (as a BPTR) and
// what GetSegListInfoTags reports as the ELF handle.
struct Segment {
    void *dl_handle = nullptr;  // host dynamic-loader handle of the mapping
    std::string host_path;      // the file that was mapped (the file itself or a private copy)
    bool private_copy = false;  // host_path is a copy of the run's, removed at the unload
    std::string original_path;  // the file as named
    std::string system_name;    // the name in the system's own syntax
    std::string program_dir;    // the directory the program came from (system syntax)
    bool is_program = false;
};
Segment *segment_from_bptr(BPTR seglist);

// Maps a library or program file with the host's dynamic loader (RTLD_NOW,
// RTLD_LOCAL) so that the mapping and its data are this load's own: the file
// itself when nothing of the host process has it mapped, else a private copy
// in the run's directory, named after `prefix` and the file's name and left
// in `copy` (empty when the file itself was mapped). Null when the file
// cannot be mapped (dlerror() says why) or, with `unreadable` set, when the
// copy cannot be made.
void *map_private(const std::string &host, const char *prefix, std::string &copy, bool &unreadable);

// Translates a name in the system's syntax ("Volume:dir/file", relative to
// the calling process's current directory) to a host path. Returns false
// when the volume or assign is unknown.
bool resolve_name(const char *name, std::string &host_path);

// Boot configuration, filled by kelto-run.
struct BootConfig {
    std::string system_dir;                                 // host directory of SYS:
    std::vector<std::pair<std::string, std::string>> assigns; // extra NAME -> system path or host path
    std::vector<std::pair<std::string, std::string>> global_vars;
    std::vector<std::pair<std::string, std::string>> local_vars;
    std::string debug_output;                               // host file, empty: standard error
    std::string host_cwd;                                   // the shell's current directory
    std::string run_dir; // a run directory of the caller's (make_run_directory) that holds
                         // the private one as "tmp"; empty: boot makes one of its own
};

// Boots exec and dos and the built-in libraries; the calling thread becomes
// the boot task.
void boot(const BootConfig &config);
// Runs one command line in a new shell process whose console handles are the
// host's standard input, output and error; returns the command's status.
int32 run_shell_command(const std::string &command_line);
// Starts a program as the Workbench does: on a process of its own without a
// shell or console, with a start-up message naming the tool (and the tool
// window `tool_window` when it is not empty) at its process port; returns
// the program's status once the message has come back.
int32 run_workbench_command(const std::string &tool, const std::string &tool_window = "");
// Ends the run: expunges the loaded libraries when asked (for the memory
// check) and runs the clean-up registered with at_run_end.
void shutdown(bool expunge_libraries);

// Files under `root` may be linked into a run's system tree but are never
// changed through it: a linked entry is copied before it is opened, or its
// protection or date changed.
void protect_host_tree(const std::string &root);

// The end of a run: waits until every task and process that the command
// started has ended, for at most `bound_ms` milliseconds; the ones still
// running are then ended (RemTask: at their next wait). Returns a line for
// each of those: what it is and whether it could be ended.
std::vector<std::string> end_remaining_tasks(uint32 bound_ms);
// exec memory still allocated, not counting what the tasks ended by
// end_remaining_tasks still held (their end is reported instead).
MemoryUse memory_left_by_run();
// The file handles and locks still open, one line each (what they are).
std::vector<std::string> open_files_and_locks();

// ---------------------------------------------------------------------------
// Further services shared by the platform's parts.

// The dos interface record (dos.library "main").
DosIFace *idos();

// Ends the running program early: the innermost RunCommand of the calling
// process returns `status` (the task ends when no program runs on it). Call
// it with no platform lock held; the program's frames are not unwound.
[[noreturn]] void end_program(int32 status);

// Signals the process that runs kelto-run's command (the host's SIGINT is
// passed on as SIGBREAKF_CTRL_C).
void break_foreground(uint32 signals);

// Caps exec memory at `bytes` (0: no cap) so that failures can be tested.
void set_memory_limit(std::size_t bytes);
// Makes OpenLibrary refuse a library (by file name, any case), as if it were
// not installed: for testing what programs do without it.
void withhold_library(const std::string &name);
// Acts as if the handler "NAME:" were not mounted ("RANDOM:", "CON:" or
// "NIL:"); false for any other name.
bool withhold_handler(const std::string &name);
// Where the bytes of "CON:" windows go: a host file per window in `dir`
// ($TMPDIR or /tmp when empty), or with `terminal` the host's terminal
// (standard output, and standard input for what is typed).
void set_window_output(const std::string &dir, bool terminal);
// One line per window that got a host file: its number, title, name and
// the file. Closes the windows' files: for the end of the run.
std::vector<std::string> window_report();

// Formatting with the exec conventions (%s %ld %lu %lx %d %u %x %p %c, %%,
// flags - 0 + space #, widths and precisions with *, %lld): from a va_list,
// or from a data stream of 32-bit words (the VFPrintf form).
std::string format_text(const char *format, va_list args);
std::string format_words(const char *format, const uint32 *words);

// Tag lists: steps through a list following TAG_MORE and skipping
// TAG_IGNORE and TAG_SKIP (nullptr at the end); the data of a tag.
const TagItem *next_tag_item(const TagItem *&cursor);
uint32 tag_data(const TagItem *list, uint32 tag, uint32 fallback);
bool has_tag(const TagItem *list, uint32 tag);

// Makes a private host directory "$TMPDIR/kelto-<tag>-<pid>-XXXXXX" (empty
// string on failure); directories of that form left by runs whose process
// is gone are removed first.
std::string make_run_directory(const char *tag);

// Removes a host directory and everything under it (links are removed, not
// followed).
void remove_host_tree(const std::string &path);

// Clean-up to run when the run ends (by shutdown, or by a dead-end alert
// that ends the run early); the last registered runs first.
void at_run_end(std::function<void()> hook);

// Writes the console's termcap database "ENV:termcap.os4" into a system
// tree that has none.
void install_console_termcap(const std::string &system_dir);

// Writes to the debug output (the host's standard error or boot's file).
void debug_write(const char *text, std::size_t length);

} // namespace plat
