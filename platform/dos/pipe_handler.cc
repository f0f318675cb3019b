// The "PIPE:" handler: named pipes in memory. A name is
// "PIPE:name[/bufsize[/buffers[/NOBLOCK]]]": the first MODE_NEWFILE open of a
// name creates the pipe with a buffer of bufsize bytes (times buffers when
// that is more than 1; 4096 bytes when no size is given) and holds its write
// end (MODE_READWRITE joins as a further writer); MODE_OLDFILE attaches a
// reader. Reads wait for data and
// give end of file once every writer has closed; writes wait for room and
// fail once every reader has gone. "/NOBLOCK" (or SetBlockingMode) makes a
// read of an empty pipe and a write to a full one fail at once with the
// would-block code instead.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "dos_internal.h"

namespace plat {

namespace {

constexpr int32 error_would_block = 308;
constexpr std::size_t default_capacity = 4096;
constexpr std::size_t largest_capacity = 16u << 20;

struct Pipe {
    std::string key;              // the name folded to lower case
    std::size_t capacity = default_capacity;
    std::deque<char> data;
    int readers = 0, writers = 0;
    bool had_reader = false, had_writer = false;
    std::condition_variable changed;
};

std::mutex pipes_lock; // guards the registry and every pipe's state
std::map<std::string, Pipe *> pipes;

} // namespace

struct PipeEnd {
    Pipe *pipe = nullptr;
    bool writer = false;
    bool nonblocking = false;
};

namespace {

struct PipeName {
    std::string key;
    std::size_t capacity = default_capacity;
    bool nonblocking = false;
};

bool parse_number(const std::string &text, std::size_t &value)
{
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + std::size_t(c - '0');
    }
    return true;
}

// Splits the part after "PIPE:" into its name and options. False for a
// malformed option.
bool parse_pipe_name(const char *name, PipeName &out)
{
    const char *rest = std::strchr(name, ':') + 1;
    std::vector<std::string> parts;
    std::string part;
    for (const char *p = rest;; p++) {
        if (*p == '/' || *p == '\0') {
            parts.push_back(part);
            part.clear();
            if (!*p) break;
        } else {
            part += fold_char(*p);
        }
    }
    out.key = parts[0];
    std::size_t index = 1;
    std::size_t size = 0, buffers = 0;
    if (index < parts.size() && parse_number(parts[index], size)) {
        index++;
        if (index < parts.size() && parse_number(parts[index], buffers)) index++;
        if (size == 0) return false;
        out.capacity = std::min(largest_capacity, size * std::max<std::size_t>(buffers, 1));
    }
    for (; index < parts.size(); index++) {
        if (parts[index] == "noblock") out.nonblocking = true;
        else return false;
    }
    return true;
}

// Drops the pipe when no end holds it any more and nothing waits in it for
// a reader. The caller holds pipes_lock.
void release_if_unused(Pipe *pipe)
{
    if (pipe->readers || pipe->writers) return;
    if (!pipe->data.empty() && !pipe->had_reader) return; // kept for the reader to come
    pipes.erase(pipe->key);
    delete pipe;
}

// Waits on the pipe for at most `microseconds` (negative: no limit),
// breaking the caller's Forbid meanwhile.
template <typename Pred>
bool wait_for(std::unique_lock<std::mutex> &lk, Pipe *pipe, int64 microseconds, Pred pred)
{
    if (microseconds < 0) {
        blocking_wait(lk, pipe->changed, pred);
        return true;
    }
    if (pred()) return true;
    TaskState *ts = current_state();
    int nest = ts ? forbid_drop(ts) : 0;
    bool ok = pipe->changed.wait_for(lk, std::chrono::microseconds(microseconds), pred);
    if (ts && nest) {
        lk.unlock();
        forbid_restore(ts, nest);
        lk.lock();
    }
    return ok || pred();
}

} // namespace

bool is_pipe_name(const char *name)
{
    return is_device_name(name, "PIPE");
}

BPTR pipe_open(const char *name, int32 mode)
{
    PipeName parsed;
    if (!parse_pipe_name(name, parsed)) {
        set_ioerr(ERROR_BAD_STREAM_NAME);
        return 0;
    }
    bool writer = mode != MODE_OLDFILE; // MODE_OLDFILE attaches a reader
    auto *end = new PipeEnd;
    end->writer = writer;
    end->nonblocking = parsed.nonblocking;
    {
        std::lock_guard<std::mutex> g(pipes_lock);
        Pipe *&slot = pipes[parsed.key];
        if (!slot) {
            slot = new Pipe;
            slot->key = parsed.key;
            slot->capacity = parsed.capacity;
        }
        end->pipe = slot;
        if (writer) {
            slot->writers++;
            slot->had_writer = true;
        } else {
            slot->readers++;
            slot->had_reader = true;
        }
        slot->changed.notify_all();
    }
    auto *rec = new FileRec;
    rec->type = FileRec::Type::pipe;
    rec->mode = mode;
    rec->pipe = end;
    return new_file(rec);
}

