// The console handler: console handles over the host's terminal (or pipes),
// their cooked and raw modes, WaitForChar, the window-bounds report and the
// console's own termcap entry in the system tree.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <stdarg.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <algorithm>
#include <string>

#include "../internal.h"
#include "include/os/intuition.h"
#include "dos_internal.h"
#include "dos_methods.h"

namespace plat {

namespace {

constexpr uint8 csi = 155;

// The host terminal's settings when the console first changed its mode,
// put back when the run ends.
std::mutex tty_lock;
bool tty_saved = false;
int tty_fd = -1;
struct termios tty_original;

// Answers of the console that the program has not read yet (the window
// bounds report), by the host descriptor the console reads from.
std::mutex reply_lock;
std::map<int, std::string> replies;

// One window per host terminal: its size follows the terminal's.
std::mutex window_lock;
std::map<int, Window *> windows;

void restore_tty()
{
    std::lock_guard<std::mutex> g(tty_lock);
    if (tty_saved) tcsetattr(tty_fd, TCSANOW, &tty_original);
}

int terminal_fd(const FileRec *rec)
{
    if (rec->out_fd >= 0 && isatty(rec->out_fd)) return rec->out_fd;
    if (rec->in_fd >= 0 && isatty(rec->in_fd)) return rec->in_fd;
    return -1;
}

// The console's text size: the host terminal's, or the console's default
// page of 24 lines of 80 columns when it runs over pipes.
void text_size(const FileRec *rec, int &rows, int &cols, int &xpixels, int &ypixels)
{
    rows = 24;
    cols = 80;
    xpixels = ypixels = 0;
    if (rec->window && rec->out_fd < 0) {
        // A window's inner size in cells of 8 by 8 pixels.
        const Window *w = window_record(rec->window);
        xpixels = w->width - w->border_left - w->border_right;
        ypixels = w->height - w->border_top - w->border_bottom;
        cols = xpixels > 8 ? xpixels / 8 : 1;
        rows = ypixels > 8 ? ypixels / 8 : 1;
        return;
    }
    struct winsize ws;
    int fd = terminal_fd(rec);
    if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row && ws.ws_col) {
        rows = ws.ws_row;
        cols = ws.ws_col;
        xpixels = ws.ws_xpixel;
        ypixels = ws.ws_ypixel;
    }
}

// The console's own sequences in the output: the bounds request queues its
// answer; page and line lengths are taken (the host terminal keeps its
// size). Everything else goes to the host.
std::string filter_output(const FileRec *rec, const uint8 *p, int32 length)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(length));
    for (int32 i = 0; i < length; i++) {
        if (p[i] == csi) {
            if (i + 2 < length && p[i + 1] == ' ' && p[i + 2] == 'q') {
                int rows, cols, xp, yp;
                text_size(rec, rows, cols, xp, yp);
                char answer[40];
                std::snprintf(answer, sizeof answer, "%c1;1;%d;%d r", static_cast<char>(csi), rows,
                              cols);
                std::lock_guard<std::mutex> g(reply_lock);
                replies[rec->in_fd] += answer;
                i += 2;
                continue;
            }
            int32 j = i + 1;
            while (j < length && p[j] >= '0' && p[j] <= '9') j++;
            if (j > i + 1 && j < length && (p[j] == 't' || p[j] == 'u')) {
                i = j;
                continue;
            }
        }
        out.push_back(static_cast<char>(p[i]));
    }
    return out;
}

// The console's own entry: what it draws with (ANSI sequences with ESC or
// CSI) and the keys it sends in raw mode.
constexpr const char console_termcap[] =
    "# Terminal capabilities of the system console.\n"
    "amiga-kelto|kelto|the system console:\\\n"
    "\t:am:bs:ms:co#80:li#24:it#8:\\\n"
    "\t:cl=\\E[H\\E[J:cd=\\E[J:ce=\\E[K:cm=\\E[%i%d;%dH:ho=\\E[H:\\\n"
    "\t:up=\\E[A:do=\\E[B:nd=\\E[C:le=^H:bc=^H:ta=^I:cr=^M:nl=^J:\\\n"
    "\t:al=\\E[L:dl=\\E[M:ic=\\E[@:dc=\\E[P:sf=\\E[S:sr=\\E[T:\\\n"
    "\t:so=\\E[7m:se=\\E[0m:us=\\E[4m:ue=\\E[0m:md=\\E[1m:mr=\\E[7m:me=\\E[0m:\\\n"
    "\t:vi=\\E[0 p:ve=\\E[1 p:\\\n"
    "\t:ku=\\233A:kd=\\233B:kr=\\233C:kl=\\233D:kb=^H:\n";

} // namespace

