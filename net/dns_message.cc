// DNS messages: names with label compression, the records of the four
// sections, and 16- and 32-bit fields in network order. Every length and
// every compression pointer of a message is checked against its end before
// it is used, so a malformed or hostile reply gives an error, never a read
// outside it.
#include "net_internal.h"

#include <arpa/nameser.h>
#include <resolv.h>

namespace kelto::net {
namespace {

// Readers and one writer work here on messages in wire format. __dns_reply_scan steps over owner
// names by their lengths and gives its callback offsets; reply_host_name and reply_name_is then
// collect the labels of such a name through its pointers. The ns_ calls parse through a handle,
// which ns_initparse must fill before ns_parserr moves a cursor through it. dn_comp writes names
// and, through the caller's pointer list, can replace the end of a name by a pointer to one
// written earlier.
inline uint32 get16(const uint8 *p) { return static_cast<uint32>(p[0] << 8 | p[1]); }

// Position after the name at offset pos of a reply of length bytes, walking
// its labels by their lengths; -1 when the name runs past the end, holds a
// label type other than a plain label or a pointer, is longer than the 255
// bytes a name may have, or ends in a pointer that does not point back to
// an earlier place of the message (a loop or a forward reference).
int32 skip_reply_name(const uint8 *reply, int32 length, int32 pos)
{
    int32 name_length = 0;
    while (pos < length) {
        const uint32 b = reply[pos];
        if (b == 0) return pos + 1;
        if ((b & 0xC0) == 0xC0) {
            if (pos + 2 > length) return -1;
            const int32 offset = static_cast<int32>((b & 0x3F) << 8 | reply[pos + 1]);
            // A pointer ends the name where it stands, so it need not be followed: C0 0C at offset
            // 40 points to 12, which is below 40, and the result is 42.
            return offset < pos ? pos + 2 : -1;
        }
        if (b & 0xC0) return -1;
        name_length += 1 + static_cast<int32>(b);
        if (name_length > 255) return -1;
        // A label that reaches or passes the end ends the loop, and so gives -1 without a read
        // there.
        pos += 1 + static_cast<int32>(b);
    }
    return -1;
}

// The labels of a name dn_comp already wrote into the message: their
// offsets from the message start and their lengths, in order.
struct label_list {
    // Where each label's length byte stands, since that is the byte a compression pointer must
    // name.
    uint32 offset[128];
    const uint8 *bytes[128];
    uint8 length[128];
    int count;
};

// Decodes the name at p of the message starting at msg. False when the name
// cannot be pointed at (a reserved label type, too many labels or hops).
bool decode_labels(const uint8 *msg, const uint8 *p, label_list &out)
{
    // No end is passed in, so p must start a complete name inside msg. The hop count limits
    // pointers only; labels are limited by the arrays.
    out.count = 0;
    for (int hops = 0; hops < 128;) {
        const uint32 b = *p;
        if (b == 0) return true;
        if ((b & 0xC0) == 0xC0) {
            const uint32 offset = (b & 0x3F) << 8 | p[1];
            p = msg + offset;
            hops++;
            continue;
        }
        if (b & 0xC0) return false;
        if (out.count == 128) return false;
        out.offset[out.count] = static_cast<uint32>(p - msg);
        out.bytes[out.count] = p + 1;
        out.length[out.count] = static_cast<uint8>(b);
        out.count++;
        p += 1 + b;
    }
    return false;
}

// The labels of the name at offset pos of a reply, following compression
// pointers within it; false when the name runs past the reply, holds a
// reserved label type, loops, or is longer than the 255 bytes a name has.
struct reply_labels {
    const uint8 *bytes[128];
    uint8 length[128];
    int count;
};

// Unlike skip_reply_name this follows pointers, forward ones included: pos is checked again after
// each jump, and a loop ends at 64 hops. The labels point into the reply, which must outlive them.
// The root name gives true with a count of 0.
bool read_reply_labels(const uint8 *reply, int32 length, int32 pos, reply_labels &out)
{
    out.count = 0;
    int32 total = 0;
    for (int hops = 0; hops < 64;) {
        if (pos < 0 || pos >= length) return false;
        const uint32 b = reply[pos];
        if (b == 0) return true;
        if ((b & 0xC0) == 0xC0) {
            if (pos + 1 >= length) return false;
            pos = static_cast<int32>((b & 0x3F) << 8 | reply[pos + 1]);
            hops++;
            continue;
        }
        if (b & 0xC0) return false;
        // The label's last byte is at pos + b and must be below length: with length 20 and pos 12
        // a label of 7 ends at 19 and passes, one of 8 does not.
        if (static_cast<int32>(b) >= length - pos || out.count == 128) return false;
        total += 1 + static_cast<int32>(b);
        if (total > 255) return false;
        out.bytes[out.count] = reply + pos + 1;
        out.length[out.count] = static_cast<uint8>(b);
        out.count++;
        pos += 1 + static_cast<int32>(b);
    }
    return false;
}

// Only letters are folded; setting 0x20 on other bytes would make '[' equal to '{'.
inline uint8 fold(uint8 c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8>(c | 0x20) : c; }

} // namespace

// The label sum of at most 255 counts a byte per label where the text has one dot fewer, so 254
// characters and a NUL are the most written. On false, out may hold part of a name. The root name
// is refused.
bool reply_host_name(const uint8 *reply, int32 length, int32 pos, char *out)
{
    reply_labels labels;
    if (!read_reply_labels(reply, length, pos, labels) || labels.count == 0) return false;
    char *p = out;
    for (int i = 0; i < labels.count; i++) {
        if (i) *p++ = '.';
        for (uint32 k = 0; k < labels.length[i]; k++) {
            const uint8 c = labels.bytes[i][k];
            // A dot, a NUL, a blank or any other byte a host name does not
            // hold would make the text say something the record does not.
            if (!(c >= 0x80 || c == '-' || is_digit(c) || (fold(c) >= 'a' && fold(c) <= 'z')))
                return false;
            *p++ = static_cast<char>(c);
        }
    }
    *p = '\0';
    return valid_host_name(out);
}

// Ignores ASCII case and compares label by label, so a dot in name matches only a boundary between
// labels, not a dot byte inside one.
bool reply_name_is(const uint8 *reply, int32 length, int32 pos, const char *name)
{
    reply_labels labels;
    if (!read_reply_labels(reply, length, pos, labels)) return false;
    const uint8 *n = reinterpret_cast<const uint8 *>(name);
    for (int i = 0; i < labels.count; i++) {
        if (i) {
            if (*n != '.') return false;
            n++;
        }
        for (uint32 k = 0; k < labels.length[i]; k++, n++)
            if (!*n || *n == '.' || fold(*n) != fold(labels.bytes[i][k])) return false;
    }
    // One trailing dot is allowed, so "example.com." matches too. For the root name both "" and
    // "." match.
    return *n == '\0' || (n[0] == '.' && n[1] == '\0');
}

} // namespace kelto::net

