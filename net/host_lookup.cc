// Host and service name resolution for the network database calls: a host
// name is tried as an IPv4 literal, in the hosts file, then by DNS with the
// search list; IPv6 results are put in the order of the RFC 3484
// destination-address rules. A service name is looked up in the services
// file.
#include "net_internal.h"

#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelto::net {
namespace {

// Lookups return a count of results or a negative error code. __resolve_host_name fills the
// address array and the canonical name, and goes on to the next source only when the ones before
// it left the question open. For DNS, __query_addresses_dns sends the queries and has
// __dns_reply_scan call __collect_address_record, which adds to one collect_state shared by the
// replies. The array must hold 48 addresses, a limit the sort keys rely on too.
constexpr char hosts_file[] = "Devs:Internet/hosts";
constexpr char services_file[] = "Devs:Internet/services";

// Open errors that count as having no such file; others make the lookups report EAI_SYSTEM.
bool missing(int32 e) { return e == ENOENT || e == EACCES || e == ENOTDIR; }

struct collect_state {
    resolved_address *addresses;
    int32 count;
    char *canonical;       // the end of the CNAME chain so far
    const char *query;     // the name asked for
    uint32 wanted_type;    // the type asked for: 1 (A) or 28 (AAAA)
};

// The first len bytes must be equal, and the next one under mask, so a prefix may end inside a
// byte: len 0 with mask 0xFE compares 7 bits, len 11 with 0xFF compares 96.
struct policy_row {
    uint8 prefix[16];
    uint8 len, mask, precedence, label;
};

// Searched from the top. The last row has a zero mask and matches every address, so it must stay
// last.
constexpr policy_row policy[] = {
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 15, 0xFF, 50, 0},
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}, 11, 0xFF, 35, 4},
    {{0x20, 0x02}, 1, 0xFF, 30, 2},
    {{0x20, 0x01, 0, 0}, 3, 0xFF, 5, 5},
    {{0xFC}, 0, 0xFE, 3, 13},
    {{0}, 0, 0, 40, 1},
};

const policy_row &policy_of(const uint8 *a)
{
    for (const policy_row &row : policy) {
        if (memcmp(a, row.prefix, row.len) == 0 && (a[row.len] & row.mask) == row.prefix[row.len])
            return row;
    }
    return policy[5];
}

// A smaller number is a narrower scope. Multicast addresses carry theirs in the low half of the
// second byte. An IPv4 address in mapped form falls through to 14.
int32 scope_of(const uint8 *a)
{
    static constexpr uint8 loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (a[0] == 0xFF) return a[1] & 0x0F;
    if ((a[0] == 0xFE && (a[1] & 0xC0) == 0x80) || memcmp(a, loopback, 16) == 0) return 2;
    if (a[0] == 0xFE && (a[1] & 0xC0) == 0xC0) return 5;
    return 14;
}

// The address as 16 IPv6 bytes (an IPv4 address in its mapped form).
void as_ipv6(const resolved_address &r, uint8 *out)
{
    if (r.family == AF_INET6) {
        memcpy(out, r.address, 16);
        return;
    }
    memset(out, 0, 10);
    out[10] = out[11] = 0xFF;
    memcpy(out + 12, r.address, 4);
}

// Gives each address one key whose higher bits hold the stronger rules, then sorts by it.
// Addresses that cannot be reached stay in the list, behind those that can.
void sort_addresses(resolved_address *addresses, int32 count)
{
    for (int32 i = 0; i < count; i++) {
        resolved_address &r = addresses[i];
        uint8 d[16];
        as_ipv6(r, d);
        const policy_row &row = policy_of(d);
        const int32 s = scope_of(d);
        uint32 key = 0, prefix = 0;
        // Connecting a UDP socket sends nothing; it makes the system choose a route and a source
        // address, which getsockname then reports.
        const int fd = socket(r.family, SOCK_DGRAM, IPPROTO_UDP);
        if (fd >= 0) {
            int ok;
            if (r.family == AF_INET6) {
                sockaddr_in6 a;
                memset(&a, 0, sizeof a);
                a.sin6_family = AF_INET6;
                a.sin6_port = 65535;
                memcpy(&a.sin6_addr, r.address, 16);
                a.sin6_scope_id = r.scope_id;
                ok = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
            } else {
                sockaddr_in a;
                memset(&a, 0, sizeof a);
                a.sin_family = AF_INET;
                a.sin_port = 65535;
                memcpy(&a.sin_addr, r.address, 4);
                ok = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
            }
            if (ok == 0) {
                key |= 0x40000000;
                uint8 source_buffer[128];
                socklen_t len = sizeof source_buffer;
                if (getsockname(fd, reinterpret_cast<sockaddr *>(source_buffer), &len) == 0) {
                    resolved_address src;
                    memset(&src, 0, sizeof src);
                    src.family = source_buffer[1];
                    if (src.family == AF_INET6) memcpy(src.address, source_buffer + 8, 16);
                    else memcpy(src.address, source_buffer + 4, 4);
                    uint8 sa[16];
                    as_ipv6(src, sa);
                    if (scope_of(sa) == s) key |= 0x20000000;
                    if (policy_of(sa).label == row.label) key |= 0x10000000;
                    while (prefix < 128 &&
                           ((sa[prefix / 8] ^ d[prefix / 8]) & (0x80 >> (prefix % 8))) == 0)
                        prefix++;
                }
            }
            close(fd);
        }
        // The first address, if reachable with equal scope and label, precedence 40, scope 14 and
        // 64 shared bits, gets 0x72814030. The low part, 48 - i, keeps otherwise equal addresses
        // in their old order, which qsort does not promise; it needs count to be at most 48.
        key |= static_cast<uint32>(row.precedence) << 20 | static_cast<uint32>(15 - s) << 16 |
               prefix << 8 | static_cast<uint32>(48 - i);
        r.sort_key = static_cast<int32>(key);
    }
    qsort(addresses, static_cast<size_t>(count), sizeof *addresses, __address_order_compare);
}

} // namespace

