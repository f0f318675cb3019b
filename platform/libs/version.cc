// version.library: only its version and revision, which tell programs the
// system's release; its interface has the four standard methods alone.
#include "libs/libs_internal.h"

namespace plat::libs {
namespace {

constexpr uint16 kVersion = 53;
constexpr uint16 kRevision = 1;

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
            return new_library("version.library", NT_LIBRARY, kVersion, kRevision,
                               "version.library 53.1 (kelto platform)\r\n");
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
