// Terminal control of console descriptors: the settings record of a
// descriptor, the action hook that reads and writes through it (input and
// output processing, raw or cooked console mode, VMIN/VTIME, a line editor
// for canonical input without echo), and the termios calls.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "files_internal.h"
#include "../memory/memory_internal.h"

// Gives console descriptors terminal behaviour by attaching a settings record to them and routing
// their reads and writes through a hook. The first tcgetattr or tcsetattr on a terminal calls
// __termios_attach, which stores the settings in the descriptor's record and installs
// __termios_file_action. From then on the hook consults those shared settings to choose raw,
// console-edited or library-edited input and to translate bytes both ways. The console's own mode
// must stay in step with ICANON, so code that changes one changes the other. Where both locks are
// taken, the table lock comes before the record's. The termios calls report errors through errno,
// while the hook puts them in the message.
KELTO_EXTERN termios *__termios_attach(fd_record *record);
KELTO_EXTERN int64 __termios_file_action(runtime_context *ctx, fd_record *record,
                                         fd_action_message *message);

namespace {

using namespace kelto::files;

// tcsetattr copies a fixed-length prefix of this struct, so a change of size must stop the build
// until settable_bytes has been checked again.
static_assert(sizeof(termios) == 48, "the terminal settings are 48 bytes");
// The part of the settings that tcsetattr replaces.
constexpr uint32 settable_bytes = 40;

// If both CR bits are set, dropping wins: write_action tests oflag_drop_cr first, and its
// short-write count does the same.
constexpr uint32 oflag_cr_to_nl = 0x8; // output CR becomes LF (as OCRNL)
constexpr uint32 oflag_drop_cr = 0x10; // output CR is dropped

constexpr cc_t default_cc[NCCS] = {3, 28, 127, 24, 4, 1, 0, 0, 17, 19, 26, 23, 0, 0, 0, 0};

// cfsetispeed and cfsetospeed take exactly these values. For example, 9600 is stored, while 14400
// gives EINVAL.
constexpr speed_t accepted_speeds[] = {0,     50,    75,    110,    134,    150,    200,   300,
                                       600,   1200,  1800,  2400,   4800,   9600,   19200, 31250,
                                       38400, 57600, 115200, 230400, 460800, 576000, 1152000};

// The hook's errors travel in the message, not in errno. The -1 lets an action fail and return in
// one statement.
int64 fail_action(fd_action_message *message, int32 error)
{
    message->error = error;
    return -1;
}

int32 mapped_ioerr() { return __ioerr_to_errno(IDOS->IoErr(IDOS)); }

// Valid only once the termios flag is set, because before that the attachment field may hold the
// descriptor's open name instead.
termios *settings_of(fd_record *record) { return static_cast<termios *>(record->attachment); }

// The terminal's characters: a control character of 0 is switched off.
bool is_char(const termios *t, int index, uint8 c) { return t->c_cc[index] && t->c_cc[index] == c; }

// Canonical input without echo: the library edits the line itself with the
// console raw, showing nothing. The byte count, or -1 with errno.
int64 edit_line(runtime_context *ctx, BPTR handle, const termios *t, uint8 *buffer, int32 n,
                fd_action_message *message)
{
    // SetMode takes -1 for raw and 0 for cooked. The loop is left only by break, so that every
    // result passes the call below that makes the console cooked again.
    IDOS->SetMode(IDOS, handle, -1);
    int32 length = 0, cursor = 0;
    bool escape = false;
    int64 result = -1;
    for (;;) {
        // Testing before each read guarantees room for one more byte, which the newline and the
        // insertion below rely on. A full buffer is returned without a newline, and n of 0 returns
        // 0 without reading.
        if (length >= n) {
            result = length;
            break;
        }
        while (!IDOS->WaitForChar(IDOS, handle, 5000000)) __check_break(ctx);
        uint8 c;
        // The wait above runs in slices of five seconds so that __check_break is called even when
        // nobody types. Only when a character is ready does this read take a single byte.
        int32 r = IDOS->Read(IDOS, handle, &c, 1);
        if (r < 0) {
            message->error = mapped_ioerr();
            break;
        }
        // End of input hands over what has been typed so far, which may be 0 bytes.
        if (r == 0) {
            result = length;
            break;
        }
        // The byte after an escape introducer is looked at once: A or C moves the cursor right, B
        // or D moves it left, both within 0 to length.
        if (escape) {
            escape = false;
            if (c == 'A' || c == 'C') {
                if (cursor < length) cursor++;
                continue;
            }
            if (c == 'B' || c == 'D') {
                if (cursor > 0) cursor--;
                continue;
            }
        } else if (is_char(t, VQUIT, c)) {
            // The quit character ends the line without being stored or counted. The NUL is written
            // only if there is room and is not part of the count.
            if (length < n) buffer[length] = '\0';
            result = length;
            break;
        } else if (c == '\r' || c == '\n') {
            // The newline goes at the end of the line, not at the cursor. With n = 4, typing
            // "abc", moving left and pressing Return gives "abc\n", a count of 4 and no room for
            // the NUL.
            buffer[length++] = '\n';
            if (length < n) buffer[length] = '\0';
            result = length;
            break;
        } else if (c == 8) {
            if (cursor > 0) {
                // Backspace removes the byte before the cursor by sliding the tail down over it.
                // With "abcd" and the cursor at 2, the two bytes "cd" move to index 1, leaving
                // "acd" and the cursor at 1.
                memmove(buffer + cursor - 1, buffer + cursor, static_cast<size_t>(length - cursor));
                cursor--;
                length--;
            }
            continue;
        } else if (c == 127) {
            // Delete removes the byte under the cursor, so the cursor stays put, and at the end of
            // the line nothing happens.
            if (cursor < length) {
                memmove(buffer + cursor, buffer + cursor + 1,
                        static_cast<size_t>(length - cursor - 1));
                length--;
            }
            continue;
        } else if (is_char(t, VKILL, c)) {
            length = cursor = 0;
            continue;
        } else if (c == 27 || c == 155) {
            // 27 is ESC and 155 is the one-byte CSI. Neither is stored.
            escape = true;
            continue;
        }
        // Opens a gap at the cursor for the new byte. The regions overlap, hence memmove, and the
        // shifted tail still fits because length is below n here.
        memmove(buffer + cursor + 1, buffer + cursor, static_cast<size_t>(length - cursor));
        buffer[cursor++] = c;
        length++;
    }
    IDOS->SetMode(IDOS, handle, 0);
    return result;
}

// Non-canonical input by the VMIN and VTIME rules: the byte count, or -1
// with errno.
int64 read_raw(fd_record *record, BPTR handle, const termios *t, uint8 *buffer, int32 n,
               fd_action_message *message)
{
    if (n <= 0) return 0;
    int32 vmin = t->c_cc[VMIN];
    // VTIME counts tenths of a second and WaitForChar takes microseconds, so a VTIME of 5 becomes
    // 500000.
    int32 wait = t->c_cc[VTIME] * 100000;
    if (vmin != 0 && !(record->flags & fd_flag::nonblocking)) {
        // The first byte is waited for without a limit; VTIME only runs between bytes after it.
        // With VMIN 5 and VTIME 2, three bytes followed by a pause of 0.2 seconds return 3.
        int32 r = IDOS->Read(IDOS, handle, buffer, 1);
        if (r < 0) return fail_action(message, EIO);
        if (r == 0) return 0;
        int32 got = 1;
        while (got < vmin && got < n) {
            // With VTIME 0 there is no timer and the read below blocks until VMIN or n bytes are
            // in. An error or end of input at this stage still returns the bytes already taken.
            if (wait && !IDOS->WaitForChar(IDOS, handle, wait)) break;
            if (IDOS->Read(IDOS, handle, buffer + got, 1) < 1) break;
            got++;
        }
        return got;
    }
    // With VMIN 0 or a non-blocking descriptor, VTIME limits the wait for the first input, and one
    // read then takes up to n bytes. A timeout returns 0.
    if (!IDOS->WaitForChar(IDOS, handle, wait)) return 0;
    int32 r = IDOS->Read(IDOS, handle, buffer, n);
    if (r < 0) return fail_action(message, mapped_ioerr());
    return r;
}

// Input processing of the bytes read: the count of the bytes kept.
int32 process_input(termios *t, uint8 *buffer, int32 n)
{
    bool signals = t->c_lflag & ISIG;
    // With no input flags and no signal characters there is nothing to change, so the buffer is
    // left untouched.
    if (t->c_iflag == 0 && !signals) return n;
    int32 kept = 0;
    for (int32 i = 0; i < n; i++) {
        uint8 c = buffer[i];
        // Stripping comes first, so the later tests see the seven-bit value: 0x8D becomes 0x0D and
        // is then treated as a CR.
        if (t->c_iflag & ISTRIP) c &= 0x7F;
        if (c == '\r' && (t->c_iflag & IGNCR)) continue;
        // ICRNL yields to INLCR. With both set, a CR stays a CR and an LF becomes a CR, so the two
        // are never swapped.
        if (c == '\r' && (t->c_iflag & ICRNL) && !(t->c_iflag & INLCR))
            c = '\n';
        else if (c == '\n' && (t->c_iflag & INLCR))
            c = '\r';
        if (signals) {
            if (is_char(t, VINTR, c)) raise(SIGINT);
            else if (is_char(t, VQUIT, c)) raise(SIGQUIT);
        }
        // Works in place: kept never exceeds i, so no unread byte is overwritten.
        buffer[kept++] = c;
    }
    return kept;
}

int64 read_action(runtime_context *ctx, fd_record *record, fd_action_message *message)
{
    termios *t = settings_of(record);
    // CREAD is set at attach time only for readable descriptors, and without it a read fails
    // before touching the console.
    if (!(t->c_cflag & CREAD)) return fail_action(message, EIO);
    BPTR handle = static_cast<BPTR>(record->handle);
    uint8 *buffer = static_cast<uint8 *>(message->data);
    int32 n = message->size;
    int64 result;
    if (!(t->c_lflag & ICANON)) {
        result = read_raw(record, handle, t, buffer, n, message);
    } else if (t->c_lflag & ECHO) {
        // With ICANON and ECHO both set, the cooked console does the line editing and echo itself.
        result = IDOS->Read(IDOS, handle, buffer, n);
        if (result < 0) return fail_action(message, mapped_ioerr());
    } else {
        result = edit_line(ctx, handle, t, buffer, n, message);
    }
    if (result <= 0) return result;
    result = process_input(t, buffer, static_cast<int32>(result));
    // A raw console shows nothing by itself, so the bytes are echoed here, after input processing
    // and without output processing. If the echo cannot be written, ECHO is switched off in the
    // settings and the read still succeeds.
    if ((t->c_lflag & ECHO) && !(t->c_lflag & ICANON) && (record->flags & fd_flag::writable) &&
        result > 0) {
        if (IDOS->Write(IDOS, handle, buffer, static_cast<int32>(result)) < 0)
            t->c_lflag &= ~tcflag_t(ECHO);
    }
    // The position moves by the bytes kept, not by the bytes the console delivered.
    if (record->flags & fd_flag::filesystem) record->position += result;
    return result;
}

int64 write_action(runtime_context *ctx, fd_record *record, fd_action_message *message)
{
    termios *t = settings_of(record);
    BPTR handle = static_cast<BPTR>(record->handle);
    const uint8 *data = static_cast<const uint8 *>(message->data);
    int32 n = message->size;
    if (n <= 0) return 0;
    int64 result;
    if (!(t->c_oflag & OPOST)) {
        int32 w = IDOS->Write(IDOS, handle, data, n);
        if (w < 0) return fail_action(message, mapped_ioerr());
        result = w;
    } else {
        // Twice the input is the worst case, when every byte becomes CR LF. The cast makes the
        // product size_t, so a large n does not overflow int32.
        uint8 *out = static_cast<uint8 *>(__malloc_r(ctx, static_cast<size_t>(n) * 2));
        if (!out) return fail_action(message, ENOMEM);
        int32 used = 0;
        for (int32 i = 0; i < n; i++) {
            uint8 c = data[i];
            if (c == '\r') {
                if (t->c_oflag & oflag_drop_cr) continue;
                // CR to LF comes before the ONLCR test, so a CR mapped to LF is itself expanded to
                // CR LF when ONLCR is on.
                if (t->c_oflag & (OCRNL | oflag_cr_to_nl)) c = '\n';
            }
            if (c == '\n' && (t->c_oflag & ONLCR)) out[used++] = '\r';
            out[used++] = c;
        }
        // If every byte was dropped, nothing is written, w equals used at 0, and the whole input
        // counts as written.
        int32 w = used ? IDOS->Write(IDOS, handle, out, used) : 0;
        if (w < 0) {
            __free_r(ctx, out);
            return fail_action(message, mapped_ioerr());
        }
        if (w == used) {
            result = n;
        } else {
            // A short write stands for the input bytes whose whole output
            // went out.
            int32 produced = 0;
            result = 0;
            // Repeats the translation, counting sizes only, and must match the loop above. With
            // ONLCR, "a\nb" becomes four bytes; if two went out, 'a' fits, the newline needs two
            // more, and the result is 1.
            for (int32 i = 0; i < n; i++) {
                uint8 c = data[i];
                int32 size = 1;
                if (c == '\r' && (t->c_oflag & oflag_drop_cr)) size = 0;
                else if (c == '\r' && (t->c_oflag & (OCRNL | oflag_cr_to_nl))) c = '\n';
                if (c == '\n' && (t->c_oflag & ONLCR) && size) size = 2;
                if (produced + size > w) break;
                produced += size;
                result++;
            }
        }
        __free_r(ctx, out);
    }
    if (record->flags & fd_flag::filesystem) record->position += result;
    return result;
}

// An argument of 0 makes the console raw and clears ICANON; any other value makes it cooked and
// sets ICANON. The setting changes only after SetMode succeeds, so the two stay in step.
int64 set_blocking_action(fd_record *record, fd_action_message *message)
{
    if (!(record->flags & fd_flag::interactive)) return fail_action(message, EBADF);
    termios *t = settings_of(record);
    BPTR handle = static_cast<BPTR>(record->handle);
    if (message->argument == 0) {
        if (!IDOS->SetMode(IDOS, handle, -1)) return fail_action(message, mapped_ioerr());
        t->c_lflag &= ~tcflag_t(ICANON);
    } else {
        if (!IDOS->SetMode(IDOS, handle, 0)) return fail_action(message, mapped_ioerr());
        t->c_lflag |= ICANON;
    }
    return 0;
}

// The record of fd with its settings, under the table lock: NULL with errno
// EBADF when the table does not hold fd or it has no settings.
fd_record *record_with_settings(runtime_context *ctx, int fd)
{
    // Settings are not created here, unlike in fetch_settings, so a terminal without any yet also
    // gets EBADF.
    fd_record *record = __fd_lookup(ctx, fd);
    if (!record || !(record->flags & fd_flag::termios)) {
        __set_errno_r(ctx, EBADF);
        return nullptr;
    }
    return record;
}

// Copies fd's settings (made when missing) to t: 0, -1 with errno, or 1
// when fd has no handle (errno unchanged).
int32 fetch_settings(runtime_context *ctx, int fd, termios *t)
{
    // The separate result 1 lets tcgetattr tell a missing handle from a failure that has set
    // errno.
    fd_record *record = __fd_lookup(ctx, fd);
    if (!record) return fail(ctx, EBADF);
    record_guard hold(record);
    if (!record->handle) return 1;
    termios *own = __termios_attach(record);
    if (!own) return -1;
    memcpy(t, own, sizeof *t);
    return 0;
}

bool speed_accepted(speed_t speed)
{
    for (speed_t s : accepted_speeds)
        if (s == speed) return true;
    return false;
}

} // namespace

