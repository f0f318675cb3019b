// The "CON:" handler: console windows. Each Open of "CON:x/y/width/height/
// title/options" makes a window of its own, served by a handler port of its
// own, which SetConsoleTask can make a process's console (so that "CONSOLE:"
// and "*" open on it). There is no screen: a window's bytes go to a host
// file of its own (named in the run's report) or, when the run asks for it,
// to the host terminal, whose keyboard is then the window's too.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "../internal.h"
#include "include/os/intuition.h"
#include "dos_internal.h"

namespace plat {

struct ConsoleWindow {
    uint32 number = 0;       // in the order the windows were opened
    std::string name;        // the name it was opened with
    std::string title;
    bool auto_open = false;  // AUTO: shown at its first output
    bool close_gadget = false;
    bool wait = false;       // WAIT: stays after its last handle has gone
    MsgPort port{};          // its handler
    Window window{};         // what ObtainConsoleDataTags reports
    int handles = 0;         // handles open on it
    bool shown = false;      // its file has been made (or could not be)
    bool closed = false;     // its last handle has gone
    int fd = -1;             // the host file its bytes go to
    std::string host_file;
    int32 error = 0;         // why its file could not be made
};

namespace {

std::mutex windows_lock;
std::deque<std::unique_ptr<ConsoleWindow>> windows; // for the whole run: the ports stay valid
bool to_terminal = false;
std::string window_dir;
bool con_withheld = false;
bool nil_withheld = false;

// Parses a non-negative number field; an empty field keeps the default.
bool number_field(const std::string &field, int16 &out)
{
    if (field.empty()) return true;
    long v = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > 0x7FFF) return false;
    }
    out = static_cast<int16>(v);
    return true;
}

bool equal_word(const std::string &a, const char *b)
{
    return compare_nocase(a.c_str(), b) == 0;
}

// The window's host file, made when it is first shown; false (IoErr) when
// it cannot be made.
bool show_locked(ConsoleWindow *w)
{
    if (w->fd >= 0) return true;
    if (w->shown) {
        set_ioerr(w->error ? w->error : ERROR_OBJECT_NOT_FOUND);
        return false;
    }
    w->shown = true;
    std::string dir = window_dir;
    if (dir.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        dir = tmp && *tmp ? tmp : "/tmp";
    }
    char leaf[64];
    std::snprintf(leaf, sizeof leaf, "/kelto-window-%ld-%u", static_cast<long>(getpid()), w->number);
    w->host_file = dir + leaf;
    w->fd = open(w->host_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (w->fd < 0) {
        w->error = error_from_errno(errno);
        set_ioerr(w->error);
        return false;
    }
    return true;
}

void hide_locked(ConsoleWindow *w)
{
    if (w->fd >= 0) close(w->fd);
    w->fd = -1;
    w->shown = true;
    w->closed = true;
}

} // namespace

void set_window_output(const std::string &dir, bool terminal)
{
    window_dir = dir;
    to_terminal = terminal;
}

bool windows_on_terminal()
{
    return to_terminal;
}

bool withhold_handler(const std::string &name)
{
    if (compare_nocase(name.c_str(), "RANDOM:") == 0) withhold_random_handler();
    else if (compare_nocase(name.c_str(), "CON:") == 0) con_withheld = true;
    else if (compare_nocase(name.c_str(), "NIL:") == 0) nil_withheld = true;
    else return false;
    return true;
}

bool handler_withheld(const char *device)
{
    return (con_withheld && compare_nocase(device, "CON") == 0) ||
           (nil_withheld && compare_nocase(device, "NIL") == 0);
}

bool is_con_name(const char *name)
{
    return !con_withheld && is_device_name(name, "CON");
}

