// intuition.library: requesters and window sizes. There is no screen; a requester is written
// to the host's standard error (title, text, gadget labels) and answered at
// once with 0, the number of its last gadget, without waiting for anybody.
#include <unistd.h>

#include <string>

#include "include/os/intuition.h"
#include "exec/exec_internal.h"
#include "libs/libs_internal.h"

namespace plat::libs {
namespace {

// The requester as text. The text format takes its arguments first, the
// gadget format the ones after them, as on a screen.
template <class Next>
std::string requester_text(const EasyStruct *es, Next &&next)
{
    std::string out = "[requester] ";
    out += es->title ? es->title : "System request";
    out += '\n';
    auto put = [&](char c) { out += c; };
    if (es->text_format) format_text(es->text_format, put, next);
    out += '\n';
    std::string gadgets;
    if (es->gadget_format)
        format_text(es->gadget_format, [&](char c) { gadgets += c; }, next);
    std::string line = "[";
    for (char c : gadgets) line += c == '|' ? std::string("] [") : std::string(1, c);
    line += "]\n";
    out += line;
    return out;
}

void write_stderr(const std::string &text)
{
    const char *p = text.data();
    std::size_t left = text.size();
    while (left) {
        const ssize_t n = ::write(2, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

int32 EasyRequestArgs(IntuitionIFace *, APTR, const EasyStruct *es, uint32 *, const APTR args)
{
    if (!es) return 0;
    // args: the arguments as an array of 32-bit words (may be NULL when the
    // formats take none).
    const uint32 *words = static_cast<const uint32 *>(args);
    std::size_t i = 0;
    write_stderr(requester_text(es, [&]() -> uint32 { return words ? words[i++] : 0; }));
    return 0;
}

int32 EasyRequest(IntuitionIFace *, APTR, const EasyStruct *es, uint32 *idcmp, ...)
{
    if (!es) return 0;
    va_list ap;
    va_start(ap, idcmp);
    write_stderr(requester_text(es, [&] { return va_arg(ap, uint32); }));
    va_end(ap);
    return 0;
}

uint32 SetWindowAttrs(IntuitionIFace *, Window *window, ...)
{
    if (!window) return 0;
    va_list ap;
    va_start(ap, window);
    TagCollector tags(ap);
    va_end(ap);
    uint32 changed = 0;
    if (has_tag(tags.list(), WA_Width)) {
        window->width = static_cast<int16>(tag_data(tags.list(), WA_Width, 0));
        changed++;
    }
    if (has_tag(tags.list(), WA_Height)) {
        window->height = static_cast<int16>(tag_data(tags.list(), WA_Height, 0));
        changed++;
    }
    return changed;
}

Library *base;
Interface *main_iface;

} // namespace

void register_intuition()
{
    BuiltinLibrary lib;
    lib.name = "intuition.library";
    lib.version = 53;
    lib.revision = 1;
    lib.create = [] {
        return make_once(base, [] {
            return new_library("intuition.library", NT_LIBRARY, 53, 1,
                               "intuition.library 53.1 (kelto platform)\r\n");
        });
    };
    lib.get_interface = [](Library *lib, const char *name, uint32 version) -> Interface * {
        if (std::strcmp(name, "main") != 0 || version > 1) return nullptr;
        return make_once(main_iface, [lib] {
            IntuitionIFace proto{};
            proto.EasyRequestArgs = EasyRequestArgs;
            proto.EasyRequest = EasyRequest;
            proto.SetWindowAttrs = SetWindowAttrs;
            return build_interface(lib, "main", 1, proto);
        });
    };
    register_builtin(lib);
}

} // namespace plat::libs
