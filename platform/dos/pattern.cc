// Patterns of the system: #? any string, #x zero or more x, ? one
// character, [a-c] and [~a] classes, (a|b) alternatives, ~x not x, % the
// empty string, ' escapes the next character; * is an ordinary character.
// ParsePattern compiles a pattern into tokens; MatchFirst/MatchNext walk
// directories with it. DOS objects (anchors, examination records) live
// here too.
#include <dirent.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "dos_internal.h"
#include "dos_methods.h"

namespace plat {
namespace {

// Turns pattern text into a zero-terminated byte stream and matches names by backtracking over it.
// Compiler writes the stream, item_end and read_literal step through it, and Matcher tries the
// ways to split a name among the items. MatchFirst cuts a path pattern at its slashes, resolves
// the part before the first wildcard once and hangs a MatchState on the anchor. From there advance
// walks a stack of directories depth first, and deliver reports one entry per call. The anchor
// carries the whole search between calls, so MatchNext resumes where the last call stopped, and
// MatchEnd (or FreeDosObject on the anchor) has to run to release it.
enum : uint8 {
    T_ESC = 0x01,   // the next byte is a literal
    T_ANY = 0x02,   // #?
    T_ONE = 0x03,   // ?
    T_REPEAT = 0x04, // # followed by its item
    T_NOT = 0x05,   // ~ followed by its item
    T_CLASS = 0x06,
    T_CLASS_END = 0x07,
    T_GROUP = 0x08,
    T_ALT = 0x09,
    T_GROUP_END = 0x0A,
    T_EMPTY = 0x0B, // %
    T_RANGE = 0x0C, // inside a class: a T_RANGE c
    T_CLASS_NOT = 0x0D,
    T_LAST = 0x0F,  // literals up to this byte are escaped
};

class Compiler {
  public:
    Compiler(const char *pattern, bool fold) : p_(pattern), fold_(fold) {}

    // 1 wildcards, 0 none, -1 an error.
    int run()
    {
        if (!sequence(false)) return -1;
        if (*p_) return -1;
        return wild_ ? 1 : 0;
    }
    const std::vector<uint8> &tokens() const { return out_; }

  private:
    // Token codes occupy the bytes up to T_LAST, so a literal in that range gets T_ESC in front: a
    // tab (0x09) is stored as 01 09 and is not read as T_ALT. No token is zero and the pattern
    // ends at its first zero byte, so the stream holds no zero and match can find its end with
    // strlen.
    void literal(char c)
    {
        if (fold_) c = fold_char(c);
        uint8 b = static_cast<uint8>(c);
        if (b <= T_LAST) out_.push_back(T_ESC);
        out_.push_back(b);
    }

    // Stops in front of '|' or ')' without consuming it, so that the '(' case of item decides what
    // follows. Outside a group both characters reach the default case of item and are plain
    // literals: "a|b" compiles to three literals and run returns 0.
    bool sequence(bool in_group)
    {
        while (*p_) {
            if (in_group && (*p_ == '|' || *p_ == ')')) return true;
            if (!item(in_group)) return false;
        }
        return true;
    }

