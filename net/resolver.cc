// The lower half of the stub resolver: the configuration file naming the
// DNS servers and the search rules, the query messages, and the exchange of
// queries and replies over UDP within the configured time, with the res_
// calls on top.
#include "net_internal.h"

#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <resolv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace kelto::net {
namespace {

// Opened when the first lookup needs the configuration; loaded_config keeps the result after that.
constexpr char config_file[] = "Devs:Internet/name_resolution";

// The word must be followed by '=' or white space, so "searching" is not taken for "search".
// Callers rely on exactly one separator character when they step past the word.
bool keyword(const char *line, const char *word)
{
    const size_t n = strlen(word);
    if (strncmp(line, word, n) != 0) return false;
    const unsigned char next = static_cast<unsigned char>(line[n]);
    return next == '=' || (next && is_ascii_space(next));
}

// Makes the local machine the only server, for when the configuration names none that can be used.
void set_loopback_server(resolver_config *config)
{
    memset(&config->name_servers[0], 0, sizeof config->name_servers[0]);
    config->name_servers[0].family = AF_INET;
    const uint32 loopback = INADDR_LOOPBACK;
    memcpy(config->name_servers[0].address, &loopback, 4);
    config->server_count = 1;
}

// "name:" followed by a digit (or a '.', where dot_too), anywhere in the
// line: its number, or -1.
long option_value(const char *line, const char *name, bool dot_too)
{
    const char *at = strstr(line, name);
    if (!at) return -1;
    at += strlen(name);
    if (!is_digit(static_cast<unsigned char>(*at)) && !(dot_too && *at == '.')) return -1;
    char *end;
    const unsigned long v = strtoul(at, &end, 10);
    if (end == at) return -1;
    // Large numbers are capped before the conversion to long, where they could turn negative and
    // be taken for a missing option.
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<long>(v);
}

// The value wraps after 2^32 milliseconds, about 49 days, so only unsigned differences between two
// readings are meaningful.
uint32 now_ms()
{
    timespec t;
    clock_gettime(0, &t);
    return static_cast<uint32>(t.tv_sec) * 1000u + static_cast<uint32>(t.tv_nsec / 1000000);
}

} // namespace

// Reads the configuration once and then returns the same one each time. After a failed read loaded
// stays 0, so the next call tries again.
resolver_config *loaded_config(runtime_context *ctx)
{
    resolver_config *config = static_cast<resolver_config *>(ctx->resolver_conf);
    net_state *s = state(ctx);
    if (!config || !s) {
        __set_errno_r(ctx, ENOMEM);
        return nullptr;
    }
    if (!config->loaded) {
        if (__read_resolver_config(config, s->search_text) < 0) return nullptr;
        config->loaded = 1;
    }
    return config;
}

} // namespace kelto::net

using namespace kelto::net;

