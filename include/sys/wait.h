/* Waiting for child processes. The status stored is the child's return
 * code itself, not a packed status: WEXITSTATUS gives it unchanged. */
#ifndef _SYS_WAIT_H
#define _SYS_WAIT_H

#include <kelto/cdefs.h>
#include <sys/types.h>

#define WNOHANG 1

#define WIFEXITED(status) ((void)(status), 1)
#define WEXITSTATUS(status) (status)
#define WIFSIGNALED(status) ((void)(status), 0)
#define WTERMSIG(status) ((void)(status), 0)
#define WIFSTOPPED(status) ((void)(status), 0)
#define WSTOPSIG(status) ((void)(status), 0)

__KELTO_BEGIN_DECLS
pid_t wait(int *status);
pid_t waitpid(pid_t pid, int *status, int options);
__KELTO_END_DECLS

#endif
