// usergroup.library: users, groups, login names, umask. Interface "main"
// version 1. The database is the system tree's: users in
// "DEVS:Internet/users" (KEY=value lines with NAME, PASSWORD, UID, GID,
// GECOS, DIR and SHELL; "#" starts a comment line) and groups in
// "DEVS:Internet/groups" (NAME, PASSWORD, GID and MEMBERS, the members'
// names separated by commas). Errors are written to the errno word of the
// caller's context (BSD numbers).
#pragma once
#include "exec.h"

#define UGT_ERRNOLPTR (TAG_USER + 4) // address of the caller's 32-bit errno

// The user and group records (the layouts of struct passwd and struct group).
struct UGPasswd {
    char *pw_name;
    char *pw_passwd;
    uint32 pw_uid;
    uint32 pw_gid;
    char *pw_gecos;
    char *pw_dir;
    char *pw_shell;
};
struct UGGroup {
    char *gr_name;
    char *gr_passwd;
    uint32 gr_gid;
    char **gr_mem; // member names, NULL-terminated
};

struct UserGroupIFace {
    InterfaceData data;
    uint32 (*Obtain)(UserGroupIFace *self);
    uint32 (*Release)(UserGroupIFace *self);
    void (*Expunge)(UserGroupIFace *self);
    Interface *(*Clone)(UserGroupIFace *self);
    int32 (*ug_SetupContextTagList)(UserGroupIFace *self, const char *name, const TagItem *tags);
    int32 (*ug_SetupContextTags)(UserGroupIFace *self, const char *name, ...);
    uint32 (*getuid)(UserGroupIFace *self);
    uint32 (*geteuid)(UserGroupIFace *self);
    uint32 (*getgid)(UserGroupIFace *self);
    uint32 (*getegid)(UserGroupIFace *self);
    uint32 (*getumask)(UserGroupIFace *self);
    uint32 (*umask)(UserGroupIFace *self, uint32 mask);
    // Identity of the caller's context: 0, or -1 with EPERM unless the
    // effective user is 0 or the id is one the context already has.
    int32 (*setuid)(UserGroupIFace *self, uint32 uid);
    int32 (*setgid)(UserGroupIFace *self, uint32 gid);
    int32 (*setreuid)(UserGroupIFace *self, uint32 ruid, uint32 euid); // (uint32)-1: unchanged
    int32 (*setregid)(UserGroupIFace *self, uint32 rgid, uint32 egid);
    // The supplementary groups: their count; EINVAL when `count` is smaller.
    int32 (*getgroups)(UserGroupIFace *self, int32 count, uint32 *list);
    int32 (*setgroups)(UserGroupIFace *self, int32 count, const uint32 *list); // user 0 only
    int32 (*initgroups)(UserGroupIFace *self, const char *name, uint32 basegid);
    // Records of the context's own, valid until its next call of the same kind.
    UGPasswd *(*getpwnam)(UserGroupIFace *self, const char *name);
    UGGroup *(*getgrnam)(UserGroupIFace *self, const char *name);
    // Writes the prompt to the process's error output, reads a line from its
    // input without echo; the text is the context's own (NULL at end of input).
    char *(*getpass)(UserGroupIFace *self, const char *prompt);
    UGPasswd *(*getpwuid)(UserGroupIFace *self, uint32 uid);
    UGGroup *(*getgrgid)(UserGroupIFace *self, uint32 gid);
    UGPasswd *(*getpwent)(UserGroupIFace *self);
    void (*setpwent)(UserGroupIFace *self);
    void (*endpwent)(UserGroupIFace *self);
    UGGroup *(*getgrent)(UserGroupIFace *self);
    void (*setgrent)(UserGroupIFace *self);
    void (*endgrent)(UserGroupIFace *self);
    // The system has no process groups: a process is its own group and
    // session, with its process id.
    int32 (*getpgrp)(UserGroupIFace *self);
    int32 (*setsid)(UserGroupIFace *self);
    // The context's login name: set by user 0 only; NULL until it is set.
    int32 (*setlogin)(UserGroupIFace *self, const char *name);
    char *(*getlogin)(UserGroupIFace *self);
};