    bool item(bool in_group)
    {
        char c = *p_;
        switch (c) {
        case '\'':
            p_++;
            // A quote at the very end has nothing to escape and is an error. The quoted character
            // leaves wild_ alone, so "a'?" counts as having no wildcard.
            if (!*p_) return false;
            literal(*p_++);
            return true;
        case '?':
            p_++;
            out_.push_back(T_ONE);
            wild_ = true;
            return true;
        case '%':
            p_++;
            out_.push_back(T_EMPTY);
            wild_ = true;
            return true;
        case '#':
            p_++;
            wild_ = true;
            if (*p_ == '?') {
                p_++;
                out_.push_back(T_ANY);
                return true;
            }
            // The repeat needs an item after it; "#" at the end, or "(#|a)", is an error.
            if (!*p_ || (in_group && (*p_ == '|' || *p_ == ')'))) return false;
            out_.push_back(T_REPEAT);
            // Recursing for a single item makes the prefix bind to just that item: "#ab" is any
            // number of a, then one b, while "#(ab)" repeats the pair. Prefixes may also stack, as
            // in "#~a".
            return item(in_group);
        case '~':
            p_++;
            wild_ = true;
            if (!*p_ || (in_group && (*p_ == '|' || *p_ == ')'))) return false;
            out_.push_back(T_NOT);
            return item(in_group);
        case '[':
            p_++;
            wild_ = true;
            return char_class();
        case '(':
            p_++;
            wild_ = true;
            out_.push_back(T_GROUP);
            // One turn per alternative. An empty alternative is accepted, because sequence returns
            // at once: "(a|)" becomes T_GROUP a T_ALT T_GROUP_END and also matches the empty
            // string. Reaching the end of the pattern before ')' is an error.
            for (;;) {
                if (!sequence(true)) return false;
                if (*p_ == '|') {
                    p_++;
                    out_.push_back(T_ALT);
                    continue;
                }
                if (*p_ != ')') return false;
                p_++;
                out_.push_back(T_GROUP_END);
                return true;
            }
        default:
            p_++;
            literal(c);
            return true;
        }
    }

    bool class_char(char &c)
    {
        // Inside a class the quote lets ']' or '-' be an ordinary member.
        if (*p_ == '\'') {
            p_++;
            if (!*p_) return false;
        }
        if (!*p_) return false;
        c = *p_++;
        return true;
    }

    bool char_class()
    {
        out_.push_back(T_CLASS);
        if (*p_ == '~') {
            p_++;
            out_.push_back(T_CLASS_NOT);
        }
        // A class may be empty: "[]" matches no character, and "[~]" matches any one character.
        while (*p_ != ']') {
            if (!*p_) return false;
            char lo;
            if (!class_char(lo)) return false;
            literal(lo);
            // A hyphen makes a range only when another member follows it: "[a-c]" is stored as a
            // T_RANGE c, while in "[a-]" the hyphen becomes a member of its own on the next turn.
            if (*p_ == '-' && p_[1] && p_[1] != ']') {
                p_++;
                char hi;
                if (!class_char(hi)) return false;
                out_.push_back(T_RANGE);
                literal(hi);
            }
        }
        p_++;
        out_.push_back(T_CLASS_END);
        return true;
    }

    const char *p_;
    bool fold_;
    bool wild_ = false;
    std::vector<uint8> out_;
};

using Tok = const uint8 *;

// One literal byte of the token stream (escaped or not).
uint8 read_literal(Tok &t)
{
    if (*t == T_ESC) t++;
    return *t++;
}

// Returns the position just past the item starting at t, which must be the first byte of an item
// in a compiled stream. A prefix token includes the item it applies to, so for "#(ab)c" the result
// points at c.
Tok item_end(Tok t)
{
    switch (*t) {
    case T_ESC: return t + 2;
    case T_REPEAT:
    case T_NOT: return item_end(t + 1);
    case T_CLASS:
        t++;
        while (*t != T_CLASS_END) t += (*t == T_ESC) ? 2 : 1;
        return t + 1;
    case T_GROUP: {
        int depth = 0;
        for (;; t++) {
            // Skips the escaped byte too (the loop's own t++ passes it), so that a literal 0x0A is
            // not taken for T_GROUP_END.
            if (*t == T_ESC) {
                t++;
                continue;
            }
            if (*t == T_CLASS) { // skip a class so that its bytes are not read as tokens
                t = item_end(t) - 1;
                continue;
            }
            if (*t == T_GROUP) depth++;
            if (*t == T_GROUP_END && --depth == 0) return t + 1;
        }
    }
    default: return t + 1;
    }
}

struct Matcher {
    bool nocase;
    long budget = 2000000; // steps before a pathological pattern gives up

