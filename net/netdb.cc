// The network database calls: getaddrinfo, the gethostby* family with its
// re-entrant forms, getnameinfo and the getservby* family over the
// library's own resolver and files, and the protocol and network calls of
// the socket library.
#include "net_internal.h"

#include "../platform/include/os/bsdsocket.h"

#include <arpa/nameser.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

// The block behind the non-re-entrant host calls comes from this pair, each given the caller's
// runtime context, so a block taken with __malloc_r goes back through __free_r.
KELTO_EXTERN void *__malloc_r(runtime_context *ctx, __SIZE_TYPE__ size);
KELTO_EXTERN void __free_r(runtime_context *ctx, void *pointer);

namespace kelto::net {
namespace {

// Read by getnameinfo for the address-to-name direction, before any DNS query is sent.
constexpr char hosts_file[] = "Devs:Internet/hosts";
constexpr char services_file[] = "Devs:Internet/services";

// The context holds the interface untyped. The calls below fetch it anew each time and pass it
// back as the first argument of its own methods.
inline SocketIFace *isock(runtime_context *ctx)
{
    return reinterpret_cast<SocketIFace *>(ctx->isocket);
}

// Rounds up to the next multiple of 4: 0x1001 gives 0x1004, and 0x1004 stays as it is.
inline char *align4(char *p) { return reinterpret_cast<char *>((reinterpret_cast<uintptr>(p) + 3) & ~uintptr(3)); }

// The context getnameinfo hands through __dns_reply_scan to __collect_ptr_record. Both name and
// chain must have room for 256 bytes, since a target of that size is copied in without a further
// check.
struct ptr_state {
    char *name;        // the answer, empty while there is none
    const char *query; // the PTR name asked for
    char chain[256];   // the end of its CNAME chain
};

// The non-re-entrant form of the host calls: one block per program holds
// the record, reused by every call (as the interface allows: each call
// overwrites the last one's result), and grown through 127, 255, 511 ...
// bytes when a record does not fit.
template <class Call>
hostent *host_result(Call &&call)
{
    runtime_context *ctx = get_runtime_context();
    int32 *err = __h_errno_r(ctx);
    // Takes the error code when the context offers no place for one, so the code below can write
    // through err without testing it.
    int32 dummy;
    if (!err) err = &dummy;
    net_state *s = state(ctx);
    if (!s) {
        *err = NO_RECOVERY;
        return nullptr;
    }
    // Runs the call again with a larger block until the record fits or another error ends it. The
    // call must therefore be repeatable and must not depend on the old contents of the block.
    for (;;) {
        if (!s->host_block) {
            const uint32 size = 127;
            s->host_block = static_cast<char *>(__malloc_r(ctx, size));
            if (!s->host_block) {
                *err = NO_RECOVERY;
                return nullptr;
            }
            s->host_block_size = size;
        }
        hostent *h = reinterpret_cast<hostent *>(s->host_block);
        hostent *result = nullptr;
        // The first 20 bytes are the hostent itself and the rest is its string and pointer space,
        // so the first try offers 127 - 20 = 107 bytes.
        const int r = call(h, s->host_block + 20, s->host_block_size - 20, &result,
                           reinterpret_cast<int *>(err));
        if (r == 0 && result) return h;
        // Only ERANGE means the block was too small. For other results the call has already left
        // its reason in err.
        if (r != ERANGE) return nullptr;
        const uint32 size = 2 * s->host_block_size + 1;
        // The old block is released before the larger one is asked for, as nothing in it is kept.
        // Arguments that point into it are dead from here on, which is why the public callers copy
        // theirs first.
        __free_r(ctx, s->host_block);
        s->host_block = static_cast<char *>(__malloc_r(ctx, size));
        // Size and pointer change together: after a failed allocation both are zero, and the next
        // call starts again at 127 bytes.
        s->host_block_size = s->host_block ? size : 0;
        if (!s->host_block) {
            *err = NO_RECOVERY;
            return nullptr;
        }
    }
}

} // namespace
} // namespace kelto::net

using namespace kelto::net;