int32 console_read(FileRec *rec, APTR buffer, int32 length)
{
    // Nobody types into a window whose bytes go to a host file: its input
    // is at its end.
    if (rec->window && rec->in_fd < 0) return 0;
    {
        std::lock_guard<std::mutex> g(reply_lock);
        auto it = replies.find(rec->in_fd);
        if (it != replies.end() && !it->second.empty()) {
            int32 n = std::min<int32>(length, static_cast<int32>(it->second.size()));
            std::memcpy(buffer, it->second.data(), static_cast<std::size_t>(n));
            it->second.erase(0, static_cast<std::size_t>(n));
            return n;
        }
    }
    ssize_t n;
    {
        HostWait unforbid;
        do n = read(rec->in_fd, buffer, static_cast<std::size_t>(length));
        while (n < 0 && errno == EINTR);
    }
    if (n < 0) {
        set_ioerr(error_from_errno(errno));
        return -1;
    }
    return static_cast<int32>(n);
}

int32 console_write(FileRec *rec, const void *buffer, int32 length)
{
    if (rec->window && rec->out_fd < 0) return window_write(rec->window, buffer, length);
    const uint8 *p = static_cast<const uint8 *>(buffer);
    std::string text;
    // Only a raw console takes its own sequences out of the text: cooked
    // output (a file sent to the console over a pipe, say) passes whole.
    bool filtered = rec->raw && std::memchr(p, csi, static_cast<std::size_t>(length)) != nullptr;
    if (filtered) text = filter_output(rec, p, length);
    const char *q = filtered ? text.data() : reinterpret_cast<const char *>(p);
    std::size_t left = filtered ? text.size() : static_cast<std::size_t>(length);
    HostWait unforbid;
    while (left > 0) {
        ssize_t n = write(rec->out_fd, q, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            set_ioerr(n == 0 ? ERROR_DISK_FULL : error_from_errno(errno));
            return -1;
        }
        q += n;
        left -= static_cast<std::size_t>(n);
    }
    return length;
}

BOOL console_set_mode(FileRec *rec, int32 mode)
{
    int fd = rec->in_fd;
    if (fd < 0 || !isatty(fd)) {
        // Over pipes there is no line editing to switch: both modes pass
        // the bytes as they come.
        rec->raw = mode != 0;
        set_ioerr(0);
        return TRUE;
    }
    std::lock_guard<std::mutex> g(tty_lock);
    if (!tty_saved) {
        if (tcgetattr(fd, &tty_original) != 0) {
            set_ioerr(error_from_errno(errno));
            return FALSE;
        }
        tty_saved = true;
        tty_fd = fd;
        at_run_end(restore_tty);
    }
    struct termios t = tty_original;
    if (mode) {
        // Raw: every key as it is typed, no echo; Return arrives as CR and
        // Ctrl-C as the byte 3.
        t.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
        t.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    }
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        set_ioerr(error_from_errno(errno));
        return FALSE;
    }
    rec->raw = mode != 0;
    return TRUE;
}

bool console_wait_for_char(FileRec *rec, int32 microseconds)
{
    if (rec->window && rec->in_fd < 0) return false;
    {
        std::lock_guard<std::mutex> g(reply_lock);
        auto it = replies.find(rec->in_fd);
        if (it != replies.end() && !it->second.empty()) return true;
    }
    struct pollfd p = {rec->in_fd, POLLIN, 0};
    int timeout = microseconds <= 0 ? 0 : (microseconds + 999) / 1000;
    int n;
    {
        HostWait unforbid;
        do n = poll(&p, 1, timeout);
        while (n < 0 && errno == EINTR);
    }
    return n > 0;
}