// Sets the defaults first, so that each option found merely replaces its own. search must have
// room for 256 bytes.
extern "C" int32 __read_resolver_config(resolver_config *config, char *search)
{
    config->ndots = 1;
    config->timeout = 5;
    config->attempts = 2;
    config->server_count = 0;
    search[0] = '\0';
    runtime_context *ctx = get_runtime_context();
    FILE *f = fopen(config_file, "r");
    if (!f) {
        const int32 e = __get_errno();
        // A file that is missing or may not be read is a valid setup and means the local server;
        // other errors fail the call.
        if (e == ENOENT || e == EACCES || e == ENOTDIR) {
            set_loopback_server(config);
            return 0;
        }
        return -1;
    }
    char line[256];
    uint32 servers = 0;
    // A line of more than 255 characters arrives in pieces, and each piece is examined as a line
    // of its own.
    while (fgets(line, sizeof line, f)) {
        if (keyword(line, "options")) {
            long v;
            // Values are capped, not refused: "ndots:20" gives 15.
            if ((v = option_value(line, "ndots:", false)) >= 0) config->ndots = v > 15 ? 15 : static_cast<uint32>(v);
            if ((v = option_value(line, "attempts:", false)) >= 0)
                config->attempts = v > 10 ? 10 : static_cast<uint32>(v);
            if ((v = option_value(line, "timeout:", true)) >= 0)
                config->timeout = v > 60 ? 60 : static_cast<uint32>(v);
        } else if (keyword(line, "nameserver")) {
            // The limit of three matches the server array in __dns_exchange; further entries are
            // ignored.
            if (servers == 3) continue;
            // Steps over the 10 letters of "nameserver" and its separator.
            const char *p = line + 11;
            while (*p == ' ' || *p == '\t') p++;
            char word[256];
            size_t n = 0;
            while (p[n] && !is_ascii_space(static_cast<unsigned char>(p[n]))) {
                word[n] = p[n];
                n++;
            }
            word[n] = '\0';
            in_addr a;
            // Tested before servers is advanced, so a line without a valid IPv4 address uses up no
            // slot.
            if (!n || !inet_aton(word, &a)) continue;
            resolved_address &r = config->name_servers[servers++];
            memset(&r, 0, sizeof r);
            r.family = AF_INET;
            memcpy(r.address, &a.s_addr, 4);
        } else if (keyword(line, "domain") || keyword(line, "search")) {
            // Both words have six letters, so 7 also skips the separator. The rest of the line is
            // stored as it stands, newline included, and the last such line wins.
            const char *p = line + 7;
            while (*p == ' ' || *p == '\t') p++;
            if (strlen(p) < 256) strcpy(search, p);
        }
    }
    fclose(f);
    (void)ctx;
    if (!servers) set_loopback_server(config);
    else config->server_count = servers;
    return 0;
}

extern "C" struct __res_state *__res_state(void)
{
    return reinterpret_cast<struct __res_state *>(get_runtime_context()->resolver_state);
}

// Nothing to prepare, as the configuration is loaded on first use. Calling this does not read the
// file again.
extern "C" int res_init(void) { return 0; }

// Builds the message in q and copies it out only when complete, so buf is untouched on failure.
// Returns the length or -1; the unnamed parameters are ignored.
extern "C" int res_mkquery(int op, const char *dname, int rr_class, int type, const unsigned char *,
                           int, const unsigned char *, unsigned char *buf, int buflen)
{
    int32 l = 0;
    while (l < 255 && dname[l]) l++;
    // One trailing dot is dropped, so "a.b." and "a.b" give the same query.
    if (l > 0 && dname[l - 1] == '.') l--;
    // The header takes 12 bytes, type and class 4, and a name its length plus 2: "a.bc" has l = 4
    // and makes 22 bytes. The root name is a single zero byte, hence 17.
    const int32 length = l ? l + 18 : 17;
    if (l > 253 || buflen < length || op < 0 || op > 15 || rr_class < 0 || rr_class > 255 ||
        type < 0 || type > 255)
        return -1;
    uint8 q[280];
    timespec t;
    clock_gettime(0, &t);
    const uint32 ns = static_cast<uint32>(t.tv_nsec);
    // Folds the nanoseconds into 16 bits: 0x00012345 gives 0x2345 + 1 = 0x2346.
    const uint32 id = (ns + (ns >> 16)) & 0xFFFF;
    q[0] = static_cast<uint8>(id >> 8);
    q[1] = static_cast<uint8>(id);
    // The operation code starts at bit 3 of this byte, and bit 0 asks for recursion.
    q[2] = static_cast<uint8>(op * 8 + 1);
    q[3] = 0x20;
    q[4] = 0;
    q[5] = 1;
    memset(q + 6, 0, 6);
    int32 at = 12;
    for (int32 i = 0; l > 0;) {
        int32 j = i;
        while (j < l && dname[j] != '.') j++;
        if (j - i < 1 || j - i > 63) return -1; // also the label after a second trailing dot
        q[at++] = static_cast<uint8>(j - i);
        memcpy(q + at, dname + i, static_cast<size_t>(j - i));
        at += j - i;
        if (j >= l) break;
        i = j + 1;
    }
    // The zero-length label ends the name. Type and class follow as 16-bit values whose high byte
    // is zero, which is why both are limited to 255 above.
    q[at++] = 0;
    q[at++] = 0;
    q[at++] = static_cast<uint8>(type);
    q[at++] = 0;
    q[at++] = static_cast<uint8>(rr_class);
    memcpy(buf, q, static_cast<size_t>(at));
    return at;
}

