// Tag lists, exec-style formatting, the debug output, alerts, processor facts.
#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "exec_internal.h"
#include "exec_methods.h"

namespace plat {

// Tag lists -------------------------------------------------------------------

TagCollector::TagCollector(va_list ap)
{
    // A TAG_DONE ends the reading before its data word is fetched, so the caller may end the list
    // with the tag alone.
    for (;;) {
        TagItem item;
        item.tag = va_arg(ap, uint32);
        if (item.tag == TAG_DONE) break;
        item.data = va_arg(ap, uint32);
        add(item);
        // The TAG_MORE item has been stored by now, so next_tag_item follows its data and does not
        // reach the TAG_DONE added below.
        if (item.tag == TAG_MORE) break; // the rest of the list is elsewhere
    }
    add(TagItem{TAG_DONE, 0});
}

// The 13th item moves the 12 inline ones to the heap before it is appended; list() goes by whether
// more_ is empty, so more_ has to hold the whole list from its first item on.
void TagCollector::add(const TagItem &item)
{
    if (count_ < INLINE) {
        inline_[count_++] = item;
        return;
    }
    if (more_.empty()) more_.assign(inline_, inline_ + INLINE);
    more_.push_back(item);
}

// Returns the next item that carries a real tag and leaves the cursor behind it. At the end the
// cursor becomes null, so a further call returns null again instead of reading past the list.
const TagItem *next_tag_item(const TagItem *&cursor)
{
    while (cursor) {
        const TagItem *t = cursor;
        switch (t->tag) {
        case TAG_DONE:
            cursor = nullptr;
            return nullptr;
        case TAG_MORE:
            cursor = reinterpret_cast<const TagItem *>(static_cast<uintptr>(t->data));
            continue;
        case TAG_IGNORE:
            cursor++;
            continue;
        case TAG_SKIP:
            // Passes the skip item itself and as many items as its data says: data 2 moves the
            // cursor by 3.
            cursor += 1 + t->data;
            continue;
        default:
            cursor++;
            return t;
        }
    }
    return nullptr;
}

// The first match wins. A null list yields the fallback, as the loop then ends at once.
uint32 tag_data(const TagItem *list, uint32 tag, uint32 fallback)
{
    const TagItem *cursor = list;
    while (const TagItem *t = next_tag_item(cursor))
        if (t->tag == tag) return t->data;
    return fallback;
}

// Tells a tag that is present with data 0 from one that is absent, which tag_data with a fallback
// of 0 cannot.
bool has_tag(const TagItem *list, uint32 tag)
{
    const TagItem *cursor = list;
    while (const TagItem *t = next_tag_item(cursor))
        if (t->tag == tag) return true;
    return false;
}

// Formatting ------------------------------------------------------------------

uint32 FormatArgs::word()
{
    if (words_) return *words_++;
    return va_arg(ap_, uint32);
}

uint64 FormatArgs::dword()
{
    if (words_) {
        // The high word comes first in the array: the words 1 and 2 give 0x100000002.
        uint64 hi = *words_++;
        uint64 lo = *words_++;
        return (hi << 32) | lo;
    }
    return va_arg(ap_, uint64);
}

// Arguments are taken in the order of the text: a `*` width, a `*` precision, then the value. The
// format alone decides how many words are consumed, so it must agree with what the caller passed.
// A null format adds nothing to `out`.
void format_into(std::string &out, const char *format, FormatArgs &args)
{
    if (!format) return;
    for (const char *p = format; *p; p++) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // `start` keeps the place of the percent sign, so that a conversion that is unknown or cut
        // short can be copied out whole.
        const char *start = p++;
        bool left = false, zero = false, plus = false, space = false, alt = false;
        for (;; p++) {
            if (*p == '-') left = true;
            else if (*p == '0') zero = true;
            else if (*p == '+') plus = true;
            else if (*p == ' ') space = true;
            else if (*p == '#') alt = true;
            else break;
        }
        int width = 0;
        if (*p == '*') {
            int32 w = static_cast<int32>(args.word());
            // A negative `*` width means left alignment: -8 pads on the right to 8 characters.
            if (w < 0) {
                left = true;
                w = -w;
            }
            width = w;
            p++;
        } else {
            while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        }
        int precision = -1;
        if (*p == '.') {
            p++;
            precision = 0;
            if (*p == '*') {
                int32 v = static_cast<int32>(args.word());
                // A negative `*` precision counts as none given, whereas a bare dot means
                // precision 0.
                precision = v < 0 ? -1 : v;
                p++;
            } else {
                while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
            }
        }
        // One `l` changes nothing, as a long is a 32-bit word here; two of them fetch a 64-bit
        // value. The other length letters are passed over.
        int longs = 0;
        while (*p == 'l' || *p == 'h' || *p == 'L' || *p == 'z' || *p == 't' || *p == 'j') {
            if (*p == 'l' || *p == 'L') longs++;
            p++;
        }
        std::string body;
        std::string sign;
        char conv = *p;
        switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'p': {
            uint64 v;
            bool negative = false;
            if (conv == 'p') {
                v = args.word();
            } else if (longs >= 2) {
                v = args.dword();
                if ((conv == 'd' || conv == 'i') && static_cast<int64>(v) < 0) {
                    negative = true;
                    v = static_cast<uint64>(-static_cast<int64>(v));
                }
            } else {
                uint32 w = args.word();
                v = w;
                if ((conv == 'd' || conv == 'i') && static_cast<int32>(w) < 0) {
                    negative = true;
                    // Widened to 64 bits before the negation, so that 0x80000000 becomes
                    // 2147483648, which int32 could not hold.
                    v = static_cast<uint64>(-static_cast<int64>(static_cast<int32>(w)));
                }
            }
            unsigned base = (conv == 'x' || conv == 'X' || conv == 'p') ? 16
                            : conv == 'o'                               ? 8
                                                                        : 10;
            const char *digits = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            char tmp[72];
            int n = 0;
            // The digits are produced lowest first and reversed into `body` below. The test stands
            // at the end so that the value 0 still yields one digit.
            do {
                tmp[n++] = digits[v % base];
                v /= base;
            } while (v);
            // Pointers are filled up to eight digits: 0x1234 prints as 0x00001234.
            if (conv == 'p') {
                while (n < 8) tmp[n++] = '0';
            }
            while (precision >= 0 && n < precision) tmp[n++] = '0';
            while (n) body += tmp[--n];
            if (negative) sign.push_back('-');
            else if (plus && (conv == 'd' || conv == 'i')) sign.push_back('+');
            else if (space && (conv == 'd' || conv == 'i')) sign.push_back(' ');
            // The prefix goes into `sign`, so zero padding lands between it and the digits: %#08x
            // of 0x1f gives 0x00001f.
            if ((alt && (conv == 'x' || conv == 'X')) || conv == 'p') {
                sign.push_back('0');
                sign.push_back(conv == 'X' ? 'X' : 'x');
            }
            // A precision switches the zero flag off: %08.3d of 5 gives five spaces and 005.
            if (precision >= 0) zero = false;
            break;
        }
        case 'c':
            body += static_cast<char>(args.word());
            break;
        case 's': {
            const char *s = reinterpret_cast<const char *>(static_cast<uintptr>(args.word()));
            // The replacement text obeys the precision as well: %.3s of a null pointer prints
            // "(nu".
            if (!s) s = "(null)";
            std::size_t len = std::strlen(s);
            if (precision >= 0 && static_cast<std::size_t>(precision) < len) len = precision;
            body.assign(s, len);
            zero = false;
            break;
        }
        case '%':
            out += '%';
            continue;
        case '\0':
            // The format ended inside a conversion. p stands on the terminating zero, so going on
            // with the loop would step past it.
            out.append(start);
            return;
        default:
            // An unknown conversion is copied as written.
            out.append(start, p + 1);
            continue;
        }
        // A text longer than the width is not cut; its padding is merely zero.
        int pad = width - static_cast<int>(sign.size() + body.size());
        if (pad < 0) pad = 0;
        if (left) {
            out += sign;
            out += body;
            out.append(pad, ' ');
        } else if (zero) {
            // The sign goes before the zeros: %05d of -5 gives -0005. The left flag, tested first,
            // overrides the zero flag.
            out += sign;
            out.append(pad, '0');
            out += body;
        } else {
            out.append(pad, ' ');
            out += sign;
            out += body;
        }
    }
}