    bool same(uint8 a, uint8 b) const
    {
        if (a == b) return true;
        return nocase && fold_char(static_cast<char>(a)) == fold_char(static_cast<char>(b));
    }

    // Tests one character against the class at t; any member or range that fits counts as a hit,
    // and T_CLASS_NOT inverts the final answer.
    bool in_class(Tok t, uint8 c) const
    {
        t++; // T_CLASS
        bool negate = false;
        if (*t == T_CLASS_NOT) {
            negate = true;
            t++;
        }
        const uint8 lc = static_cast<uint8>(fold_char(static_cast<char>(c)));
        bool hit = false;
        while (*t != T_CLASS_END) {
            uint8 lo = read_literal(t);
            uint8 hi = lo;
            if (*t == T_RANGE) {
                t++;
                hi = read_literal(t);
            }
            if (c >= lo && c <= hi) hit = true;
            // Folding both ends as well as the character makes case-blind matching work on tokens
            // that were compiled without folding: for [A-C] and 'b' the test is 'a' <= 'b' <= 'c'.
            if (nocase) {
                uint8 flo = static_cast<uint8>(fold_char(static_cast<char>(lo)));
                uint8 fhi = static_cast<uint8>(fold_char(static_cast<char>(hi)));
                if (lc >= flo && lc <= fhi) hit = true;
                if (lo == hi && same(lo, c)) hit = true;
            }
        }
        return hit != negate;
    }

    // True when the items from p to pend consume exactly the text from s to send. Both ends are
    // parameters so that the same function can test a group's alternative or a repeated item
    // against just a slice of the name.
    bool seq(Tok p, Tok pend, const char *s, const char *send)
    {
        // The budget is shared by every branch of one match and is not refilled. Once it is spent
        // each further call fails, so the search unwinds with "no match". That holds for T_NOT
        // too: the inverted test succeeds, but the call for the rest of the pattern then fails.
        if (--budget < 0) return false;
        if (p == pend) return s == send;
        switch (*p) {
        case T_ONE:
            return s < send && seq(p + 1, pend, s + 1, send);
        case T_EMPTY:
            return seq(p + 1, pend, s, send);
        case T_ANY:
            // A trailing #? takes whatever is left, so no split has to be tried.
            if (p + 1 == pend) return true;
            for (const char *k = s; k <= send; k++)
                if (seq(p + 1, pend, k, send)) return true;
            return false;
        case T_CLASS: {
            Tok e = item_end(p);
            return s < send && in_class(p, static_cast<uint8>(*s)) && seq(e, pend, s + 1, send);
        }
        case T_GROUP: {
            Tok e = item_end(p);
            Tok alt = p + 1;
            // The last alternative ends at T_GROUP_END, which is at e - 1; after it alt becomes e
            // and the loop stops. Stepping q with item_end passes over nested groups whole, so
            // their T_ALT bytes do not split this one.
            while (alt < e) {
                // The end of this alternative: the next T_ALT or the group's end
                // at this depth.
                Tok q = alt;
                while (q < e - 1 && *q != T_ALT) q = item_end(q);
                // Tries each length for the alternative, since a short fit may leave a rest that
                // fails: "(a|ab)c" on "abc" fails with a and succeeds with ab.
                for (const char *k = s; k <= send; k++)
                    if (seq(alt, q, s, k) && seq(e, pend, k, send)) return true;
                alt = q + 1;
            }
            return false;
        }
        case T_REPEAT: {
            Tok item = p + 1;
            Tok e = item_end(p);
            return repeat(item, e, pend, s, send);
        }
        case T_NOT: {
            Tok item = p + 1;
            Tok e = item_end(p);
            // Takes any prefix the item does not match, the empty one included, provided the rest
            // fits. So "~a" rejects "a" and accepts "ab", while "~a#?" accepts "a": ~a takes
            // nothing and #? takes the a.
            for (const char *k = s; k <= send; k++)
                if (!seq(item, e, s, k) && seq(e, pend, k, send)) return true;
            return false;
        }
        default: {
            Tok t = p;
            uint8 c = read_literal(t);
            return s < send && same(c, static_cast<uint8>(*s)) && seq(t, pend, s + 1, send);
        }
        }
    }