// Takes a PTR record of class IN owned by the name asked for (or by the end
// of its CNAME chain, as classless delegations use) whose target is a valid
// host name; any other record gives no name.
extern "C" int32 __collect_ptr_record(void *context, const dns_record &record, const uint8 *reply,
                                      int32 reply_length)
{
    ptr_state *s = static_cast<ptr_state *>(context);
    // Class 1 is IN, type 12 is PTR and type 5 is CNAME.
    if (record.rr_class != 1 || (record.type != 12 && record.type != 5)) return 0;
    // The chain is matched only once a CNAME has filled it, so a PTR record at the end of a chain
    // counts only when its CNAME was scanned before it.
    if (!reply_name_is(reply, reply_length, record.owner, s->query) &&
        !(s->chain[0] && reply_name_is(reply, reply_length, record.owner, s->chain)))
        return 0;
    char target[256];
    // The name reader wants an offset into the message and not a pointer, because compressed names
    // refer back to earlier parts of the reply.
    if (!reply_host_name(reply, reply_length, static_cast<int32>(record.data - reply), target))
        return 0;
    // A CNAME target becomes the next owner to look for, while a PTR target is the answer. A later
    // match replaces an earlier one.
    strcpy(record.type == 12 ? s->name : s->chain, target);
    return 0;
}

// Resolves the name first and then lays the whole record out in buf. The return value is an errno
// number and *err gets the h_errno code; *res stays null unless everything succeeded.
extern "C" int gethostbyname2_r(const char *name, int af, struct hostent *h, char *buf, size_t buflen,
                                struct hostent **res, int *err)
{
    *res = nullptr;
    if (!name) {
        *err = HOST_NOT_FOUND;
        return EFAULT;
    }
    resolved_address addresses[48];
    char canonical[256];
    // A result of zero or more is the number of addresses filled in, and a negative one is an
    // error code.
    const int32 n = __resolve_host_name(addresses, canonical, name, af);
    if (n < 0) {
        // Failures of the system, as opposed to answers about the name, are reported through
        // errno.
        if (n == EAI_SYSTEM || n == EAI_MEMORY || n == -1) {
            *err = NO_RECOVERY;
            return __get_errno();
        }
        if (n == EAI_AGAIN) {
            *err = TRY_AGAIN;
            return EAGAIN;
        }
        if (n == EAI_NONAME || n == EAI_ADDRFAMILY) {
            *err = HOST_NOT_FOUND;
            return ENOENT;
        }
        *err = NO_RECOVERY;
        return EBADMSG;
    }
    const int32 length = af == AF_INET6 ? 16 : 4;
    // Counts the alignment padding, three alias pointers, n + 1 list pointers, the addresses and
    // both strings, with a little to spare. For an aligned buf, one IPv4 address, name "a" and
    // canonical "a.b" this gives 4 + 8 * 2 + 18 = 38 bytes, of which 30 are used.
    const size_t need = ((0 - reinterpret_cast<uintptr>(buf)) & 3) + strlen(name) + strlen(canonical) +
                        static_cast<size_t>(length + 4) * static_cast<size_t>(n + 1) + 18;
    // Under host_result this leads to a larger block and a second run of the whole lookup.
    if (buflen < need) return ERANGE;
    char *p = align4(buf);
    char **aliases = reinterpret_cast<char **>(p);
    char **list = aliases + 3;
    // The pointer arrays come first because they need the alignment. The addresses follow in whole
    // multiples of 4 bytes, and the strings, which need none, come last.
    char *data = reinterpret_cast<char *>(list + n + 1);
    for (int32 i = 0; i < n; i++) {
        list[i] = data;
        memcpy(data, addresses[i].address, static_cast<size_t>(length));
        data += length;
    }
    list[n] = nullptr;
    strcpy(data, canonical);
    aliases[0] = data;
    data += strlen(canonical) + 1;
    // The name as asked for becomes a second alias only when it differs from the canonical one.
    // The comparison is case-sensitive, so a difference in case alone also adds it.
    if (strcmp(name, canonical) != 0) {
        strcpy(data, name);
        aliases[1] = data;
    } else {
        aliases[1] = nullptr;
    }
    aliases[2] = nullptr;
    h->h_name = aliases[0];
    h->h_aliases = aliases;
    h->h_addrtype = af;
    h->h_length = length;
    h->h_addr_list = list;
    *res = h;
    return 0;
}