std::string format_text(const char *format, va_list args)
{
    std::string out;
    // FormatArgs works on its own copy of the va_list, so the caller still has to call va_end on
    // `args`.
    FormatArgs fa(args);
    format_into(out, format, fa);
    return out;
}

// The array carries no length: it must hold a word for each 32-bit argument the format takes and
// two for each 64-bit one.
std::string format_words(const char *format, const uint32 *words)
{
    std::string out;
    FormatArgs fa(words);
    format_into(out, format, fa);
    return out;
}

// Debug output -------------------------------------------------------------------

namespace {
// Guards debug_fd and keeps the text of one debug_write call together when several tasks write.
std::mutex debug_lock;
// The value 2, standard error, also means that no file of our own is open, which is why
// set_debug_output does not close it.
int debug_fd = 2;

std::mutex exit_hooks_lock;
std::vector<std::function<void()>> &exit_hooks()
{
    static std::vector<std::function<void()>> hooks;
    return hooks;
}
} // namespace

void set_debug_output(const std::string &host_file)
{
    std::lock_guard<std::mutex> g(debug_lock);
    if (debug_fd != 2) close(debug_fd);
    debug_fd = 2;
    if (host_file.empty()) return;
    // debug_fd is back on standard error by now, so a failed open leaves the output usable. The
    // failure is reported with fprintf because debug_printf would take debug_lock a second time
    // and hang.
    int fd = open(host_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) debug_fd = fd;
    else std::fprintf(stderr, "kelto: cannot open the debug output %s\n", host_file.c_str());
}

