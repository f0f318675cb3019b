// Internal declarations of dos: file handles, locks, names, processes.
#pragma once

#include <sys/stat.h>

#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "exec/exec_internal.h"
#include "exec/exec_methods.h"

struct Window;

namespace plat {

// A local shell variable: the LocalVar record FindVar hands out, with the
// storage of its name and value.
struct LocalVarRecord {
    LocalVar var{};
    std::string name;
    std::vector<char> value; // value bytes plus a NUL
};

// dos's part of a process.
struct ProcessState {
    uint32 pid = 0;
    uint32 parent_pid = 0;
    Task *parent = nullptr;
    BPTR current_dir = 0;  // lock owned by the process (0: the root of SYS:)
    BPTR program_dir = 0;  // PROGDIR: of the running program (owned), 0: none
    BPTR input = 0, output = 0, error = 0;
    bool close_input = false, close_output = false, close_error = false;
    int32 io_err = 0;
    std::string args;      // the argument string of the running program
    bool has_args = false;
    std::string program_name;
    BPTR seglist = 0;      // the running program's segment list
    BPTR free_seglist = 0; // unloaded when the process ends
    std::list<LocalVarRecord> vars;
    MsgPort *msg_port = nullptr;
    MsgPort *console_task = nullptr; // the console that "CONSOLE:" and "*" open on
    bool is_child = false;
    Task *notify_task = nullptr; // signalled with SIGF_CHILD at the end
    // NP_ExitCode
    void *exit_code_fn = nullptr;
    int32 exit_data = 0;
    // RunCommand frames, innermost last, for end_program().
    std::vector<std::jmp_buf *> run_frames;
    int32 end_status = 0;
};

ProcessState *process_state(Process *p);
// Sets the process's current directory lock (kept in the process record too).
void set_current_dir(Process *p, ProcessState *ps, BPTR lock);
ProcessState *current_pstate(); // nullptr on a plain task

// IoErr of the calling task.
int32 get_ioerr();
void set_ioerr(int32 code);

// ---------------------------------------------------------------------------
// File handles and locks: BPTRs are the addresses of these records, checked
// against the sets of live ones.
struct PipeEnd;
struct ConsoleWindow;

struct FileRec {
    enum class Type { file, console, nil, pipe, random };
    static constexpr uint32 MAGIC = 0x46484e44u; // "FHND"
    uint32 magic = MAGIC;
    Type type = Type::file;
    int fd = -1;             // file: the host descriptor (owned)
    int in_fd = -1;          // console: read from
    int out_fd = -1;         // console: write to
    int own_fd = -1;         // console: the host descriptor it stands for (a standard
                             // handle's), or -1 for either of the two
    std::string host_path;   // file: the host path of the object (follows Rename)
    int32 mode = MODE_OLDFILE;
    bool exclusive = false;  // MODE_NEWFILE until ChangeMode makes it shared
    dev_t dev = 0;           // file: the object's identity on the host
    ino_t ino = 0;
    PipeEnd *pipe = nullptr; // pipe: the end this handle holds
    bool append_next = false; // the last seek went to the end: the next write appends
    bool raw = false;        // console: in raw mode
    ConsoleWindow *window = nullptr; // console: the CON: window it is on (none: the host's console)
    MsgPort *port = nullptr; // file: its volume's handler, once found (an open file stays on it)
};

struct LockRec {
    FileLock head{};           // first: a lock value points at it
    static constexpr uint32 MAGIC = 0x4c4f434bu; // "LOCK"
    uint32 magic = MAGIC;
    std::string host_path;   // the object's host path, kept normal (follows Rename)
    int32 mode = SHARED_LOCK;
    dev_t dev = 0;           // the object's identity on the host
    ino_t ino = 0;
    // The handler of the volume that holds the object and the object's real
    // host path (through any host links): found when first needed, or when
    // the lock is made where that costs nothing, and kept for the lock's
    // life (a locked object stays on its volume). Changed under the lock of
    // the live records.
    MsgPort *port = nullptr;
    std::string real;
};

// A run's tree may link entries to files it must not change (see
// protect_host_tree): this replaces such a link by a copy of its own before
// the entry is opened or changed; false when the copy could not be made.
bool unshare_linked_entry(const std::string &host);

BPTR new_file(FileRec *rec);
FileRec *file_of(BPTR fh);
void free_file(FileRec *rec);
// Makes a file handle exclusive or shared; false when it is no live handle
// or, to become exclusive, another handle or lock holds its object.
bool set_exclusive(FileRec *rec, bool exclusive);
// A lock on the object at a host path; `known` is the object's status when
// the caller has just taken it (no link), `port` its volume's handler when
// the caller knows it.
BPTR new_lock(const std::string &host_path, int32 mode, const struct stat *known = nullptr,
              MsgPort *port = nullptr);
LockRec *lock_of(BPTR lock);
// A shared lock on the object of a live lock (its identity, path, handler and
// real path copied in one look); 0 when `lock` is not live.
BPTR copy_lock(BPTR lock);
// A console over host descriptors. own_fd, when not -1, is the one of them
// the handle stands for (the process's input handle reads, its output and
// error handles write): whether that one is a terminal makes the handle
// interactive, and a redirected one is the object the handle examines as.
BPTR console_handle(int in_fd, int out_fd, int own_fd = -1);
// Whether a handle or a lock other than `except` holds the object (dev, ino);
// with only_exclusive, whether an exclusive handle holds it.
bool object_in_use(dev_t dev, ino_t ino, bool only_exclusive, const void *except = nullptr);
// Rename moved the object at host path `from` to `to`: every handle and lock
// on it or below it follows.
void objects_renamed(const std::string &from, const std::string &to);

// ---------------------------------------------------------------------------
// Handlers other than the file system: "PIPE:" (pipe_handler.cc) and
// "RANDOM:" (random_handler.cc).
bool is_pipe_name(const char *name);
bool is_random_name(const char *name);
// Opens a pipe end: MODE_NEWFILE creates the named pipe (or joins it as a
// further writer), any other mode attaches a reader. 0 with IoErr on failure.
BPTR pipe_open(const char *name, int32 mode);
int32 pipe_read(FileRec *rec, APTR buffer, int32 length);
int32 pipe_write(FileRec *rec, const void *buffer, int32 length);
void pipe_close(FileRec *rec);
BPTR pipe_duplicate(FileRec *rec); // a further end of the same direction
bool pipe_wait_for_char(FileRec *rec, int32 microseconds);
int32 pipe_set_blocking(FileRec *rec, int32 mode);
int64 pipe_buffered(FileRec *rec);
BPTR random_open(int32 mode);
int32 random_read(APTR buffer, int32 length);
// The console handler (console_handler.cc).
int32 console_read(FileRec *rec, APTR buffer, int32 length);
int32 console_write(FileRec *rec, const void *buffer, int32 length);
BOOL console_set_mode(FileRec *rec, int32 mode);
bool console_wait_for_char(FileRec *rec, int32 microseconds);
ConsoleData *console_data(FileRec *rec);
// The "CON:" handler (con_handler.cc): each window has a handler port of
// its own. A window's bytes go to its host file, or to the host terminal
// (windows_on_terminal), whose descriptors its handles then carry.
bool is_con_name(const char *name);
// Whether the handler of the device (without ':') was withheld for the run.
bool handler_withheld(const char *device);
BPTR con_open(const char *name, int32 mode);
ConsoleWindow *window_of_port(MsgPort *port);
// A further handle on a window ("CONSOLE:" with the window as console
// task); 0 with IoErr when the window has gone.
BPTR window_open_again(ConsoleWindow *w, int32 mode);
BPTR window_handle(ConsoleWindow *w, int32 mode);
void window_handle_added(ConsoleWindow *w); // DupFileHandle
void window_handle_closed(ConsoleWindow *w);
int32 window_write(ConsoleWindow *w, const void *buffer, int32 length);
Window *window_record(ConsoleWindow *w);
MsgPort *window_port(ConsoleWindow *w);
bool windows_on_terminal();
void withhold_random_handler();
// "CONSOLE:" and "*": a handle on the calling process's console task.
BPTR console_task_open(int32 mode);
// The message ports that stand for the handlers (dos_more.cc).
MsgPort *filesystem_handler_port();
MsgPort *console_handler_port();
MsgPort *pipe_handler_port();
MsgPort *random_handler_port();

// ---------------------------------------------------------------------------
// Names (names.cc)

void names_init(const BootConfig &config);
// Resolves a name in the system's syntax to a host path; false (with IoErr
// set) when it cannot be resolved. `existing` asks that every component be
// found; otherwise the last one may be new (its case is kept).
bool resolve(const char *name, std::string &host, bool existing, int32 &error);
// resolve() that also hands back the lstat of the last component when the
// lookup made one (*have_last_st true), so that callers need not ask again.
bool resolve_object(const char *name, std::string &host, bool existing, int32 &error,
                    struct stat *last_st, bool *have_last_st);
// Walks `rest` (a name without a device part) from the host directory
// `base`, as resolve does.
bool resolve_from(std::string_view base, std::string_view rest, bool existing,
                  std::string &host, int32 &error, struct stat *last_st = nullptr,
                  bool *have_last_st = nullptr);
// Copies the host path of the calling process's current directory into
// `host` (PATH_MAX bytes, no NUL) and, when its lock knows it and `real` is
// given, the real host path into `real` (*real_n 0 when not known): one look
// at the live records. The length of the host path, 0 when the process has
// no current-directory lock (the root of SYS:) or the path does not fit.
std::size_t current_dir_copy(char *host, char *real, std::size_t *real_n);
// The host directories of a device name without its ':' ("" is the root of
// the current directory's volume); false when there is no such device.
bool device_directories(const std::string &dev, std::vector<std::string> &dirs);
// The host root of the volume that holds a host path.
std::string volume_root(const std::string &host_path);
// The system name of a host path: "Volume:dir/file".
std::string system_name_of(const std::string &host_path);
// The host directory of the calling process's current directory.
std::string current_dir_path();
bool is_nil_name(const char *name);
// Whether `name` is on the device `dev` (given without its ':', any case).
bool is_device_name(const char *name, const char *dev);
bool is_console_name(const char *name);
std::string host_parent(const std::string &host_path);
bool is_volume_root(std::string_view host_path);

// stat, lstat, fstat and fstatat of the host with their results and errors,
// in one kernel call each rather than the host library's conversions
// (dos/host_stat.cc): the name walk, the examinations and the directory
// scans use them.
int host_stat(const char *path, struct stat *st);
int host_lstat(const char *path, struct stat *st);
int host_fstat(int fd, struct stat *st);
int host_stat_at(int dir_fd, const char *path, struct stat *st, bool follow);
// A count of the names the system has removed from the host's directories
// or moved away (Delete, Rename, DeleteVar): a directory scan that has seen
// it unchanged since it read the listing knows that every name still there.
void note_name_removed();
uint32 names_removed();
// The mounted volumes: name (without ':') and host root, in mount order.
std::vector<std::pair<std::string, std::string>> volume_list();

// Volumes and their handlers (volumes.cc): each volume is served by a
// file-system handler of its own, named by a port.
MsgPort *volume_port(const std::string &host_path); // the port of the volume holding the path
// The port of the volume whose host root is `root` (as volume_list names it).
MsgPort *port_of_root(const std::string &root);
// The real host path of a host path (through every host link), or "".
std::string real_host_path(const std::string &host_path);
// The port of the volume that holds the entry `name` (no link) of the
// directory whose real host path is `dir_real`.
MsgPort *entry_volume_port(std::string_view dir_real, const char *name, std::size_t length);
// The handler port of a lock's object, and the real host path of a lock's
// object, each found once per lock; nullptr / false for no live lock.
MsgPort *lock_port(BPTR lock);
bool lock_real_path(BPTR lock, std::string &real);
// The port of the volume holding the file open on the host descriptor `fd`
// (at `host_path`).
MsgPort *open_file_volume_port(int fd, const std::string &host_path);
bool is_filesystem_port(MsgPort *port);
// The host root of the volume a file-system port serves; false for any other port.
bool port_volume_root(MsgPort *port, std::string &root);
// Fills `info` with the figures of the volume whose host root is `root`.
bool volume_info(const std::string &root, InfoData *info);
std::string lexically_normal(const std::string &path);
// Whether lexically_normal would change the path.
bool needs_normalising(std::string_view path);
bool add_assign(const std::string &name, const std::string &host_path, bool replace);
bool set_deferred_assign(const std::string &name, const std::string &system_path);
bool remove_assign(const std::string &name);
std::string env_dir();     // host path of ENV:
std::string envarc_dir();  // host path of ENVARC:
std::string temp_dir();    // private host directory for loaded copies

// Maps a host errno to the system's error code.
int32 error_from_errno(int e);
uint32 protection_from_mode(mode_t mode);
DateStamp datestamp_from_time(int64 seconds, int64 nanoseconds);
int64 time_from_datestamp(const DateStamp &ds);
ExamineData *make_examine_data(const std::string &host_path, const struct stat &st,
                               const std::string &name);
// The bytes of an examination record whose name has `name_length` bytes
// (the record, the name, and the empty comment and link), and the filling
// of such a block from the host's status of the object.
uint32 examine_data_size(std::size_t name_length);
void fill_examine_data(ExamineData *ed, const struct stat &st, const char *name,
                       std::size_t name_length);
// A record of what a directory's listing gives (the name, the type and the
// object id); the size is -1 (unknown), the other fields 0 or "".
void fill_listed_examine_data(ExamineData *ed, const char *name, std::size_t name_length,
                              uint32 type, uint64 object_id);

// Case-insensitive comparison of names (ASCII and Latin-1 letters).
int compare_nocase(const char *a, const char *b);
char fold_char(char c);

// ---------------------------------------------------------------------------
// Formatted output (the exec conventions) to a file handle.
int32 write_formatted(BPTR fh, const char *format, FormatArgs &args);

// ---------------------------------------------------------------------------
// Processes and programs (process.cc)
struct NewProcess {
    std::string name = "New Process";
    int32 pri = 0;
    void *entry = nullptr;
    uint32 entry_data = 0;
    BPTR seglist = 0;
    bool free_seglist = true;
    std::string arguments;
    bool has_arguments = false;
    BPTR input = 0, output = 0, error = 0;
    bool has_input = false, has_output = false, has_error = false;
    bool close_input = true, close_output = true, close_error = false;
    BPTR current_dir = 0;
    bool has_current_dir = false;
    MsgPort *console_task = nullptr; // with has_console_task; else the creator's
    bool has_console_task = false;
    BPTR program_dir = 0;
    bool child = false;
    void *exit_code_fn = nullptr;
    int32 exit_data = 0;
    Hook *startup_hook = nullptr;
    void *entry_code = nullptr; // NP_EntryCode: void (*)(int32 entry_data)
    Task *notify_task = nullptr;
    bool copy_vars = true;
    uint32 stack_size = 0;
    // Runs on the new process instead of entry/seglist (the shell).
    std::function<int32()> body;
};
Process *create_process(NewProcess &np);
NewProcess new_process_from_tags(const TagItem *tags);
TaskState *process_by_pid(uint32 pid);

void copy_local_vars(ProcessState &to, const ProcessState &from);
void set_local_var(ProcessState &ps, const std::string &name, const char *value,
                   std::size_t length, uint32 type);

// Runs a command line on the calling process (the shell's work): finds the
// command, runs it with the rest of the line, returns its status.
int32 shell_execute(const std::string &line);
// A Workbench start (workbench true) calls the program with no argument
// string; its start-up message waits at the process port.
int32 run_segment(BPTR seglist, const std::string &args, const std::string &program_name,
                  bool workbench = false);

} // namespace plat