// Returns the terminal's settings, creating them on first use; later calls return the same record,
// so changes persist. On failure it returns NULL with errno set and leaves the descriptor as it
// was. The callers here hold the record while it runs, since it changes the attachment, flags and
// hook together.
extern "C" termios *__termios_attach(fd_record *record)
{
    runtime_context *ctx = get_runtime_context();
    if (record->flags & fd_flag::socket) {
        __set_errno_r(ctx, ENODEV);
        return nullptr;
    }
    // Pipe ends are marked interactive for select, but are no terminals.
    if (!kelto::files::is_terminal(record)) {
        __set_errno_r(ctx, ENOTTY);
        return nullptr;
    }
    if (record->flags & fd_flag::termios) return settings_of(record);
    termios *t = static_cast<termios *>(__calloc_r(ctx, 1, sizeof(termios)));
    if (!t) {
        __set_errno_r(ctx, ENOMEM);
        return nullptr;
    }
    // The record comes zeroed, so input and output flags start clear and bytes pass unprocessed
    // apart from signal characters. ICANON matches a cooked console.
    t->c_cflag = 0x104 | ((record->flags & fd_flag::readable) ? CREAD : 0);
    t->c_lflag = ISIG | ICANON | ECHO;
    memcpy(t->c_cc, default_cc, sizeof default_cc);
    t->c_ispeed = t->c_ospeed = 9600;
    t->tty_type = 1;
    // The open name a descriptor may hold goes: the settings take its place.
    release_name(ctx, record);
    record->attachment = t;
    // The flag tells others that the attachment is a termios, so it is set only after the pointer
    // is in place.
    record->flags |= fd_flag::termios;
    record->action_hook = __termios_file_action;
    return t;
}

