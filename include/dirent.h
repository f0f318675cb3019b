/* Directory streams. */
#ifndef _DIRENT_H
#define _DIRENT_H

#include <kelto/cdefs.h>
#include <sys/types.h>

/* One directory entry (264 bytes). */
struct dirent {
    ino_t d_ino;             /* low 32 bits of the object id */
    unsigned short d_reclen; /* always 264 */
    unsigned char d_type;    /* DT_ value */
    unsigned char d_namlen;  /* length of d_name */
    char d_name[256];        /* NUL-terminated, at most 255 bytes */
};

/* d_type values */
#define DT_UNKNOWN 0
#define DT_REG 1
#define DT_DIR 4
#define DT_FIFO 5
#define DT_VOLUME 6
#define DT_LNK 7
#define DT_SOCK 8
#define DT_OTHER 15

/* An open directory stream; its contents are the library's. */
typedef struct __kelto_dir DIR;

__KELTO_BEGIN_DECLS
DIR *opendir(const char *name);
DIR *fdopendir(int fd);
struct dirent *readdir(DIR *dir);
int readdir_r(DIR *__KELTO_RESTRICT dir, struct dirent *__KELTO_RESTRICT entry,
              struct dirent **__KELTO_RESTRICT result);
int readdir64_r(DIR *__KELTO_RESTRICT dir, struct dirent *__KELTO_RESTRICT entry,
                struct dirent **__KELTO_RESTRICT result);
void rewinddir(DIR *dir);
int closedir(DIR *dir);
int dirfd(DIR *dir);
int alphasort(const struct dirent **a, const struct dirent **b);
int scandir(const char *dir, struct dirent ***namelist, int (*select)(const struct dirent *),
            int (*compar)(const struct dirent **, const struct dirent **));
__KELTO_END_DECLS

#endif