bool valid_host_name(const char *name)
{
    const size_t n = strlen(name);
    if (n < 1 || n > 254) return false;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; p++) {
        const unsigned char c = *p;
        if (!(c >= 0x80 || c == '-' || c == '.' || is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')))
            return false;
    }
    // Without a destination mbstowcs only counts, and gives -1 for bytes that are not valid
    // multibyte text. The verdict on bytes from 0x80 up thus depends on the locale.
    return mbstowcs(nullptr, name, 0) != static_cast<size_t>(-1);
}

} // namespace kelto::net

using namespace kelto::net;

// Puts the largest key first. Keys are compared and not subtracted, since a 32-bit difference
// could wrap and reverse the order.
extern "C" int __address_order_compare(const void *a, const void *b)
{
    const uint32 ka = static_cast<uint32>(static_cast<const resolved_address *>(a)->sort_key);
    const uint32 kb = static_cast<uint32>(static_cast<const resolved_address *>(b)->sort_key);
    return ka < kb ? 1 : ka > kb ? -1 : 0;
}

// The 1 is the number of addresses written; on failure address is left alone. inet_aton also takes
// short forms such as 127.1, so these count as literals.
extern "C" int32 __parse_ipv4_literal(resolved_address *address, const char *text)
{
    in_addr a;
    if (!inet_aton(text, &a)) return EAI_NONAME;
    memset(address, 0, sizeof *address);
    address->family = AF_INET;
    memcpy(address->address, &a.s_addr, 4);
    return 1;
}

// Takes the answers that answer the question: records of class IN owned by
// the name asked for or by the end of its CNAME chain, addresses only of the
// type asked for, CNAME targets only when they are valid host names.
extern "C" int32 __collect_address_record(void *context, const dns_record &record, const uint8 *reply,
                                          int32 reply_length)
{
    collect_state *s = static_cast<collect_state *>(context);
    // The array is full; the negative result ends the scan and keeps what was collected.
    if (s->count == 48) return -1;
    if (record.rr_class != 1) return 0;
    if (record.type != s->wanted_type && record.type != 5) return 0;
    // canonical moves along the chain as CNAME records arrive: once www leads to web, addresses
    // owned by web are taken. A record that comes before the CNAME leading to it is passed over.
    if (!reply_name_is(reply, reply_length, record.owner, s->query) &&
        !reply_name_is(reply, reply_length, record.owner, s->canonical))
        return 0;
    if (record.type == 5) {
        char target[256];
        if (reply_host_name(reply, reply_length, static_cast<int32>(record.data - reply), target))
            strcpy(s->canonical, target);
        return 0;
    }
    const int32 need = record.type == 1 ? 4 : 16;
    if (record.length != need) return -1;
    resolved_address &r = s->addresses[s->count++];
    memset(&r, 0, sizeof r);
    r.family = record.type == 1 ? AF_INET : AF_INET6;
    memcpy(r.address, record.data, static_cast<size_t>(need));
    return 0;
}