// Entry point for operations on a descriptor with settings. Close and stat go on to the AmigaDOS
// handler, which gets no lock from here, since both guards end with the inner block. Everything
// else runs with the record held and needs a handle.
extern "C" int64 __termios_file_action(runtime_context *ctx, fd_record *record,
                                       fd_action_message *message)
{
    __check_break(ctx);
    if (!record) return fail_action(message, EBADF);
    if (message->action == fd_action::close || message->action == fd_action::stat) {
        // A console left raw by the program goes back to cooked mode when
        // its last descriptor closes; the rest is the AmigaDOS hook's work.
        if (message->action == fd_action::close) {
            table_guard tables(ctx);
            record_guard hold(record);
            termios *t = settings_of(record);
            // No alias in either direction means this is the last descriptor on the handle.
            // Otherwise the mode is left alone, because another descriptor still uses the console.
            if (record->handle && !record->alias_of && !record->alias_next && t &&
                !(t->c_lflag & ICANON))
                IDOS->SetMode(IDOS, static_cast<BPTR>(record->handle), 0);
        }
        return __dos_file_action_handler(ctx, record, message);
    }
    // Held until the action returns, which includes the time a read spends waiting for input.
    record_guard hold(record);
    if (record->handle == 0) return fail_action(message, EBADF);
    switch (message->action) {
    case fd_action::read: return read_action(ctx, record, message);
    case fd_action::write: return write_action(ctx, record, message);
    // A terminal has no position to move to, so seeking is refused.
    case fd_action::seek: return fail_action(message, EINVAL);
    case fd_action::set_blocking: return set_blocking_action(record, message);
    default: return fail_action(message, EBADF);
    }
}

