// Device control: the console window's size through the console's escape
// sequences, the non-blocking switch of descriptors, socket requests for
// the socket library, and the console data of the calling process (its
// mode word and window).
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/ioctl.h>

#include "files_internal.h"
#include "../platform/include/os/bsdsocket.h"
#include "../platform/include/os/intuition.h"

KELTO_EXTERN uint32 __console_type(void);
KELTO_EXTERN APTR __console_window(void);

namespace {

using namespace kelto::files;

constexpr uint32 console_type_default = 0x434F4E00; // "CON\0"
constexpr char csi = static_cast<char>(155);

// The console data of the calling process, or NULL when it is no process,
// has no console or the console gives none.
ConsoleData *obtain_console_data()
{
    Task *self = IExec->FindTask(IExec, nullptr);
    if (!self || self->node.type != NT_PROCESS) return nullptr;
    MsgPort *port = IDOS->GetConsolePort(IDOS);
    if (!port) return nullptr;
    return IDOS->ObtainConsoleDataTags(IDOS, OCD_ConsolePortInput, port, TAG_DONE);
}

void default_size(winsize *ws)
{
    ws->ws_row = 23;
    ws->ws_col = 80;
    ws->ws_xpixel = 0;
    ws->ws_ypixel = 0;
}

// Reads the window size from the console: 0, or -1 with the defaults.
int32 get_window_size(winsize *ws)
{
    BPTR handle = IDOS->Output(IDOS);
    if (!handle) {
        default_size(ws);
        return -1;
    }
    uint32 mode = __console_type();
    IDOS->SetMode(IDOS, handle, 1);
    const char request[3] = {csi, ' ', 'q'};
    char answer[30];
    int32 length = 0;
    bool complete = false;
    if (IDOS->Write(IDOS, handle, request, 3) == 3) {
        for (;;) {
            char c;
            if (IDOS->Read(IDOS, handle, &c, 1) != 1) break;
            if (length >= 29) {
                length = 0; // too long: not an answer
                break;
            }
            answer[length++] = c;
            if (c == 'r') {
                complete = true;
                break;
            }
        }
    }
    answer[length] = '\0';
    long lines = 0, columns = 0;
    const char format[] = {csi, '1', ';', '1', ';', '%', 'l', 'd', ';', '%', 'l', 'd', ' ', 'r', 0};
    int32 got = complete ? sscanf(answer, format, &lines, &columns) : 0;
    const Window *window = static_cast<const Window *>(__console_window());
    int32 result = -1;
    if (got == 2 && window) {
        ws->ws_row = static_cast<unsigned short>(lines);
        ws->ws_col = static_cast<unsigned short>(columns);
        ws->ws_xpixel =
            static_cast<unsigned short>(window->width - window->border_left - window->border_right);
        ws->ws_ypixel =
            static_cast<unsigned short>(window->height - window->border_top - window->border_bottom);
        result = 0;
    } else {
        default_size(ws);
    }
    IDOS->SetMode(IDOS, handle, static_cast<int32>(mode));
    return result;
}

// Sets the page and line lengths of the console: 0 when the whole text was
// written, else -1.
int32 set_window_size(const winsize *ws)
{
    BPTR handle = IDOS->Output(IDOS);
    if (!handle) return -1;
    uint32 mode = __console_type();
    IDOS->SetMode(IDOS, handle, 1);
    char text[50];
    int n = snprintf(text, sizeof text, "%c%dt%c%du", csi, ws->ws_row + 1, csi, ws->ws_col + 1);
    bool written = n > 0 && IDOS->Write(IDOS, handle, text, n) == n;
    Window *window = static_cast<Window *>(__console_window());
    if (written && window) {
        // The console lays its text out again when its window changes size.
        Library *base = IExec->OpenLibrary(IExec, "intuition.library", 53);
        IntuitionIFace *intuition =
            base ? reinterpret_cast<IntuitionIFace *>(IExec->GetInterface(IExec, base, "main", 1,
                                                                          nullptr))
                 : nullptr;
        if (intuition && intuition->SetWindowAttrs) {
            intuition->SetWindowAttrs(intuition, window, WA_Width, window->width + 1, WA_Height,
                                      window->height + 1, TAG_DONE);
            intuition->SetWindowAttrs(intuition, window, WA_Width, window->width - 1, WA_Height,
                                      window->height - 1, TAG_DONE);
        }
        if (intuition) IExec->DropInterface(IExec, reinterpret_cast<Interface *>(intuition));
        if (base) IExec->CloseLibrary(IExec, base);
    }
    IDOS->SetMode(IDOS, handle, static_cast<int32>(mode));
    return written ? 0 : -1;
}

} // namespace

// The mode word and window of the calling process's console: the defaults
// ("CON\0", no window) when there is no console data.
static void console_facts(uint32 *mode, APTR *window)
{
    ConsoleData *data = obtain_console_data();
    *mode = data ? data->mode : console_type_default;
    *window = data ? data->window : nullptr;
    if (data) IDOS->ReleaseConsoleData(IDOS, data);
}

extern "C" uint32 __console_type(void)
{
    uint32 mode;
    APTR window;
    console_facts(&mode, &window);
    return mode;
}

extern "C" APTR __console_window(void)
{
    uint32 mode;
    APTR window;
    console_facts(&mode, &window);
    return window;
}

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    runtime_context *ctx = get_runtime_context();
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    __set_errno_r(ctx, 0);
    int32 result = -1;
    if (request == TIOCGWINSZ || request == TIOCSWINSZ) {
        if (!arg)
            result = fail(ctx, EFAULT);
        else if (request == TIOCGWINSZ)
            result = get_window_size(static_cast<winsize *>(arg));
        else
            result = set_window_size(static_cast<const winsize *>(arg));
    } else if (fd_record *record = __fd_lookup(ctx, fd)) {
        record_guard hold(record);
        if (record->flags & fd_flag::socket) {
            // Every request on a socket is the socket library's; the
            // descriptor's own flags follow a successful switch.
            SocketIFace *sockets = reinterpret_cast<SocketIFace *>(ctx->isocket);
            result = sockets ? sockets->IoctlSocket(sockets, record->handle,
                                                     static_cast<uint32>(request), arg)
                             : fail(ctx, ENOSYS);
            if (result == 0 && arg && (request == FIONBIO || request == FIOASYNC)) {
                uint32 flag = request == FIONBIO ? fd_flag::nonblocking : fd_flag::async;
                if (*static_cast<const int *>(arg))
                    record->flags |= flag;
                else
                    record->flags &= ~flag;
            }
        } else if (request == FIONBIO) {
            if (!arg) {
                result = fail(ctx, EFAULT);
            } else {
                if (*static_cast<const int *>(arg))
                    record->flags |= fd_flag::nonblocking;
                else
                    record->flags &= ~fd_flag::nonblocking;
                result = 0;
            }
        }
    }
    __check_break(ctx);
    return result;
}
