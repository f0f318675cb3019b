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
// ELF handle it was opened with. Every program (ELF handle) maps a private
// copy of an object, as LoadSeg does for programs, so that two programs that
// open the same object each have its data (and its start-up) of their own;
// the objects it needs in turn are mapped once for everybody.
//
// An object built with the SDK keeps its constructors and destructors in
// lists of its own and has two entries for them: `__shlib_init` (ExecBase *)
// runs once per mapping, on the opening task, before DLOpen returns (a result
// of 0 refuses the open); `__shlib_fini` runs once before that mapping goes:
// at the last DLClose, or, for an object its program left open, when the
// program's finalisers run (InitSHLibs with init 0), while the program can
// still use its C library.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <utility>

#include "dos/dos_internal.h"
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

// Opens through DLOpen of one host object, by every ELF handle together, and
// whether its finalising entry is still due. `order` counts mappings, so
// that objects are finalised in the opposite order of their start-up.
struct object_state {
    uint32 opens = 0;
    bool finalise_due = false;
    uint64 order = 0;
};

std::map<void *, object_state> &object_states()
{
    static auto *m = new std::map<void *, object_state>;
    return *m;
}

uint64 next_order;

// The private copies: the mapped copy of each object, and the copy each
// program maps of a file (by its host path).
std::map<void *, std::string> &copy_of_object()
{
    static auto *m = new std::map<void *, std::string>;
    return *m;
}
std::map<std::pair<APTR, std::string>, std::string> &program_copies()
{
    static auto *m = new std::map<std::pair<APTR, std::string>, std::string>;
    return *m;
}
std::atomic<uint32> next_copy{1};

// The object is unmapped by everybody: its copy goes (call with elf_lock).
void forget_copy(void *object)
{
    auto it = copy_of_object().find(object);
    if (it == copy_of_object().end()) return;
    unlink(it->second.c_str());
    for (auto p = program_copies().begin(); p != program_copies().end();)
        p = p->second == it->second ? program_copies().erase(p) : std::next(p);
    copy_of_object().erase(it);
}

// Held around an object's start-up and finalising entries and the counting
// that decides on them, so that no open sees an object half started; taken
// before elf_lock. Recursive: an object's constructors may open objects.
std::recursive_mutex &entry_lock()
{
    static auto *m = new std::recursive_mutex;
    return *m;
}

using shlib_init_fn = int32 (*)(ExecBase *);
using shlib_fini_fn = void (*)();

void finalise(void *object)
{
    if (auto fini = reinterpret_cast<shlib_fini_fn>(dlsym(object, "__shlib_fini"))) fini();
}

// Takes `count` opens of an object away (call with elf_lock held); true when
// they were the last and its finalising entry is due.
bool drop_opens(void *object, uint32 count)
{
    auto it = object_states().find(object);
    if (it == object_states().end()) return false;
    if (it->second.opens > count) {
        it->second.opens -= count;
        return false;
    }
    const bool due = it->second.finalise_due;
    object_states().erase(it);
    forget_copy(object);
    return due;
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
    std::lock_guard<std::recursive_mutex> entries(entry_lock());
    std::lock_guard<std::mutex> guard(elf_lock());
    auto it = opened_handles().find(handle);
    if (it == opened_handles().end()) return;
    if (--it->second == 0) {
        opened_handles().erase(it);
        // Objects the handle still holds are given back to the host loader.
        // Their finalising entries are not run here: the program's C library
        // has already gone (they ran with the program's finalisers).
        auto &objects = loaded_objects();
        for (auto o = objects.begin(); o != objects.end();) {
            if (o->first.first == handle) {
                drop_opens(o->first.second, o->second);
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
    // The program's own copy: the one it has mapped already, or a new one.
    std::string copy;
    {
        std::lock_guard<std::mutex> guard(elf_lock());
        auto it = program_copies().find({elf_handle, host_path});
        if (it != program_copies().end()) copy = it->second;
    }
    const bool fresh = copy.empty();
    if (fresh) {
        const std::string leaf = host_path.substr(host_path.rfind('/') + 1);
        copy = temp_dir() + "/dl" + std::to_string(next_copy++) + "-" + leaf;
        std::error_code ec;
        if (!std::filesystem::copy_file(host_path, copy,
                                        std::filesystem::copy_options::overwrite_existing, ec))
            return nullptr;
    }
    void *object = dlopen(copy.c_str(), mode);
    if (!object) {
        if (fresh) unlink(copy.c_str());
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> entries(entry_lock());
    bool first;
    {
        std::lock_guard<std::mutex> guard(elf_lock());
        if (fresh) {
            copy_of_object()[object] = copy;
            program_copies().emplace(std::make_pair(elf_handle, host_path), copy);
        }
        if (!opened_segment(elf_handle)) {
            // The ELF handle was closed meanwhile.
            if (!object_states().count(object)) forget_copy(object);
            dlclose(object);
            return nullptr;
        }
        loaded_objects()[{elf_handle, object}]++;
        object_state &state = object_states()[object];
        first = state.opens++ == 0;
        if (first) state.order = ++next_order;
    }
    if (!first) return object;
    auto init = reinterpret_cast<shlib_init_fn>(dlsym(object, "__shlib_init"));
    const bool ready = !init || init(exec_base()) != 0;
    std::lock_guard<std::mutex> guard(elf_lock());
    if (ready) {
        if (init) object_states()[object].finalise_due = true;
        return object;
    }
    // The object cannot be used: the open is taken back.
    auto it = loaded_objects().find({elf_handle, object});
    if (it != loaded_objects().end() && --it->second == 0) loaded_objects().erase(it);
    drop_opens(object, 1);
    dlclose(object);
    return nullptr;
}

int32 DLClose(ElfIFace *, APTR elf_handle, APTR handle)
{
    std::lock_guard<std::recursive_mutex> entries(entry_lock());
    bool due;
    {
        std::lock_guard<std::mutex> guard(elf_lock());
        if (!opened_segment(elf_handle)) return ELF32_INVALID_HANDLE;
        auto it = loaded_objects().find({elf_handle, handle});
        if (it == loaded_objects().end()) return ELF32_INVALID_HANDLE;
        if (--it->second == 0) loaded_objects().erase(it);
        due = drop_opens(handle, 1);
    }
    if (due) finalise(handle);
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
// constructors in lists of their own, which the C library runs, and objects
// opened with DLOpen are started when they are opened. What is left is the
// finalisation of the objects the program still holds open (and nobody
// else does), last opened first; they stay mapped until the handle closes.
void InitSHLibs(ElfIFace *, APTR elf_handle, int32 init)
{
    if (init) return;
    std::lock_guard<std::recursive_mutex> entries(entry_lock());
    std::vector<std::pair<uint64, void *>> due;
    {
        std::lock_guard<std::mutex> guard(elf_lock());
        if (!opened_segment(elf_handle)) return;
        for (const auto &o : loaded_objects()) {
            if (o.first.first != elf_handle) continue;
            auto it = object_states().find(o.first.second);
            if (it == object_states().end() || !it->second.finalise_due ||
                it->second.opens != o.second)
                continue;
            it->second.finalise_due = false;
            due.emplace_back(it->second.order, o.first.second);
        }
    }
    std::sort(due.begin(), due.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &d : due) finalise(d.second);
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
