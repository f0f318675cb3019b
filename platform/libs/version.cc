// version.library: only its version and revision, which tell programs the
// system's release; its interface has the four standard methods alone. The
// host variable KELTO_VERSION_LIBRARY ("version.revision", read when the
// library is first opened) stands in for another release of the system.
#include <cstdlib>

#include "libs/libs_internal.h"

namespace plat::libs {
namespace {

constexpr uint16 kVersion = 53;
constexpr uint16 kRevision = 1;

// The release to answer: KELTO_VERSION_LIBRARY when it is "v.r" with both
// numbers below 65536, else 53.1.
void release(uint16 &version, uint16 &revision)
{
    version = kVersion;
    revision = kRevision;
    const char *v = std::getenv("KELTO_VERSION_LIBRARY");
    if (!v) return;
    char *end = nullptr;
    const unsigned long ver = std::strtoul(v, &end, 10);
    if (end == v || *end != '.') return;
    const char *r = end + 1;
    const unsigned long rev = std::strtoul(r, &end, 10);
    if (end == r || *end || ver > 0xFFFF || rev > 0xFFFF) return;
    version = static_cast<uint16>(ver);
    revision = static_cast<uint16>(rev);
}

struct VersionIFace {
    InterfaceData data;
    uint32 (*Obtain)(VersionIFace *self);
    uint32 (*Release)(VersionIFace *self);
    void (*Expunge)(VersionIFace *self);
    Interface *(*Clone)(VersionIFace *self);
};

Library *base;
Interface *main_iface;

} // namespace

void register_version()
{
    BuiltinLibrary lib;
    lib.name = "version.library";
    lib.version = kVersion;
    lib.revision = kRevision;
    lib.create = [] {
        return make_once(base, [] {
            uint16 version, revision;
            release(version, revision);
            return new_library("version.library", NT_LIBRARY, version, revision,
                               "version.library (kelto platform)\r\n");
        });
    };
    lib.get_interface = [](Library *lib, const char *name, uint32 version) -> Interface * {
        if (std::strcmp(name, "main") != 0 || version > 1) return nullptr;
        return make_once(main_iface, [lib] {
            VersionIFace proto{};
            return build_interface(lib, "main", 1, proto);
        });
    };
    register_builtin(lib);
}

} // namespace plat::libs