BPTR con_open(const char *name, int32 mode)
{
    // CON:left/top/width/height/title[/option...]; empty fields keep the
    // defaults, unknown options are taken and have no effect here.
    auto w = std::make_unique<ConsoleWindow>();
    w->name = name;
    w->window.width = 640;
    w->window.height = 200;
    std::string rest = std::strchr(name, ':') + 1;
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        std::size_t slash = rest.find('/', start);
        fields.push_back(rest.substr(start, slash == std::string::npos ? slash : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    int16 *numbers[4] = {&w->window.left_edge, &w->window.top_edge, &w->window.width,
                         &w->window.height};
    for (std::size_t i = 0; i < 4 && i < fields.size(); i++)
        if (!number_field(fields[i], *numbers[i])) {
            set_ioerr(ERROR_BAD_STREAM_NAME);
            return 0;
        }
    if (fields.size() > 4) w->title = fields[4];
    for (std::size_t i = 5; i < fields.size(); i++) {
        if (equal_word(fields[i], "AUTO")) w->auto_open = true;
        else if (equal_word(fields[i], "CLOSE")) w->close_gadget = true;
        else if (equal_word(fields[i], "WAIT")) w->wait = true;
    }
    w->window.border_left = 4;
    w->window.border_right = 18;
    w->window.border_top = 11;
    w->window.border_bottom = 2;
    w->port.node.type = NT_MSGPORT;

    ConsoleWindow *win = w.get();
    {
        std::lock_guard<std::mutex> g(windows_lock);
        win->number = static_cast<uint32>(windows.size() + 1);
        windows.push_back(std::move(w));
        // Without AUTO the window is there from the open.
        if (!to_terminal && !win->auto_open && !show_locked(win)) return 0;
        win->handles = 1;
    }
    return window_handle(win, mode);
}

BPTR window_handle(ConsoleWindow *w, int32 mode)
{
    FileRec *rec = new FileRec;
    rec->type = FileRec::Type::console;
    rec->window = w;
    rec->mode = mode;
    if (to_terminal) {
        rec->in_fd = 0;
        rec->out_fd = 1;
    }
    return new_file(rec);
}

ConsoleWindow *window_of_port(MsgPort *port)
{
    std::lock_guard<std::mutex> g(windows_lock);
    for (const auto &w : windows)
        if (&w->port == port) return w.get();
    return nullptr;
}

BPTR window_open_again(ConsoleWindow *w, int32 mode)
{
    {
        std::lock_guard<std::mutex> g(windows_lock);
        // A window whose last handle has gone is no more.
        if (w->closed) {
            set_ioerr(ERROR_OBJECT_NOT_FOUND);
            return 0;
        }
        w->handles++;
    }
    return window_handle(w, mode);
}

void window_handle_added(ConsoleWindow *w)
{
    std::lock_guard<std::mutex> g(windows_lock);
    w->handles++;
}

void window_handle_closed(ConsoleWindow *w)
{
    std::lock_guard<std::mutex> g(windows_lock);
    // A WAIT window stays until the run ends (there is nobody to close it).
    if (--w->handles == 0 && !w->wait) hide_locked(w);
}

int32 window_write(ConsoleWindow *w, const void *buffer, int32 length)
{
    int fd;
    {
        std::lock_guard<std::mutex> g(windows_lock);
        if (!show_locked(w)) return -1;
        fd = w->fd;
    }
    const char *p = static_cast<const char *>(buffer);
    std::size_t left = static_cast<std::size_t>(length);
    HostWait unforbid;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            set_ioerr(n == 0 ? ERROR_DISK_FULL : error_from_errno(errno));
            return length == static_cast<int32>(left) ? -1 : length - static_cast<int32>(left);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return length;
}

Window *window_record(ConsoleWindow *w)
{
    return &w->window;
}

MsgPort *window_port(ConsoleWindow *w)
{
    return &w->port;
}

std::vector<std::string> window_report()
{
    std::vector<std::string> out;
    std::lock_guard<std::mutex> g(windows_lock);
    for (const auto &w : windows) {
        hide_locked(w.get());
        if (w->host_file.empty()) continue;
        char line[64];
        std::snprintf(line, sizeof line, "window %u \"", w->number);
        out.push_back(line + w->title + "\" (" + w->name + "): " +
                      (w->error ? "could not be made: " : "") + w->host_file);
    }
    return out;
}

} // namespace plat
