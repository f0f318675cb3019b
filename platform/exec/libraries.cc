// Libraries, devices, resources and interfaces, and the loader of library
// files. OpenLibrary, CloseLibrary, RemLibrary, OpenDevice and CloseDevice
// run the library's own Open, Close and Expunge under Forbid, as the real
// system does; a library that waits inside them breaks the Forbid.
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "exec_internal.h"
#include "exec_methods.h"
#include "libs/libs.h"

namespace plat {
namespace {

// The kind decides who does the counting: a loaded library runs its own Open, Close and
// LibExpunge, while for the others open_count is changed here.
enum class Kind { builtin, loaded, added, resource };

// Ties a library base to what the platform knows of it. For built-in, loaded and added libraries
// platform_private points back to the record, and record_of relies on that.
struct LibRecord {
    LibRecord(Kind k, std::string n) : kind(k), name(std::move(n)) {}
    Kind kind;
    // For a loaded library this is the file part of the name first asked for, which may differ
    // from the node's own name; find_listed accepts either.
    std::string name;            // name the library is opened by
    Library *base = nullptr;
    const BuiltinLibrary *def = nullptr;
    Segment *segment = nullptr;  // a loaded library's file
    std::vector<Interface *> interfaces;
    // Points to one of the entries of `interfaces`, so it is not freed separately and is cleared
    // along with them.
    LibraryManagerInterface *manager = nullptr;
    bool deleted = false;        // DeleteLibrary took the node off the list
};

std::mutex lib_lock; // the lists below (never held across a call into a library)
std::vector<LibRecord *> libraries; // the system list of libraries and devices
std::vector<LibRecord *> resources;
// Holds the records that are still valid, including those not in `libraries`: one whose init is
// still running, or one whose node DeleteLibrary has removed.
std::unordered_set<LibRecord *> records;
std::unordered_set<Segment *> segments;

std::mutex &registry_mutex()
{
    static std::mutex m;
    return m;
}
// The entries are held by pointer, so the addresses find_builtin hands out, which records keep in
// `def`, stay valid while the vector grows.
std::vector<std::unique_ptr<BuiltinLibrary>> &registry()
{
    static std::vector<std::unique_ptr<BuiltinLibrary>> r;
    return r;
}

const BuiltinLibrary *find_builtin(const char *name)
{
    std::lock_guard<std::mutex> g(registry_mutex());
    for (auto &b : registry())
        if (std::strcmp(b->name, name) == 0) return b.get();
    return nullptr;
}

// "LIBS:sub/foo.library" gives "foo.library"; a name that ends in a colon or slash gives an empty
// string.
const char *file_part(const char *name)
{
    const char *p = name;
    for (const char *s = name; *s; s++)
        if (*s == ':' || *s == '/') p = s + 1;
    return p;
}

LibRecord *record_of(const Library *lib)
{
    if (!lib) return nullptr;
    LibRecord *rec = static_cast<LibRecord *>(lib->platform_private);
    std::lock_guard<std::mutex> g(lib_lock);
    // The address is looked up in `records` before rec->base is read, so a leftover
    // platform_private is not followed. The second test rejects a record that belongs to another
    // base, or whose base DeleteLibrary has cleared.
    if (!records.count(rec) || rec->base != lib) return nullptr;
    return rec;
}

// The caller holds lib_lock.
LibRecord *find_listed(const std::vector<LibRecord *> &list, const char *name)
{
    for (LibRecord *r : list) {
        if (r->name == name) return r;
        if (r->base && r->base->node.name && std::strcmp(r->base->node.name, name) == 0) return r;
    }
    return nullptr;
}

// Creates the base of a built-in library on first use.
LibRecord *instantiate_builtin(const BuiltinLibrary *def, Kind kind)
{
    if (!def->create) return nullptr;
    // create runs without lib_lock, which is taken only to enter the finished record. Both callers
    // hold Forbid from their lookup up to this point.
    Library *base = def->create();
    if (!base) return nullptr;
    LibRecord *rec = new LibRecord(kind, def->name);
    rec->base = base;
    rec->def = def;
    if (!base->node.name) base->node.name = def->name;
    // Values set by create win. The revision goes with the version: a base that brings its own
    // version keeps its own revision, even 0.
    if (!base->version) {
        base->version = def->version;
        base->revision = def->revision;
    }
    base->platform_private = rec;
    std::lock_guard<std::mutex> g(lib_lock);
    records.insert(rec);
    (kind == Kind::resource ? resources : libraries).push_back(rec);
    return rec;
}

uint32 default_obtain(Interface *self)
{
    return __atomic_add_fetch(&self->data.ref_count, 1, __ATOMIC_SEQ_CST);
}

uint32 default_release(Interface *self)
{
    // Nothing is freed when the count reaches 0; the interface lives until free_interfaces
    // releases it.
    return __atomic_sub_fetch(&self->data.ref_count, 1, __ATOMIC_SEQ_CST);
}

void free_interfaces(LibRecord *rec)
{
    // One free is enough for each: make_interface puts the record, the method table and the name
    // into a single block.
    for (Interface *i : rec->interfaces) std::free(i);
    rec->interfaces.clear();
    rec->manager = nullptr;
}

// Takes a loaded library off the system and unloads its file.
void unload(LibRecord *rec)
{
    {
        // The record leaves the lists first, so no lookup can find it while its parts are freed.
        // The lock is let go again before unregister_segment, which takes it itself.
        std::lock_guard<std::mutex> g(lib_lock);
        libraries.erase(std::remove(libraries.begin(), libraries.end(), rec), libraries.end());
        records.erase(rec);
    }
    // When `deleted` is set, DeleteLibrary has already freed the base.
    if (!rec->deleted) std::free(rec->base);
    free_interfaces(rec);
    if (Segment *seg = rec->segment) {
        unregister_segment(seg);
        // The node's name and the method pointers lie in this file, so it is closed only after the
        // base and the interfaces are gone. None of the library's own code may still be running at
        // this point.
        if (seg->dl_handle) dlclose(seg->dl_handle);
        // With private_copy set, host_path names the copy made for this load; the library's
        // original file is left alone.
        if (seg->private_copy) unlink(seg->host_path.c_str());
        delete seg;
    }
    delete rec;
}

// The record of a loaded library whose file is `seglist`.
LibRecord *record_of_segment(BPTR seglist)
{
    // `seglist` is only compared, not followed, so any value may be passed. The search goes
    // through `records` because a library that called DeleteLibrary is no longer in the system
    // list.
    std::lock_guard<std::mutex> g(lib_lock);
    for (LibRecord *r : records)
        if (r->segment && segment_to_bptr(r->segment) == seglist) return r;
    return nullptr;
}

void unload_segment(BPTR seglist, const char *caller)
{
    // Zero is the library's way of saying that it stays loaded.
    if (!seglist) return;
    if (LibRecord *rec = record_of_segment(seglist)) {
        unload(rec);
        return;
    }
    debug_printf("%s: the library returned an unknown segment list 0x%08lx\n", caller,
                 static_cast<unsigned long>(seglist));
}

// Loads a library file: its resident tag, its creation tags, the library
// node and the interfaces, then the library's init.
LibRecord *load_library(const char *name)
{
    // A name with a colon is used as it stands; "foo.library" becomes "LIBS:foo.library".
    std::string system_name = std::strchr(name, ':') ? std::string(name)
                                                     : std::string("LIBS:") + name;
    std::string host;
    struct stat st;
    if (!resolve_name(system_name.c_str(), host) || stat(host.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return nullptr;
    std::string copy;
    bool unreadable;
    void *handle = map_private(host, "lib", copy, unreadable);
    if (!handle) {
        debug_printf("OpenLibrary: %s cannot be loaded: %s\n", system_name.c_str(),
                     unreadable ? "it cannot be copied" : dlerror());
        return nullptr;
    }
    const Resident *rt = static_cast<const Resident *>(dlsym(handle, RESIDENT_SYMBOL));
    // The tag has to point to itself, and it must be an auto-init tag with a non-null `init`,
    // because `init` is read as a tag list right below. From here until the Segment takes them
    // over, a failing path has to close the handle and delete the copy.
    if (!rt || rt->match_word != RTC_MATCHWORD || rt->match_tag != rt ||
        !(rt->flags & RTF_AUTOINIT) || !rt->init) {
        debug_printf("OpenLibrary: %s has no valid resident tag\n", system_name.c_str());
        dlclose(handle);
        if (!copy.empty()) unlink(copy.c_str());
        return nullptr;
    }
    const TagItem *ctags = static_cast<const TagItem *>(rt->init);
    uint32 data_size = tag_data(ctags, CLT_DataSize, 0);
    const void *const *iface_lists = reinterpret_cast<const void *const *>(
        static_cast<uintptr>(tag_data(ctags, CLT_Interfaces, 0)));
    using InitFn = Library *(*)(Library *, BPTR, ExecIFace *);
    InitFn init = reinterpret_cast<InitFn>(static_cast<uintptr>(tag_data(ctags, CLT_InitFunc, 0)));

    // The library's own data_size bytes follow directly after the Library node. Everything starts
    // as zero, open_count included.
    Library *base = static_cast<Library *>(std::calloc(1, sizeof(Library) + data_size));
    if (!base) {
        dlclose(handle);
        if (!copy.empty()) unlink(copy.c_str());
        return nullptr;
    }
    base->node.type = rt->type ? rt->type : uint8(NT_LIBRARY);
    base->node.pri = rt->pri;
    // The name and the id string are not copied; they point into the loaded file and are valid
    // only while it stays open.
    base->node.name = rt->name;
    base->version = rt->version;
    base->id_string = rt->id_string;
    // The field has 16 bits, so a larger size is stored as 65535 instead of wrapping around.
    base->pos_size = static_cast<uint16>(std::min<uint32>(sizeof(Library) + data_size, 0xFFFF));

    LibRecord *rec = new LibRecord(Kind::loaded, file_part(name));
    rec->base = base;
    base->platform_private = rec;
    for (const void *const *l = iface_lists; l && *l; l++) {
        const TagItem *it = static_cast<const TagItem *>(*l);
        const char *iname = reinterpret_cast<const char *>(
            static_cast<uintptr>(tag_data(it, MIT_Name, 0)));
        void *const *vec = reinterpret_cast<void *const *>(
            static_cast<uintptr>(tag_data(it, MIT_VectorTable, 0)));
        // An incomplete interface description is passed over and does not fail the load by itself;
        // only a missing "__library" does, further down.
        if (!iname || !vec) continue;
        std::vector<void *> methods;
        // The table ends at -1, not at null. Null entries are kept, so the methods after them stay
        // in their slots.
        for (void *const *v = vec; *v != reinterpret_cast<void *>(-1); v++) methods.push_back(*v);
        Interface *iface = make_interface(base, iname, tag_data(it, MIT_Version, 1), methods);
        iface->data.flags = tag_data(it, MIT_Flags, 0);
        rec->interfaces.push_back(iface);
        if (std::strcmp(iname, "__library") == 0)
            rec->manager = reinterpret_cast<LibraryManagerInterface *>(iface);
    }
    // From here on the Segment owns the handle and the copy, and unload() releases everything in
    // one go.
    Segment *seg = new Segment;
    seg->dl_handle = handle;
    seg->host_path = copy.empty() ? host : copy;
    seg->private_copy = !copy.empty();
    seg->original_path = host;
    seg->system_name = system_name;
    seg->is_program = false;
    rec->segment = seg;
    register_segment(seg);
    {
        // Entered before init runs, so that calls init makes with its own base, such as
        // GetInterface or DeleteLibrary, find the record. Other tasks can open it by name only
        // once it is in `libraries`, after init has succeeded.
        std::lock_guard<std::mutex> g(lib_lock);
        records.insert(rec);
    }

    Library *result = (init && rec->manager) ? init(base, segment_to_bptr(seg), &exec_iface)
                                             : nullptr;
    // The result of init is only tested for null; the record keeps the base allocated above. If
    // init called DeleteLibrary before failing, `deleted` keeps unload() from freeing the base
    // twice.
    if (!result) {
        if (!rec->manager) debug_printf("OpenLibrary: %s has no \"__library\" interface\n",
                                        system_name.c_str());
        unload(rec);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(lib_lock);
    libraries.push_back(rec);
    return rec;
}

// Permits again on every way out of the scope. The guards nest: OpenLibrary holds one while
// find_library takes another.
struct ForbidGuard {
    ForbidGuard() { exec::Forbid(&exec_iface); }
    ~ForbidGuard() { exec::Permit(&exec_iface); }
};

// The library called `name`: in the system list, a built-in, or a file.
// Under Forbid, so that a library is made or loaded only once.
LibRecord *find_library(const char *name, bool load)
{
    ForbidGuard forbid;
    // The lists and the built-ins are searched by the short name, so a library already present is
    // returned whatever path is asked for; the full name matters only for loading a file.
    const char *short_name = file_part(name);
    {
        // Held for the search only: instantiate_builtin and load_library take lib_lock themselves.
        std::lock_guard<std::mutex> g(lib_lock);
        if (LibRecord *r = find_listed(libraries, short_name)) return r;
    }
    if (const BuiltinLibrary *def = find_builtin(short_name))
        return instantiate_builtin(def, Kind::builtin);
    return load ? load_library(name) : nullptr;
}

ExecBase exec_base_record;

} // namespace

void register_builtin(const BuiltinLibrary &lib)
{
    std::lock_guard<std::mutex> g(registry_mutex());
    // Stores a copy of the description. If two share a name, find_builtin returns the one
    // registered first.
    registry().push_back(std::make_unique<BuiltinLibrary>(lib));
}

ExecBase *exec_base()
{
    return &exec_base_record;
}

ExecIFace *iexec()
{
    return &exec_iface;
}

Interface *make_interface(Library *lib, const char *name, uint32 version,
                          const std::vector<void *> &methods)
{
    // There are at least four slots, so the Obtain and Release entries exist even for an empty
    // table. With two methods the name starts after four slots, while method_count still says 2;
    // the spare slots are null from calloc.
    std::size_t count = std::max<std::size_t>(methods.size(), 4);
    std::size_t name_len = std::strlen(name) + 1;
    std::size_t size = sizeof(InterfaceData) + count * sizeof(void *);
    uint8 *mem = static_cast<uint8 *>(std::calloc(1, size + name_len));
    if (!mem) return nullptr;
    Interface *iface = reinterpret_cast<Interface *>(mem);
    char *name_copy = reinterpret_cast<char *>(mem + size);
    std::memcpy(name_copy, name, name_len);
    iface->data.node.type = NT_INTERFACE;
    iface->data.node.name = name_copy;
    iface->data.lib_base = lib;
    // Starts at zero because GetInterface calls Obtain on what it hands out, which brings the
    // count to 1.
    iface->data.ref_count = 0;
    iface->data.version = version;
    iface->data.flags = IFLF_NONE;
    iface->data.method_count = static_cast<uint32>(methods.size());
    void **vec = reinterpret_cast<void **>(mem + sizeof(InterfaceData));
    for (std::size_t i = 0; i < methods.size(); i++) vec[i] = methods[i];
    // A table may leave its first two slots null and gets plain reference counting in their place.
    if (!vec[0]) vec[0] = reinterpret_cast<void *>(&default_obtain);
    if (!vec[1]) vec[1] = reinterpret_cast<void *>(&default_release);
    return iface;
}

BPTR segment_to_bptr(Segment *seg)
{
    // The handle is simply the address of the Segment; segment_from_bptr turns it back.
    return static_cast<BPTR>(reinterpret_cast<uintptr>(seg));
}

void register_segment(Segment *seg)
{
    std::lock_guard<std::mutex> g(lib_lock);
    segments.insert(seg);
}

void unregister_segment(Segment *seg)
{
    std::lock_guard<std::mutex> g(lib_lock);
    segments.erase(seg);
}

Segment *segment_from_bptr(BPTR seglist)
{
    Segment *seg = reinterpret_cast<Segment *>(static_cast<uintptr>(seglist));
    std::lock_guard<std::mutex> g(lib_lock);
    // The address is checked against the registered segments without being followed, so a stale or
    // made-up handle gives null.
    return segments.count(seg) ? seg : nullptr;
}

std::vector<std::string> libraries_shutdown()
{
    // Expunging one library may close others that it had opened, which only then reach a count of
    // zero, so passes are repeated until one unloads nothing.
    for (bool progress = true; progress;) {
        progress = false;
        std::vector<LibRecord *> loaded;
        {
            // The candidates are gathered first because RemLibrary takes lib_lock itself and
            // changes the list.
            std::lock_guard<std::mutex> g(lib_lock);
            for (LibRecord *r : libraries)
                if (r->kind == Kind::loaded && r->base->open_count == 0) loaded.push_back(r);
        }
        for (LibRecord *r : loaded) {
            if (record_of(r->base) != r) continue;
            // A library may refuse to go and return 0. Counting that as progress would keep the
            // outer loop running forever.
            if (exec::RemLibrary(&exec_iface, r->base)) progress = true;
        }
    }
    std::vector<std::string> still_open;
    std::lock_guard<std::mutex> g(lib_lock);
    for (LibRecord *r : libraries)
        if (r->kind == Kind::loaded) still_open.push_back(r->name);
    return still_open;
}

// Fills in exec's own base and interface. Neither is entered in `libraries`, which is why the
// open, close and find calls test for exec first.
void exec_init()
{
    ExecBase &eb = exec_base_record;
    eb.lib.node.type = NT_LIBRARY;
    eb.lib.node.name = "exec.library";
    eb.lib.version = 52;
    eb.lib.revision = 1;
    eb.lib.id_string = "exec.library 52.1 (simulated)\r\n";
    eb.lib.open_count = 1;
    eb.main_interface = &exec_iface;
    exec_iface.data.node.type = NT_INTERFACE;
    exec_iface.data.node.name = "main";
    exec_iface.data.lib_base = &eb.lib;
    exec_iface.data.version = 1;
    exec_iface.data.ref_count = 1;
}

namespace {
std::vector<std::string> &withheld()
{
    static std::vector<std::string> names;
    return names;
}

bool is_withheld(const char *name)
{
    // Case is ignored and only the file part of the request counts: withholding "Foo.library" also
    // blocks "LIBS:foo.library". The withheld name is not shortened, so it has to be given without
    // a path.
    for (const std::string &w : withheld())
        if (strcasecmp(w.c_str(), file_part(name)) == 0) return true;
    return false;
}
} // namespace

void withhold_library(const std::string &name)
{
    // The list has no lock, so names must be added before other threads start opening libraries.
    withheld().push_back(name);
}

namespace exec {

Library *OpenLibrary(ExecIFace *, const char *name, uint32 version)
{
    if (!name || is_withheld(name)) return nullptr;
    // exec is returned without being counted. Its version is 52, so a request for 53 gets null.
    if (std::strcmp(file_part(name), "exec.library") == 0)
        return version <= exec_base_record.lib.version ? &exec_base_record.lib : nullptr;
    ForbidGuard forbid;
    LibRecord *rec = find_library(name, true);
    // A version that is too low fails the open, but a library loaded for this request stays in the
    // list with its count unchanged.
    if (!rec || !rec->base || rec->base->version < version) return nullptr;
    if (rec->kind == Kind::loaded) {
        // The library's own Open does the counting, and the caller gets whatever it returns, null
        // included.
        Library *lib = rec->manager->Open(rec->manager, version);
        return lib;
    }
    rec->base->open_count++;
    return rec->base;
}

APTR CloseLibrary(ExecIFace *, Library *lib)
{
    if (!lib || lib == &exec_base_record.lib) return nullptr;
    ForbidGuard forbid;
    LibRecord *rec = record_of(lib);
    if (!rec) {
        debug_printf("CloseLibrary: 0x%08lx is not an open library\n",
                     static_cast<unsigned long>(reinterpret_cast<uintptr>(lib)));
        return nullptr;
    }
    if (rec->kind == Kind::loaded) {
        // Close returns its segment when the library expunges itself with this close.
        // unload_segment then deletes `rec`, so neither it nor `lib` may be used afterwards; the
        // value returned is just a number by then.
        BPTR seg = rec->manager->Close(rec->manager);
        unload_segment(seg, "CloseLibrary");
        return reinterpret_cast<APTR>(static_cast<uintptr>(seg));
    }
    // A close too many leaves the count at 0.
    if (lib->open_count > 0) lib->open_count--;
    return nullptr;
}

Interface *GetInterface(ExecIFace *, Library *lib, const char *name, uint32 version,
                        const TagItem *)
{
    if (!lib || !name) return nullptr;
    Interface *iface = nullptr;
    if (lib == &exec_base_record.lib) {
        if (std::strcmp(name, "main") == 0)
            iface = reinterpret_cast<Interface *>(&exec_iface);
        else if (std::strcmp(name, "debug") == 0)
            iface = make_debug_interface();
    } else if (LibRecord *rec = record_of(lib)) {
        if (rec->kind == Kind::loaded) {
            for (Interface *i : rec->interfaces)
                if (std::strcmp(i->data.node.name, name) == 0) iface = i;
        } else if (rec->def && rec->def->get_interface) {
            iface = rec->def->get_interface(lib, name, version);
        }
    }
    // The version is checked before Obtain, so a refused request leaves no reference behind.
    if (!iface || iface->data.version < version) return nullptr;
    iface->Obtain(iface);
    return iface;
}

void DropInterface(ExecIFace *, Interface *iface)
{
    if (iface) iface->Release(iface);
}

void AddLibrary(ExecIFace *, Library *lib)
{
    if (!lib) return;
    LibRecord *rec = new LibRecord(Kind::added, lib->node.name ? lib->node.name : "");
    // The base stays the caller's memory: RemLibrary and DeleteLibrary free only the record of an
    // added library.
    rec->base = lib;
    lib->platform_private = rec;
    std::lock_guard<std::mutex> g(lib_lock);
    records.insert(rec);
    libraries.push_back(rec);
}

uint32 RemLibrary(ExecIFace *, Library *lib)
{
    ForbidGuard forbid;
    LibRecord *rec = record_of(lib);
    if (!rec) return 0;
    if (rec->kind == Kind::loaded) {
        // The library decides whether it goes: a zero result keeps it loaded, and a nonzero one
        // has unload_segment free it.
        BPTR seg = rec->manager->LibExpunge(rec->manager);
        unload_segment(seg, "RemLibrary");
        return seg;
    }
    if (rec->kind == Kind::added && lib->open_count == 0) {
        std::lock_guard<std::mutex> g(lib_lock);
        libraries.erase(std::remove(libraries.begin(), libraries.end(), rec), libraries.end());
        records.erase(rec);
        delete rec;
    }
    // Zero is also the answer when an added library has been removed, since it has no segment.
    // Built-in libraries are left in place.
    return 0;
}

void DeleteLibrary(ExecIFace *, Library *lib)
{
    LibRecord *rec = record_of(lib);
    if (!rec) return;
    std::lock_guard<std::mutex> g(lib_lock);
    libraries.erase(std::remove(libraries.begin(), libraries.end(), rec), libraries.end());
    if (rec->kind == Kind::loaded) {
        // The record stays until the file is unloaded; the node goes now.
        rec->deleted = true;
        // With a null base record_of no longer accepts the record, yet unload_segment can still
        // find it by its segment. The file must stay mapped here, as the library's own expunge
        // code may be the caller and has to return.
        rec->base = nullptr;
        std::free(lib);
    } else if (rec->kind == Kind::added) {
        records.erase(rec);
        delete rec;
    }
}

Library *FindLibrary(ExecIFace *, const char *name)
{
    if (!name) return nullptr;
    if (std::strcmp(file_part(name), "exec.library") == 0) return &exec_base_record.lib;
    // May create a built-in library on first use, but loads no file and does not raise open_count.
    LibRecord *rec = find_library(name, false);
    return rec ? rec->base : nullptr;
}

// Resources ------------------------------------------------------------------

void AddResource(ExecIFace *, APTR resource)
{
    // The resource must begin with a Library node. platform_private is not set here, so
    // RemResource finds the record by comparing addresses.
    Library *lib = static_cast<Library *>(resource);
    if (!lib) return;
    LibRecord *rec = new LibRecord(Kind::resource, lib->node.name ? lib->node.name : "");
    rec->base = lib;
    std::lock_guard<std::mutex> g(lib_lock);
    records.insert(rec);
    resources.push_back(rec);
}

void RemResource(ExecIFace *, APTR resource)
{
    std::lock_guard<std::mutex> g(lib_lock);
    for (auto it = resources.begin(); it != resources.end(); ++it) {
        if ((*it)->base == resource) {
            // Saved before the erase, which invalidates the iterator; for the same reason the
            // function returns at once instead of continuing the loop.
            LibRecord *rec = *it;
            resources.erase(it);
            records.erase(rec);
            delete rec;
            return;
        }
    }
}

APTR OpenResource(ExecIFace *, const char *name)
{
    if (!name) return nullptr;
    {
        std::lock_guard<std::mutex> g(lib_lock);
        for (LibRecord *r : resources)
            if (r->base->node.name && std::strcmp(r->base->node.name, name) == 0) return r->base;
    }
    if (const BuiltinLibrary *def = find_builtin(name)) {
        ForbidGuard forbid;
        {
            std::lock_guard<std::mutex> g(lib_lock);
            // Searched again under Forbid, as another task may have made the resource since the
            // first search.
            if (LibRecord *r = find_listed(resources, name)) return r->base;
        }
        LibRecord *rec = instantiate_builtin(def, Kind::resource);
        return rec ? rec->base : nullptr;
    }
    return nullptr;
}

// Devices and I/O ----------------------------------------------------------------

namespace {
const BuiltinLibrary *device_def(IORequest *req)
{
    if (!req || !req->device) return nullptr;
    LibRecord *rec = record_of(&req->device->lib);
    // Null also for a library entered with AddLibrary, which has no built-in description; the I/O
    // calls then answer IOERR_NOCMD.
    return rec ? rec->def : nullptr;
}
} // namespace

int32 OpenDevice(ExecIFace *, const char *name, uint32 unit, IORequest *req, uint32 flags)
{
    if (!name || !req) return IOERR_OPENFAIL;
    ForbidGuard forbid;
    LibRecord *rec = find_library(name, false);
    if (!rec || !rec->def || !rec->def->open_device) {
        req->error = IOERR_OPENFAIL;
        return IOERR_OPENFAIL;
    }
    // Filled in before open_device runs, so that the device finds its base in the request.
    req->device = reinterpret_cast<Device *>(rec->base);
    // The unit is kept in 16 bits here, while open_device receives the full number.
    req->message.reserved = static_cast<uint16>(unit);
    req->error = 0;
    int32 err = rec->def->open_device(req, unit, flags);
    if (err != 0) {
        // Cleared on failure so that a later CloseDevice does nothing and SendIO answers with an
        // error.
        req->device = nullptr;
        req->error = static_cast<int8>(err);
        return err;
    }
    rec->base->open_count++;
    return 0;
}

void CloseDevice(ExecIFace *, IORequest *req)
{
    if (!req || !req->device) return;
    ForbidGuard forbid;
    LibRecord *rec = record_of(&req->device->lib);
    if (!rec) return;
    if (rec->def && rec->def->close_device) rec->def->close_device(req);
    if (rec->base->open_count > 0) rec->base->open_count--;
    // Makes a second CloseDevice of the same request return at once without lowering the count
    // again.
    req->device = nullptr;
}

void SendIO(ExecIFace *, IORequest *req)
{
    const BuiltinLibrary *def = device_def(req);
    req->flags = 0;
    if (!def || !def->begin_io) {
        req->error = IOERR_NOCMD;
        // The request is still replied, so a sender waiting at its port gets it back together with
        // the error.
        reply_io(req);
        return;
    }
    // Must come before begin_io: a device may finish the request inside that call, and marking it
    // afterwards would make a completed request look busy, with WaitIO waiting on it.
    mark_in_progress(req);
    def->begin_io(req);
}

int32 WaitIO(ExecIFace *, IORequest *req)
{
    if (!req) return IOERR_NOCMD;
    wait_io_done(req);
    // Takes the finished request off its reply port, so that it does not turn up there again as a
    // message.
    take_completed(req);
    return req->error;
}

int32 DoIO(ExecIFace *self, IORequest *req)
{
    const BuiltinLibrary *def = device_def(req);
    if (!def || !def->begin_io) {
        // Unlike SendIO this path sends no reply; the caller gets the error directly.
        req->error = IOERR_NOCMD;
        return IOERR_NOCMD;
    }
    req->flags = IOF_QUICK;
    mark_in_progress(req);
    def->begin_io(req);
    return WaitIO(self, req);
}

IORequest *CheckIO(ExecIFace *, IORequest *req)
{
    // Only looks: a finished request stays on its reply port until WaitIO or the caller takes it
    // off.
    return io_in_progress(req) ? nullptr : req;
}

int32 AbortIO(ExecIFace *, IORequest *req)
{
    // A null or already finished request gives 0. A device without abort_io gives IOERR_NOCMD and
    // its request runs on.
    if (!req || !io_in_progress(req)) return 0;
    const BuiltinLibrary *def = device_def(req);
    if (!def || !def->abort_io) return IOERR_NOCMD;
    return def->abort_io(req);
}

} // namespace exec
} // namespace plat