    // Tries zero further copies of the item first, then one copy followed by another call for the
    // rest.
    bool repeat(Tok item, Tok e, Tok pend, const char *s, const char *send)
    {
        if (seq(e, pend, s, send)) return true;
        // Each copy must consume at least one character. Without that, an item that matches the
        // empty string, as in "#%", would recurse without moving forward.
        for (const char *k = s + 1; k <= send; k++)
            if (seq(item, e, s, k) && repeat(item, e, pend, k, send)) return true;
        return false;
    }
};

int32 parse(const char *pattern, char *buffer, int32 size, bool fold)
{
    if (!pattern || !buffer || size <= 0) return -1;
    Compiler c(pattern, fold);
    int r = c.run();
    if (r < 0) return -1;
    const std::vector<uint8> &t = c.tokens();
    // The extra byte is for the terminating zero. Nothing is written to the buffer when the result
    // does not fit.
    if (t.size() + 1 > static_cast<std::size_t>(size)) {
        set_ioerr(ERROR_BUFFER_OVERFLOW);
        return -1;
    }
    std::memcpy(buffer, t.data(), t.size());
    buffer[t.size()] = '\0';
    return r;
}

// The parsed argument must be the output of parse. To ignore case, nocase has to be set here as
// well: folding at parse time changes only the pattern, not the name.
bool match(const char *parsed, const char *name, bool nocase)
{
    if (!parsed || !name) return false;
    Tok p = reinterpret_cast<Tok>(parsed);
    Tok pend = p + std::strlen(parsed);
    Matcher m{nocase};
    return m.seq(p, pend, name, name + std::strlen(name));
}

// The state of MatchFirst/MatchNext behind AnchorPath::match_state.
struct MatchState {
    static constexpr uint32 MAGIC = 0x4d415443u; // "MATC"
    // state_of accepts the block only while this holds MAGIC; MatchEnd clears it before the block
    // is destroyed.
    uint32 magic = MAGIC;
    struct Component {
        std::string text;
        std::vector<char> parsed; // set when the component has wildcards
    };
    std::vector<Component> comps;
    // One open directory level. The names are a snapshot taken when the level is entered, and next
    // is the index of the first one not yet tried.
    struct Frame {
        std::size_t depth;
        std::string host_dir;
        std::string prefix; // the full name of the directory, as the caller wrote it
        std::vector<std::string> names;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    bool literal_only = false;
    bool literal_done = false;
    std::string literal_name;
    std::string literal_host;
};

std::string join(const std::string &dir, const std::string &name)
{
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// Uses stat, so a link to a directory counts as a directory and is descended into. The walk stays
// finite all the same, because its depth is bounded by the number of components.
bool host_is_dir(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A directory that cannot be opened yields an empty list, so the search passes over it instead of
// failing. Sorting makes the order of the matches independent of readdir.
std::vector<std::string> entries_of(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            names.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return compare_nocase(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

// The entries of `dir` that component `c` can match.
std::vector<std::string> candidates(const MatchState::Component &c, const std::string &dir)
{
    std::vector<std::string> out;
    for (const std::string &n : entries_of(dir)) {
        bool ok = c.parsed.empty() ? compare_nocase(n.c_str(), c.text.c_str()) == 0
                                   : match(c.parsed.data(), n.c_str(), true);
        if (ok) out.push_back(n);
    }
    // A component without wildcards names one object, so when entries differ only in case, such as
    // "Readme" and "README", one of them is kept.
    if (c.parsed.empty() && out.size() > 1) out.resize(1);
    return out;
}

MatchState *state_of(AnchorPath *anchor)
{
    MatchState *st = static_cast<MatchState *>(anchor->match_state);
    return st && st->magic == MatchState::MAGIC ? st : nullptr;
}

int32 result(int32 code)
{
    set_ioerr(code);
    return code;
}

bool broken(AnchorPath *anchor)
{
    if (!anchor->break_bits) return false;
    uint32 got = dos::CheckSignal(nullptr, anchor->break_bits);
    if (!got) return false;
    anchor->found_break |= got;
    return true;
}

void drop_info(AnchorPath *anchor)
{
    if (anchor->info) {
        tracked_free(anchor->info, BlockKind::vec, "MatchEnd");
        anchor->info = nullptr;
    }
}

// Reports one match: its full name into the anchor, and its examination.
int32 deliver(AnchorPath *anchor, const std::string &full, const std::string &host)
{
    // The examination of the previous match is freed here, so a caller may use anchor->info only
    // until the next MatchNext or MatchEnd.
    drop_info(anchor);
    struct stat st;
    // The lstat fallback lets a link whose target is gone be examined as the link itself. If both
    // calls fail, the match is still reported, with a null info.
    if (stat(host.c_str(), &st) == 0 || lstat(host.c_str(), &st) == 0) {
        std::size_t slash = host.rfind('/');
        anchor->info = make_examine_data(host, st, host.substr(slash + 1));
    }
    if (anchor->strlen) {
        // A name that does not fit is cut and still terminated: with strlen 8, "abcdefgh" is
        // stored as "abcdefg" and the code is ERROR_BUFFER_OVERFLOW. A strlen of 0 means that no
        // name is wanted.
        if (full.size() + 1 > anchor->strlen) {
            std::memcpy(anchor->full_name, full.data(), anchor->strlen - 1);
            anchor->full_name[anchor->strlen - 1] = '\0';
            return result(ERROR_BUFFER_OVERFLOW);
        }
        std::memcpy(anchor->full_name, full.c_str(), full.size() + 1);
    }
    return result(0);
}

int32 advance(AnchorPath *anchor, MatchState *st)
{
    if (st->literal_only) {
        if (st->literal_done) return result(ERROR_NO_MORE_ENTRIES);
        st->literal_done = true;
        return deliver(anchor, st->literal_name, st->literal_host);
    }
    while (!st->stack.empty()) {
        // Checked before an entry is taken, so a break loses nothing and a later MatchNext carries
        // on with the same entry.
        if (broken(anchor)) return result(ERROR_BREAK);
        MatchState::Frame &f = st->stack.back();
        if (f.next >= f.names.size()) {
            st->stack.pop_back();
            continue;
        }
        // next moves on before the entry is handled, so a match that ended in an overflow is not
        // offered again. Name and depth are copied because the push_back below can move the frames
        // and leave f dangling.
        std::string name = f.names[f.next++];
        std::string host = join(f.host_dir, name);
        std::string full = f.prefix + name;
        std::size_t depth = f.depth;
        // Only entries of the last component are matches; earlier ones merely lead deeper, and
        // those that are not directories are passed over.
        if (depth + 1 == st->comps.size()) return deliver(anchor, full, host);
        if (host_is_dir(host)) {
            MatchState::Frame child;
            child.depth = depth + 1;
            child.host_dir = host;
            child.prefix = full + "/";
            child.names = candidates(st->comps[depth + 1], host);
            st->stack.push_back(std::move(child));
        }
    }
    return result(ERROR_NO_MORE_ENTRIES);
}

} // namespace

namespace dos {

int32 ParsePattern(DosIFace *, const char *pattern, char *buffer, int32 size)
{
    return parse(pattern, buffer, size, false);
}

int32 ParsePatternNoCase(DosIFace *, const char *pattern, char *buffer, int32 size)
{
    return parse(pattern, buffer, size, true);
}

BOOL MatchPattern(DosIFace *, const char *parsed, const char *name)
{
    return match(parsed, name, false) ? TRUE : FALSE;
}

BOOL MatchPatternNoCase(DosIFace *, const char *parsed, const char *name)
{
    return match(parsed, name, true) ? TRUE : FALSE;
}

int32 MatchFirst(DosIFace *self, const char *pattern, AnchorPath *anchor)
{
    if (!pattern || !anchor) return result(ERROR_REQUIRED_ARG_MISSING);
    // Ends an earlier search on the same anchor. This reads info and match_state, so on first use
    // both must be null.
    MatchEnd(self, anchor);
    if (broken(anchor)) return result(ERROR_BREAK);

    // The device part ("Vol:"), then the components; the base is everything
    // before the first component with a wildcard.
    std::string pat = pattern;
    // For "Vol:a/#?/b" the device is "Vol:" and the parts are "a", "#?" and "b"; first_wild is 1,
    // the base "Vol:a", and comps holds "#?" and "b".
    std::string device;
    std::size_t colon = pat.find(':');
    if (colon != std::string::npos) {
        device = pat.substr(0, colon + 1);
        pat.erase(0, colon + 1);
    }
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        std::size_t slash = pat.find('/', start);
        parts.push_back(pat.substr(start, slash == std::string::npos ? std::string::npos
                                                                     : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // A trailing slash adds no component: "a/" is handled as "a".
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    std::size_t first_wild = parts.size();
    std::vector<std::vector<char>> parsed(parts.size());
    for (std::size_t i = 0; i < parts.size(); i++) {
        // One pattern character compiles to at most two bytes, so this always has room and a
        // negative result means bad syntax. Each part is compiled alone, so a group cannot span a
        // slash: "(a/b)" fails at "(a".
        std::vector<char> buf(2 * parts[i].size() + 8);
        int32 r = parse(parts[i].c_str(), buf.data(), static_cast<int32>(buf.size()), true);
        if (r < 0) return result(ERROR_BAD_TEMPLATE);
        if (r > 0) {
            parsed[i] = std::move(buf);
            if (first_wild == parts.size()) first_wild = i;
        }
    }

    void *mem = tracked_alloc(sizeof(MatchState), alignof(MatchState), BlockKind::vec, false, 0);
    if (!mem) return result(ERROR_NO_FREE_STORE);
    MatchState *st = new (mem) MatchState;
    // The anchor owns the state from here on, so the error returns below need no cleanup of their
    // own; MatchEnd releases it.
    anchor->match_state = st;

    std::string base = device;
    for (std::size_t i = 0; i < first_wild && i < parts.size(); i++) {
        if (i) base += "/";
        base += parts[i];
    }
    if (first_wild == parts.size()) {
        // No wildcard: the object itself, when it exists.
        std::string host;
        int32 err = 0;
        if (!resolve(pattern, host, true, err)) {
            return result(err == ERROR_OBJECT_NOT_FOUND || err == ERROR_DIR_NOT_FOUND
                              ? ERROR_OBJECT_NOT_FOUND
                              : err);
        }
        st->literal_only = true;
        st->literal_name = pattern;
        st->literal_host = host;
        return advance(anchor, st);
    }
    for (std::size_t i = first_wild; i < parts.size(); i++) {
        if (parts[i].empty()) return result(ERROR_BAD_TEMPLATE); // a parent after a wildcard
        st->comps.push_back({parts[i], parsed[i]});
    }
    std::string host;
    int32 err = 0;
    if (!resolve(base.c_str(), host, true, err) || !host_is_dir(host))
        return result(err ? err : ERROR_DIR_NOT_FOUND);
    MatchState::Frame f;
    f.depth = 0;
    f.host_dir = lexically_normal(host);
    f.prefix = base;
    // With no part before the wildcard, the names follow the device directly ("Vol:x"); otherwise
    // a slash is needed ("Vol:a/x").
    if (first_wild > 0) f.prefix += "/";
    f.names = candidates(st->comps[0], f.host_dir);
    st->stack.push_back(std::move(f));
    return advance(anchor, st);
}

int32 MatchNext(DosIFace *, AnchorPath *anchor)
{
    if (!anchor) return result(ERROR_REQUIRED_ARG_MISSING);
    MatchState *st = state_of(anchor);
    if (!st) return result(ERROR_NO_MORE_ENTRIES);
    // The literal case in advance does not look for a break, so it is checked here for both kinds
    // of search.
    if (broken(anchor)) return result(ERROR_BREAK);
    return advance(anchor, st);
}

// May be called repeatedly, since both pointers are null afterwards. The state was built by
// placement new in a tracked block, so its destructor is run by hand before the block is freed.
void MatchEnd(DosIFace *, AnchorPath *anchor)
{
    if (!anchor) return;
    drop_info(anchor);
    if (MatchState *st = state_of(anchor)) {
        st->magic = 0;
        st->~MatchState();
        tracked_free(st, BlockKind::vec, "MatchEnd");
    }
    anchor->match_state = nullptr;
}

// DOS objects ----------------------------------------------------------------------

APTR AllocDosObjectTags(DosIFace *self, uint32 type, ...)
{
    va_list ap;
    va_start(ap, type);
    TagCollector tags(ap);
    va_end(ap);
    switch (type) {
    case DOS_ANCHORPATH: {
        uint32 len = tag_data(tags.list(), ADO_Strlen, 0);
        // The name buffer lies directly behind the fixed fields in the same block. At least 4
        // bytes are reserved, but strlen keeps the requested length, so 0 still tells deliver to
        // write no name.
        uint32 size = static_cast<uint32>(offsetof(AnchorPath, full_name)) + std::max<uint32>(len, 4);
        AnchorPath *a = static_cast<AnchorPath *>(tracked_alloc(size, 16, BlockKind::vec, true, 0));
        if (!a) return (set_ioerr(ERROR_NO_FREE_STORE), nullptr);
        a->strlen = len;
        a->break_bits = tag_data(tags.list(), ADO_Mask, 0);
        return a;
    }
    case DOS_EXAMINEDATA: {
        ExamineData *ed = static_cast<ExamineData *>(
            tracked_alloc(sizeof(ExamineData) + 2, 16, BlockKind::vec, true, 0));
        if (!ed) return (set_ioerr(ERROR_NO_FREE_STORE), nullptr);
        // The three strings share the spare bytes behind the structure, so they are not null and
        // go away with the block in a single free.
        char *strings = reinterpret_cast<char *>(ed + 1);
        ed->struct_size = sizeof(ExamineData);
        ed->name = ed->comment = ed->link = strings;
        ed->file_size = -1;
        return ed;
    }
    case DOS_INFODATA: {
        void *info = tracked_alloc(sizeof(InfoData), 16, BlockKind::vec, true, 0);
        if (!info) return (set_ioerr(ERROR_NO_FREE_STORE), nullptr);
        return info;
    }
    default:
        (void)self;
        set_ioerr(ERROR_NOT_IMPLEMENTED);
        return nullptr;
    }
}

// The type must be the one given at allocation, because it selects the cleanup. An unknown type is
// only logged and the object is left allocated.
void FreeDosObject(DosIFace *self, uint32 type, APTR object)
{
    if (!object) return;
    switch (type) {
    case DOS_ANCHORPATH:
        // Must come before the free: the search state and the examination are separate blocks,
        // reachable only through the anchor.
        MatchEnd(self, static_cast<AnchorPath *>(object));
        tracked_free(object, BlockKind::vec, "FreeDosObject(anchor)");
        break;
    case DOS_EXAMINEDATA:
        tracked_free(object, BlockKind::vec, "FreeDosObject(examine data)");
        break;
    case DOS_INFODATA:
        tracked_free(object, BlockKind::vec, "FreeDosObject(info data)");
        break;
    default:
        debug_printf("FreeDosObject: object type %lu is not supported\n",
                     static_cast<unsigned long>(type));
        break;
    }
}

} // namespace dos
} // namespace plat
