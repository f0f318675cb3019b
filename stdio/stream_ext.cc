// The exported stream lock (flockfile, ftrylockfile, funlockfile and the
// pass-through unlock of the header macros) and the small queries and
// resets of a stream's buffer state. The queries take no lock and check
// nothing: the caller passes an open stream.
#include <stdio_ext.h>

#include "stdio_internal.h"

namespace {

using namespace kelto;

// The access bits of the descriptor under a stream; 0 when it has none
// (a string stream, or a descriptor closed beneath the stream).
uint32 descriptor_access(FILE *stream)
{
    fd_record *record = __fd_lookup(get_runtime_context(), stream->fd);
    if (!record) return 0;
    return record->flags & (fd_flag::readable | fd_flag::writable);
}

} // namespace

extern "C" void flockfile(FILE *stream)
{
    Task *task = core::calling_task();
    stdio::lock_stream(core::context_of(task), task, stream);
}

extern "C" int ftrylockfile(FILE *stream)
{
    Task *task = core::calling_task();
    return stdio::trylock_stream(core::context_of(task), task, stream) == 0 ? 0 : -1;
}

extern "C" void funlockfile(FILE *stream)
{
    Task *task = core::calling_task();
    stdio::unlock_stream(core::context_of(task), task, stream);
}

extern "C" int __funlockfile_pass(FILE *stream, int value)
{
    funlockfile(stream);
    return value;
}

extern "C" int __fsetlocking(FILE *, int)
{
    return 0;
}

extern "C" size_t __fbufsize(FILE *stream)
{
    return static_cast<size_t>(stream->buffer_size);
}

extern "C" size_t __fpending(FILE *stream)
{
    return static_cast<size_t>(stream->write_count);
}

extern "C" int __flbf(FILE *stream)
{
    return static_cast<int>(stream->flags & 1);
}

extern "C" int __freading(FILE *stream)
{
    return descriptor_access(stream) == fd_flag::readable;
}

extern "C" int __fwriting(FILE *stream)
{
    return descriptor_access(stream) == fd_flag::writable;
}

extern "C" int __freadable(FILE *stream)
{
    return (descriptor_access(stream) & fd_flag::readable) != 0;
}

extern "C" int __fwritable(FILE *stream)
{
    return (descriptor_access(stream) & fd_flag::writable) != 0;
}

extern "C" size_t __freadahead(FILE *stream)
{
    if (stream->read_count == 0) return 0;
    return static_cast<size_t>(stream->read_count - stream->read_position);
}

extern "C" void __freadptrinc(FILE *stream, size_t n)
{
    stream->read_position += n;
}

extern "C" void __fpurge(FILE *stream)
{
    stream->read_position = 0;
    stream->read_count = 0;
    stream->write_count = 0;
}

extern "C" int fpurge(FILE *stream)
{
    __fpurge(stream);
    return 0;
}

extern "C" void __fset_little_endian(FILE *stream)
{
    stream->flags |= stream_flag::little_endian;
}