// Returns the number of addresses, 0 when the name does not exist, or a negative code; only 0 lets
// the caller try another name. canonical must start as a copy of name in separate storage, because
// CNAME targets overwrite it while name is still compared.
extern "C" int32 __query_addresses_dns(resolved_address *addresses, char *canonical, const char *name,
                                       int32 family, const resolver_config *config)
{
    uint8 q[2][280];
    int32 lengths[2];
    int32 count = 0;
    const int32 types[2] = {family == AF_INET6 ? 28 : 1, 28};
    const int32 wanted = (family == AF_INET6 || family == AF_INET) ? 1 : 2;
    for (int32 i = 0; i < wanted; i++) {
        lengths[i] = res_mkquery(0, name, 1, types[i], nullptr, 0, nullptr, q[i], sizeof q[i]);
        if (lengths[i] < 0) return EAI_NONAME;
        q[i][3] = 0;
        count++;
    }
    // The id is in the first two bytes. A changed first byte makes the two ids differ, even when
    // it wraps from 255 to 0, so the replies can be told apart.
    if (count == 2 && q[0][0] == q[1][0]) q[1][0]++;
    uint8 answer_space[2][512];
    uint8 *answers[2] = {answer_space[0], answer_space[1]};
    const uint8 *queries[2] = {q[0], q[1]};
    int32 answer_lengths[2];
    if (__dns_exchange(count, queries, lengths, answers, answer_lengths, 512, config) < 0)
        return EAI_SYSTEM;
    for (int32 i = 0; i < count; i++) {
        if (answer_lengths[i] < 4) return EAI_AGAIN;
        const uint32 rcode = answers[i][3] & 0x0F;
        if (rcode == 2) return EAI_AGAIN;
        // A missing name has no records of either type, so one such reply settles both queries.
        if (rcode == 3) return 0;
        if (rcode) return EAI_FAIL;
    }
    collect_state s = {addresses, 0, canonical, name, 0};
    for (int32 i = 0; i < count; i++) {
        s.wanted_type = static_cast<uint32>(types[i]);
        __dns_reply_scan(answers[i], answer_lengths[i], __collect_address_record, &s);
    }
    // No address was collected although the name exists; unlike 0, this ends the search.
    return s.count ? s.count : EAI_NONAME;
}

// canonical needs 256 bytes. It starts as the name asked for and may be replaced by the first name
// on a matching hosts line, a searched name or the end of a CNAME chain. Families other than the
// two known ones count as unspecified.
extern "C" int32 __resolve_host_name(resolved_address *addresses, char *canonical, const char *name,
                                     int32 family)
{
    if (family != AF_INET && family != AF_INET6) family = AF_UNSPEC;
    const size_t l = strnlen(name, 255);
    if (l == 0 || l >= 255) return EAI_NONAME;
    memcpy(canonical, name, l + 1);
    // Literals are converted directly; one of the other family than the
    // one asked for is no answer in that family.
    if (__parse_ipv4_literal(&addresses[0], name) == 1) return family == AF_INET6 ? EAI_ADDRFAMILY : 1;
    uint8 v6[16];
    if (inet_pton(AF_INET6, name, v6) == 1) {
        if (family == AF_INET) return EAI_ADDRFAMILY;
        memset(&addresses[0], 0, sizeof addresses[0]);
        addresses[0].family = AF_INET6;
        memcpy(addresses[0].address, v6, 16);
        return 1;
    }

    int32 n = 0;
    bool found_canonical = false, refused = false;
    FILE *f = fopen(hosts_file, "r");
    if (!f) {
        if (!missing(__get_errno())) return EAI_SYSTEM;
    } else {
        char line[512] = {};
        while (n < 48 && read_whole_line(f, line, sizeof line)) {
            if (char *hash = strchr(line, '#')) {
                hash[0] = '\n';
                hash[1] = '\0';
            }
            // The name as a word of the line after its first character.
            bool present = false;
            for (char *at = strstr(line + 1, name); at; at = strstr(at + 1, name)) {
                const unsigned char before = static_cast<unsigned char>(at[-1]);
                const unsigned char after = static_cast<unsigned char>(at[l]);
                if (is_ascii_space(before) && (after == '\0' || is_ascii_space(after))) {
                    present = true;
                    break;
                }
            }
            if (!present) continue;
            char word[512];
            size_t k = 0;
            const char *p = line;
            while (*p && !is_ascii_space(static_cast<unsigned char>(*p))) word[k++] = *p++;
            word[k] = '\0';
            // The file holds IPv4 addresses only: for IPv6 a line that
            // names the host gives no address of its family.
            if (family != AF_INET6 && __parse_ipv4_literal(&addresses[n], word) == 1) n++;
            else refused = true;
            if (!found_canonical) {
                while (*p && is_ascii_space(static_cast<unsigned char>(*p))) p++;
                k = 0;
                while (p[k] && !is_ascii_space(static_cast<unsigned char>(p[k]))) k++;
                if (k && k < 256) {
                    char first[256];
                    memcpy(first, p, k);
                    first[k] = '\0';
                    if (valid_host_name(first)) {
                        strcpy(canonical, first);
                        found_canonical = true;
                    }
                }
            }
        }
        fclose(f);
        // The hosts file decides for names it lists: if their lines gave no usable address, DNS is
        // not asked.
        if (!n && refused) return EAI_NONAME;
    }
    if (!n) {
        runtime_context *ctx = get_runtime_context();
        resolver_config *config = loaded_config(ctx);
        if (!config) return -1;
        const char *search = state(ctx)->search_text;
        uint32 dots = 0;
        for (size_t i = 0; i < l; i++) dots += name[i] == '.';
        const bool absolute = name[l - 1] == '.';
        // With ndots 1, ns has no dot and goes through the search list, while ns.example has one
        // and is asked for as it stands. A trailing dot also turns the search off.
        const bool use_search = dots < config->ndots && !absolute;
        char bare[256];
        memcpy(bare, name, l + 1);
        size_t bl = l;
        if (absolute) bare[--bl] = '\0';
        // Only one trailing dot is taken off, so "." and "host.." are refused.
        if (bl == 0 || bare[bl - 1] == '.') return EAI_NONAME;
        int32 r = 0;
        if (use_search) {
            for (const char *w = search; *w && r == 0;) {
                while (*w && is_ascii_space(static_cast<unsigned char>(*w))) w++;
                size_t wl = 0;
                while (w[wl] && !is_ascii_space(static_cast<unsigned char>(w[wl]))) wl++;
                // bl + wl is at most 254, which with the dot and the NUL fills 256 bytes.
                if (wl && wl < 255 - bl) {
                    memcpy(canonical, bare, bl);
                    canonical[bl] = '.';
                    memcpy(canonical + bl + 1, w, wl);
                    canonical[bl + 1 + wl] = '\0';
                    char query_name[256];
                    strcpy(query_name, canonical);
                    r = __query_addresses_dns(addresses, canonical, query_name, family, config);
                }
                w += wl;
            }
        }
        // r is still 0 when no search was made or none of the tried domains has the name; the name
        // is then tried alone.
        if (r == 0) {
            strcpy(canonical, bare);
            r = __query_addresses_dns(addresses, canonical, bare, family, config);
        }
        if (r == 0) return EAI_NONAME;
        if (r < 0) return r;
        n = r;
    }
    if (n < 2 || family == AF_INET) return n;
    bool all_v4 = true;
    for (int32 i = 0; i < n; i++) all_v4 &= addresses[i].family == AF_INET;
    // IPv4 addresses alone keep the order in which their source gave them.
    if (!all_v4) sort_addresses(addresses, n);
    return n;
}

