// Internal declarations of child programs: the command line built from an
// argument vector, shared by spawn, the exec family and popen.
#pragma once

#include "process_internal.h"

namespace kelto::process {

// "path arguments" of a program and its argument vector (its first element
// is not used): each non-empty argument after one blank, quoted where it
// holds blanks, quotes or new lines. Program memory (__free_r); NULL with
// errno ENOMEM.
char *command_line(runtime_context *ctx, const char *path, const char *const *argv);

} // namespace kelto::process
