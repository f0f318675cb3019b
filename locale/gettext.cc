// Message catalogs: the gettext family over .mo catalogs, the domain
// bindings, the per-program cache of loaded catalogs, the evaluator of the
// "Plural-Forms:" expression, and the X/Open catalog calls (no catalogs of
// that kind exist here).
//
// A catalog is mapped whole once per program and searched in place. Every
// offset and length read from it is checked against its size before use,
// so a damaged file gives the untranslated text, never a read outside it.
#include "locale_internal.h"

KELTO_EXTERN {
    void *__calloc_r(runtime_context *ctx, size_t count, size_t size);
    void __free_r(runtime_context *ctx, void *pointer);
    int open(const char *name, int flags, ...);
    int close(int fd);
    long long lseek(int fd, long long offset, int whence);
    void *mmap(void *address, size_t length, int protection, int flags, int fd, long long offset);
    char *getenv(const char *name);
    unsigned long strtoul(const char *s, char **end, int base);
    int strcasecmp(const char *a, const char *b);
    char *strchr(const char *s, int c);
    int munmap(void *address, size_t length);
}

namespace {

using namespace kelto::locale;

constexpr int32 lc_messages = 6;
constexpr uint32 mo_magic = 0x950412DEu;
constexpr uint32 mo_magic_swapped = 0xDE120495u;
constexpr int32 path_size = 1024;

const char *const category_names[12] = {
    "LC_ALL",     "LC_COLLATE", "LC_CTYPE",   "LC_MONETARY", "LC_NUMERIC",   "LC_TIME",
    "LC_MESSAGES", "LC_PAPER",  "LC_NAME",    "LC_ADDRESS",  "LC_TELEPHONE", "LC_MEASUREMENT"};

struct loaded_catalog {
    loaded_catalog *next;
    char path[path_size];
    const char *plural;     // the expression, "n!=1;" by default
    uint32 nplurals;
    const uint8 *map;
    uint32 size;
};

struct textdomain_binding {
    textdomain_binding *next;
    uint32 directory_length;
    uint32 active;
    char *domain;
    char *directory;
    // the domain text and the directory text follow
};

using gettext_guard = kelto::core::semaphore_guard;

const char *current_domain(runtime_context *ctx)
{
    return ctx->text_domain[0] ? ctx->text_domain : "messages";
}

// ---------------------------------------------------------------------------
// The catalog file.

struct catalog_view {
    const uint8 *map;
    uint32 size;
    bool swapped;