void debug_write(const char *text, std::size_t length)
{
    std::lock_guard<std::mutex> g(debug_lock);
    while (length) {
        // A write may take only part of the text, so the loop goes on with the rest; an error or a
        // zero result drops what is left.
        ssize_t n = write(debug_fd, text, length);
        if (n <= 0) break;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void debug_printf(const char *format, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    // vsnprintf returns the length the whole text would have had. A text of 1500 characters is cut
    // to the 1023 that fit in the buffer beside the terminator.
    debug_write(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

void at_run_end(std::function<void()> hook)
{
    std::lock_guard<std::mutex> g(exit_hooks_lock);
    exit_hooks().push_back(std::move(hook));
}

void run_end_hooks()
{
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard<std::mutex> g(exit_hooks_lock);
        // The list is emptied under the lock and run without it, so a hook may call at_run_end
        // itself; a hook added that way is not run by this pass. The last one registered runs
        // first.
        hooks.swap(exit_hooks());
    }
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
}

void end_run(int status)
{
    run_end_hooks();
    // _exit runs no atexit handlers or static destructors and flushes no stdio buffers, so cleanup
    // that must happen belongs in a hook.
    _exit(status);
}

namespace exec {

void DebugPrintF(ExecIFace *, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    // Formatted by format_text, so %ld takes a 32-bit word and the text may exceed the 1023
    // characters debug_printf is held to.
    std::string text = format_text(format, ap);
    va_end(ap);
    debug_write(text.data(), text.size());
}

void Alert(ExecIFace *, uint32 alert_number)
{
    if (alert_number & AT_DeadEnd) {
        debug_printf("Dead-end alert 0x%08lx on task \"%s\": the system stops\n",
                     static_cast<unsigned long>(alert_number), current_state()->name.c_str());
        // end_run does not return, so the recoverable message below is not printed for a dead-end
        // alert.
        end_run(99);
    }
    debug_printf("Recoverable alert 0x%08lx on task \"%s\"\n",
                 static_cast<unsigned long>(alert_number), current_state()->name.c_str());
}

void CacheClearU(ExecIFace *)
{
    // One address space with coherent host caches: nothing to do.
}

void GetCPUInfoTags(ExecIFace *self, ...)
{
    const unsigned long hwcap = getauxval(AT_HWCAP);
    const bool booke = (hwcap & 0x00008000ul) != 0;
    const bool altivec = (hwcap & 0x10000000ul) != 0;
    // The family and the model test the two flags in the same order, so they name the same
    // processor even if both are set.
    const uint32 family = booke ? CPUFAMILY_4XX : altivec ? CPUFAMILY_74XX : CPUFAMILY_7X0;
    const char *model = booke ? "PowerPC 440" : altivec ? "PowerPC 7447" : "PowerPC 750";

    va_list ap;
    va_start(ap, self);
    TagCollector tags(ap);
    va_end(ap);
    const TagItem *cursor = tags.list();
    while (const TagItem *t = next_tag_item(cursor)) {
        void *dest = reinterpret_cast<void *>(static_cast<uintptr>(t->data));
        if (!dest) continue;
        uint32 *word = static_cast<uint32 *>(dest);
        switch (t->tag) {
        case GCIT_NumberOfCPUs: *word = 1; break;
        case GCIT_Family: *word = family; break;
        case GCIT_VectorUnit: *word = altivec ? VECTORTYPE_ALTIVEC : VECTORTYPE_NONE; break;
        case GCIT_CacheLineSize: *word = 32; break;
        case GCIT_CPUPageSize:
        case GCIT_ExecPageSize: *word = 4096; break;
        // Stores a pointer to a string constant, which the caller must neither change nor free;
        // the other answers are 32-bit words.
        case GCIT_ModelString: *static_cast<const char **>(dest) = model; break;
        default: break; // facts the host does not know are left as they are
        }
    }
}

} // namespace exec
} // namespace plat
