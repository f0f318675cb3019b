// Terminal capabilities: tgetent loads a terminal type's entry from the
// database file (or from TERMCAP), tgetnum, tgetflag and tgetstr read its
// fields, tgoto and tparam expand parameterised strings and tputs writes a
// capability with its pad characters.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <termcap.h>
#include <unistd.h>

#include "files_internal.h"

KELTO_EXTERN char *__termcap_decode(const char *value, char *area);
KELTO_EXTERN char *__termcap_format(const char *string, char *out, int32 len, const char *up,
                                    const char *left, const int32 *args);

namespace {

constexpr const char *database_name = "ENV:termcap.os4";
constexpr uint32 line_size = 8192;
// A chain of "tc" references longer than this is taken for a loop.
constexpr int32 tc_chain_limit = 32;
constexpr uint32 tc_name_size = 128;
// The room a caller's buffer is taken to have: the termcap convention asks
// for 2,048 bytes, and a longer entry chain fails rather than overrun it.
constexpr uint32 caller_buffer_size = 2048;

// Reads a file in blocks and hands out logical lines: a line ends at a
// newline that no backslash precedes.
struct line_reader {
    int fd;
    char block[1024];
    int32 fill;
    int32 next;
    char *line;     // the logical line, NUL-terminated, backslash-newlines kept
    uint32 size;    // its allocation less the byte for the NUL
    uint32 length;

    // 1 with a line, 0 at end of file, -1 with errno (read or no memory).
    int32 read_line()
    {
        length = 0;
        bool any = false;
        for (;;) {
            if (next >= fill) {
                int32 n = static_cast<int32>(read(fd, block, sizeof block));
                if (n < 0) return -1;
                if (n == 0) break;
                fill = n;
                next = 0;
            }
            char c = block[next++];
            any = true;
            if (c == '\n' && !(length > 0 && line[length - 1] == '\\')) break;
            if (length == size) {
                char *grown = static_cast<char *>(realloc(line, size * 2 + 1));
                if (!grown) {
                    errno = ENOMEM;
                    return -1;
                }
                line = grown;
                size *= 2;
            }
            line[length++] = c;
        }
        line[length] = '\0';
        return any ? 1 : 0;
    }
};

// Whether the names field of `line` (up to its first ':') holds `type`; a
// backslash-newline and the blanks after it are skipped while comparing.
bool names_match(const char *line, const char *type)
{
    const char *p = line;
    for (;;) {
        const char *t = type;
        for (;;) {
            while (p[0] == '\\' && p[1] == '\n') {
                p += 2;
                while (*p == ' ' || *p == '\t') p++;
            }
            if (!*t || *p != *t) break;
            p++;
            t++;
        }
        if (!*t && (*p == '|' || *p == ':')) return true;
        while (*p && *p != '|' && *p != ':') p++;
        if (*p != '|') return false;
        p++;
    }
}

// The value of the first "tc" field of `text` decoded into `name`: true when
// there is one that fits.
bool tc_target(const char *text, char *name)
{
    for (const char *p = text; (p = strchr(p, ':')) != nullptr; p++) {
        if (p[1] == 't' && p[2] == 'c' && (p[3] == '=' || p[3] == '~')) {
            uint32 raw = 0;
            while (p[4 + raw] && p[4 + raw] != ':' && p[4 + raw] != '\n') raw++;
            if (raw + 1 > tc_name_size) return false;
            __termcap_decode(p + 4, name);
            return name[0] != '\0';
        }
    }
    return false;
}

// The entry being built: the caller's buffer (at most caller_buffer_size
// bytes with the NUL) or an allocation of the library's that grows.
struct entry_builder {
    char *text;
    uint32 used;
    uint32 size;
    bool owned;

    bool append(const char *data, uint32 n)
    {
        if (!owned && used + n + 1 > caller_buffer_size) {
            errno = ERANGE;
            return false;
        }
        if (owned && used + n + 1 > size) {
            uint32 want = used + n + 1 + line_size;
            char *grown = static_cast<char *>(realloc(text, want));
            if (!grown) {
                errno = ENOMEM;
                return false;
            }
            text = grown;
            size = want;
        }
        memcpy(text + used, data, n);
        used += n;
        text[used] = '\0';
        return true;
    }