// The console data of a console handle: its window (one per host terminal,
// sized from the terminal; none over pipes) and its mode word (0 cooked,
// 1 raw).
ConsoleData *console_data(FileRec *rec)
{
    ConsoleData *data = new ConsoleData{};
    data->mode = rec->raw ? 1 : 0;
    // A CON: window has the size its name gave.
    if (rec->window) {
        data->window = window_record(rec->window);
        return data;
    }
    int fd = terminal_fd(rec);
    if (fd < 0) return data;
    int rows, cols, xp, yp;
    text_size(rec, rows, cols, xp, yp);
    // Without a pixel size from the host, a character cell is 8 by 8.
    if (!xp) xp = cols * 8;
    if (!yp) yp = rows * 8;
    std::lock_guard<std::mutex> g(window_lock);
    Window *&w = windows[fd];
    if (!w) w = new Window{};
    w->border_left = 4;
    w->border_right = 18;
    w->border_top = 11;
    w->border_bottom = 2;
    w->width = static_cast<int16>(xp + w->border_left + w->border_right);
    w->height = static_cast<int16>(yp + w->border_top + w->border_bottom);
    data->window = w;
    return data;
}

namespace {
// The name of the entry of `dir` called `name` in any case, or "".
std::string entry_nocase(const std::string &dir, const char *name)
{
    std::string found;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d))
            if (strcasecmp(e->d_name, name) == 0) {
                found = e->d_name;
                break;
            }
        closedir(d);
    }
    return found;
}
} // namespace

void install_console_termcap(const std::string &system_dir)
{
    const std::string env_name = entry_nocase(system_dir, "ENV");
    if (env_name.empty()) return;
    const std::string env = system_dir + "/" + env_name;
    if (!entry_nocase(env, "termcap.os4").empty()) return;
    const int fd = open((env + "/termcap.os4").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    const char *p = console_termcap;
    std::size_t left = sizeof console_termcap - 1;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    close(fd);
}

} // namespace plat

namespace plat::dos {

MsgPort *GetConsolePort(DosIFace *)
{
    ProcessState *ps = current_pstate();
    if (!ps) return nullptr;
    for (BPTR fh : {ps->input, ps->output}) {
        FileRec *rec = file_of(fh);
        if (rec && rec->type == FileRec::Type::console)
            return rec->window ? window_port(rec->window) : console_handler_port();
    }
    return nullptr;
}

// The console port names the console handler; the console is the calling
// process's own (its output's, or its input's when the output is none).
ConsoleData *ObtainConsoleDataTags(DosIFace *self, ...)
{
    va_list ap;
    va_start(ap, self);
    TagCollector tags(ap);
    va_end(ap);
    MsgPort *port = reinterpret_cast<MsgPort *>(
        static_cast<uintptr>(tag_data(tags.list(), OCD_ConsolePortInput, 0)));
    ProcessState *ps = current_pstate();
    ConsoleWindow *window = port ? window_of_port(port) : nullptr;
    if (!port || (port != console_handler_port() && !window) || !ps) {
        set_ioerr(ERROR_OBJECT_WRONG_TYPE);
        return nullptr;
    }
    for (BPTR fh : {ps->output, ps->input}) {
        FileRec *rec = file_of(fh);
        if (rec && rec->type == FileRec::Type::console && rec->window == window)
            return console_data(rec);
    }
    if (window) {
        // Another process's window: its size, in cooked mode.
        ConsoleData *data = new ConsoleData{};
        data->window = window_record(window);
        return data;
    }
    set_ioerr(ERROR_OBJECT_NOT_FOUND);
    return nullptr;
}

void ReleaseConsoleData(DosIFace *, ConsoleData *data)
{
    delete data;
}

MsgPort *SetConsoleTask(DosIFace *, MsgPort *port)
{
    ProcessState *ps = current_pstate();
    if (!ps) return nullptr;
    MsgPort *previous = ps->console_task;
    ps->console_task = port;
    return previous;
}

MsgPort *GetConsoleTask(DosIFace *)
{
    ProcessState *ps = current_pstate();
    return ps ? ps->console_task : nullptr;
}

} // namespace plat::dos
