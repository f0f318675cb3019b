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

// Under Unix path semantics, the command line with its first word (ended by
// a blank or tab outside double quotes, the quotes taken off) translated to
// the system's form, in double quotes when it had any, then the rest of the
// line. *rebuilt gets the new line (program memory) or NULL when the line
// stays as it is; `only_paths` translates only a word with a '/'. 0, or -1
// with errno (ENAMETOOLONG beyond 1,024 characters, ENOMEM, the
// translation's).
int rebuild_command(runtime_context *ctx, const char *command, bool only_paths,
                    char **rebuilt);

} // namespace kelto::process