    // Appends a logical line without its backslash-newline pairs, then a
    // newline.
    bool append_line(const char *line, uint32 length)
    {
        uint32 start = 0;
        for (uint32 i = 0; i + 1 < length; i++) {
            if (line[i] == '\\' && line[i + 1] == '\n') {
                if (!append(line + start, i - start)) return false;
                start = i + 2;
                i++;
            }
        }
        return append(line + start, length - start) && append("\n", 1);
    }
};

// The field of the current entry for `id`: the text after the id in its
// first occurrence, or NULL.
const char *find_field(runtime_context *ctx, const char *id)
{
    const char *entry = static_cast<const char *>(ctx->termcap_entry);
    if (!entry || !id || !id[0] || !id[1]) return nullptr;
    for (const char *p = entry; (p = strchr(p, ':')) != nullptr; p++)
        if (p[1] == id[0] && p[2] == id[1]) return p + 3;
    return nullptr;
}

// The pad-delay speed of an ospeed code.
int32 pad_speed(runtime_context *ctx)
{
    static constexpr int16 speeds[18] = {50,  75,  110, 135, 150,  -2,   -3,   -6,   -12,
                                         -18, -24, -48, -96, -192, -288, -384, -576, -1152};
    uint16 code = static_cast<uint16>(ctx->termcap_ospeed);
    if (code == 0) return ctx->termcap_baud;
    if (code > 18) return -1152;
    return speeds[code - 1];
}

// The output of the format engine: the caller's buffer until it runs short,
// then an allocation that doubles.
struct format_output {
    char *buffer;
    uint32 size;
    uint32 used;
    bool owned;
    bool failed;

    // Makes room for n more bytes (and a NUL).
    bool room(uint32 n)
    {
        if (failed) return false;
        if (buffer && used + n + 6 <= size) return true;
        uint32 want = owned ? size * 2 : size + 40;
        while (want < used + n + 6) want *= 2;
        char *moved;
        if (owned) {
            moved = static_cast<char *>(realloc(buffer, want));
        } else {
            moved = static_cast<char *>(malloc(want));
            if (moved && used) memcpy(moved, buffer, used);
        }
        if (!moved) {
            failed = true;
            errno = ENOMEM;
            return false;
        }
        buffer = moved;
        size = want;
        owned = true;
        return true;
    }
    void put(char c)
    {
        if (room(1)) buffer[used++] = c;
    }
    void put_text(const char *s)
    {
        if (s)
            while (*s) put(*s++);
    }
};

} // namespace

// Decodes the string value at `value` (up to ':', newline or NUL) into
// `area`: the address after the NUL written. A ':' ends the value also after
// a backslash or a caret, which then stand for themselves, so the decoded
// text is never longer than the value's raw bytes up to the first ':',
// newline or NUL: the room callers give it.
extern "C" char *__termcap_decode(const char *value, char *area)
{
    static constexpr char letters[] = "ABEFNRTV";
    static constexpr char codes[] = {7, 8, 27, 12, 10, 13, 9, 11};
    const char *p = value;
    char *out = area;
    while (*p && *p != ':' && *p != '\n') {
        char c = *p++;
        if (c == '^' && *p && *p != ':' && *p != '\n') {
            c = *p == '?' ? 127 : static_cast<char>(*p & 0x1F);
            p++;
        } else if (c == '\\' && *p && *p != ':' && *p != '\n') {
            unsigned char e = static_cast<unsigned char>(*p);
            if (e >= '0' && e <= '7') {
                int v = 0;
                for (int i = 0; i < 3 && *p >= '0' && *p <= '7'; i++) v = v * 8 + (*p++ - '0');
                c = static_cast<char>(v);
            } else {
                p++;
                c = static_cast<char>(e);
                if (e >= 0x40 && e <= 0x7F) {
                    const char *hit = strchr(letters, e & 0xDF);
                    if (hit && (e & 0xDF)) c = codes[hit - letters];
                }
            }
        }
        *out++ = c;
    }
    *out++ = '\0';
    return out;
}

