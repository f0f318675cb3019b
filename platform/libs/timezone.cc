// timezone.library 52: the simulated time zone (see plat::time_zone).
#include "include/os/timezone.h"
#include "libs/libs_internal.h"

namespace plat::libs {
namespace {

// Zone names are copied into the caller's buffer: at most this many
// characters and a NUL (callers pass 7-byte buffers without a size).
constexpr std::size_t kZoneNameMax = 6;

void copy_zone_name(uint32 dest, const std::string &name)
{
    char *out = reinterpret_cast<char *>(static_cast<uintptr>(dest));
    if (!out) return;
    const std::size_t n = name.size() < kZoneNameMax ? name.size() : kZoneNameMax;
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

// Fills each tagged output; returns how many tags were answered.
uint32 timezone_attrs(const TagItem *tags)
{
    const TimeZone zone = time_zone();
    uint32 answered = 0;
    const TagItem *cursor = tags;
    while (const TagItem *item = next_tag(&cursor)) {
        const uint32 dest = item->data;
        switch (item->tag) {
        case TZA_TimezoneSTD:
        case TZA_Timezone:
            copy_zone_name(dest, zone.std_name);
            break;
        case TZA_TimezoneDST:
            copy_zone_name(dest, zone.dst_name);
            break;
        case TZA_UTCOffset:
            if (dest) *reinterpret_cast<int32 *>(static_cast<uintptr>(dest)) = zone.offset_minutes;
            break;
        case TZA_DaylightSaving:
            if (dest) *reinterpret_cast<uint8 *>(static_cast<uintptr>(dest)) = zone.daylight ? 1 : 0;
            break;
        default:
            continue;
        }
        answered++;
    }
    return answered;
}

// The first argument is reserved (NULL); the tags follow it.
uint32 GetTimezoneAttrs(TimezoneIFace *, APTR reserved, ...)
{
    va_list ap;
    va_start(ap, reserved);
    std::vector<TagItem> tags = collect_tags(ap);
    va_end(ap);
    return timezone_attrs(tags.data());
}

Library *base;
Interface *main_iface;

} // namespace

void register_timezone()
{
    BuiltinLibrary lib;
    lib.name = "timezone.library";
    lib.version = 52;
    lib.revision = 1;
    lib.create = [] {
        return make_once(base, [] {
            return new_library("timezone.library", NT_LIBRARY, 52, 1,
                               "timezone.library 52.1 (kelto platform)\r\n");
        });
    };
    lib.get_interface = [](Library *lib, const char *name, uint32 version) -> Interface * {
        if (std::strcmp(name, "main") != 0 || version > 1) return nullptr;
        return make_once(main_iface, [lib] {
            TimezoneIFace proto{};
            proto.GetTimezoneAttrs = GetTimezoneAttrs;
            return build_interface(lib, "main", 1, proto);
        });
    };
    register_builtin(lib);
}

} // namespace plat::libs