using namespace kelto::net;

extern "C" unsigned int ns_get16(const unsigned char *p) { return get16(p); }

// Each byte is widened before its shift; as an int, a first byte of 0x80 or more would reach the
// sign bit.
extern "C" unsigned long ns_get32(const unsigned char *p)
{
    return static_cast<unsigned long>(p[0]) << 24 | static_cast<unsigned long>(p[1]) << 16 |
           static_cast<unsigned long>(p[2]) << 8 | p[3];
}

extern "C" void ns_put16(unsigned int value, unsigned char *p)
{
    p[0] = static_cast<unsigned char>(value >> 8);
    p[1] = static_cast<unsigned char>(value);
}

extern "C" void ns_put32(unsigned long value, unsigned char *p)
{
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

// Returns how many bytes the name takes up at src, not the length of the text. On -1 dst may
// already hold some labels.
extern "C" int dn_expand(const unsigned char *msg, const unsigned char *eom,
                         const unsigned char *src, char *dst, int space)
{
    if (src == eom || space <= 0 || !msg || !eom || !src || src < msg || src > eom) return -1;
    const int32 total = static_cast<int32>(eom - msg);
    char *out = dst;
    // The cap of 254 includes the NUL, so the text has at most 253 characters.
    char *const out_end = dst + (space < 254 ? space : 254);
    int32 result = -1;
    int32 steps = 0;
    const unsigned char *p = src;
    for (;;) {
        if (p >= eom) return -1;
        const uint32 b = *p++;
        if (b == 0) {
            *out = '\0';
            return result >= 0 ? result : static_cast<int>(p - src);
        }
        // Stops pointer loops. A label or a pointer takes at least two bytes, so a name that
        // visits no place twice stays below total, while one that goes round keeps adding 2 until
        // it gets there.
        steps += 2;
        if (steps >= total) return -1;
        if (b & 0xC0) {
            if (p >= eom) return -1;
            // Only the first pointer fixes the result, because what follows lies elsewhere. For
            // www and a pointer it is 4 + 2 = 6.
            if (result < 0) result = static_cast<int32>(p + 1 - src);
            const int32 offset = static_cast<int32>((b & 0x3F) << 8 | *p);
            if (offset >= total) return -1;
            p = msg + offset;
            continue;
        }
        if (out != dst) {
            if (out_end - out <= 1) return -1;
            *out++ = '.';
        }
        // p is already past the length byte. Both tests ask for one byte more than the label: the
        // next length byte in the message and the NUL in dst.
        if (static_cast<int32>(b) >= eom - p || static_cast<int32>(b) >= out_end - out) return -1;
        for (uint32 i = 0; i < b; i++) *out++ = static_cast<char>(*p++);
    }
}

// Does not follow pointers: the first one ends the name and counts as two bytes, wherever it
// leads.
extern "C" int dn_skipname(const unsigned char *src, const unsigned char *eom)
{
    const unsigned char *p = src;
    while (p < eom) {
        const uint32 b = *p;
        if (b == 0) return static_cast<int>(p + 1 - src);
        if (b >= 192) return p + 1 < eom ? static_cast<int>(p + 2 - src) : -1;
        if (static_cast<int32>(b) >= eom - p) return -1;
        p += 1 + b;
    }
    return -1;
}

// dnptrs[0] is the start of the message, and the entries after it, up to a NULL, are names already
// written there. Without them the name is written in full. Every -1 is returned before the first
// write, so dst is then unchanged.
extern "C" int dn_comp(const char *src, unsigned char *dst, int space, unsigned char **dnptrs,
                       unsigned char **lastdnptr)
{
    int32 l = 0;
    while (l < 255 && src[l]) l++;
    if (l > 0 && src[l - 1] == '.') l--;
    if (l > 253 || space <= 0) return -1;
    if (l == 0) {
        dst[0] = 0;
        return 1;
    }
    // The name's own labels.
    int32 start[128], length[128];
    int count = 0;
    // The test includes i == l to catch an empty last label: "a.." has been cut to "a." with l 2,
    // so the loop runs again at 2, finds a length of 0 and fails.
    for (int32 i = 0; i <= l;) {
        int32 j = i;
        while (j < l && src[j] != '.') j++;
        if (j - i < 1 || j - i > 63) return -1;
        start[count] = i;
        length[count] = j - i;
        count++;
        i = j + 1;
    }
    // The longest suffix, in whole labels, shared with a name written before.
    int32 matched = 0, match_offset = -1;
    int best = 0;
    if (dnptrs && dnptrs[0]) {
        label_list earlier;
        for (unsigned char **pp = dnptrs + 1; *pp && matched < l; pp++) {
            if (!decode_labels(dnptrs[0], *pp, earlier)) continue;
            int k = 0;
            // Goes backwards from the last label, since only a common ending can be shared. Case
            // must match too, so a pointer does not change the spelling.
            while (k < count && k < earlier.count) {
                const int mine = count - 1 - k, theirs = earlier.count - 1 - k;
                if (length[mine] != earlier.length[theirs]) break;
                const uint8 *a = reinterpret_cast<const uint8 *>(src) + start[mine];
                int32 n = 0;
                while (n < length[mine] && a[n] == earlier.bytes[theirs][n]) n++;
                if (n != length[mine]) break;
                k++;
            }
            // Back off to a suffix whose first label a pointer can reach.
            while (k > 0 && earlier.offset[earlier.count - k] >= 0x4000) k--;
            if (k == 0) continue;
            const int32 chars = k == count ? l : l - start[count - k] + 1;
            if (chars > matched) {
                matched = chars;
                best = k;
                match_offset = static_cast<int32>(earlier.offset[earlier.count - k]);
            }
        }
    }
    const int32 needed = (l - matched) + 2 + (matched && matched < l ? 1 : 0);
    if (space < needed) return -1;
    unsigned char *p = dst;
    for (int i = 0; i < count - best; i++) {
        *p++ = static_cast<unsigned char>(length[i]);
        for (int32 n = 0; n < length[i]; n++) *p++ = static_cast<unsigned char>(src[start[i] + n]);
    }
    // The pointer replaces the closing zero. The offset is below 0x4000 and so leaves the two
    // marker bits alone; 12 gives C0 0C.
    if (best) {
        *p++ = static_cast<unsigned char>(0xC0 | match_offset >> 8);
        *p++ = static_cast<unsigned char>(match_offset);
    } else {
        *p++ = 0;
    }
    const int written = static_cast<int>(p - dst);
    // Two bytes are a bare pointer, which offers later names nothing new. A longer result is
    // listed, so dst must lie in the message that starts at dnptrs[0].
    if (written > 2 && dnptrs && dnptrs[0] && lastdnptr) {
        unsigned char **pp = dnptrs + 1;
        while (pp < lastdnptr && *pp) pp++;
        // Room is needed for the entry and the NULL after it; a full list stays as it is.
        if (pp + 1 < lastdnptr) {
            pp[0] = dst;
            pp[1] = nullptr;
        }
    }
    return written;
}

extern "C" int ns_name_uncompress(const unsigned char *msg, const unsigned char *eom,
                                  const unsigned char *src, char *dst, size_t size)
{
    const int space = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    const int n = dn_expand(msg, eom, src, dst, space);
    if (n < 0) __set_errno(EMSGSIZE);
    return n;
}

extern "C" int ns_skiprr(const unsigned char *p, const unsigned char *eom, ns_sect section,
                         int count)
{
    const unsigned char *start = p;
    for (int i = 0; i < count; i++) {
        const int n = dn_skipname(p, eom);
        if (n < 0 || eom - p < n + 4) {
            __set_errno(EMSGSIZE);
            return -1;
        }
        p += n + 4;
        // Questions end after type and class. Other records go on with a 4-byte TTL and a 2-byte
        // data length, hence the length at p + 4.
        if (section != ns_s_qd) {
            if (eom - p < 6) {
                __set_errno(EMSGSIZE);
                return -1;
            }
            const uint32 rdlength = get16(p + 4);
            p += 6;
            if (eom - p < static_cast<int32>(rdlength)) {
                __set_errno(EMSGSIZE);
                return -1;
            }
            p += rdlength;
        }
    }
    return static_cast<int>(p - start);
}

// Skips through the whole message to note where each section starts. The handle keeps pointers
// into msg, which must outlive it.
extern "C" int ns_initparse(const unsigned char *msg, int length, ns_msg *handle)
{
    handle->_msg = msg;
    handle->_eom = msg + (length > 0 ? length : 0);
    if (length < 12) {
        __set_errno(EMSGSIZE);
        return -1;
    }
    handle->_id = static_cast<uint16_t>(get16(msg));
    handle->_flags = static_cast<uint16_t>(get16(msg + 2));
    for (int i = 0; i < ns_s_max; i++) handle->_counts[i] = static_cast<uint16_t>(get16(msg + 4 + 2 * i));
    const unsigned char *p = msg + 12;
    for (int i = 0; i < ns_s_max; i++) {
        if (handle->_counts[i] == 0) {
            handle->_sections[i] = nullptr;
            continue;
        }
        handle->_sections[i] = p;
        const int n = ns_skiprr(p, handle->_eom, static_cast<ns_sect>(i), handle->_counts[i]);
        if (n < 0) return -1;
        p += n;
    }
    // The sections must fill the message exactly; bytes left over are an error.
    if (p != handle->_eom) {
        __set_errno(EMSGSIZE);
        return -1;
    }
    // No section is current yet, so the first ns_parserr sets the cursor.
    handle->_sect = ns_s_max;
    handle->_rrnum = -1;
    handle->_msg_ptr = nullptr;
    return 0;
}

// The cursor is a pair that must change together: _msg_ptr stands at record _rrnum of section
// _sect. Reading moves it on by one, so records taken in order need no skipping, and a number of
// -1 reads the next.
extern "C" int ns_parserr(ns_msg *handle, ns_sect section, int number, ns_rr *rr)
{
    if (static_cast<int>(section) < 0 || section >= ns_s_max) {
        __set_errno(ENODEV);
        return -1;
    }
    if (static_cast<int>(section) != handle->_sect) {
        handle->_sect = section;
        handle->_rrnum = 0;
        handle->_msg_ptr = handle->_sections[section];
    }
    if (number == -1) number = handle->_rrnum;
    if (number < 0 || number >= handle->_counts[section]) {
        __set_errno(ENODEV);
        return -1;
    }
    // Records can only be skipped forwards, so an earlier one is reached from the section's start.
    if (number < handle->_rrnum) {
        handle->_rrnum = 0;
        handle->_msg_ptr = handle->_sections[section];
    }
    if (number > handle->_rrnum) {
        const int n = ns_skiprr(handle->_msg_ptr, handle->_eom, section, number - handle->_rrnum);
        if (n < 0) return -1;
        handle->_msg_ptr += n;
        handle->_rrnum = number;
    }
    const unsigned char *p = handle->_msg_ptr;
    const unsigned char *eom = handle->_eom;
    const int n = ns_name_uncompress(handle->_msg, eom, p, rr->name, NS_MAXDNAME);
    if (n < 0) return -1;
    p += n;
    if (eom - p < 4) {
        __set_errno(EMSGSIZE);
        return -1;
    }
    rr->type = static_cast<uint16_t>(get16(p));
    rr->rr_class = static_cast<uint16_t>(get16(p + 2));
    p += 4;
    if (section == ns_s_qd) {
        rr->ttl = 0;
        rr->rdlength = 0;
        rr->rdata = nullptr;
    } else {
        if (eom - p < 6) {
            __set_errno(EMSGSIZE);
            return -1;
        }
        rr->ttl = static_cast<uint32_t>(ns_get32(p));
        rr->rdlength = static_cast<uint16_t>(get16(p + 4));
        p += 6;
        if (eom - p < rr->rdlength) {
            __set_errno(EMSGSIZE);
            return -1;
        }
        rr->rdata = p;
        p += rr->rdlength;
    }
    // Moved only after the whole record was read, so a failure above leaves the cursor at its
    // start.
    handle->_msg_ptr = p;
    handle->_rrnum++;
    return 0;
}

// Only the answer section reaches the callback. A result of -1 means a malformed reply or a
// negative value from the callback; records before that point have already been passed on.
extern "C" int32 __dns_reply_scan(const uint8 *reply, int32 length, dns_record_fn callback,
                                  void *context)
{
    if (!reply || length < 12) return -1;
    // A response code other than zero gives 0 without a callback, so callers that need the code
    // must read it themselves.
    if (reply[3] & 0x0F) return 0;
    const uint32 questions = get16(reply + 4), answers = get16(reply + 6);
    if (questions + answers > 64) return -1;
    int32 pos = 12;
    for (uint32 i = 0; i < questions; i++) {
        pos = skip_reply_name(reply, length, pos);
        if (pos < 0 || length - pos < 4) return -1;
        pos += 4;
    }
    for (uint32 i = 0; i < answers; i++) {
        dns_record record;
        record.owner = pos;
        pos = skip_reply_name(reply, length, pos);
        if (pos < 0 || length - pos < 10) return -1;
        record.type = get16(reply + pos);
        record.rr_class = get16(reply + pos + 2);
        record.length = static_cast<int32>(get16(reply + pos + 8));
        pos += 10;
        if (length - pos < record.length) return -1;
        record.data = reply + pos;
        if (callback(context, record, reply, length) < 0) return -1;
        pos += record.length;
    }
    return 0;
}