// Expands the parameterised `string` with up to four arguments into `out`
// (len bytes) or a buffer of its own when that runs short. With `left`, a
// cursor character of 0, tab or newline is raised and the line is mended
// with `up` or `left` strings after the text. NULL with ENOMEM.
extern "C" char *__termcap_format(const char *string, char *out, int32 len, const char *up,
                                  const char *left, const int32 *args)
{
    int32 a[4] = {args[0], args[1], args[2], args[3]};
    int32 index = 0;
    auto arg = [&](int32 i) -> int32 & {
        static int32 none;
        if (i < 0 || i > 3) {
            none = 0;
            return none;
        }
        return a[i];
    };
    format_output o{out, len > 0 ? static_cast<uint32>(len) : 0, 0, false, false};
    if (!out) o.size = 0;
    uint32 ups = 0, lefts = 0;
    bool reversed = false;
    auto put_char = [&](int32 v) {
        if (!left) {
            if ((v & 0xFF) == 0) v = 128;
        } else {
            while ((v & 0xFF) == 0 || (v & 0xFF) == 9 || (v & 0xFF) == 10) {
                v++;
                if (index == (reversed ? 1 : 0))
                    ups++;
                else
                    lefts++;
            }
        }
        o.put(static_cast<char>(v));
    };
    auto put_digits = [&](uint32 v, int32 width) {
        char d[12];
        int32 n = 0;
        do {
            d[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v && n < 11);
        while (n < width) d[n++] = '0';
        while (n) o.put(d[--n]);
    };
    const char *p = string;
    while (*p && !o.failed) {
        char c = *p++;
        if (c != '%') {
            o.put(c);
            continue;
        }
        char code = *p;
        if (!code) break;
        p++;
        int32 &v = arg(index);
        switch (code) {
        case '%': o.put('%'); break;
        case 'd':
            if (v < 0) {
                o.put('-');
                put_digits(0u - static_cast<uint32>(v), 1);
            } else {
                put_digits(static_cast<uint32>(v), 1);
            }
            index++;
            break;
        case '2': put_digits(static_cast<uint32>(v) % 100, 2); index++; break;
        case '3':
            put_digits(static_cast<uint32>(v) % 10000, static_cast<uint32>(v) > 999 ? 4 : 3);
            index++;
            break;
        case '.': put_char(v); index++; break;
        case '+':
            if (!*p) break;
            put_char(v + static_cast<unsigned char>(*p++));
            index++;
            break;
        case 'C':
            if (v >= 96) {
                put_char(v / 96);
                v %= 96;
            }
            if (!*p) break;
            put_char(v + static_cast<unsigned char>(*p++));
            index++;
            break;
        case '>':
            if (!p[0] || !p[1]) {
                p += strlen(p);
                break;
            }
            if (v > static_cast<unsigned char>(p[0])) v += static_cast<unsigned char>(p[1]);
            p += 2;
            break;
        case 'r': {
            int32 t = v;
            v = arg(index + 1);
            arg(index + 1) = t;
            reversed = !reversed;
            break;
        }
        case 'i': v++; arg(index + 1)++; break;
        case 'n': v ^= 0x60; arg(index + 1) ^= 0x60; break;
        case 'm': v ^= 0x7F; arg(index + 1) ^= 0x7F; break;
        case 'B': v += 6 * (v / 10); break;
        case 'D': v -= 2 * (v % 16); break;
        case 'f': index++; break;
        case 'b': index--; break;
        case 'a': {
            if (!p[0] || !p[1] || !p[2]) {
                p += strlen(p);
                break;
            }
            char op = p[0];
            int32 value = static_cast<unsigned char>(p[2]) & 0x7F;
            int32 operand = p[1] == 'p' ? arg(index + value - 64) : value;
            p += 3;
            switch (op) {
            case '+': v += operand; break;
            case '-': v -= operand; break;
            case '*': v *= operand; break;
            case '/':
                if (operand) v /= operand;
                break;
            default: v = operand; break;
            }
            break;
        }
        default:
            // A code without a meaning stands for itself.
            o.put(code);
            break;
        }
    }
    if (left) {
        for (uint32 i = 0; i < ups; i++) o.put_text(up);
        for (uint32 i = 0; i < lefts; i++) o.put_text(left);
    }
    if (!o.room(0)) {
        if (o.owned) free(o.buffer);
        return nullptr;
    }
    o.buffer[o.used] = '\0';
    return o.buffer;
}

extern "C" int tgetent(char *bp, const char *name)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (bp) ctx->termcap_entry = bp;
    if (!name) return -1;

    const char *termcap = getenv("TERMCAP");
    const char *term = getenv("TERM");
    const char *file = database_name;
    const char *start = nullptr;
    if (termcap && *termcap) {
        if (!term || strcmp(name, term) != 0) {
            file = termcap;
        } else {
            char probe[tc_name_size];
            if (!tc_target(termcap, probe)) {
                if (bp) {
                    if (strlen(termcap) >= caller_buffer_size) {
                        bp[0] = '\0';
                        errno = ERANGE;
                        return -1;
                    }
                    strcpy(bp, termcap);
                } else {
                    bp = const_cast<char *>(termcap);
                }
                ctx->termcap_entry = bp;
                return 1;
            }
            start = termcap;
        }
    }

    int fd = open(file, O_RDONLY);
    if (fd < 0) return -1;
    line_reader reader{fd, {}, 0, 0, static_cast<char *>(malloc(line_size + 1)), line_size, 0};
    entry_builder entry{bp, 0, 0, bp == nullptr};
    uint32 first = start ? static_cast<uint32>(strlen(start)) + 1 : line_size;
    if (!bp) entry.text = static_cast<char *>(malloc(first));
    entry.size = first;
    auto finish = [&](int32 result) {
        const int32 saved = errno;
        close(fd);
        free(reader.line);
        if (result < 0 && entry.owned) free(entry.text);
        // A chain that did not fit the caller's buffer leaves no part of
        // itself there.
        if (result < 0 && !entry.owned && saved == ERANGE) entry.text[0] = '\0';
        errno = saved;
        return result;
    };
    if (!reader.line || !entry.text) {
        errno = ENOMEM;
        return finish(-1);
    }
    entry.text[0] = '\0';
    if (start && !entry.append(start, first - 1)) return finish(-1);

    char type[tc_name_size];
    if (start) {
        tc_target(start, type);
    } else {
        if (strlen(name) + 1 > sizeof type) return finish(-1);
        strcpy(type, name);
    }
    for (int32 hops = 0;; hops++) {
        if (hops > tc_chain_limit) {
            errno = ELOOP;
            return finish(-1);
        }
        if (lseek(fd, 0, SEEK_SET) < 0) return finish(-1);
        reader.fill = reader.next = 0;
        bool found = false;
        for (;;) {
            int32 r = reader.read_line();
            if (r < 0) return finish(-1);
            if (r == 0) break;
            if (reader.line[0] == '#' || reader.line[0] == '\0') continue;
            if (names_match(reader.line, type)) {
                found = true;
                break;
            }
        }
        if (!found) return finish(-1);
        uint32 at = entry.used;
        if (!entry.append_line(reader.line, reader.length)) return finish(-1);
        if (!tc_target(entry.text + at, type)) break;
    }
    if (entry.owned) {
        char *trimmed = static_cast<char *>(realloc(entry.text, entry.used + 1));
        if (trimmed) entry.text = trimmed;
    }
    ctx->termcap_entry = entry.text;
    return finish(1);
}

