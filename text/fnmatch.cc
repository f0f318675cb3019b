// fnmatch: shell wildcard patterns over bytes (no collation, no multibyte
// characters), with the flags for path names, leading periods, escapes,
// case folding, leading directories and directory prefixes.
#include <fnmatch.h>

#include "../string/string_internal.h"

namespace {

using byte = unsigned char;

byte fold(byte c)
{
    return (__ctype_map_ptr[c] & kelto::string::class_bit::upper) ? byte(c + 32) : c;
}

struct matcher {
    const byte *start; // the string's first byte
    int flags;

    bool leading_period(const byte *s, int f) const
    {
        if (!(f & FNM_PERIOD) || *s != '.') return false;
        return s == start || ((f & FNM_PATHNAME) && s[-1] == '/');
    }

    // Reads the set after '[' (p at its first element) against byte c.
    // The pattern after the set, or nullptr when it does not match.
    const byte *set(const byte *p, byte c, int f) const
    {
        bool negated = false;
        if (*p == '!' || *p == '^') {
            negated = true;
            p++;
        }
        if (f & FNM_CASEFOLD) c = fold(c);
        bool found = false;
        for (;;) {
            byte lo = *p;
            if (lo == ']') break;
            if (lo == 0) return nullptr;
            p++;
            if (lo == '\\' && !(f & FNM_NOESCAPE)) {
                lo = *p;
                if (lo == 0) return nullptr;
                p++;
            }
            if (f & FNM_CASEFOLD) lo = fold(lo);
            if (p[0] == '-' && p[1] != 0 && p[1] != ']') {
                byte hi = p[1];
                p += 2;
                if (hi == '\\' && !(f & FNM_NOESCAPE)) {
                    hi = *p;
                    if (hi == 0) return nullptr;
                    p++;
                }
                if (f & FNM_CASEFOLD) hi = fold(hi);
                if (lo <= c && c <= hi) found = true;
            } else if (lo == c) {
                found = true;
            }
        }
        return found != negated ? p + 1 : nullptr;
    }

    // Results of match: a match, no match, or no match for any later start
    // either (a '*' tried every position to the string's end: an outer '*'
    // that gives it less of the string cannot do better).
    enum result { matched, failed, exhausted };

    result match(const byte *p, const byte *s, int f) const
    {
        for (;;) {
            byte c = *p++;
            switch (c) {
            case 0:
                return (*s == 0 || ((f & FNM_LEADING_DIR) && *s == '/')) ? matched : failed;
            case '?':
                if (*s == 0 || (*s == '/' && (f & FNM_PATHNAME)) || leading_period(s, f))
                    return failed;
                s++;
                continue;
            case '*': {
                while (*p == '*') p++;
                if (leading_period(s, f)) return failed;
                if (*p == 0) {
                    if ((f & FNM_PATHNAME) && !(f & FNM_LEADING_DIR)) {
                        for (const byte *q = s; *q; q++)
                            if (*q == '/') return failed;
                    }
                    return matched;
                }
                if (*p == '/' && (f & FNM_PATHNAME)) {
                    while (*s && *s != '/') s++;
                    if (*s == 0) return failed;
                    continue;
                }
                // The rest keeps FNM_PERIOD: a '*' never takes a '/' under
                // FNM_PATHNAME, so the positions it tries past this one are
                // never leading, but the segments after the rest's own '/'
                // have leading periods of their own.
                for (;; s++) {
                    result r = match(p, s, f);
                    if (r != failed) return r;
                    if (*s == 0) return exhausted;
                    if (*s == '/' && (f & FNM_PATHNAME)) return failed;
                }
            }
            case '[': {
                // A leading period is matched by a literal '.' only, never
                // by a set.
                if (*s == 0 || (*s == '/' && (f & FNM_PATHNAME)) || leading_period(s, f))
                    return failed;
                p = set(p, *s, f);
                if (!p) return failed;
                s++;
                continue;
            }
            case '\\':
                if (!(f & FNM_NOESCAPE)) {
                    if (*p == 0) break; // a backslash at the end stands for itself
                    c = *p++;
                }
                break;
            default: break;
            }
            // A literal byte.
            if (c == *s || ((f & FNM_CASEFOLD) && *s != 0 && fold(c) == fold(*s))) {
                s++;
                continue;
            }
            if ((f & FNM_PREFIX_DIRS) && *s == 0 &&
                ((c == '/' && s != start) || (start[0] == '/' && start[1] == 0 && s == start + 1)))
                return matched;
            return failed;
        }
    }
};

} // namespace

extern "C" int fnmatch(const char *pattern, const char *string, int flags)
{
    if (!pattern || !string) return FNM_NOMATCH;
    matcher m{reinterpret_cast<const byte *>(string), flags};
    return m.match(reinterpret_cast<const byte *>(pattern), m.start, flags) == matcher::matched
               ? 0
               : FNM_NOMATCH;
}
