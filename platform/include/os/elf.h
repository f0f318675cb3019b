// elf.library: the ELF handles of programs and shared objects, their
// initialisers and finalisers, and dynamic loading. Version 52, interface
// "main" version 1; version 52.1 is known to be faulty.
#pragma once
#include "exec.h"

#define OET_ElfHandle (TAG_USER + 4)  // OpenElfTags: reopen this handle
#define CET_ReClose (TAG_USER + 5)    // CloseElfTags: TRUE, close a reopened handle
#define EAT_FileName (TAG_USER + 6)   // query at byte 96: the object's file name

// DLOpen flags
#define ELF32_RTLD_LOCAL 0
#define ELF32_RTLD_GLOBAL 1
#define ELF32_RTLD_LAZY 2

// Results of DLSym and DLClose (0 = success).
enum : int32 {
    ELF32_NO_ERROR = 0,
    ELF32_OUT_OF_MEMORY = 1,
    ELF32_INVALID_HANDLE = 2,
    ELF32_NO_MORE_RELOCS = 3,
    ELF32_SECTION_NOT_LOADED = 4,
    ELF32_UNKNOWN_RELOC = 5,
    ELF32_READ_ERROR = 6,
    ELF32_INVALID_SDA_BASE = 7,
    ELF32_SYMBOL_NOT_FOUND = 8,
    ELF32_INVALID_NAME = 9,
    ELF32_REQUIRED_OBJECT_MISSING = 10,
};

struct ElfIFace {
    InterfaceData data;
    uint32 (*Obtain)(ElfIFace *self);  // method 0, byte 64
    uint32 (*Release)(ElfIFace *self);
    void (*Expunge)(ElfIFace *self);
    Interface *(*Clone)(ElfIFace *self);
    APTR (*OpenElfTags)(ElfIFace *self, ...);                 // method 4
    void (*CloseElfTags)(ElfIFace *self, APTR handle, ...);
    APTR (*DLOpen)(ElfIFace *self, APTR elf_handle, const char *name, uint32 flags);
    int32 (*DLClose)(ElfIFace *self, APTR elf_handle, APTR handle);
    // Method 8, byte 96: an attribute of the handle, EAT_FileName its file name.
    const char *(*GetElfAttrsTags)(ElfIFace *self, APTR elf_handle, uint32 tag, ...);
    int32 (*DLSym)(ElfIFace *self, APTR elf_handle, APTR handle, const char *name,
                   APTR *result);
    APTR (*ElfFindSymbol)(ElfIFace *self, APTR elf_handle, const char *name); // lookup, no error
    uint32 reserved_methods[17];  // methods 11..27
    // Method 28, byte 176: run the shared-object initialisers (init 1) or
    // finalisers (init 0) of a program's segment list.
    void (*InitSHLibs)(ElfIFace *self, APTR elf_handle, int32 init);
};
static_assert(__builtin_offsetof(ElfIFace, GetElfAttrsTags) == 96, "attribute query at byte 96");
static_assert(__builtin_offsetof(ElfIFace, InitSHLibs) == 176, "initialisers at byte 176");