// Fills t from the descriptor's settings, attaching defaults if it has none. The locks are
// released before the final break check.
extern "C" int tcgetattr(int fd, struct termios *t)
{
    runtime_context *ctx = get_runtime_context();
    int32 result;
    {
        table_guard tables(ctx);
        if (!t) return fail(ctx, EFAULT);
        result = fetch_settings(ctx, fd, t);
        if (result == 1) return -1;
        if (result == 0 && (fd == 1 || fd == 2)) {
            // The output descriptors report the settings of the input.
            termios input;
            // Reading descriptor 0 is optional here. If it fails, t keeps the descriptor's own
            // settings and errno is put back, so a successful call leaves no stray error.
            int32 saved = ctx->errno_value;
            if (fetch_settings(ctx, 0, &input) == 0) memcpy(t, &input, sizeof input);
            __set_errno_r(ctx, saved);
        }
    }
    __check_break(ctx);
    return result;
}

// Applies t in stages: check it, drain or flush if asked, then set the console mode and store the
// settings under both locks. Only the first settable_bytes are stored, so the rest of the
// descriptor's record survives.
extern "C" int tcsetattr(int fd, int action, const struct termios *t)
{
    runtime_context *ctx = get_runtime_context();
    if (!t) return fail(ctx, EFAULT);
    if (!__fd_lookup(ctx, fd)) return fail(ctx, EBADF);
    termios wanted;
    memcpy(&wanted, t, sizeof wanted);
    if (wanted.tty_type == 0) {
        // A record tcgetattr did not fill: its modes over the current ones.
        termios current;
        if (tcgetattr(fd, &current) != 0) return -1;
        memcpy(&current, t, settable_bytes);
        // The speeds copied from an unfilled record are replaced, so both end up as 9600 whatever
        // the caller had there.
        current.c_ispeed = current.c_ospeed = 9600;
        wanted = current;
    }
    if (wanted.tty_type == 2) return fail(ctx, ENXIO);
    if (wanted.tty_type != 1) return fail(ctx, ENOTTY);
    if (action == TCSADRAIN && tcdrain(fd) != 0) return -1;
    if (action == TCSAFLUSH && tcflush(fd, TCIOFLUSH) != 0) return -1;

    table_guard tables(ctx);
    // Looked up again because draining and flushing ran without the table lock, and the descriptor
    // may have been closed meanwhile.
    fd_record *record = __fd_lookup(ctx, fd);
    if (!record) return fail(ctx, EBADF);
    record_guard hold(record);
    termios *own = __termios_attach(record);
    if (!own || own->tty_type != 1 || !record->handle) return fail(ctx, EIO);
    // The console follows ICANON. The descriptor's own non-blocking flag is
    // left as the program set it, so that VMIN reads still wait.
    IDOS->SetMode(IDOS, static_cast<BPTR>(record->handle), (wanted.c_lflag & ICANON) ? 0 : -1);
    memcpy(own, &wanted, settable_bytes);
    return 0;
}

