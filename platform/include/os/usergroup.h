// usergroup.library: users, groups, login names, umask. Interface "main"
// version 1. The user and group calls come with the processes subsystem.
#pragma once
#include "exec.h"

#define UGT_ERRNOLPTR (TAG_USER + 4) // address of the caller's 32-bit errno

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
};
