// Processes, programs and the shell: process creation and ids, the
// process scan, child exits, LoadSeg/RunCommand, and the command line.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "dos_internal.h"
#include "dos_methods.h"

namespace plat {
namespace {

// Ids start at 1, which leaves 0 free to mean none: GetPID answers 0 for a caller that is no
// process, and parent_pid is 0 when the creator was a plain task.
std::atomic<uint32> next_pid{1};
// Guards the processes map; next_pid is atomic and needs no lock.
std::mutex pid_lock;
// Entries stay after a process ends, so CheckForChildExit and WaitForChildExit can still find its
// exit code by id.
std::map<uint32, TaskState *> processes; // every process ever made, by id
// The task break_foreground signals, or null when there is none. SystemTags moves it to the
// command it waits for and back again.
std::atomic<Task *> foreground{nullptr};
std::atomic<uint32> next_copy{1};

// Zeroes the handle even when it is not closed, so a borrowed stream is just forgotten and a
// second call does nothing.
void close_if(BPTR &fh, bool close)
{
    if (fh && close) dos::Close(nullptr, fh);
    fh = 0;
}

// Builds the port by hand: cleared first, so fields not set here are zero, then set to raise
// SIGB_DOS in the task whenever a message arrives.
MsgPort *new_process_port(Task *task)
{
    MsgPort *port = new MsgPort;
    std::memset(port, 0, sizeof *port);
    port->node.type = NT_MSGPORT;
    port->flags = PA_SIGNAL;
    port->sig_bit = SIGB_DOS;
    port->sig_task = task;
    exec::NewList(&exec_iface, &port->msg_list);
    return port;
}

// stat follows symbolic links, so a link to a file counts; a directory or a name that cannot be
// examined does not.
bool is_regular(const std::string &host)
{
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// Returns a dlopen handle, or null on failure. A non-empty copy names a temporary file that was
// mapped in place of host and that the caller must delete after unloading. With prefix "seg" and
// counter 3, a second load of /work/tool is mapped from seg3-tool in the temporary directory.
// unreadable tells a failed file copy from a failed dlopen.
void *map_private(const std::string &host, const char *prefix, std::string &copy, bool &unreadable)
{
    unreadable = false;
    // The check and the mapping are one step for every load through here, so
    // that two loads of one file never share a mapping.
    static std::mutex map_lock;
    // Held until the final dlopen has returned. If it covered only the check, two first loads
    // could both find the file unmapped and then get the same mapping.
    std::lock_guard<std::mutex> g(map_lock);
    copy.clear();
    // The host's loader hands back the mapping it has of a file (by name or
    // by file identity) instead of mapping it again.
    if (void *mapped = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
        // The RTLD_NOLOAD probe took a reference of its own; it is given back so that the earlier
        // load's dlclose can still unmap the file.
        dlclose(mapped);
        // For a path without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name
        // is taken.
        const std::string leaf = host.substr(host.rfind('/') + 1);
        copy = temp_dir() + "/" + prefix + std::to_string(next_copy++) + "-" + leaf;
        std::error_code ec;
        if (!std::filesystem::copy_file(host, copy,
                                        std::filesystem::copy_options::overwrite_existing, ec)) {
            // A copy that failed halfway may have left a partial file behind.
            unlink(copy.c_str());
            copy.clear();
            unreadable = true;
            return nullptr;
        }
    }
    // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, instead of in the
    // middle of the program's run.
    void *handle = dlopen(copy.empty() ? host.c_str() : copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && !copy.empty()) unlink(copy.c_str());
    return handle;
}

namespace {

// Loads a program file from the host path `host`, mapped so that every load
// has data of its own.
BPTR load_segment(const std::string &host, const std::string &as_named)
{
    // A file that is no object file at all (a script, a text) is of the
    // wrong type; one that is but cannot be loaded is a broken object.
    {
        char magic[4] = {0, 0, 0, 0};
        const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
        // Whatever made open fail, the caller sees ERROR_READ_PROTECTED.
        if (fd < 0) {
            set_ioerr(ERROR_READ_PROTECTED);
            return 0;
        }
        const ssize_t n = pread(fd, magic, 4, 0);
        close(fd);
        // A file shorter than four bytes fails the count test and is of the wrong type too. The
        // literal is in two parts because the E of ELF is a hex digit and would otherwise be read
        // into the \x7f escape.
        if (n != 4 || std::memcmp(magic, "\x7f" "ELF", 4) != 0) {
            set_ioerr(ERROR_OBJECT_WRONG_TYPE);
            return 0;
        }
    }
    std::string copy;
    bool unreadable;
    void *handle = map_private(host, "seg", copy, unreadable);
    if (!handle && unreadable) {
        set_ioerr(ERROR_READ_PROTECTED);
        return 0;
    }
    if (!handle) {
        debug_printf("LoadSeg: %s cannot be loaded: %s\n", as_named.c_str(), dlerror());
        set_ioerr(ERROR_FILE_NOT_OBJECT);
        return 0;
    }
    Segment *seg = new Segment;
    seg->dl_handle = handle;
    // Must name the file that was really mapped: unload_now deletes host_path when private_copy is
    // set, so the two fields have to agree.
    seg->host_path = copy.empty() ? host : copy;
    seg->private_copy = !copy.empty();
    seg->original_path = as_named;
    // Both names come from the original path, not the temporary copy, so a program looking for its
    // own directory finds the one it was installed in.
    seg->system_name = system_name_of(host);
    seg->program_dir = system_name_of(host_parent(lexically_normal(host)));
    // A shared library loads without a _start. LoadSeg still hands it out; the shell and the
    // Workbench refuse it by this flag.
    seg->is_program = dlsym(handle, "_start") != nullptr;
    register_segment(seg);
    return segment_to_bptr(seg);
}

// Finds a command: an absolute name, a host path that exists, a name in the
// current directory, a host path relative to the current directory as a
// host user types it ("./x", "../bin/x", "build/x"), or a command in C:.
bool find_command(const std::string &name, std::string &host)
{
    int32 err;
    // A name with a colon is settled here; it does not fall back to C: when the file is missing.
    if (name.find(':') != std::string::npos)
        return resolve(name.c_str(), host, true, err) && is_regular(host);
    if (!name.empty() && name[0] == '/' && is_regular(name)) {
        host = lexically_normal(name);
        return true;
    }
    if (resolve(name.c_str(), host, true, err) && is_regular(host)) return true;
    if (name.find('/') != std::string::npos && !name.empty() && name[0] != '/') {
        // Tried after resolve, so the system's own reading of the name wins over the host's. With
        // /work/build as the current directory, "../bin/x" is looked for as /work/bin/x.
        std::string typed = lexically_normal(current_dir_path() + "/" + name);
        if (is_regular(typed)) {
            host = typed;
            return true;
        }
    }
    // C: comes last, so a file in the current directory hides a command of the same name.
    return resolve(("C:" + name).c_str(), host, true, err) && is_regular(host);
}

// A process without an error stream has its messages sent to its output; a caller that is no
// process gets 0.
BPTR error_handle()
{
    ProcessState *ps = current_pstate();
    if (!ps) return 0;
    return ps->error ? ps->error : ps->output;
}

} // namespace

// Null for a null pointer, for a task without state and for a task that is no process.
ProcessState *process_state(Process *p)
{
    if (!p) return nullptr;
    TaskState *ts = task_state(&p->task);
    return ts ? ts->process : nullptr;
}

// Keeps the private record and the field in the public Process in step. The old lock is not
// released, so a caller that owns it must save it first, as dos_process_ended does.
void set_current_dir(Process *p, ProcessState *ps, BPTR lock)
{
    ps->current_dir = lock;
    if (p) p->current_dir = lock;
}

// Null when the calling task is not a process, which the callers have to allow for.
ProcessState *current_pstate()
{
    return current_state()->process;
}

TaskState *process_by_pid(uint32 pid)
{
    std::lock_guard<std::mutex> g(pid_lock);
    auto it = processes.find(pid);
    return it == processes.end() ? nullptr : it->second;
}

// Needs ts.process to be set. The exit function runs first, while the streams, the current
// directory and the program's code are still there. The ProcessState itself is not deleted here:
// SystemTags reads the pid after starting a command, and describe_task after ending a process.
void dos_process_ended(TaskState &ts)
{
    ProcessState *ps = ts.process;
    // A program that ended the process (RemTask) left its RunCommand frame.
    ps->run_frames.clear();
    if (ps->exit_code_fn)
        reinterpret_cast<void (*)(int32, int32)>(ps->exit_code_fn)(ts.exit_code, ps->exit_data);
    close_if(ps->input, ps->close_input);
    close_if(ps->output, ps->close_output);
    close_if(ps->error, ps->close_error);
    // The field is cleared before the lock is released, so the process at no time names a lock
    // that is gone.
    BPTR dir = ps->current_dir;
    set_current_dir(reinterpret_cast<Process *>(ts.task), ps, 0);
    dos::UnLock(nullptr, dir);
    dos::UnLock(nullptr, ps->program_dir);
    ps->program_dir = 0;
    // Left until after the exit function, whose code may lie in this very program. UnLoadSeg puts
    // the unloading off if other tasks still hold the segment.
    if (ps->free_seglist) dos::UnLoadSeg(nullptr, ps->free_seglist);
    ps->free_seglist = 0;
    ps->vars.clear();
}

Task *dos_process_notify_task(TaskState &ts)
{
    return ts.process ? ts.process->notify_task : nullptr;
}

void break_foreground(uint32 signals)
{
    // Loaded once into a local, so the task tested for null is the task that gets the signal.
    if (Task *t = foreground.load()) exec::Signal(&exec_iface, t, signals);
}

// Works in two halves: setup fills in the ProcessState, and body is what the new process runs.
// Returns null when the task cannot be spawned. Handles and locks passed in np with their close
// flags or has_ flags set belong to the new process from then on.
Process *create_process(NewProcess &np)
{
    TaskState *parent = current_state();
    ProcessState *pps = parent->process;
    // Captures by reference, so it relies on running before create_process returns; np, parent and
    // pps are gone after that.
    auto setup = [&](TaskState &ts) {
        ProcessState *ps = new ProcessState;
        ts.process = ps;
        Process *p = reinterpret_cast<Process *>(ts.task);
        ps->pid = next_pid++;
        ps->parent_pid = pps ? pps->pid : 0;
        ps->parent = parent->task;
        {
            std::lock_guard<std::mutex> g(pid_lock);
            processes[ps->pid] = &ts;
        }
        // A lock given in np is taken over as it is. An inherited one is duplicated, because
        // parent and child each release their own when they end.
        set_current_dir(p, ps,
                        np.has_current_dir ? np.current_dir
                                           : (pps ? dos::DupLock(nullptr, pps->current_dir) : 0));
        // A stream that was given is closed at exit only if asked for and not 0; given as 0, the
        // process simply has none. A stream that was not given becomes a NIL: handle of the
        // process's own, which it always closes.
        auto handle = [](bool given, BPTR fh, bool close, BPTR &out, bool &out_close) {
            if (given) {
                out = fh;
                out_close = close && fh;
            } else {
                out = dos::Open(nullptr, "NIL:", MODE_READWRITE);
                out_close = true;
            }
        };
        handle(np.has_input, np.input, np.close_input, ps->input, ps->close_input);
        handle(np.has_output, np.output, np.close_output, ps->output, ps->close_output);
        handle(np.has_error, np.error, np.close_error, ps->error, ps->close_error);
        ps->program_dir = np.program_dir;
        // has_console_task with a null console_task means no console at all, which is how
        // workbench_start uses it. Otherwise the creator's console is inherited, or the console
        // handler's port if the creator is no process.
        ps->console_task = np.has_console_task ? np.console_task : (pps ? pps->console_task : console_handler_port());
        if (np.copy_vars && pps) copy_local_vars(*ps, *pps);
        ps->msg_port = new_process_port(ts.task);
        p->msg_port = ps->msg_port;
        ps->is_child = np.child;
        // An explicit task wins; without one, a process made as a child notifies its creator, and
        // other processes notify nobody.
        ps->notify_task = np.notify_task ? np.notify_task : (np.child ? parent->task : nullptr);
        ps->exit_code_fn = np.exit_code_fn;
        ps->exit_data = np.exit_data;
        // Recorded only when the caller gave the program away; otherwise unloading it remains the
        // caller's job.
        if (np.seglist && np.free_seglist) ps->free_seglist = np.seglist;
        // has_args is kept apart from the text so that an empty argument string differs from none:
        // GetArgStr returns null only for the latter.
        if (np.has_arguments) {
            ps->args = np.arguments;
            ps->has_args = true;
        }
    };
    NewProcess copy = np;
    // Holds its own copy of np, because the new process may run long after create_process has
    // returned and the caller's NewProcess is gone.
    auto body = [copy](TaskState &ts) -> int32 {
        Process *self = reinterpret_cast<Process *>(ts.task);
        // The startup hook and then the entry code run on the new process itself, ahead of
        // whichever program is chosen below.
        if (copy.startup_hook && copy.startup_hook->entry)
            copy.startup_hook->entry(copy.startup_hook, self, nullptr);
        if (copy.entry_code)
            reinterpret_cast<void (*)(int32)>(copy.entry_code)(static_cast<int32>(copy.entry_data));
        // The first of body, seglist and entry that is set is run, and its result becomes the
        // process's exit code; with none set the process ends with 0.
        if (copy.body) return copy.body();
        if (copy.seglist) return run_segment(copy.seglist, copy.arguments, copy.name);
        if (copy.entry)
            return reinterpret_cast<int32 (*)(APTR)>(copy.entry)(
                reinterpret_cast<APTR>(static_cast<uintptr>(copy.entry_data)));
        return 0;
    };
    Task *t = spawn_task(np.name.c_str(), np.pri, true, np.stack_size, setup, body);
    return reinterpret_cast<Process *>(t);
}

// The has_ flags tell a value given as 0 from one not given: NP_Input with 0 means no input, while
// leaving the tag out means NIL:. Of a repeated tag the last wins, and unknown tags are passed
// over, which lets SystemTags use one list for its own tags as well.
NewProcess new_process_from_tags(const TagItem *tags)
{
    NewProcess np;
    const TagItem *cursor = tags;
    while (const TagItem *t = next_tag_item(cursor)) {
        const uint32 d = t->data;
        void *ptr = reinterpret_cast<void *>(static_cast<uintptr>(d));
        switch (t->tag) {
        case NP_Entry: np.entry = ptr; break;
        case NP_EntryData: np.entry_data = d; break;
        case NP_Seglist: np.seglist = d; break;
        case NP_FreeSeglist: np.free_seglist = d != 0; break;
        case NP_Input: np.input = d; np.has_input = true; break;
        case NP_Output: np.output = d; np.has_output = true; break;
        case NP_Error: np.error = d; np.has_error = true; break;
        case NP_CloseInput: np.close_input = d != 0; break;
        case NP_CloseOutput: np.close_output = d != 0; break;
        case NP_CloseError: np.close_error = d != 0; break;
        case NP_CurrentDir: np.current_dir = d; np.has_current_dir = true; break;
        // A null name keeps the default one, and the text is copied, so the caller's string need
        // not outlive the call.
        case NP_Name: if (ptr) np.name = static_cast<const char *>(ptr); break;
        case NP_Priority: np.pri = static_cast<int32>(d); break;
        case NP_Arguments:
            if (ptr) {
                np.arguments = static_cast<const char *>(ptr);
                np.has_arguments = true;
            }
            break;
        case NP_Child: np.child = d != 0; break;
        case NP_ExitCode: np.exit_code_fn = ptr; break;
        case NP_ExitData: np.exit_data = static_cast<int32>(d); break;
        case NP_StartupHook: np.startup_hook = static_cast<Hook *>(ptr); break;
        case NP_EntryCode: np.entry_code = ptr; break;
        case NP_NotifyTask: np.notify_task = static_cast<Task *>(ptr); break;
        case NP_StackSize: np.stack_size = d; break;
        case NP_ProgramDir: np.program_dir = d; break;
        case NP_CopyVars: np.copy_vars = d != 0; break;
        default: break;
        }
    }
    return np;
}

// Runs the program on the calling process, like a subroutine: saves what describes the current
// program, replaces it, calls _start and puts it back. Runs may nest. The result is what _start
// returned or the status given to end_program or abort_running_program; -1 with IoErr set means it
// could not be started.
int32 run_segment(BPTR seglist, const std::string &args, const std::string &program_name,
                  bool workbench)
{
    Segment *seg = segment_from_bptr(seglist);
    ProcessState *ps = current_pstate();
    if (!seg || !ps) {
        set_ioerr(ps ? ERROR_INVALID_LOCK : ERROR_OBJECT_WRONG_TYPE);
        return -1;
    }
    using Start = int32 (*)(const char *, int32, ExecBase *);
    Start start = reinterpret_cast<Start>(dlsym(seg->dl_handle, "_start"));
    if (!start) {
        set_ioerr(ERROR_FILE_NOT_OBJECT);
        return -1;
    }
    TaskState *ts = current_state();
    // Copies rather than references, since the run overwrites these very fields and the outer
    // program needs them back.
    const std::string old_args = ps->args;
    const bool old_has_args = ps->has_args;
    const std::string old_name = ps->program_name;
    const BPTR old_seglist = ps->seglist;
    const BPTR old_dir = ps->program_dir;
    const int forbid_level = ts->forbid_nest;

    std::string dir_host;
    int32 err;
    // A lock made for this run alone and released after it; 0 if the directory can no longer be
    // resolved.
    BPTR dir = resolve(seg->program_dir.c_str(), dir_host, true, err) ? new_lock(dir_host, SHARED_LOCK)
                                                                      : 0;
    ps->args = args;
    // A Workbench start has no argument string, so GetArgStr gives null there.
    ps->has_args = !workbench;
    ps->program_name = program_name;
    ps->seglist = seglist;
    ps->program_dir = dir;

    // Lives in this call's stack frame, so it must leave run_frames before the function returns: a
    // jump to a frame that has been left is undefined.
    std::jmp_buf frame;
    ps->run_frames.push_back(&frame);
    // volatile because a plain local changed between setjmp and longjmp has no defined value after
    // the jump.
    volatile int32 rc = 0;
    // Gives 0 on the direct pass, which calls the program, and 1 when a longjmp comes back, in
    // which case the status waits in end_status.
    if (setjmp(frame) == 0) {
        rc = workbench ? start(nullptr, 0, exec_base())
                       : start(ps->args.c_str(), static_cast<int32>(ps->args.size()), exec_base());
    } else {
        rc = ps->end_status;
    }
    ps = current_pstate();
    ps->run_frames.pop_back();
    // A task the program started crashed: its run fails.
    if (ts->abort_program.exchange(false) && rc < RETURN_FAIL) rc = RETURN_FAIL;
    // The program's Forbid ends when it returns to its start.
    forbid_reset(ts, forbid_level);

    if (ps->program_dir) dos::UnLock(nullptr, ps->program_dir);
    ps->args = old_args;
    ps->has_args = old_has_args;
    ps->program_name = old_name;
    ps->seglist = old_seglist;
    ps->program_dir = old_dir;
    return rc;
}

// Ends the innermost run with the given status. Unlike end_program it returns to its caller when
// no program is running. It must be called on the process's own thread, because longjmp cannot
// cross to another.
void abort_running_program(int32 status)
{
    ProcessState *ps = current_pstate();
    if (ps && !ps->run_frames.empty()) {
        ps->end_status = status;
        std::longjmp(*ps->run_frames.back(), 1);
    }
}

namespace {
// Segments that tasks started from them still use, and those whose unload
// waits for the last of them.
std::mutex segment_users_lock;
// An entry exists only while its count is above 0, which lets UnLoadSeg test for users by mere
// presence.
std::map<Segment *, int> segment_users;
// A set, so unloading a held segment twice still leads to a single unload.
std::set<Segment *> unload_pending;

// Both callers have dropped segment_users_lock by now, so finalizers run by dlclose do not meet it
// held. The temporary copy is deleted only after its mapping is closed.
void unload_now(Segment *seg)
{
    unregister_segment(seg);
    if (seg->dl_handle) dlclose(seg->dl_handle);
    if (seg->private_copy) unlink(seg->host_path.c_str());
    delete seg;
}
} // namespace

// Counts one more user of the program the caller is running: a process's current seglist, or a
// plain task's program. Each non-null result needs one release_program_segment.
Segment *hold_caller_program_segment()
{
    TaskState *ts = tls_current_state;
    if (!ts) return nullptr;
    Segment *seg = ts->process ? segment_from_bptr(ts->process->seglist) : ts->program;
    if (!seg) return nullptr;
    std::lock_guard<std::mutex> g(segment_users_lock);
    segment_users[seg]++;
    return seg;
}

// Drops one user and does a delayed unload after the last. With two users and an UnLoadSeg in
// between, the first release takes 2 to 1 and returns; the second reaches 0, finds the segment
// pending and unloads it.
void release_program_segment(Segment *seg)
{
    if (!seg) return;
    {
        std::lock_guard<std::mutex> g(segment_users_lock);
        auto it = segment_users.find(seg);
        if (it == segment_users.end() || --it->second > 0) return;
        segment_users.erase(it);
        // Nobody has asked for the unload yet, so the segment stays loaded and a later UnLoadSeg
        // acts at once.
        if (!unload_pending.erase(seg)) return;
    }
    unload_now(seg);
}

// Inside a run only the innermost program ends, and run_segment returns the status to whoever
// started it; outside one the whole task ends.
void end_program(int32 status)
{
    ProcessState *ps = current_pstate();
    if (ps && !ps->run_frames.empty()) {
        ps->end_status = status;
        std::longjmp(*ps->run_frames.back(), 1);
    }
    end_current_task(status);
}

// Splits off the command name and runs the command on the calling process, which waits for it. The
// line "my tool" a b, with the quotes around the first two words, gives the name my tool and the
// arguments a b plus a newline.
int32 shell_execute(const std::string &command_line)
{
    std::string line = command_line;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    // A blank line is no error and runs nothing.
    if (i == line.size()) return 0;
    std::string name;
    if (line[i] == '"') {
        std::size_t close = line.find('"', i + 1);
        // With the closing quote missing, the rest of the line is the name.
        if (close == std::string::npos) close = line.size();
        name = line.substr(i + 1, close - i - 1);
        i = close < line.size() ? close + 1 : close;
    } else {
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') end++;
        name = line.substr(i, end - i);
        i = end;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    // The arguments always end in a newline, so a command without any receives just "\n", as
    // RunCommand passes for a null string.
    std::string args = line.substr(i) + "\n";

    std::string host;
    if (name.empty() || !find_command(name, host)) {
        dos::FPrintf(nullptr, error_handle(), "%s: Unknown command\n", name.c_str());
        return RETURN_ERROR;
    }
    BPTR seg = load_segment(host, name);
    // is_program is checked as well, because a library loads without error but has nothing to run;
    // it is unloaded again.
    if (!seg || !segment_from_bptr(seg)->is_program) {
        if (seg) dos::UnLoadSeg(nullptr, seg);
        dos::FPrintf(nullptr, error_handle(), "%s: file is not executable\n", name.c_str());
        return RETURN_ERROR;
    }
    int32 rc = run_segment(seg, args, name);
    dos::UnLoadSeg(nullptr, seg);
    return rc;
}

namespace {
// Set by dos_boot, which has to come before run_shell_command or run_workbench_command for its
// directory and variables to count.
BootConfig boot_config;
} // namespace

void dos_boot(const BootConfig &config)
{
    boot_config = config;
}

// Runs one command line on a new process with the console as its streams and returns its exit code
// once it has ended.
int32 run_shell_command(const std::string &command_line)
{
    NewProcess np;
    np.name = "Shell Process";
    np.copy_vars = false;
    np.input = console_handle(0, 1, 0);
    np.output = console_handle(0, 1, 1);
    np.error = console_handle(0, 2, 2);
    np.has_input = np.has_output = np.has_error = true;
    // The handles were opened for this process, so it closes them when it ends.
    np.close_input = np.close_output = np.close_error = true;
    std::string cwd = boot_config.host_cwd;
    if (cwd.empty()) cwd = std::filesystem::current_path().string();
    np.current_dir = new_lock(lexically_normal(cwd), SHARED_LOCK);
    np.has_current_dir = true;
    const auto vars = boot_config.local_vars;
    // Runs on the new process, so current_pstate gives its state and the variables are in place
    // before the command starts. The line and the variables are captured by value.
    np.body = [command_line, vars]() -> int32 {
        ProcessState *ps = current_pstate();
        for (const auto &v : vars) set_local_var(*ps, v.first, v.second.data(), v.second.size(), LV_VAR);
        return shell_execute(command_line);
    };
    Process *p = create_process(np);
    if (!p) {
        std::fprintf(stderr, "kelto: the shell process could not be created\n");
        return RETURN_FAIL;
    }
    TaskState *ts = task_state(&p->task);
    // From here until the wait is over, breaks go to this process or to a command it hands them on
    // to.
    foreground = &p->task;
    int32 rc = wait_task_end(ts);
    foreground = nullptr;
    return rc;
}

namespace {

// The Workbench's start-up message: the tool comes first in the argument
// list, named relative to the lock of its directory.
struct WBArg {
    BPTR lock;
    char *name;
};
// Tools read this message by its layout, so the order and sizes of the fields must not change.
struct WBStartup {
    Message message;
    MsgPort *process;
    BPTR segment;
    int32 num_args;
    APTR tool_window;
    WBArg *arg_list;
};
// The five fields after the message take 4 bytes each, 20 of the 44, which leaves 24 for the
// Message. With 64-bit pointers the check fails.
static_assert(sizeof(WBStartup) == 44, "start-up message layout");

// The Workbench's part: loads the tool, starts it on a process of its own
// (no shell: no argument string, NIL: for its streams), hands it the
// start-up message and waits for the reply and the process's end.
int32 workbench_start(const std::string &tool, const std::string &tool_window)
{
    std::string host;
    if (tool.empty() || !find_command(tool, host)) {
        dos::FPrintf(nullptr, error_handle(), "%s: Unknown command\n", tool.c_str());
        return RETURN_ERROR;
    }
    BPTR seg = load_segment(host, tool);
    if (!seg || !segment_from_bptr(seg)->is_program) {
        if (seg) dos::UnLoadSeg(nullptr, seg);
        dos::FPrintf(nullptr, error_handle(), "%s: file is not executable\n", tool.c_str());
        return RETURN_ERROR;
    }
    std::string name = host.substr(host.rfind('/') + 1);
    NewProcess np;
    np.name = name;
    np.copy_vars = false;
    // A tool has no console until it opens one.
    np.has_console_task = true;
    np.console_task = nullptr;
    // The empty name and the workbench flag make GetProgramName and GetArgStr report that there is
    // none.
    np.body = [seg]() -> int32 { return run_segment(seg, std::string(), std::string(), true); };
    Process *p = create_process(np);
    if (!p) {
        // free_seglist was not set, so the program still belongs to this function on every path.
        dos::UnLoadSeg(nullptr, seg);
        return RETURN_FAIL;
    }
    foreground = &p->task;

    ProcessState *self = current_pstate();
    // The lock is on the directory the tool was found in, which makes the bare file name enough to
    // reach it.
    WBArg arg{new_lock(host_parent(host), SHARED_LOCK), name.data()};
    // The message, its argument, the name and the window text all live in this call; they stay
    // valid for the tool because the function waits for its end before returning.
    WBStartup msg{};
    msg.message.node.type = NT_MESSAGE;
    msg.message.reply_port = self->msg_port;
    msg.message.length = sizeof msg;
    msg.process = p->msg_port;
    msg.segment = seg;
    msg.num_args = 1;
    msg.arg_list = &arg;
    std::string window = tool_window;
    if (!window.empty()) msg.tool_window = window.data();
    // The tool may already be running; the message then queues on its port until the tool looks
    // for it.
    exec::PutMsg(&exec_iface, p->msg_port, &msg.message);
    // The tool replies before it ends; one that does not is reported rather
    // than waited for.
    int32 rc = wait_task_end(task_state(&p->task));
    // GetMsg does not wait, so a missing reply shows up as null here instead of blocking forever.
    if (exec::GetMsg(&exec_iface, self->msg_port) != &msg.message) {
        std::fprintf(stderr, "kelto: %s ended without replying to its start-up message\n",
                     name.c_str());
        // A failure the tool reported itself is kept.
        if (rc == 0) rc = RETURN_FAIL;
    }
    dos::UnLock(nullptr, arg.lock);
    dos::UnLoadSeg(nullptr, seg);
    return rc;
}

} // namespace

// Uses two processes: this one stands for the Workbench, and its body, workbench_start, starts the
// tool on another. The first is needed for its message port, to which the tool replies, and for
// its error stream.
int32 run_workbench_command(const std::string &tool, const std::string &tool_window)
{
    NewProcess np;
    np.name = "Workbench";
    np.copy_vars = false;
    np.input = console_handle(0, 1, 0);
    np.output = console_handle(0, 1, 1);
    np.error = console_handle(0, 2, 2);
    np.has_input = np.has_output = np.has_error = true;
    np.close_input = np.close_output = np.close_error = true;
    std::string cwd = boot_config.host_cwd;
    if (cwd.empty()) cwd = std::filesystem::current_path().string();
    np.current_dir = new_lock(lexically_normal(cwd), SHARED_LOCK);
    np.has_current_dir = true;
    np.body = [tool, tool_window]() -> int32 { return workbench_start(tool, tool_window); };
    Process *p = create_process(np);
    if (!p) {
        std::fprintf(stderr, "kelto: the Workbench process could not be created\n");
        return RETURN_FAIL;
    }
    int32 rc = wait_task_end(task_state(&p->task));
    // Set by workbench_start to the tool's task, which has ended by now.
    foreground = nullptr;
    return rc;
}

namespace {
std::mutex ended_by_run_lock;
// Lets memory_left_by_run leave out what these tasks held when they were cut off.
std::vector<TaskState *> ended_by_run;

// Gives, for example, process "Shell Process" (id 3), or task "worker" for a task that is no
// process. The longest id text, with ten digits, is 16 characters and fits the buffer.
std::string describe_task(const TaskState *ts)
{
    char id[32] = "";
    if (ts->process) std::snprintf(id, sizeof id, " (id %lu)", static_cast<unsigned long>(ts->process->pid));
    return std::string(ts->process ? "process \"" : "task \"") + ts->name + "\"" + id;
}

// The tasks of the system other than the caller and adopted host threads.
std::vector<TaskState *> other_tasks()
{
    TaskState *self = current_state();
    std::vector<TaskState *> out;
    for (TaskState *ts : live_tasks())
        if (ts != self && !ts->adopted && !task_has_ended(ts)) out.push_back(ts);
    return out;
}
} // namespace

// Gives the tasks bound_ms to end by themselves, removes those still there, allows them one more
// second and returns a line for each. The result is empty when all ended in time.
std::vector<std::string> end_remaining_tasks(uint32 bound_ms)
{
    using clock = std::chrono::steady_clock;
    // Polls every 5 ms and returns as soon as no task is left; with a bound of 0 it looks once and
    // does not sleep.
    auto until = [](clock::time_point deadline) {
        std::vector<TaskState *> left = other_tasks();
        while (!left.empty() && clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            left = other_tasks();
        }
        return left;
    };
    std::vector<TaskState *> left = until(clock::now() + std::chrono::milliseconds(bound_ms));
    if (left.empty()) return {};
    {
        std::lock_guard<std::mutex> g(ended_by_run_lock);
        // Recorded before RemTask, so the tasks are marked by the time they start to end.
        for (TaskState *ts : left) {
            ts->ended_by_run = true;
            ended_by_run.push_back(ts);
        }
    }
    for (TaskState *ts : left) exec::RemTask(&exec_iface, ts->task);
    // The result is not used: the lines are about the tasks in left, and each is asked again
    // whether it has ended.
    until(clock::now() + std::chrono::seconds(1));
    std::vector<std::string> lines;
    for (TaskState *ts : left)
        lines.push_back(describe_task(ts) + (task_has_ended(ts) ? " was still running and was ended"
                                                                : " was still running and could not be ended"));
    return lines;
}

MemoryUse memory_left_by_run()
{
    MemoryUse use = memory_in_use();
    std::lock_guard<std::mutex> g(ended_by_run_lock);
    for (TaskState *ts : ended_by_run) {
        // The subtraction is capped at what remains, so it stops at 0: with 3 blocks in use and 5
        // counted for a task, the result is 0, not a wrapped number.
        use.blocks -= std::min<std::size_t>(use.blocks, ts->memory_blocks.load());
        use.bytes -= std::min<std::size_t>(use.bytes, ts->memory_bytes.load());
    }
    return use;
}

namespace dos {

// A null process means the caller. Any value of which other than GPID_PARENT asks for the
// process's own id.
uint32 GetPID(DosIFace *, Process *process, int32 which)
{
    ProcessState *ps = process ? process_state(process) : current_pstate();
    if (!ps) return 0;
    return which == GPID_PARENT ? ps->parent_pid : ps->pid;
}

Process *CreateNewProcTags(DosIFace *self, ...)
{
    va_list ap;
    va_start(ap, self);
    TagCollector tags(ap);
    va_end(ap);
    NewProcess np = new_process_from_tags(tags.list());
    // A process made from tags needs something to run; body cannot be given by tag, so an entry or
    // a seglist is required.
    if (!np.entry && !np.seglist) {
        set_ioerr(ERROR_REQUIRED_ARG_MISSING);
        return nullptr;
    }
    Process *p = create_process(np);
    if (!p) set_ioerr(ERROR_TASK_TABLE_FULL);
    return p;
}

// Runs the command line on a new shell process. Synchronously it returns the command's exit code;
// asynchronously it returns 0 at once. A null command or a process that cannot be created gives
// -1.
int32 SystemTags(DosIFace *self, const char *command, ...)
{
    if (!command) return -1;
    va_list ap;
    va_start(ap, command);
    TagCollector tags(ap);
    va_end(ap);
    const TagItem *list = tags.list();
    NewProcess np = new_process_from_tags(list);
    np.name = has_tag(list, NP_Name) ? np.name : std::string("Shell Process");
    const bool asynch = tag_data(list, SYS_Asynch, FALSE) != 0;
    ProcessState *ps = current_pstate();
    // given is always set, so a 0 handle stays 0 and is not replaced by NIL:. A stream inherited
    // from the caller is only lent and is never closed by the command, even an asynchronous one.
    auto stream = [&](uint32 tag, BPTR fallback, BPTR &fh, bool &given, bool &close) {
        if (has_tag(list, tag)) {
            fh = tag_data(list, tag, 0);
            close = asynch; // an asynchronous command closes its own streams
        } else {
            fh = fallback;
            close = false;
        }
        given = true;
    };
    stream(SYS_Input, ps ? ps->input : 0, np.input, np.has_input, np.close_input);
    stream(SYS_Output, ps ? ps->output : 0, np.output, np.has_output, np.close_output);
    stream(SYS_Error, ps ? (ps->error ? ps->error : ps->output) : 0, np.error, np.has_error,
           np.close_error);
    // Copied, because an asynchronous command may still need the line after the caller's buffer is
    // gone.
    std::string line = command;
    // A program given by tag is dropped here, so it is neither run nor freed when the process
    // ends.
    np.entry = nullptr;
    np.seglist = 0;
    np.body = [line]() -> int32 { return shell_execute(line); };
    Process *p = create_process(np);
    if (!p) {
        set_ioerr(ERROR_TASK_TABLE_FULL);
        return -1;
    }
    // An asynchronous start leaves the child's process id for IoErr.
    if (asynch) {
        set_ioerr(static_cast<int32>(process_state(p)->pid));
        return 0;
    }
    (void)self;
    // A command run in the foreground hands the breaks on to the command it
    // runs and waits for.
    Task *caller = current_task();
    Task *expected = caller;
    // Succeeds only if the caller itself is in the foreground, so a background command does not
    // draw the breaks to itself. When A runs B and B runs C, the foreground goes from A to B to C,
    // then back to B and A.
    const bool front = foreground.compare_exchange_strong(expected, &p->task);
    int32 rc = wait_task_end(task_state(&p->task));
    if (front) {
        // Given back only if the child still holds the foreground; a value set by someone else
        // meanwhile is left alone.
        expected = &p->task;
        foreground.compare_exchange_strong(expected, caller);
    }
    return rc;
}

// Runs a loaded program on the calling process; the stack size is ignored. A positive length
// bounds the copy, so args need not be terminated then; otherwise the string is measured. An
// invalid seglist is reported by run_segment.
int32 RunCommand(DosIFace *, BPTR seglist, uint32, const char *args, int32 args_length)
{
    Segment *seg = segment_from_bptr(seglist);
    std::string a = args ? std::string(args, args_length > 0 ? static_cast<std::size_t>(args_length)
                                                             : std::strlen(args))
                         : std::string("\n");
    return run_segment(seglist, a, seg ? seg->original_path : std::string());
}

BPTR LoadSeg(DosIFace *, const char *name)
{
    if (!name || !*name) {
        set_ioerr(ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    std::string host;
    int32 err = 0;
    // The name as given: finding commands in C: is the shell's work.
    bool found = resolve(name, host, true, err) && is_regular(host);
    if (!found) {
        // err is still 0 if the name resolved to something like a directory, and the wrong type is
        // reported then.
        set_ioerr(err ? err : ERROR_OBJECT_WRONG_TYPE);
        return 0;
    }
    return load_segment(host, name);
}

namespace {

// The resident lists (user and system entries), kept for the whole run.
std::mutex resident_lock;
// Index 0 is the user list, 1 the system list. Entries are not removed, so a pointer from
// FindSegment stays good after the lock is dropped.
ResidentSegment *resident_lists[2] = {nullptr, nullptr};

// Ignores case. The loop stops at the end of the shorter name, and the last comparison then
// rejects a mere prefix: "Dir" equals "DIR" but not "Dirs".
bool same_name(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

} // namespace

BOOL AddSegment(DosIFace *, const char *name, BPTR seglist, int32 type)
{
    // The name must fit with its terminating zero; a longer one is refused, not cut.
    if (!name || !*name || std::strlen(name) >= sizeof(ResidentSegment::name) || !seglist) {
        set_ioerr(ERROR_REQUIRED_ARG_MISSING);
        return FALSE;
    }
    ResidentSegment *seg = new ResidentSegment{};
    std::strcpy(seg->name, name);
    seg->seglist = seglist;
    // A negative type selects the system list and stays in use_count as a mark; ordinary entries
    // start at 0.
    seg->use_count = type < 0 ? type : 0;
    std::lock_guard<std::mutex> g(resident_lock);
    ResidentSegment **list = &resident_lists[type < 0 ? 1 : 0];
    // Added at the front, so of two entries with one name FindSegment meets the newer first.
    seg->next = *list;
    *list = seg;
    return TRUE;
}

ResidentSegment *FindSegment(DosIFace *, const char *name, const ResidentSegment *start,
                             BOOL system)
{
    if (!name) return nullptr;
    std::lock_guard<std::mutex> g(resident_lock);
    // Passing the previous result as start continues the search behind it, in that entry's own
    // list whatever system says.
    ResidentSegment *seg = start ? start->next : resident_lists[system ? 1 : 0];
    for (; seg; seg = seg->next)
        if (same_name(seg->name, name)) return seg;
    return nullptr;
}

void UnLoadSeg(DosIFace *, BPTR seglist)
{
    if (!seglist) return;
    Segment *seg = segment_from_bptr(seglist);
    if (!seg) {
        debug_printf("UnLoadSeg: 0x%08lx is not a loaded program\n",
                     static_cast<unsigned long>(seglist));
        return;
    }
    {
        // A task started from the program still runs its code: the program
        // stays loaded until the last such task has ended.
        std::lock_guard<std::mutex> g(segment_users_lock);
        if (segment_users.count(seg)) {
            // release_program_segment does the unload when the last user is gone.
            unload_pending.insert(seg);
            return;
        }
    }
    unload_now(seg);
}

BPTR GetProcSegList(DosIFace *, Process *process, uint32)
{
    ProcessState *ps = process ? process_state(process) : current_pstate();
    return ps ? ps->seglist : 0;
}

// Returns how many tags were answered. Only GSLI_ElfHandle is, and the handle stored is the
// Segment itself; an unknown seglist or a null target answers nothing.
int32 GetSegListInfoTags(DosIFace *, BPTR seglist, ...)
{
    va_list ap;
    va_start(ap, seglist);
    TagCollector tags(ap);
    va_end(ap);
    Segment *seg = segment_from_bptr(seglist);
    int32 answered = 0;
    const TagItem *cursor = tags.list();
    while (const TagItem *t = next_tag_item(cursor)) {
        if (t->tag == GSLI_ElfHandle && seg && t->data) {
            *reinterpret_cast<APTR *>(static_cast<uintptr>(t->data)) = seg;
            answered++;
        }
    }
    return answered;
}

// Points into the process's own argument buffer, which run_segment replaces when a program starts
// or returns.
char *GetArgStr(DosIFace *)
{
    ProcessState *ps = current_pstate();
    return ps && ps->has_args ? ps->args.data() : nullptr;
}

BOOL GetProgramName(DosIFace *, char *buffer, int32 length)
{
    ProcessState *ps = current_pstate();
    if (!buffer || length <= 0) return FALSE;
    buffer[0] = '\0';
    if (!ps || ps->program_name.empty()) return FALSE;
    const std::string &n = ps->program_name;
    // One byte is kept for the final zero. With the name "sample" and a length of 4, the buffer
    // gets "sam" and the call returns FALSE with ERROR_LINE_TOO_LONG.
    std::size_t count = std::min<std::size_t>(n.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(buffer, n.data(), count);
    buffer[count] = '\0';
    if (count < n.size()) {
        set_ioerr(ERROR_LINE_TOO_LONG);
        return FALSE;
    }
    return TRUE;
}

// The lock is only lent: run_segment or the end of the process releases it, so the caller must
// not.
BPTR GetProgramDir(DosIFace *)
{
    ProcessState *ps = current_pstate();
    return ps ? ps->program_dir : 0;
}

// Returns the previous value so that the caller can put it back later.
APTR SetProcWindow(DosIFace *, APTR window)
{
    Process *p = current_process();
    if (!p) return nullptr;
    APTR old = p->window_ptr;
    p->window_ptr = window;
    return old;
}

// Calls the hook for each live process and stops at the first for which it returns non-zero; that
// process is the result, null if there was none.
Process *ProcessScan(DosIFace *, Hook *hook, APTR key, uint32)
{
    if (!hook || !hook->entry) return nullptr;
    for (TaskState *ts : live_tasks()) {
        if (!ts->process || task_has_ended(ts)) continue;
        Process *p = reinterpret_cast<Process *>(ts->task);
        if (hook->entry(hook, key, p)) return p;
    }
    return nullptr;
}

// FALSE means either still running or unknown; only the unknown id sets IoErr. The exit code is
// read only once the task has ended.
BOOL CheckForChildExit(DosIFace *, uint32 pid, int32 *rc)
{
    TaskState *ts = process_by_pid(pid);
    if (!ts) {
        set_ioerr(ERROR_OBJECT_NOT_FOUND);
        return FALSE;
    }
    if (!task_has_ended(ts)) return FALSE;
    if (rc) *rc = ts->exit_code;
    return TRUE;
}

// Blocks until the process ends. A result of -1 may also be the process's own exit code; an
// unknown id is told apart by IoErr.
int32 WaitForChildExit(DosIFace *, uint32 pid)
{
    TaskState *ts = process_by_pid(pid);
    if (!ts) {
        set_ioerr(ERROR_OBJECT_NOT_FOUND);
        return -1;
    }
    return wait_task_end(ts);
}

} // namespace dos
} // namespace plat