extern "C" int tcdrain(int fd)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    fd_record *record = __fd_lookup(ctx, fd);
    if (!record) return fail(ctx, EBADF);
    {
        record_guard hold(record);
        if (record->flags & fd_flag::termios) {
            if (settings_of(record)->tty_type != 1) return fail(ctx, ENXIO);
            if (!record->handle) return fail(ctx, EBADF);
            return IDOS->FFlush(IDOS, static_cast<BPTR>(record->handle)) ? 0 : -1;
        }
    }
    // Descriptors without settings, such as plain files, are synced instead, after the record
    // guard has ended.
    return __fsync_fd(record, 0) < 0 ? -1 : 0;
}

// Discards typed input that has not been read. For TCOFLUSH it calls tcdrain, so pending output is
// written out.
extern "C" int tcflush(int fd, int queue)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    fd_record *record = record_with_settings(ctx, fd);
    if (!record) return -1;
    // The cast turns a negative queue into a large number, so one comparison rejects everything
    // outside 0 to 2.
    if (static_cast<unsigned>(queue) > 2) return fail(ctx, EINVAL);
    if (queue == TCOFLUSH) return tcdrain(fd);
    {
        record_guard hold(record);
        if (!record->handle) return fail(ctx, EBADF);
        BPTR handle = static_cast<BPTR>(record->handle);
        bool canonical = settings_of(record)->c_lflag & ICANON;
        // A cooked console only offers finished lines. Raw mode lets the loop also see characters
        // of a line still being typed, and cooked mode returns afterwards.
        if (canonical) IDOS->SetMode(IDOS, handle, -1);
        uint8 drop[64];
        while (IDOS->WaitForChar(IDOS, handle, 1)) {
            if (ctx->break_checks_enabled &&
                (IExec->SetSignal(IExec, 0, 0) & ctx->break_signal_mask))
                break;
            if (IDOS->Read(IDOS, handle, drop, sizeof drop) < 1) break;
        }
        if (canonical) IDOS->SetMode(IDOS, handle, 0);
    }
    __check_break(ctx);
    return 0;
}

