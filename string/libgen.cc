// basename and dirname: split a Unix-style path at '/' characters without
// touching the file system (':' is an ordinary character here). Each writes
// its result into its own buffer of the library, one for the whole library,
// overwritten by the next call of the same function.
#include "string_internal.h"

#include <libgen.h>

namespace {

constexpr size_t result_size = 1024; // at most 1023 characters and the NUL

// Stores the text [from, from + length), cut to 1023 characters.
char *store(char *buffer, const char *from, size_t length)
{
    if (length > result_size - 1) length = result_size - 1;
    for (size_t i = 0; i < length; i++) buffer[i] = from[i];
    buffer[length] = '\0';
    return buffer;
}

// The length of path without its trailing slashes.
size_t trimmed_length(const char *path)
{
    size_t end = strlen(path);
    while (end > 0 && path[end - 1] == '/') end--;
    return end;
}

} // namespace

extern "C" {

char __basename_buffer[result_size];
char __dirname_buffer[result_size];

char *basename(char *path)
{
    if (path == nullptr || *path == '\0') return store(__basename_buffer, ".", 1);
    const size_t end = trimmed_length(path);
    if (end == 0) return store(__basename_buffer, "/", 1);
    size_t start = end;
    while (start > 0 && path[start - 1] != '/') start--;
    return store(__basename_buffer, path + start, end - start);
}

char *dirname(char *path)
{
    if (path == nullptr || *path == '\0') return store(__dirname_buffer, ".", 1);
    const size_t end = trimmed_length(path);
    if (end == 0) return store(__dirname_buffer, "/", 1);
    size_t slash = end;
    while (slash > 0 && path[slash - 1] != '/') slash--;
    if (slash == 0) return store(__dirname_buffer, ".", 1);
    // Drop the whole run of slashes before the last component.
    size_t keep = slash - 1;
    while (keep > 0 && path[keep - 1] == '/') keep--;
    if (keep == 0) return store(__dirname_buffer, "/", 1);
    return store(__dirname_buffer, path, keep);
}

} // extern "C"