// Sends all queries to all servers and collects the replies until each has one or the time is up.
// It returns 0 even when nothing came: a length of 0 marks a query without an answer. The queries
// of one call need different identifiers, since replies are matched by them alone.
extern "C" int32 __dns_exchange(int32 count, const uint8 *const *queries, const int32 *query_lengths,
                                uint8 *const *answers, int32 *answer_lengths, int32 answer_size,
                                const resolver_config *config)
{
    runtime_context *ctx = get_runtime_context();
    sockaddr_in servers[3];
    const uint32 server_count = config->server_count > 3 ? 3 : config->server_count;
    for (uint32 i = 0; i < server_count; i++) {
        if (config->name_servers[i].family != AF_INET) {
            __set_errno_r(ctx, EAFNOSUPPORT);
            return -1;
        }
        memset(&servers[i], 0, sizeof servers[i]);
        servers[i].sin_family = AF_INET;
        // Assigned without htons, which relies on the platform's big-endian byte order.
        servers[i].sin_port = 53;
        memcpy(&servers[i].sin_addr.s_addr, config->name_servers[i].address, 4);
    }
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return -1;
    sockaddr_in any;
    memset(&any, 0, sizeof any);
    any.sin_family = AF_INET;
    if (bind(s, reinterpret_cast<sockaddr *>(&any), 16) < 0) {
        close(s);
        return -1;
    }
    for (int32 i = 0; i < count; i++) answer_lengths[i] = 0;
    // With a timeout of 5 and 2 attempts this is 5000 ms in all and one sending round every 2500
    // ms.
    const uint32 timeout_ms = config->timeout * 1000;
    // Attempts of 0 would leave no interval: one send then, as for 1.
    const uint32 interval = timeout_ms / (config->attempts ? config->attempts : 1);
    const uint32 t0 = now_ms();
    // Set one interval back so that the first pass through the loop sends at once.
    uint32 t1 = t0 - interval, now = t0;
    int32 next = 0, budget = 0;
    while (now - t0 < timeout_ms && next < count) {
        if (now - t1 >= interval) {
            for (int32 q = 0; q < count; q++) {
                // Later rounds repeat only the queries still open.
                if (answer_lengths[q]) continue;
                for (uint32 k = 0; k < server_count; k++)
                    sendto(s, queries[q], static_cast<size_t>(query_lengths[q]), 0,
                           reinterpret_cast<sockaddr *>(&servers[k]), 16);
            }
            t1 = now;
            // Limits the immediate repeats after server failures to two per query in each round,
            // so a failing server cannot keep the loop sending.
            budget = 2 * count;
        }
        int32 wait = static_cast<int32>(t1 + interval - now);
        pollfd p = {s, POLLIN, 0};
        if (poll(&p, 1, wait < 0 ? 0 : wait) <= 0) {
            now = now_ms();
            continue;
        }
        // Empties the socket without blocking before polling again, since several servers may have
        // answered.
        for (;;) {
            sockaddr_in from;
            socklen_t from_len = sizeof from;
            const ssize_t n = recvfrom(s, answers[next], static_cast<size_t>(answer_size), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr *>(&from), &from_len);
            if (n < 0) break;
            // The flags in byte 3 are read below, so a shorter datagram is dropped.
            if (n < 4) continue;
            // Only a server's own address and port may answer: the 16-bit
            // identifier alone is easily guessed by anyone who can send.
            bool from_server = false;
            for (uint32 k = 0; k < server_count && !from_server; k++)
                from_server = from.sin_addr.s_addr == servers[k].sin_addr.s_addr &&
                              from.sin_port == servers[k].sin_port;
            if (!from_server) continue;
            const uint8 *reply = answers[next];
            // The search can start at next because everything before it is answered.
            int32 i = next;
            while (i < count && !(queries[i][0] == reply[0] && queries[i][1] == reply[1])) i++;
            // The first usable reply to a query stays; those that other servers send later are
            // ignored.
            if (i == count || answer_lengths[i]) continue;
            const uint32 rcode = reply[3] & 0x0F;
            // Code 2 is a server failure. The query goes back to that server at once while the
            // budget lasts, and stays open for the others.
            if (rcode == 2) {
                if (budget > 0) {
                    budget--;
                    from.sin_len = 0;
                    sendto(s, queries[i], static_cast<size_t>(query_lengths[i]), 0x4000,
                           reinterpret_cast<sockaddr *>(&from), 16);
                }
                continue;
            }
            // Only success and "no such name" settle a query. After other codes another server may
            // still do better.
            if (rcode != 0 && rcode != 3) continue;
            answer_lengths[i] = static_cast<int32>(n);
            // Every datagram is received into answers[next], the first open slot. If a reply to
            // query 1 comes first, it lands in answers[0] and is copied to answers[1]; the reply
            // to query 0 then stays where it is, and next moves on to 2.
            if (i == next) {
                while (next < count && answer_lengths[next]) next++;
                // Must leave here, as there is no slot left to receive into.
                if (next == count) break;
            } else {
                memcpy(answers[i], answers[next], static_cast<size_t>(n));
            }
        }
        now = now_ms();
    }
    close(s);
    return 0;
}