// Only checks the descriptor; the action is ignored and no flow is stopped or started.
extern "C" int tcflow(int fd, int)
{
    runtime_context *ctx = get_runtime_context();
    if (!__fd_lookup(ctx, fd)) return fail(ctx, EBADF);
    __check_break(ctx);
    return 0;
}

extern "C" int tcsendbreak(int fd, int duration)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    fd_record *record = record_with_settings(ctx, fd);
    if (!record) return -1;
    int32 type;
    {
        record_guard hold(record);
        type = settings_of(record)->tty_type;
    }
    // A console has no line to send a break on, so the call succeeds without doing anything.
    if (type == 1) return 0;
    if (type == 2) return duration ? tcdrain(fd) : 0;
    return -1;
}

// Changes only the caller's record; tcsetattr must follow for it to take effect. c_cc is not
// touched, so VMIN and VTIME keep their values, and with both at 0 a raw read returns 0 at once if
// nothing is waiting.
extern "C" int cfmakeraw(struct termios *t)
{
    runtime_context *ctx = get_runtime_context();
    if (!t) return fail(ctx, EFAULT);
    t->c_iflag &= ~tcflag_t(0x105E3);
    t->c_oflag &= ~tcflag_t(OPOST);
    // Clears the bits of 0x27, then sets 0x4. The default 0x104 becomes 0x100 and then 0x104
    // again, and 0x123 also ends as 0x104.
    t->c_cflag = (t->c_cflag & ~tcflag_t(0x27)) | 0x4;
    t->c_lflag &= ~tcflag_t(0x127);
    __check_break(ctx);
    return 0;
}