// A match takes 4 bytes: the port in network order, the protocol number, and 2 for UDP or 1 for
// TCP. At most two are stored, so matches needs 8 bytes. A protocol other than 6 and 17 accepts
// both.
extern "C" int32 __resolve_service_name(uint8 *matches, const char *name, int32 protocol)
{
    FILE *f = fopen(services_file, "r");
    if (!f) return missing(__get_errno()) ? EAI_SERVICE : EAI_SYSTEM;
    const size_t nl = strlen(name);
    char line[128];
    int32 count = 0;
    while (count < 2 && read_whole_line(f, line, sizeof line)) {
        if (char *hash = strchr(line, '#')) *hash = '\0';
        bool present = false;
        // strstr finds an empty name at once in any line; the test of nl keeps it from matching.
        for (char *at = strstr(line, name); at && nl; at = strstr(at + 1, name)) {
            const bool start_ok = at == line || is_ascii_space(static_cast<unsigned char>(at[-1]));
            const unsigned char after = static_cast<unsigned char>(at[nl]);
            if (start_ok && (after == '\0' || is_ascii_space(after))) {
                present = true;
                break;
            }
        }
        if (!present) continue;
        char *space = line;
        while (*space && !is_ascii_space(static_cast<unsigned char>(*space))) space++;
        if (!*space) continue;
        char *end;
        const unsigned long port = strtoul(space, &end, 10);
        if (end == space || port > 65535) continue;
        uint8 *m = matches + 4 * count;
        if (strncmp(end, "/udp", 4) == 0) {
            if (protocol == 6) continue;
            m[2] = 17;
            m[3] = 2;
        } else if (strncmp(end, "/tcp", 4) == 0) {
            if (protocol == 17) continue;
            m[2] = 6;
            m[3] = 1;
        } else {
            continue;
        }
        m[0] = static_cast<uint8>(port >> 8);
        m[1] = static_cast<uint8>(port);
        count++;
    }
    fclose(f);
    return count ? count : EAI_SERVICE;
}
