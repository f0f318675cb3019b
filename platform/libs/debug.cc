// exec's "debug" interface: symbol lookup over the host's dynamic loader.
//
// ObtainDebugSymbol(address, tags) describes the symbol that holds an
// address of any loaded object (programs, shared objects, libraries): its
// name and start, the address's offset from it, and the object's file. The
// record is the caller's until ReleaseDebugSymbol. Symbols the dynamic
// loader does not export (hidden ones) are not found by name; the record
// then has no name and the offset is counted from the object's start.
#include <dlfcn.h>

#include <set>

#include "libs/libs_internal.h"

namespace plat {
namespace {

constexpr uint32 kNativeModule = 2;

std::mutex &records_lock()
{
    static std::mutex *m = new std::mutex;
    return *m;
}

std::set<DebugSymbol *> &live_records()
{
    static auto *s = new std::set<DebugSymbol *>;
    return *s;
}

DebugSymbol *ObtainDebugSymbol(DebugIFace *, APTR address, const TagItem *)
{
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0) return nullptr;
    const std::size_t name_len = info.dli_sname ? std::strlen(info.dli_sname) + 1 : 0;
    const std::size_t file_len = info.dli_fname ? std::strlen(info.dli_fname) + 1 : 0;
    // One block: the record, then copies of the two names.
    char *block = new char[sizeof(DebugSymbol) + name_len + file_len];
    DebugSymbol *sym = new (block) DebugSymbol{};
    char *strings = block + sizeof(DebugSymbol);
    sym->struct_size = sizeof(DebugSymbol);
    sym->type = kNativeModule;
    if (name_len) {
        std::memcpy(strings, info.dli_sname, name_len);
        sym->name = strings;
        strings += name_len;
    }
    if (file_len) {
        std::memcpy(strings, info.dli_fname, file_len);
        sym->source_name = strings;
    }
    const uintptr at = reinterpret_cast<uintptr>(address);
    if (info.dli_sname && info.dli_saddr) {
        sym->address = info.dli_saddr;
        sym->offset = static_cast<uint32>(at - reinterpret_cast<uintptr>(info.dli_saddr));
    } else {
        sym->address = nullptr;
        sym->offset = static_cast<uint32>(at - reinterpret_cast<uintptr>(info.dli_fbase));
    }
    std::lock_guard<std::mutex> guard(records_lock());
    live_records().insert(sym);
    return sym;
}

void ReleaseDebugSymbol(DebugIFace *, DebugSymbol *symbol)
{
    if (!symbol) return;
    {
        std::lock_guard<std::mutex> guard(records_lock());
        // Only records handed out here, and each only once.
        if (!live_records().erase(symbol)) return;
    }
    symbol->~DebugSymbol();
    delete[] reinterpret_cast<char *>(symbol);
}

Interface *debug_iface;

} // namespace

Interface *make_debug_interface()
{
    return libs::make_once(debug_iface, [] {
        DebugIFace proto{};
        proto.ObtainDebugSymbol = ObtainDebugSymbol;
        proto.ReleaseDebugSymbol = ReleaseDebugSymbol;
        return libs::build_interface(&exec_base()->lib, "debug", 1, proto);
    });
}

} // namespace plat