extern "C" int gethostbyname_r(const char *name, struct hostent *h, char *buf, size_t buflen,
                               struct hostent **res, int *err)
{
    return gethostbyname2_r(name, AF_INET, h, buf, buflen, res, err);
}

extern "C" struct hostent *gethostbyname2(const char *name, int af)
{
    // The name may lie in the record this call overwrites (a caller
    // looking up the h_name of the last result).
    char copy[256];
    // strnlen stops at 256, so at most 255 characters and the terminator go into copy. A null name
    // passes through and is refused by gethostbyname2_r.
    if (name && strnlen(name, sizeof copy) < sizeof copy) name = strcpy(copy, name);
    return host_result([&](hostent *h, char *buf, size_t len, hostent **res, int *err) {
        return gethostbyname2_r(name, af, h, buf, len, res, err);
    });
}

// Asks the library's resolver first and the socket library second. A result from the second is
// that library's own record, not the block host_result manages.
extern "C" struct hostent *gethostbyname(const char *name)
{
    runtime_context *ctx = get_runtime_context();
    if (!name) {
        __set_errno_r(ctx, EFAULT);
        return nullptr;
    }
    if (hostent *h = gethostbyname2(name, AF_INET)) return h;
    // Only a name the library's resolver does not know goes on to the
    // socket library: a server that could not answer (TRY_AGAIN) or a
    // lookup that failed for want of memory must reach the caller as what
    // it is, not as the fall-back's own verdict.
    const int32 *err = __h_errno_r(ctx);
    if (err && *err != HOST_NOT_FOUND && *err != NO_DATA) return nullptr;
    SocketIFace *s = isock(ctx);
    return static_cast<hostent *>(s->gethostbyname(s, name));
}

