// The matcher of glob: one name against one compiled segment of a pattern.
// The units are literal bytes (0 to 255, an escaped byte with the quoted
// bit) and marks that no byte can be confused with.
//
// The matcher remembers only the last '*' it passed. When the rest after it
// fails, that '*' takes one more byte of the name and the rest is tried
// again; an earlier '*' never needs to grow, since whatever it would take
// the later one can take as well. Each '*' thus moves over the name once,
// so the work is bounded by the name's length times the segment's, however
// many stars the segment holds.
//
// The step callback is called once for every unit compared, so that the
// work done can be counted (tests pass a counter; glob passes nothing).
#ifndef KELTO_TEXT_GLOB_MATCH_H
#define KELTO_TEXT_GLOB_MATCH_H

namespace kelto::text::glob_units {

using unit = unsigned short;

constexpr unit quoted = 0x8000;
constexpr unit m_all = 0x4001;
constexpr unit m_one = 0x4002;
constexpr unit m_set = 0x4003;
constexpr unit m_not = 0x4004;
constexpr unit m_range = 0x4005;
constexpr unit m_end = 0x4006;
constexpr unit eos = 0;

// Does the unit at p (not '*') match byte k? The units after it, or nullptr.
inline const unit *match_one(const unit *p, unsigned char k)
{
    unit c = *p++;
    if (c == m_one) return p;
    if (c != m_set) return c == k ? p : nullptr;
    bool negated = *p == m_not;
    if (negated) p++;
    bool found = false;
    while ((c = *p++) != m_end) {
        if (*p == m_range) {
            if (c <= k && k <= p[1]) found = true;
            p += 2;
        } else if (c == k) {
            found = true;
        }
    }
    return found != negated ? p : nullptr;
}

struct no_steps {
    void operator()() const {}
};

template <typename Step = no_steps>
bool match_segment(const unsigned char *name, const unit *pat, const unit *end, Step step = Step())
{
    const unit *star = nullptr;          // the units after the last '*'
    const unsigned char *taken = nullptr; // where the rest after it was last tried
    for (;;) {
        step();
        if (pat < end) {
            if (*pat == m_all) {
                if (++pat == end) return true;
                star = pat;
                taken = name;
                continue;
            }
            if (*name) {
                const unit *next = match_one(pat, *name);
                if (next) {
                    pat = next;
                    name++;
                    continue;
                }
            }
        } else if (*name == 0) {
            return true;
        }
        // A mismatch: the last '*' takes one more byte, if there is one.
        if (!star || *taken == 0) return false;
        pat = star;
        name = ++taken;
    }
}

} // namespace kelto::text::glob_units

#endif