extern "C" int tgetnum(const char *id)
{
    const char *f = find_field(get_runtime_context(), id);
    return f && *f == '#' ? atoi(f + 1) : -1;
}

extern "C" int tgetflag(const char *id)
{
    const char *f = find_field(get_runtime_context(), id);
    return f && *f == ':' ? 1 : 0;
}

extern "C" char *tgetstr(const char *id, char **area)
{
    const char *f = find_field(get_runtime_context(), id);
    if (!f || (*f != '=' && *f != '~')) return nullptr;
    f++;
    if (area && *area) {
        char *result = *area;
        *area = __termcap_decode(f, result);
        return result;
    }
    size_t raw = 0;
    while (f[raw] && f[raw] != ':' && f[raw] != '\n') raw++;
    char *result = static_cast<char *>(malloc(raw + 2));
    if (!result) {
        errno = ENOMEM;
        return nullptr;
    }
    __termcap_decode(f, result);
    return result;
}

extern "C" int tputs(const char *str, int affcnt, int (*putc_fn)(int))
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    int32 speed = pad_speed(ctx);
    if (!str) return 0;
    if (!putc_fn) return -1;
    int32 count = 0;
    const char *p = str;
    while (*p >= '0' && *p <= '9') count = (count + (*p++ - '0')) * 10;
    if (*p == '.') {
        p++;
        if (*p >= '0' && *p <= '9') count += *p++ - '0';
    }
    if (*p == '*') {
        p++;
        count *= affcnt;
    }
    while (*p) putc_fn(static_cast<unsigned char>(*p++));
    int32 pad = (speed * count + 500) / 1000;
    if (speed < 0)
        pad = -pad;
    else
        pad = (pad + 50) / 100;
    int result = 0;
    for (int32 i = 0; i < pad; i++) result = putc_fn(static_cast<unsigned char>(ctx->termcap_pc));
    return result;
}

extern "C" char *tparam(const char *string, char *outstring, int len, int arg0, int arg1,
                        int arg2, int arg3)
{
    if (!string) return nullptr;
    int32 args[4] = {arg0, arg1, arg2, arg3};
    return __termcap_format(string, outstring, len, nullptr, nullptr, args);
}

extern "C" char *tgoto(const char *cm, int hpos, int vpos)
{
    if (!cm) return nullptr;
    runtime_context *ctx = get_runtime_context();
    int32 args[4] = {vpos, hpos, 0, 0};
    return __termcap_format(cm, ctx->tgoto_buffer, 50, ctx->termcap_up, ctx->termcap_bc, args);
}

extern "C" char *__termcap_pc_ptr(void) { return &get_runtime_context()->termcap_pc; }
extern "C" short *__termcap_ospeed_ptr(void) { return &get_runtime_context()->termcap_ospeed; }
extern "C" char **__termcap_up_ptr(void) { return &get_runtime_context()->termcap_up; }
extern "C" char **__termcap_bc_ptr(void) { return &get_runtime_context()->termcap_bc; }