// Finds the host name in the hosts file, then by a PTR query, and last writes the address as text;
// the service name comes from the services file or is the port number. The host part is finished
// first, so host may already be filled when the service part returns an error.
extern "C" int getnameinfo(const struct sockaddr *sa, socklen_t salen, char *host, socklen_t hostlen,
                           char *serv, socklen_t servlen, int flags)
{
    // The address is read by byte offset: family at 1, port at 2 and 3, then an IPv4 address at 4,
    // or an IPv6 address at 8 with its scope at 24.
    const uint8 *b = reinterpret_cast<const uint8 *>(sa);
    if (!sa) return EAI_FAMILY;
    const int family = b[1];
    uint8 mapped[16];
    const uint8 *address;
    uint32 scope = 0;
    // The longest name is an IPv6 one: 16 bytes of 4 characters each, 8 for "ip6.arpa" and the
    // terminator make 73.
    char ptr_name[80];
    if (family == AF_INET && salen >= 16) {
        address = b + 4;
        // An IPv4 address is also kept in its IPv4-mapped IPv6 form, so that one 16-byte
        // comparison serves both families below.
        memset(mapped, 0, 10);
        mapped[10] = mapped[11] = 0xFF;
        memcpy(mapped + 12, address, 4);
    } else if (family == AF_INET6 && salen >= 28) {
        address = b + 8;
        memcpy(mapped, address, 16);
        memcpy(&scope, b + 24, 4);
    } else {
        return EAI_FAMILY;
    }
    static constexpr uint8 v4_prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    {
        char *p = ptr_name;
        // An IPv6 address that carries a mapped IPv4 one takes this branch too and is looked up
        // under in-addr.arpa.
        if (memcmp(mapped, v4_prefix, 12) == 0) {
            for (int i = 15; i >= 12; i--) {
                p = put_decimal(p, mapped[i]);
                *p++ = '.';
            }
            strcpy(p, "in-addr.arpa");
        } else {
            static constexpr char hex[] = "0123456789abcdef";
            // Reverse names run from the last byte to the first, and within a byte from the low
            // half to the high: a last byte of 0x1A starts the name with "a.1.".
            for (int i = 15; i >= 0; i--) {
                *p++ = hex[mapped[i] & 15];
                *p++ = '.';
                *p++ = hex[mapped[i] >> 4];
                *p++ = '.';
            }
            strcpy(p, "ip6.arpa");
        }
    }
    if (host && hostlen) {
        char name[256];
        // An empty name means nothing found yet. Each later source is tried only while this holds.
        memset(name, 0, sizeof name);
        if (!(flags & NI_NUMERICHOST)) {
            // A hosts file that cannot be opened is no error; the search goes on with DNS.
            if (FILE *f = fopen(hosts_file, "r")) {
                char line[512];
                while (!name[0] && read_whole_line(f, line, sizeof line)) {
                    if (char *hash = strchr(line, '#')) *hash = '\0';
                    // As large as line, so the copy loop below needs no bound of its own.
                    char word[512];
                    size_t k = 0;
                    const char *p = line;
                    while (*p && !is_ascii_space(static_cast<unsigned char>(*p))) word[k++] = *p++;
                    word[k] = '\0';
                    in_addr a;
                    // Skips blank lines and those whose first word inet_aton refuses. An address
                    // with a scope cannot match, since the entries taken here are IPv4 only.
                    if (!k || !inet_aton(word, &a) || scope) continue;
                    uint8 line_mapped[16];
                    memcpy(line_mapped, v4_prefix, 12);
                    memcpy(line_mapped + 12, &a.s_addr, 4);
                    if (memcmp(line_mapped, mapped, 16) != 0) continue;
                    while (*p && is_ascii_space(static_cast<unsigned char>(*p))) p++;
                    k = 0;
                    while (p[k] && !is_ascii_space(static_cast<unsigned char>(p[k]))) k++;
                    // Only the first name on the line is used. One longer than 255 characters
                    // leaves name empty, and the loop goes on to later lines.
                    if (k && k <= 255) {
                        memcpy(name, p, k);
                        name[k] = '\0';
                    }
                }
                fclose(f);
            }
            if (!name[0]) {
                // ptr_name has at most 72 characters, and res_mkquery needs 18 bytes more than
                // that, so 90 of the 96 are used at most.
                uint8 query[96], answer[512];
                const int n = res_mkquery(0, ptr_name, 1, 12, nullptr, 0, nullptr, query, sizeof query);
                if (n > 0) {
                    // Clears the 0x20 flag res_mkquery puts in this header byte. The query must be
                    // built before and sent after this.
                    query[3] = 0;
                    const int r = res_send(query, n, answer, sizeof answer);
                    if (r > 0) {
                        // The state points at the local name, so the scan writes its answer
                        // straight into it. If the scan finds none, name stays empty and the
                        // numeric form follows.
                        ptr_state s = {name, ptr_name, {}};
                        __dns_reply_scan(answer, r, __collect_ptr_record, &s);
                    }
                }
            }
        }
        if (!name[0]) {
            // This test also catches NI_NUMERICHOST, which skips both lookups: the two flags
            // together give EAI_NONAME.
            if (flags & NI_NAMEREQD) return EAI_NONAME;
            // Uses the address as passed in, not the mapped copy, so the text keeps the caller's
            // family.
            inet_ntop(family, address, name, sizeof name);
            if (scope) {
                char *p = name + strlen(name);
                *p++ = '%';
                // True for link-local unicast, where the top ten bits are those of fe80, and for
                // multicast of link scope. For example 0xFE 0xBF passes, as 0xBF & 0xC0 is 0x80.
                // Only for these is the scope an interface index that can be turned into a name.
                const bool link_local = (address[0] == 0xFE && (address[1] & 0xC0) == 0x80) ||
                                        (address[0] == 0xFF && (address[1] & 0x0F) == 2);
                char ifname[IF_NAMESIZE + 1] = {};
                // Other scopes, and interfaces without a name, are written as a decimal number.
                if (link_local && !(flags & NI_NUMERICSCOPE) && if_indextoname(scope, ifname)) {
                    ifname[IF_NAMESIZE] = '\0';
                    strcpy(p, ifname);
                } else {
                    *put_decimal(p, scope) = '\0';
                }
            }
        }
        // The terminator needs a byte too: a name of 5 characters wants hostlen 6. On overflow
        // host is left unwritten.
        if (strlen(name) >= hostlen) return EAI_OVERFLOW;
        strcpy(host, name);
    }
    if (serv && servlen) {
        // The port is stored high byte first: 0x01 and 0xBB give 443.
        const uint32 port = static_cast<uint32>(b[2] << 8 | b[3]);
        char name[40] = {};
        if (!(flags & NI_NUMERICSERV)) {
            if (FILE *f = fopen(services_file, "r")) {
                char line[128];
                while (!name[0] && read_whole_line(f, line, sizeof line)) {
                    if (char *hash = strchr(line, '#')) *hash = '\0';
                    char *p = line;
                    while (*p && !is_ascii_space(static_cast<unsigned char>(*p))) p++;
                    const size_t first = static_cast<size_t>(p - line);
                    char *end;
                    // Reads the number after the first word; strtoul skips the blanks between
                    // them. Where there is no number, end stays at p and the line is passed over.
                    const unsigned long v = strtoul(p, &end, 10);
                    if (end == p || v != port) continue;
                    // The protocol must follow the number directly, as in "80/tcp". Without
                    // NI_DGRAM the TCP entry is wanted.
                    if (strncmp(end, (flags & NI_DGRAM) ? "/udp" : "/tcp", 4) != 0) continue;
                    // Takes the first word of the line, the service's main name, and leaves any
                    // aliases after it unused. A word over 31 characters does not end the search.
                    if (first && first <= 31) {
                        memcpy(name, line, first);
                        name[first] = '\0';
                    }
                }
                fclose(f);
            }
        }
        // With no entry found, or with NI_NUMERICSERV, the port number itself is the answer.
        if (!name[0]) *put_decimal(name, port) = '\0';
        if (strlen(name) >= servlen) return EAI_OVERFLOW;
        strcpy(serv, name);
    }
    return 0;
}

