// exec's "debug" interface: symbol lookup over the host's dynamic loader.
//
// ObtainDebugSymbol(address, tags) describes the symbol that holds an
// address of any loaded object (programs, shared objects, libraries): its
// name and start, the address's offset from it, and the object's file. The
// record is the caller's until ReleaseDebugSymbol. Names come from the
// dynamic loader and, for functions it does not export (hidden and static
// ones, such as the library's own), from the object file's symbol table.
// An address no symbol holds gets a record without a name, its offset
// counted from the object's start.
#include <dlfcn.h>
#include <elf.h>

#include <fstream>
#include <map>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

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

// The function symbols of one object file: start offset, size and name,
// sorted by start.
struct FileSymbol {
    uint32 start;
    uint32 size;
    std::string name;
};
using SymbolTable = std::vector<FileSymbol>;

template <class T> bool read_at(std::ifstream &in, uint64_t offset, T *out, std::size_t count = 1)
{
    in.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(in.read(reinterpret_cast<char *>(out), sizeof(T) * count));
}

// Reads the .symtab of a 32-bit ELF file of the host's byte order; empty
// when the file has none.
SymbolTable read_symbols(const std::string &path)
{
    SymbolTable table;
    std::ifstream in(path, std::ios::binary);
    Elf32_Ehdr eh;
    if (!in || !read_at(in, 0, &eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_shentsize != sizeof(Elf32_Shdr))
        return table;
    std::vector<Elf32_Shdr> sections(eh.e_shnum);
    if (sections.empty() || !read_at(in, eh.e_shoff, sections.data(), sections.size())) return table;
    for (const Elf32_Shdr &sh : sections) {
        if (sh.sh_type != SHT_SYMTAB || sh.sh_link >= sections.size()) continue;
        const Elf32_Shdr &strtab = sections[sh.sh_link];
        std::vector<Elf32_Sym> syms(sh.sh_size / sizeof(Elf32_Sym));
        std::vector<char> names(strtab.sh_size + 1, '\0');
        if (syms.empty() || !read_at(in, sh.sh_offset, syms.data(), syms.size()) ||
            !read_at(in, strtab.sh_offset, names.data(), strtab.sh_size))
            return table;
        for (const Elf32_Sym &sym : syms) {
            if (ELF32_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_value == 0 ||
                sym.st_name >= strtab.sh_size)
                continue;
            table.push_back({sym.st_value, sym.st_size, names.data() + sym.st_name});
        }
    }
    std::sort(table.begin(), table.end(),
              [](const FileSymbol &a, const FileSymbol &b) { return a.start < b.start; });
    return table;
}

// The function of a file that holds `offset` (from the object's start).
const FileSymbol *file_symbol(const std::string &path, uint32 offset)
{
    static auto *cache = new std::map<std::string, SymbolTable>;
    auto it = cache->find(path);
    if (it == cache->end()) it = cache->emplace(path, read_symbols(path)).first;
    const SymbolTable &table = it->second;
    auto next = std::upper_bound(table.begin(), table.end(), offset,
                                 [](uint32 v, const FileSymbol &s) { return v < s.start; });
    if (next == table.begin()) return nullptr;
    const FileSymbol &sym = *(next - 1);
    return offset - sym.start < (sym.size ? sym.size : 1) ? &sym : nullptr;
}

DebugSymbol *ObtainDebugSymbol(DebugIFace *, APTR address, const TagItem *)
{
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0) return nullptr;
    const uintptr at = reinterpret_cast<uintptr>(address);
    std::string file_name_of_symbol;
    uintptr file_symbol_start = 0;
    if (!info.dli_sname && info.dli_fname) {
        std::lock_guard<std::mutex> guard(records_lock());
        const uint32 offset = static_cast<uint32>(at - reinterpret_cast<uintptr>(info.dli_fbase));
        if (const FileSymbol *fs = file_symbol(info.dli_fname, offset)) {
            file_name_of_symbol = fs->name;
            file_symbol_start = reinterpret_cast<uintptr>(info.dli_fbase) + fs->start;
        }
    }
    if (!file_name_of_symbol.empty()) {
        info.dli_sname = file_name_of_symbol.c_str();
        info.dli_saddr = reinterpret_cast<void *>(file_symbol_start);
    }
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