int32 pipe_read(FileRec *rec, APTR buffer, int32 length)
{
    PipeEnd *end = rec->pipe;
    Pipe *pipe = end->pipe;
    std::unique_lock<std::mutex> lk(pipes_lock);
    if (end->writer) {
        set_ioerr(ERROR_ACTION_NOT_KNOWN); // the write end does not read
        return -1;
    }
    auto ready = [pipe] { return !pipe->data.empty() || (pipe->had_writer && !pipe->writers); };
    if (end->nonblocking) {
        if (!ready()) {
            set_ioerr(error_would_block);
            return -1;
        }
    } else {
        wait_for(lk, pipe, -1, ready);
    }
    std::size_t n = std::min<std::size_t>(pipe->data.size(), std::size_t(length));
    std::copy_n(pipe->data.begin(), n, static_cast<char *>(buffer));
    pipe->data.erase(pipe->data.begin(), pipe->data.begin() + std::ptrdiff_t(n));
    pipe->changed.notify_all();
    set_ioerr(0);
    return static_cast<int32>(n);
}

int32 pipe_write(FileRec *rec, const void *buffer, int32 length)
{
    PipeEnd *end = rec->pipe;
    Pipe *pipe = end->pipe;
    std::unique_lock<std::mutex> lk(pipes_lock);
    if (!end->writer) {
        set_ioerr(ERROR_ACTION_NOT_KNOWN); // the read end does not write
        return -1;
    }
    const char *p = static_cast<const char *>(buffer);
    int32 done = 0;
    while (done < length) {
        auto room = [pipe] {
            return pipe->data.size() < pipe->capacity || (pipe->had_reader && !pipe->readers);
        };
        if (end->nonblocking && !room()) break;
        wait_for(lk, pipe, -1, room);
        if (pipe->had_reader && !pipe->readers) {
            // Nobody will ever read what is written: an error, never a wait.
            set_ioerr(ERROR_OBJECT_NOT_FOUND);
            return done ? done : -1;
        }
        std::size_t n = std::min(pipe->capacity - pipe->data.size(), std::size_t(length - done));
        pipe->data.insert(pipe->data.end(), p + done, p + done + n);
        done += static_cast<int32>(n);
        pipe->changed.notify_all();
    }
    if (done < length) {
        set_ioerr(error_would_block);
        return done ? done : -1;
    }
    set_ioerr(0);
    return done;
}

BPTR pipe_duplicate(FileRec *rec)
{
    auto *end = new PipeEnd(*rec->pipe);
    {
        std::lock_guard<std::mutex> g(pipes_lock);
        if (end->writer) end->pipe->writers++;
        else end->pipe->readers++;
    }
    auto *copy = new FileRec;
    copy->type = FileRec::Type::pipe;
    copy->mode = rec->mode;
    copy->pipe = end;
    return new_file(copy);
}

void pipe_close(FileRec *rec)
{
    PipeEnd *end = rec->pipe;
    if (!end) return;
    {
        std::lock_guard<std::mutex> g(pipes_lock);
        Pipe *pipe = end->pipe;
        if (end->writer) pipe->writers--;
        else pipe->readers--;
        pipe->changed.notify_all();
        release_if_unused(pipe);
    }
    delete end;
    rec->pipe = nullptr;
}

// True when a Read would not wait: data is there, or every writer has
// closed and the Read gives end of file (as a console over a host pipe
// reports its end, through the host's poll).
bool pipe_wait_for_char(FileRec *rec, int32 microseconds)
{
    PipeEnd *end = rec->pipe;
    Pipe *pipe = end->pipe;
    std::unique_lock<std::mutex> lk(pipes_lock);
    if (end->writer) return false;
    return wait_for(lk, pipe, std::max<int32>(microseconds, 0),
                    [pipe] { return !pipe->data.empty() || (pipe->had_writer && !pipe->writers); });
}

int32 pipe_set_blocking(FileRec *rec, int32 mode)
{
    std::lock_guard<std::mutex> g(pipes_lock);
    int32 previous = rec->pipe->nonblocking ? SBM_NON_BLOCKING : SBM_BLOCKING;
    rec->pipe->nonblocking = mode == SBM_NON_BLOCKING;
    return previous;
}

int64 pipe_buffered(FileRec *rec)
{
    std::lock_guard<std::mutex> g(pipes_lock);
    return static_cast<int64>(rec->pipe->pipe->data.size());
}

} // namespace plat