// Lays out the pointers and the address in buf and lets getnameinfo write the name into what is
// left. As NI_NAMEREQD is not passed, an address without a name succeeds with its numeric text as
// h_name.
extern "C" int gethostbyaddr_r(const void *addr, socklen_t len, int af, struct hostent *h, char *buf,
                               size_t buflen, struct hostent **res, int *err)
{
    *res = nullptr;
    if (!((af == AF_INET6 && len == 16) || (af == AF_INET && len == 4))) {
        *err = NO_RECOVERY;
        return EINVAL;
    }
    // 4 - i is the padding to the next multiple of 4: an address ending in 1 gives i = 1 and 3
    // bytes, an aligned one gives i = 4 and none.
    const size_t i = (reinterpret_cast<uintptr>(buf) & 3) ? (reinterpret_cast<uintptr>(buf) & 3) : 4;
    // 20 - i is that padding plus four pointers, and at least one byte must remain for the name.
    // An aligned buf with an IPv4 address has 16 + 4 bytes taken, so 21 is the least accepted.
    if (buflen <= 20 - i + len) return ERANGE;
    char *p = buf + (4 - i);
    char **list = reinterpret_cast<char **>(p);
    char **aliases = list + 2;
    char *copy = reinterpret_cast<char *>(aliases + 2);
    memcpy(copy, addr, len);
    char *text = copy + len;
    list[0] = copy;
    list[1] = nullptr;
    // The same text serves as h_name and as the only alias.
    aliases[0] = text;
    aliases[1] = nullptr;
    // A socket address built by the offsets getnameinfo reads, large enough for either family.
    // Port and scope stay zero, so no "%" suffix can appear in the name.
    uint8 sa[28];
    memset(sa, 0, sizeof sa);
    sa[1] = static_cast<uint8>(af);
    memcpy(sa + (af == AF_INET ? 4 : 8), addr, len);
    const int r = getnameinfo(reinterpret_cast<sockaddr *>(sa), af == AF_INET ? 16 : 28, text,
                              static_cast<socklen_t>(buflen - (20 - i + len)), nullptr, 0, 0);
    if (r == 0) {
        h->h_name = text;
        h->h_aliases = aliases;
        h->h_addrtype = af;
        h->h_length = static_cast<int>(len);
        h->h_addr_list = list;
        *res = h;
        return 0;
    }
    // Turns a name that did not fit into the code on which host_result grows its block.
    if (r == EAI_OVERFLOW) return ERANGE;
    if (r == EAI_AGAIN) {
        *err = TRY_AGAIN;
        return EAGAIN;
    }
    *err = NO_RECOVERY;
    return __get_errno();
}