namespace {

// One speed of a record: read, or set when it is in the accepted list.
speed_t get_speed(const termios *t, speed_t termios::*field)
{
    runtime_context *ctx = get_runtime_context();
    if (!t) return static_cast<speed_t>(fail(ctx, EFAULT));
    speed_t s = t->*field;
    __check_break(ctx);
    return s;
}

// A rejected speed leaves the field as it was. The value goes into the caller's record only.
int set_speed(termios *t, speed_t termios::*field, speed_t speed)
{
    runtime_context *ctx = get_runtime_context();
    if (!t) return fail(ctx, EFAULT);
    if (!speed_accepted(speed)) return fail(ctx, EINVAL);
    t->*field = speed;
    __check_break(ctx);
    return 0;
}

} // namespace

extern "C" speed_t cfgetispeed(const struct termios *t) { return get_speed(t, &termios::c_ispeed); }
extern "C" speed_t cfgetospeed(const struct termios *t) { return get_speed(t, &termios::c_ospeed); }

extern "C" int cfsetispeed(struct termios *t, speed_t speed)
{
    return set_speed(t, &termios::c_ispeed, speed);
}

extern "C" int cfsetospeed(struct termios *t, speed_t speed)
{
    return set_speed(t, &termios::c_ospeed, speed);
}

// The foreground process group of a terminal. The system has no process
// groups: every program is its own group (getpgrp gives its process id), so
// the program's own group is the foreground one of its console, and it is the
// only group a program may make the foreground.
namespace {

KELTO_EXTERN pid_t getpgrp(void);

// 0 when fd is a terminal, else -1 with errno set.
int32 terminal_check(runtime_context *ctx, int fd)
{
    table_guard tables(ctx);
    fd_record *record = __fd_lookup(ctx, fd);
    if (!record) return fail(ctx, EBADF);
    record_guard hold(record);
    // Tests the descriptor itself rather than its settings, so the group calls work before any
    // settings are attached.
    if (!is_terminal(record)) return fail(ctx, ENOTTY);
    return 0;
}

} // namespace

extern "C" pid_t tcgetpgrp(int fd)
{
    runtime_context *ctx = get_runtime_context();
    if (terminal_check(ctx, fd) != 0) return -1;
    return getpgrp();
}

// Success changes nothing, since the program's own group is already the foreground one. A negative
// group gives EINVAL, and any other foreign group gives EPERM.
extern "C" int tcsetpgrp(int fd, pid_t pgrp)
{
    runtime_context *ctx = get_runtime_context();
    if (terminal_check(ctx, fd) != 0) return -1;
    if (pgrp < 0) return fail(ctx, EINVAL);
    if (pgrp != getpgrp()) return fail(ctx, EPERM);
    return 0;
}
