// elf.library 52.2: ELF handles of loaded programs, dynamic loading of
// shared objects over the host's dynamic loader, and the symbol queries.
//
// A program's ELF handle is its dos segment (the plat::Segment that
// GetSegListInfoTags reports). OpenElfTags(OET_ElfHandle, segment) hands the
// same pointer back and counts the opening; CloseElfTags(handle,
// CET_ReClose, TRUE) takes one count away. DLOpen, DLSym, DLClose, the
// attribute query and ElfFindSymbol accept only opened handles.
//
// Shared objects are mapped by the host's dynamic loader, which runs the
// initialisers of an object and of the objects it needs when it maps them,
// and their finalisers when it unmaps them. Each DLOpen handle belongs to the
// ELF handle it was opened with.
#include <dlfcn.h>

#include <map>
#include <utility>

#include "include/os/elf.h"
#include "libs/libs_internal.h"

namespace plat::libs {
namespace {

std::mutex &elf_lock()
{
    static std::mutex *m = new std::mutex;
    return *m;
}

// Opened program handles and their counts.
std::map<APTR, uint32> &opened_handles()
{
    static auto *m = new std::map<APTR, uint32>;
    return *m;
}

// DLOpen results per (ELF handle, host handle), with their counts.
std::map<std::pair<APTR, void *>, uint32> &loaded_objects()
{
    static auto *m = new std::map<std::pair<APTR, void *>, uint32>;
    return *m;
}

// Call with elf_lock held.
Segment *opened_segment(APTR elf_handle)
{
    if (!elf_handle || !opened_handles().count(elf_handle)) return nullptr;
    return static_cast<Segment *>(elf_handle);
}

APTR open_handle(const TagItem *tags)
{
    APTR handle = nullptr;
    const TagItem *cursor = tags;
    while (const TagItem *item = next_tag(&cursor))
        if (item->tag == OET_ElfHandle)
            handle = reinterpret_cast<APTR>(static_cast<uintptr>(item->data));
    if (!handle) return nullptr;
    std::lock_guard<std::mutex> guard(elf_lock());
    opened_handles()[handle]++;
    return handle;
}

APTR OpenElfTags(ElfIFace *self, ...)
{
    va_list ap;
    va_start(ap, self);
    std::vector<TagItem> tags = collect_tags(ap);
    va_end(ap);
    return open_handle(tags.data());
}

void close_handle(APTR handle, const TagItem *tags)
{
    if (!handle) return;
    bool reclose = false;
    const TagItem *cursor = tags;
    while (const TagItem *item = next_tag(&cursor))
        if (item->tag == CET_ReClose) reclose = item->data != 0;
    // Every handle of this library is a reopened one; a close without
    // CET_ReClose would close the file itself, which dos owns.
    if (!reclose) return;
    std::lock_guard<std::mutex> guard(elf_lock());
    auto it = opened_handles().find(handle);
    if (it == opened_handles().end()) return;
    if (--it->second == 0) {
        opened_handles().erase(it);
        // Objects the handle still holds are given back to the host loader.
        auto &objects = loaded_objects();
        for (auto o = objects.begin(); o != objects.end();) {
            if (o->first.first == handle) {
                for (uint32 n = 0; n < o->second; n++) dlclose(o->first.second);
                o = objects.erase(o);
            } else {
                ++o;
            }
        }
    }
}

void CloseElfTags(ElfIFace *, APTR handle, ...)
{
    va_list ap;
    va_start(ap, handle);
    std::vector<TagItem> tags = collect_tags(ap);
    va_end(ap);
    close_handle(handle, tags.data());
}

APTR DLOpen(ElfIFace *, APTR elf_handle, const char *name, uint32 flags)
{
    if (!name || !*name) return nullptr;
    {
        std::lock_guard<std::mutex> guard(elf_lock());
        if (!opened_segment(elf_handle)) return nullptr;
    }
    std::string host_path;
    if (!resolve_name(name, host_path)) return nullptr;
    int mode = (flags & ELF32_RTLD_LAZY) ? RTLD_LAZY : RTLD_NOW;
    mode |= (flags & ELF32_RTLD_GLOBAL) ? RTLD_GLOBAL : RTLD_LOCAL;
    void *object = dlopen(host_path.c_str(), mode);
    if (!object) return nullptr;
    std::lock_guard<std::mutex> guard(elf_lock());
    if (!opened_segment(elf_handle)) {
        // The ELF handle was closed meanwhile.
        dlclose(object);
        return nullptr;
    }
    loaded_objects()[{elf_handle, object}]++;
    return object;
}

int32 DLClose(ElfIFace *, APTR elf_handle, APTR handle)
{
    std::lock_guard<std::mutex> guard(elf_lock());
    if (!opened_segment(elf_handle)) return ELF32_INVALID_HANDLE;
    auto it = loaded_objects().find({elf_handle, handle});
    if (it == loaded_objects().end()) return ELF32_INVALID_HANDLE;
    if (--it->second == 0) loaded_objects().erase(it);
    if (dlclose(handle) != 0) return ELF32_INVALID_HANDLE;
    return ELF32_NO_ERROR;
}

int32 DLSym(ElfIFace *, APTR elf_handle, APTR handle, const char *name, APTR *result)
{
    std::lock_guard<std::mutex> guard(elf_lock());
    if (!opened_segment(elf_handle)) return ELF32_INVALID_HANDLE;
    if (!loaded_objects().count({elf_handle, handle})) return ELF32_INVALID_HANDLE;
    if (!name || !*name || !result) return ELF32_INVALID_NAME;
    dlerror();
    void *address = dlsym(handle, name);
    if (!address && dlerror()) return ELF32_SYMBOL_NOT_FOUND;
    *result = address;
    return ELF32_NO_ERROR;
}

// The attribute named by the first tag (EAT_FileName: the program's file
// name in the system's syntax); further arguments are not read.
const char *GetElfAttrsTags(ElfIFace *, APTR elf_handle, uint32 tag, ...)
{
    std::lock_guard<std::mutex> guard(elf_lock());
    Segment *seg = opened_segment(elf_handle);
    if (!seg || tag != EAT_FileName) return nullptr;
    if (!seg->system_name.empty()) return seg->system_name.c_str();
    if (!seg->original_path.empty()) return seg->original_path.c_str();
    return seg->host_path.c_str();
}

APTR ElfFindSymbol(ElfIFace *, APTR elf_handle, const char *name)
{
    std::lock_guard<std::mutex> guard(elf_lock());
    Segment *seg = opened_segment(elf_handle);
    if (!seg || !seg->dl_handle || !name) return nullptr;
    return dlsym(seg->dl_handle, name);
}

// Shared-object initialisation (init 1) and finalisation (init 0) of a
// program. The host's dynamic loader has already run the initialisers of the
// program's shared objects when LoadSeg mapped it, and runs their finalisers
// when UnLoadSeg unmaps it; programs built by the SDK keep their own
// constructors in lists of their own, which the C library runs. So there is
// nothing left to run here, for any handle.
void InitSHLibs(ElfIFace *, APTR, int32)
{
}

Library *base;
Interface *main_iface;

} // namespace

void register_elf()
{
    // Version 52 revision 2: the library refuses 52.1.
    BuiltinLibrary lib;
    lib.name = "elf.library";
    lib.version = 52;
    lib.revision = 2;
    lib.create = [] {
        return make_once(base, [] {
            return new_library("elf.library", NT_LIBRARY, 52, 2,
                               "elf.library 52.2 (kelto platform)\r\n");
        });
    };
    lib.get_interface = [](Library *lib, const char *name, uint32 version) -> Interface * {
        if (std::strcmp(name, "main") != 0 || version > 1) return nullptr;
        return make_once(main_iface, [lib] {
            ElfIFace proto{};
            proto.OpenElfTags = OpenElfTags;
            proto.CloseElfTags = CloseElfTags;
            proto.DLOpen = DLOpen;
            proto.DLClose = DLClose;
            proto.GetElfAttrsTags = GetElfAttrsTags;
            proto.DLSym = DLSym;
            proto.ElfFindSymbol = ElfFindSymbol;
            proto.InitSHLibs = InitSHLibs;
            return build_interface(lib, "main", 1, proto);
        });
    };
    register_builtin(lib);
}

} // namespace plat::libs