extern "C" struct hostent *gethostbyaddr(const void *addr, socklen_t len, int af)
{
    if (!addr) {
        __set_errno(EFAULT);
        return nullptr;
    }
    // The address may lie in the block that host_result overwrites or frees, as when a caller
    // passes h_addr_list[0] of the last result. Lengths over 16 need no copy, as gethostbyaddr_r
    // refuses them before reading the address.
    uint8 copy[16];
    if (len <= sizeof copy) addr = memcpy(copy, addr, len);
    return host_result([&](hostent *h, char *buf, size_t size, hostent **res, int *err) {
        return gethostbyaddr_r(addr, len, af, h, buf, size, res, err);
    });
}

// Fills se for the first match of the service lookup. The name is not copied, so the record is
// valid only as long as the caller's string; name must not be null.
extern "C" int getservbyname_r(const char *name, const char *proto, struct servent *se, char *buf,
                               size_t buflen, struct servent **res)
{
    *res = nullptr;
    char *end;
    strtoul(name, &end, 10);
    if (*end == '\0') return ENOENT; // a number is no service name
    // Room for the padding and the two alias pointers, which are all that buf holds.
    if (((0 - reinterpret_cast<uintptr>(buf)) & 3) + 8 > buflen) return ERANGE;
    int32 protocol;
    // 6 and 17 are the IP protocol numbers of TCP and UDP; 0 stands for no preference.
    if (!proto) protocol = 0;
    else if (!strcmp(proto, "tcp")) protocol = 6;
    else if (!strcmp(proto, "udp")) protocol = 17;
    else return EINVAL;
    uint8 matches[8];
    const int32 n = __resolve_service_name(matches, name, protocol);
    if (n < 0) return (n == EAI_SYSTEM || n == EAI_MEMORY) ? ENOMEM : ENOENT;
    char **aliases = reinterpret_cast<char **>(align4(buf));
    aliases[0] = const_cast<char *>(name);
    aliases[1] = nullptr;
    se->s_name = const_cast<char *>(name);
    se->s_aliases = aliases;
    // The first match holds the port in two bytes, high byte first, followed by the protocol
    // number.
    se->s_port = matches[0] << 8 | matches[1];
    se->s_proto = const_cast<char *>(matches[2] == 6 ? "tcp" : "udp");
    *res = se;
    return 0;
}

extern "C" int getservbyport_r(int port, const char *proto, struct servent *se, char *buf,
                               size_t buflen, struct servent **res)
{
    // Without a protocol TCP is tried before UDP, both with the same record and buffer. When both
    // fail, the caller sees the result of the UDP try.
    if (!proto) {
        const int r = getservbyport_r(port, "tcp", se, buf, buflen, res);
        if (r == 0) return 0;
        return getservbyport_r(port, "udp", se, buf, buflen, res);
    }
    *res = nullptr;
    const size_t i = (reinterpret_cast<uintptr>(buf) & 3) ? (reinterpret_cast<uintptr>(buf) & 3) : 4;
    if (buflen < 12 - i) return ERANGE;
    const bool udp = !strcmp(proto, "udp");
    if (!udp && strcmp(proto, "tcp")) return EINVAL;
    se->s_port = port;
    se->s_proto = const_cast<char *>(udp ? "udp" : "tcp");
    char **aliases = reinterpret_cast<char **>(buf + (4 - i));
    char *text = reinterpret_cast<char *>(aliases + 2);
    aliases[0] = text;
    aliases[1] = nullptr;
    se->s_aliases = aliases;
    se->s_name = text;
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = static_cast<in_port_t>(port);
    const int r = getnameinfo(reinterpret_cast<sockaddr *>(&a), sizeof a, nullptr, 0, text,
                              static_cast<socklen_t>(buflen + i - 12), udp ? NI_DGRAM : 0);
    if (r) return (r == EAI_MEMORY || r == EAI_SYSTEM) ? ENOMEM : ENOENT;
    char *end;
    // getnameinfo answers with the number itself when it knows no service. For port 443 the text
    // "443" reads back as 443 with nothing after it, and this is reported as not found.
    if (strtol(text, &end, 10) == (port & 0xFFFF) && *end == '\0') return ENOENT;
    *res = se;
    return 0;
}