extern "C" int res_send(const unsigned char *msg, int msglen, unsigned char *answer, int anslen)
{
    runtime_context *ctx = get_runtime_context();
    resolver_config *config = loaded_config(ctx);
    if (!config) return -1;
    int32 length = 0;
    uint8 *answers[1] = {answer};
    const uint8 *queries[1] = {msg};
    const int32 lengths[1] = {msglen};
    if (__dns_exchange(1, queries, lengths, answers, &length, anslen, config) < 0) return -1;
    // No reply within the time is an error to the caller, though the exchange itself returned 0.
    return length ? length : -1;
}

extern "C" int res_query(const char *name, int rr_class, int type, unsigned char *answer, int anslen)
{
    uint8 query[280];
    const int n = res_mkquery(0, name, rr_class, type, nullptr, 0, nullptr, query, sizeof query);
    if (n < 0) return n;
    const int r = res_send(query, n, answer, anslen);
    // Catches both a failed send and a reply too short for the 12-byte header, whose fields are
    // read next.
    if (r < 12) {
        __store_h_errno(TRY_AGAIN);
        return -1;
    }
    const uint32 rcode = answer[3] & 0x0F;
    if (rcode == 3) {
        __store_h_errno(HOST_NOT_FOUND);
        return -1;
    }
    // Bytes 6 and 7 count the answer records: the name exists but has nothing of this type.
    if (rcode == 0 && answer[6] == 0 && answer[7] == 0) {
        __store_h_errno(NO_DATA);
        return -1;
    }
    return r;
}

extern "C" int res_querydomain(const char *name, const char *domain, int rr_class, int type,
                               unsigned char *answer, int anslen)
{
    const size_t a = strnlen(name, 255), b = strnlen(domain, 255);
    // 254 leaves room for a full name of 253 characters with a trailing dot, which res_mkquery
    // drops. Since strnlen stops at 255, an overlong part fails here too.
    if (a + b + 1 > 254) return -1;
    char joined[256];
    memcpy(joined, name, a);
    joined[a] = '.';
    memcpy(joined + a + 1, domain, b);
    joined[a + b + 1] = '\0';
    return res_query(joined, rr_class, type, answer, anslen);
}
