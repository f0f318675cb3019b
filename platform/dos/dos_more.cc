// Further dos calls on handles: the blocking mode of a handle and the
// handler that serves a handle or a lock.
//
// The simulation runs no handler processes: files and locks on the mapped
// volumes are served by one file-system "handler" per volume (volumes.cc),
// consoles by one console "handler". Each is represented by a message port
// that exists only to be named (nothing is ever sent to it); "NIL:" has no
// handler.
#include <fcntl.h>

#include <cerrno>

#include "dos_internal.h"
#include "dos_methods.h"

namespace plat {
namespace {

MsgPort console_port{};
MsgPort pipe_port{};
MsgPort random_port{};

// A console's descriptors belong to the host (the user's terminal or the
// caller's pipe): the file-status flags they had before the first change are
// given back when the run ends, so that the terminal is not left
// non-blocking.
void remember_host_flags(int fd, int flags)
{
    static bool remembered[3];
    if (fd < 0 || fd > 2 || remembered[fd]) return;
    remembered[fd] = true;
    at_run_end([fd, flags] { fcntl(fd, F_SETFL, flags); });
}

} // namespace

MsgPort *filesystem_handler_port() { return volume_port(current_dir_path()); }
MsgPort *console_handler_port() { return &console_port; }
MsgPort *pipe_handler_port() { return &pipe_port; }
MsgPort *random_handler_port() { return &random_port; }

namespace dos {

int32 SetBlockingMode(DosIFace *, BPTR file, int32 mode)
{
    FileRec *rec = file_of(file);
    if (!rec) {
        set_ioerr(ERROR_INVALID_LOCK);
        return 0;
    }
    if (mode != SBM_BLOCKING && mode != SBM_NON_BLOCKING) {
        set_ioerr(ERROR_BAD_NUMBER);
        return 0;
    }
    if (rec->type == FileRec::Type::nil || rec->type == FileRec::Type::random ||
        (rec->window && rec->in_fd < 0))
        return SBM_BLOCKING; // never waits
    if (rec->type == FileRec::Type::pipe) return pipe_set_blocking(rec, mode);
    int fd = rec->type == FileRec::Type::console ? rec->in_fd : rec->fd;
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        set_ioerr(error_from_errno(errno));
        return 0;
    }
    int32 previous = (flags & O_NONBLOCK) ? SBM_NON_BLOCKING : SBM_BLOCKING;
    int wanted = mode == SBM_NON_BLOCKING ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (rec->type == FileRec::Type::console && wanted != flags) remember_host_flags(fd, flags);
    if (wanted != flags && fcntl(fd, F_SETFL, wanted) != 0) {
        set_ioerr(error_from_errno(errno));
        return 0;
    }
    return previous;
}

MsgPort *GetFileHandler(DosIFace *, BPTR file)
{
    FileRec *rec = file_of(file);
    if (!rec) return nullptr;
    switch (rec->type) {
    case FileRec::Type::file: {
        // Found once per handle (two first calls at once find the same port).
        MsgPort *port = __atomic_load_n(&rec->port, __ATOMIC_ACQUIRE);
        if (!port) {
            port = open_file_volume_port(rec->fd, rec->host_path);
            __atomic_store_n(&rec->port, port, __ATOMIC_RELEASE);
        }
        return port;
    }
    case FileRec::Type::console: return rec->window ? window_port(rec->window) : &console_port;
    case FileRec::Type::pipe: return &pipe_port;
    case FileRec::Type::random: return &random_port;
    case FileRec::Type::nil: break;
    }
    return nullptr;
}

MsgPort *GetLockHandler(DosIFace *, BPTR lock)
{
    return lock_port(lock);
}

} // namespace dos
} // namespace plat