extern "C" struct servent *getservbyname(const char *name, const char *proto)
{
    runtime_context *ctx = get_runtime_context();
    net_state *s = state(ctx);
    // Shares servent_record with getservbyport, so either call overwrites the other's last result;
    // only their buffers are separate. The s_name returned from here is the caller's own pointer.
    if (s && name) {
        servent *res;
        if (getservbyname_r(name, proto, reinterpret_cast<servent *>(s->servent_record), s->servent_buffer,
                            sizeof s->servent_buffer, &res) == 0)
            return res;
    }
    // The library's own lookup accepts a null protocol, but the socket library is asked only with
    // both strings present.
    if (!name || !proto) {
        __set_errno_r(ctx, EFAULT);
        return nullptr;
    }
    SocketIFace *is = isock(ctx);
    return static_cast<servent *>(is->getservbyname(is, name, proto));
}

extern "C" struct servent *getservbyport(int port, const char *proto)
{
    runtime_context *ctx = get_runtime_context();
    net_state *s = state(ctx);
    // The library's own lookup comes first. Any failure there, not just an unknown port, leads on
    // to the socket library.
    if (s) {
        servent *res;
        if (getservbyport_r(port, proto, reinterpret_cast<servent *>(s->servent_record), s->servport_buffer,
                            sizeof s->servport_buffer, &res) == 0)
            return res;
    }
    if (!proto) {
        __set_errno_r(ctx, EFAULT);
        return nullptr;
    }
    SocketIFace *is = isock(ctx);
    return static_cast<servent *>(is->getservbyport(is, port, proto));
}

extern "C" struct protoent *getprotobyname(const char *name)
{
    runtime_context *ctx = get_runtime_context();
    if (!name) {
        __set_errno_r(ctx, EFAULT);
        return nullptr;
    }
    SocketIFace *s = isock(ctx);
    // The result is held in p so that __check_break runs after the socket library's call and
    // before the return. The three calls below keep the same order.
    protoent *p = static_cast<protoent *>(s->getprotobyname(s, name));
    __check_break(ctx);
    return p;
}

extern "C" struct protoent *getprotobynumber(int proto)
{
    runtime_context *ctx = get_runtime_context();
    SocketIFace *s = isock(ctx);
    protoent *p = static_cast<protoent *>(s->getprotobynumber(s, proto));
    __check_break(ctx);
    return p;
}

extern "C" struct netent *getnetbyname(const char *name)
{
    runtime_context *ctx = get_runtime_context();
    if (!name) {
        __set_errno_r(ctx, EFAULT);
        return nullptr;
    }
    SocketIFace *s = isock(ctx);
    netent *n = static_cast<netent *>(s->getnetbyname(s, name));
    __check_break(ctx);
    return n;
}

extern "C" struct netent *getnetbyaddr(uint32_t net, int type)
{
    runtime_context *ctx = get_runtime_context();
    SocketIFace *s = isock(ctx);
    netent *n = static_cast<netent *>(s->getnetbyaddr(s, net, type));
    __check_break(ctx);
    return n;
}

