/* The library's own entry points in the main interface: program start-up,
 * the per-program record, path translation, and the accessors behind the
 * variables of the standard headers. */
#ifndef KELTO_LIBRARY_H
#define KELTO_LIBRARY_H

#include <kelto/cdefs.h>

struct runtime_context;
struct __sFILE;

/* The place of one path translation, allocated by the caller. */
struct path_work_record {
    char translated[1024]; /* the translated name */
    char *untranslated;    /* the name pointer before the translation */
    int is_root;           /* the Unix name was the root "/" */
};

__KELTO_BEGIN_DECLS

/* Called by a program's start code: runs the constructors (last to first),
 * main and the destructors (first to last) and returns the exit status.
 * Both lists start with a header word and end with NULL. */
int program_start(unsigned long unused0, unsigned long unused1, int (*main)(int, char **),
                  void (**constructors)(void), void (**destructors)(void),
                  void *workbench_message);

/* The calling program's record. */
struct runtime_context *get_runtime_context(void);

/* Path translation between AmigaDOS and Unix names: *name is replaced by
 * the translated name (in work, or within the caller's string). 0, or -1
 * with errno. */
int amiga_path_to_unix(const char **name, struct path_work_record *work);
int unix_path_to_amiga(const char **name, struct path_work_record *work);
int unix_paths_enabled(void);
void enable_unix_paths(void);
void disable_unix_paths(void);

/* Writes the program's termination message (message may be NULL). */
void write_termination_message(const char *message);

/* The AmigaDOS file handle of a descriptor: 0, or -1 with EBADF. */
int get_fd_dos_handle(int fd, __UINT32_TYPE__ *handle);

/* The reserved slots: errno ENOSYS, result -1. */
int __not_implemented(void);
int __return_zero_stub(void);
int __return_argument_stub(int value);

/* Accessors of the program's variables (the standard headers wrap them). */
int *__errno(void);
int *__h_errno(void);
int *__locale_mb_cur_max(void);
char ***__environ_ptr(void);
int *__signgam(void);
struct __sFILE *__get_stdin(void);
struct __sFILE *__get_stdout(void);
struct __sFILE *__get_stderr(void);
long __get_timezone(void);
int __get_daylight(void);
char **__get_tzname(void);
char *__termcap_pc_ptr(void);
short *__termcap_ospeed_ptr(void);
char **__termcap_up_ptr(void);
char **__termcap_bc_ptr(void);

__KELTO_END_DECLS

#endif