    uint32 word(uint32 offset) const
    {
        const uint8 *p = map + offset;
        uint32 v = (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
        if (swapped) v = __builtin_bswap32(v);
        return v;
    }
    // The string of table entry i at `table`: its text when it lies inside
    // the file and ends in NUL, else NULL. *length receives its length.
    const char *entry(uint32 table, uint32 i, uint32 *length) const
    {
        const uint32 len = word(table + 8 * i);
        const uint32 off = word(table + 8 * i + 4);
        if (len >= size || off >= size || len >= size - off) return nullptr;
        if (map[off + len] != 0) return nullptr;
        *length = len;
        return reinterpret_cast<const char *>(map + off);
    }
};

bool open_view(const loaded_catalog *cat, catalog_view *v, uint32 *n, uint32 *keys,
               uint32 *values)
{
    if (cat->size < 20) return false;
    v->map = cat->map;
    v->size = cat->size;
    v->swapped = false;
    const uint32 magic = v->word(0);
    if (magic == mo_magic_swapped) v->swapped = true;
    else if (magic != mo_magic) return false;
    *n = v->word(8);
    *keys = v->word(12);
    *values = v->word(16);
    const uint32 s = cat->size;
    if (*n > s / 8) return false;
    const uint32 limit = s - 8 * *n;
    if (*keys > limit || *values > limit) return false;
    if ((*keys & 3) || (*values & 3)) return false;
    return true;
}

// The translation of key, or NULL; *length receives its length.
const char *find_translation(const loaded_catalog *cat, const char *key, uint32 *length)
{
    catalog_view v;
    uint32 n, keys, values;
    if (!open_view(cat, &v, &n, &keys, &values)) return nullptr;
    uint32 low = 0, high = n; // the key, if present, is in [low, high)
    while (low < high) {
        const uint32 mid = low + (high - low) / 2;
        uint32 klen;
        const char *probe = v.entry(keys, mid, &klen);
        if (!probe) return nullptr;
        const int c = strcmp(key, probe);
        if (c == 0) return v.entry(values, mid, length);
        if (c < 0) high = mid;
        else low = mid + 1;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// The plural expression: C syntax over unsigned long values.

struct plural_parser {
    const char *s;
    unsigned long n;
    bool failed;

    void blanks()
    {
        while (*s == ' ' || *s == '\t') s++;
    }

    // An expression: a condition, optionally followed by "? a : b". Only
    // the chosen branch is evaluated (`live`), so a division by zero in the
    // other one does not count.
    unsigned long expression(int32 budget, bool live)
    {
        if (--budget < 0) return fail();
        unsigned long c = binary(0, budget, live);
        if (failed) return 0;
        blanks();
        if (*s != '?') return c;
        s++;
        unsigned long a = expression(budget, live && c != 0);
        if (failed) return 0;
        blanks();
        if (*s != ':') return fail();
        s++;
        unsigned long b = expression(budget, live && c == 0);
        return c != 0 ? a : b;
    }

    // The two-operand operators, level 0 "||" to level 5 "*" "/" "%".
    int32 operator_at(int32 *length)
    {
        blanks();
        *length = 2;
        if (s[0] == '|' && s[1] == '|') return 0;
        if (s[0] == '&' && s[1] == '&') return 1;
        if ((s[0] == '=' || s[0] == '!') && s[1] == '=') return 2;
        if (s[0] == '<' || s[0] == '>') {
            *length = s[1] == '=' ? 2 : 1;
            return 3;
        }
        *length = 1;
        if (s[0] == '+' || s[0] == '-') return 4;
        if (s[0] == '*' || s[0] == '/' || s[0] == '%') return 5;
        return -1;
    }

    unsigned long binary(int32 level, int32 budget, bool live)
    {
        if (level == 0 && --budget < 0) return fail();
        unsigned long left = level == 6 ? primary(budget, live) : binary(level + 1, budget, live);
        for (;;) {
            if (failed || level == 6) return left;
            int32 length;
            const char *op = s;
            if (operator_at(&length) != level) return left;
            char o0 = op[0], o1 = op[1];
            s += length;
            // The right operand of "||" and "&&" counts only when the left
            // one leaves the result open.
            bool right_live = live;
            if (level == 0) right_live = live && left == 0;
            if (level == 1) right_live = live && left != 0;
            unsigned long right = binary(level + 1, budget, right_live);
            if (failed) return 0;
            switch (o0) {
            case '|': left = (left || right) ? 1 : 0; break;
            case '&': left = (left && right) ? 1 : 0; break;
            case '=': left = left == right; break;
            case '!': left = left != right; break;
            case '<': left = length == 2 ? left <= right : left < right; break;
            case '>': left = length == 2 ? left >= right : left > right; break;
            case '+': left = left + right; break;
            case '-': left = left - right; break;
            case '*': left = left * right; break;
            default:
                if (right == 0) {
                    if (live) return fail();
                    left = 0;
                } else {
                    left = o0 == '/' ? left / right : left % right;
                }
                break;
            }
            (void)o1;
        }
    }

    unsigned long primary(int32 budget, bool live)
    {
        if (--budget < 0) return fail();
        blanks();
        if (*s == '!') {
            s++;
            return primary(budget, live) == 0 ? 1 : 0;
        }
        if (*s == '(') {
            s++;
            unsigned long v = expression(budget, live);
            if (failed) return 0;
            blanks();
            if (*s != ')') return fail();
            s++;
            return v;
        }
        if (*s == 'n') {
            s++;
            return n;
        }
        if (*s >= '0' && *s <= '9') {
            unsigned long v = 0;
            while (*s >= '0' && *s <= '9') v = v * 10 + static_cast<unsigned long>(*s++ - '0');
            return v;
        }
        return fail();
    }

    unsigned long fail()
    {
        failed = true;
        return 0;
    }
};

// Evaluates the expression for n: false when it is malformed, divides by
// zero, nests too deep or does not end at ';'.
bool evaluate_plural(const char *expr, unsigned long n, unsigned long *value)
{
    plural_parser p{expr, n, false};
    *value = p.expression(100, true);
    if (p.failed) return false;
    p.blanks();
    return *p.s == ';';
}

// ---------------------------------------------------------------------------
// Loading.

// The header's "Plural-Forms:" line: nplurals and the expression, which
// points into the header text (inside the mapped file).
void read_plural_forms(loaded_catalog *cat)
{
    cat->nplurals = 2;
    cat->plural = "n!=1;";
    uint32 length;
    const char *header = find_translation(cat, "", &length);
    if (!header) return;
    const char *line = header;
    while (*line) {
        if (strncmp(line, "Plural-Forms:", 13) == 0) break;
        const char *next = strchr(line, '\n');
        if (!next) return;
        line = next + 1;
    }
    if (!*line) return;
    const char *s = line + 13;
    while (*s == ' ' || *s == '\t') s++;
    if (strncmp(s, "nplurals=", 9) == 0) {
        char *end;
        cat->nplurals = static_cast<uint32>(strtoul(s + 9, &end, 10));
        s = end;
    }
    while (*s && *s != ';' && *s != '\n') s++;
    if (*s != ';') return;
    s++;
    while (*s == ' ' || *s == '\t') s++;
    if (strncmp(s, "plural=", 7) == 0) cat->plural = s + 7;
}

loaded_catalog *load_catalog(runtime_context *ctx, const char *path)
{
    loaded_catalog *cat =
        static_cast<loaded_catalog *>(__calloc_r(ctx, 1, sizeof(loaded_catalog)));
    if (!cat) return nullptr;
    memcpy(cat->path, path, strlen(path) + 1);
    const int fd = open(path, 0);
    if (fd < 0) {
        __free_r(ctx, cat);
        return nullptr;
    }
    const long long size = lseek(fd, 0, 2);
    void *map = nullptr;
    if (size >= 20 && size <= 0x7FFFFFFF)
        map = mmap(nullptr, static_cast<size_t>(size), 1 /* read */, 1 /* shared */, fd, 0);
    close(fd);
    if (!map) {
        __free_r(ctx, cat);
        return nullptr;
    }
    cat->map = static_cast<const uint8 *>(map);
    cat->size = static_cast<uint32>(size);
    catalog_view v;
    v.map = cat->map;
    v.size = cat->size;
    v.swapped = false;
    const uint32 magic = v.word(0);
    if (magic != mo_magic && magic != mo_magic_swapped) {
        munmap(map, static_cast<size_t>(size));
        __free_r(ctx, cat);
        return nullptr;
    }
    read_plural_forms(cat);
    return cat;
}

// A language from the environment becomes part of a file name: one that
// could reach outside the catalog directory (a separator or "..") is not
// used.
bool usable_language(const char *language)
{
    if (!language[0]) return false;
    for (const char *p = language; *p; p++) {
        if (*p == '/' || *p == ':') return false;
        if (p[0] == '.' && p[1] == '.') return false;
    }
    return true;
}

// Joins the parts of a catalog's name; finish() is false when they do not
// fit with the terminator.
struct path_builder {
    char *pos;
    char *end;

    void add(const char *part)
    {
        while (*part && pos < end) *pos++ = *part++;
        if (*part) pos = end;
    }
    bool finish()
    {
        if (pos >= end) return false;
        *pos = 0;
        return true;
    }
};

loaded_catalog *cached_catalog(runtime_context *ctx, const char *path)
{
    auto *cat = static_cast<loaded_catalog *>(__atomic_load_n(&ctx->catalogs, __ATOMIC_ACQUIRE));
    for (; cat; cat = cat->next)
        if (strcmp(cat->path, path) == 0) return cat;
    return nullptr;
}

const textdomain_binding *active_binding(runtime_context *ctx, const char *domain)
{
    for (auto *b = static_cast<const textdomain_binding *>(ctx->domain_bindings); b; b = b->next)
        if (b->active && strcmp(b->domain, domain) == 0) return b;
    return nullptr;
}

} // namespace

KELTO_EXTERN char *dcngettext(const char *domain, const char *msgid1, const char *msgid2,
                              unsigned long n, int category)
{
    char *untranslated = const_cast<char *>(n == 1 || !msgid2 ? msgid1 : msgid2);
    if (!msgid1 || static_cast<uint32>(category) > 11) return untranslated;
    runtime_context *ctx = get_runtime_context();
    if (!ctx) return untranslated;
    if (!domain) domain = current_domain(ctx);
    const char *language = getenv("LANG");
    if (!language || !*language) language = getenv("LANGUAGE");
    if (!language || !*language) language = "C";
    if (!usable_language(language)) return untranslated;

    // DIR/LANG/CATEGORY/DOMAIN.mo (no '/' after a directory that is a
    // volume name), or the same below the current directory.
    char path[path_size];
    path_builder pb{path, path + path_size};
    const textdomain_binding *binding = active_binding(ctx, domain);
    if (binding) {
        const char *dir = binding->directory;
        pb.add(dir);
        const bool volume = !ctx->unix_paths && binding->directory_length != 0 &&
                            dir[binding->directory_length - 1] == ':';
        if (!volume) pb.add("/");
    } else {
        pb.add(ctx->unix_paths ? "./" : "CURRDIR:");
    }
    pb.add(language);
    pb.add("/");
    pb.add(category_names[category]);
    pb.add("/");
    pb.add(domain);
    pb.add(".mo");
    // A name cut at the end of the buffer would be another file.
    if (!pb.finish()) return untranslated;

    // Nodes are only ever put at the head, complete, and stay until the
    // program ends: a catalog already cached is found without the lock; a
    // miss is searched again under it before the file is loaded.
    loaded_catalog *cat = cached_catalog(ctx, path);
    if (!cat) {
        gettext_guard guard(ctx->gettext_lock);
        cat = cached_catalog(ctx, path);
        if (!cat) {
            cat = load_catalog(ctx, path);
            if (!cat) return untranslated;
            cat->next = static_cast<loaded_catalog *>(ctx->catalogs);
            __atomic_store_n(&ctx->catalogs, static_cast<APTR>(cat), __ATOMIC_RELEASE);
        }
    }

    uint32 length;
    const char *translation = find_translation(cat, msgid1, &length);
    if (!translation) return untranslated;
    if (!msgid2 || cat->nplurals == 0) return const_cast<char *>(translation);
    unsigned long index;
    if (!evaluate_plural(cat->plural, n, &index)) return untranslated;
    if (static_cast<int32>(index) < 0 || static_cast<int32>(index) >= static_cast<int32>(cat->nplurals))
        return untranslated;
    // The forms are NUL-separated inside the translation's length.
    const char *form = translation;
    const char *end = translation + length;
    for (unsigned long k = 0; k < index; k++) {
        form += strlen(form) + 1;
        if (form > end) return untranslated;
    }
    return const_cast<char *>(form);
}

KELTO_EXTERN char *dcgettext(const char *domain, const char *msgid, int category)
{
    return dcngettext(domain, msgid, nullptr, 1, category);
}

KELTO_EXTERN char *dgettext(const char *domain, const char *msgid)
{
    return dcngettext(domain, msgid, nullptr, 1, lc_messages);
}

KELTO_EXTERN char *gettext(const char *msgid)
{
    return dcngettext(nullptr, msgid, nullptr, 1, lc_messages);
}

KELTO_EXTERN char *dngettext(const char *domain, const char *msgid1, const char *msgid2,
                             unsigned long n)
{
    return dcngettext(domain, msgid1, msgid2, n, lc_messages);
}

KELTO_EXTERN char *ngettext(const char *msgid1, const char *msgid2, unsigned long n)
{
    return dcngettext(nullptr, msgid1, msgid2, n, lc_messages);
}

KELTO_EXTERN char *textdomain(const char *name)
{
    runtime_context *ctx = get_runtime_context();
    if (!name) return const_cast<char *>(current_domain(ctx));
    const size_t length = strlen(name);
    if (length >= 255) {
        __set_errno_r(ctx, err_nomem);
        return nullptr;
    }
    memmove(ctx->text_domain, name, length + 1); // the name may be the current one
    return ctx->text_domain;
}

KELTO_EXTERN char *bindtextdomain(const char *domain, const char *dir)
{
    runtime_context *ctx = get_runtime_context();
    if (!domain) {
        __set_errno_r(ctx, err_inval);
        return nullptr;
    }
    if (!dir) {
        const textdomain_binding *b = active_binding(ctx, domain);
        return b ? b->directory : nullptr;
    }
    const size_t domain_length = strlen(domain);
    const size_t dir_length = strlen(dir);
    if (domain_length > 255 || dir_length > 1023) {
        __set_errno_r(ctx, err_inval);
        return nullptr;
    }
    gettext_guard guard(ctx->gettext_lock);
    textdomain_binding **link = reinterpret_cast<textdomain_binding **>(&ctx->domain_bindings);
    textdomain_binding *found = nullptr;
    for (textdomain_binding **p = link; *p; p = &(*p)->next) {
        textdomain_binding *b = *p;
        if (strcmp(b->domain, domain) == 0 && strcmp(b->directory, dir) == 0) {
            *p = b->next; // taken out, to go back at the head
            found = b;
            break;
        }
    }
    if (!found) {
        found = static_cast<textdomain_binding *>(
            __calloc_r(ctx, 1, sizeof(textdomain_binding) + domain_length + dir_length + 2));
        if (!found) return nullptr;
        found->domain = reinterpret_cast<char *>(found + 1);
        found->directory = found->domain + domain_length + 1;
        memcpy(found->domain, domain, domain_length + 1);
        memcpy(found->directory, dir, dir_length + 1);
        found->directory_length = static_cast<uint32>(dir_length);
    }
    for (textdomain_binding *b = *link; b; b = b->next)
        if (strcmp(b->domain, domain) == 0) b->active = 0;
    found->active = 1;
    found->next = *link;
    *link = found;
    return found->directory;
}

KELTO_EXTERN char *bind_textdomain_codeset(const char *, const char *codeset)
{
    // Catalogs are given as they are stored: only UTF-8 is accepted, and
    // no conversion is recorded.
    if (codeset && strcasecmp(codeset, "UTF-8") != 0) __set_errno(err_inval);
    return nullptr;
}

extern "C" void __gettext_destructor(void)
{
    runtime_context *ctx = get_runtime_context();
    if (!ctx) return;
    // The catalog contents are program memory and go with it.
    auto *cat = static_cast<loaded_catalog *>(ctx->catalogs);
    while (cat) {
        loaded_catalog *next = cat->next;
        __free_r(ctx, cat);
        cat = next;
    }
    ctx->catalogs = nullptr;
    auto *b = static_cast<textdomain_binding *>(ctx->domain_bindings);
    while (b) {
        textdomain_binding *next = b->next;
        __free_r(ctx, b);
        b = next;
    }
    ctx->domain_bindings = nullptr;
}

// ---------------------------------------------------------------------------
// X/Open catalogs: none can be opened here.

KELTO_EXTERN void *catopen(const char *, int)
{
    __set_errno(78); // ENOSYS
    return reinterpret_cast<void *>(-1);
}

KELTO_EXTERN char *catgets(void *, int, int, const char *message)
{
    // The caller's default text stands for a message that is not available.
    __set_errno(9); // EBADF: no catalog is open
    return const_cast<char *>(message);
}

KELTO_EXTERN int catclose(void *)
{
    __set_errno(9); // EBADF
    return -1;
}