// Checks the hints, then finds the port, then the address, and returns one entry for the first
// address found. *res is written only on success.
extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **res)
{
    runtime_context *ctx = get_runtime_context();
    if (hints) {
        if (hints->ai_flags & ~0x23) return EAI_BADFLAGS;
        if (hints->ai_family != AF_UNSPEC && hints->ai_family != AF_INET && hints->ai_family != AF_INET6)
            return EAI_FAMILY;
        if (hints->ai_socktype < 0 || hints->ai_socktype > 2) return EAI_SOCKTYPE;
    }
    // Without a node only a passive request makes sense. It gets the wildcard address as a
    // literal, which then takes the normal path through the resolver.
    if (!node) {
        if (!hints || !(hints->ai_flags & AI_PASSIVE)) return EAI_NONAME;
        node = hints->ai_family == AF_INET6 ? "::" : "0.0.0.0";
    }
    uint32 port = 0;
    if (service) {
        // A socket type of 0, or no hints at all, looks the service up as TCP.
        const char *proto = hints && hints->ai_socktype == SOCK_DGRAM ? "udp" : "tcp";
        if (servent *se = getservbyname(service, proto)) {
            port = static_cast<uint32>(se->s_port) & 0xFFFF;
        } else if (is_digit(static_cast<unsigned char>(service[0]))) {
            char *end;
            const unsigned long v = strtoul(service, &end, 10);
            if (*end || v >= 65536) return EAI_NONAME;
            port = static_cast<uint32>(v);
        } else {
            return EAI_NONAME;
        }
    }
    // The hints' family chooses what is looked up: a literal of the other
    // family, or a name without addresses of that family, is no answer.
    const int32 family = hints ? hints->ai_family : AF_UNSPEC;
    resolved_address addresses[48];
    char canonical[256];
    int32 n = __resolve_host_name(addresses, canonical, node, family);
    const char *canon = canonical;
    if (n == EAI_NONAME && family != AF_INET6) {
        // A name the library's resolver does not know: the socket
        // library's own lookup, which gives IPv4 addresses.
        SocketIFace *is = isock(ctx);
        const hostent *h = static_cast<const hostent *>(is->gethostbyname(is, node));
        // Only the first address is taken, and only if it really is a 4-byte IPv4 one; otherwise n
        // stays EAI_NONAME.
        if (h && h->h_addrtype == AF_INET && h->h_length == 4 && h->h_addr_list && h->h_addr_list[0]) {
            memset(&addresses[0], 0, sizeof addresses[0]);
            addresses[0].family = AF_INET;
            memcpy(addresses[0].address, h->h_addr_list[0], 4);
            // canon may now point into the socket library's record, so it must be duplicated
            // before another lookup is made.
            canon = h->h_name ? h->h_name : node;
            n = 1;
        }
    }
    if (n < 0) {
        if (n == EAI_AGAIN || n == EAI_FAIL || n == EAI_ADDRFAMILY || n == EAI_MEMORY) return n;
        if (n == EAI_SYSTEM || n == -1) return EAI_SYSTEM;
        // Codes not named above are folded into EAI_NONAME.
        return EAI_NONAME;
    }
    const resolved_address &first = addresses[0];
    // One block holds the addrinfo in its first 32 bytes and the socket address behind it: 32 + 28
    // for IPv6, 32 + 16 for IPv4. calloc leaves the fields not set below at zero.
    const size_t size = first.family == AF_INET6 ? 60 : 48;
    uint8 *block = static_cast<uint8 *>(calloc(1, size));
    if (!block) return EAI_MEMORY;
    addrinfo *ai = reinterpret_cast<addrinfo *>(block);
    uint8 *sa = block + 32;
    sa[1] = static_cast<uint8>(first.family);
    if (port) {
        sa[2] = static_cast<uint8>(port >> 8);
        sa[3] = static_cast<uint8>(port);
    }
    if (first.family == AF_INET6) {
        memcpy(sa + 8, first.address, 16);
        memcpy(sa + 24, &first.scope_id, 4);
    } else {
        memcpy(sa + 4, first.address, 4);
    }
    ai->ai_addr = reinterpret_cast<sockaddr *>(sa);
    ai->ai_addrlen = first.family == AF_INET ? 16 : 28;
    ai->ai_family = first.family;
    if (hints) {
        if (hints->ai_flags & AI_CANONNAME) {
            // The name is a separate allocation, so it must be released on its own. It stays null
            // when not asked for.
            ai->ai_canonname = strdup(canon);
            if (!ai->ai_canonname) {
                free(block);
                return EAI_MEMORY;
            }
        }
        ai->ai_socktype = hints->ai_socktype;
        ai->ai_protocol = hints->ai_protocol;
    }
    ai->ai_flags = 0;
    ai->ai_next = nullptr;
    *res = ai;
    return 0;
}

// Accepts null and whole lists. ai_addr is not freed, because it lies within the entry's own
// block, and next must be read before that block goes.
extern "C" void freeaddrinfo(struct addrinfo *ai)
{
    while (ai) {
        addrinfo *next = ai->ai_next;
        free(ai->ai_canonname);
        free(ai);
        ai = next;
    }
}
