// Internal declarations of the networking subsystem: the per-program state
// block, the strict dotted-quad parser and the DNS reply scanner.
#pragma once

#include "../ground/ground.h"

#include <arpa/inet.h>
#include <errno.h>

KELTO_EXTERN void *__calloc_r(runtime_context *ctx, __SIZE_TYPE__ count, __SIZE_TYPE__ size);

struct __sFILE;

namespace kelto::net {

// What the network calls keep per program. Made on first use from the
// program's memory and hung from the context's net_state pointer.
struct net_state {
    char inet_ntoa_buffer[16];
    char hstrerror_buffer[80];
    uint8 ether_address[6];
    char ether_text[20];
    char search_text[256]; // the resolver's search list, read with its configuration
    uint32 servent_record[4]; // getservbyname and getservbyport: the record ...
    char servent_buffer[8];   // ... getservbyname's aliases ...
    char servport_buffer[32]; // ... getservbyport's name and aliases
    char *host_block;         // the hostent of gethostbyname, gethostbyname2 and
    uint32 host_block_size;   // gethostbyaddr, reused by each call
};

// The resolver's address form.
struct resolved_address {
    int32 family;
    uint32 scope_id;
    uint8 address[16];
    int32 sort_key;
};
static_assert(sizeof(resolved_address) == 28, "a resolved address is 28 bytes");

// The program's resolver configuration (the context's resolver_conf).
struct resolver_config {
    resolved_address name_servers[3];
    uint32 server_count;
    uint32 attempts;
    uint32 ndots;
    uint32 timeout;
    uint32 loaded;
};
static_assert(sizeof(resolver_config) == 104, "the resolver configuration is 104 bytes");

// A name that may stand as a canonical host name.
bool valid_host_name(const char *name);

// The program's configuration, read from the file on first use; nullptr
// (errno set) when the file exists but cannot be read.
resolver_config *loaded_config(runtime_context *ctx);

// The calling program's block, or nullptr when it cannot be made.
net_state *state(runtime_context *ctx);

inline bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline int hex_value(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    c |= 0x20;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads the next line of a configuration file into line (its newline
// kept). A line longer than the buffer is passed over whole, so that its
// rest is never taken for an entry of its own. False at the end.
bool read_whole_line(__sFILE *f, char *line, int size);

// Writes value in decimal at p and returns the position after it.
char *put_decimal(char *p, uint32 value);

} // namespace kelto::net

// The strict IPv4 parser of inet_pton: four decimal parts of 0..255 without
// leading zeros, nothing else. 1 with four bytes stored, or 0.
KELTO_EXTERN int32 __parse_dotted_quad(const char *text, uint8 *out);

KELTO_EXTERN int32 __read_resolver_config(kelto::net::resolver_config *config, char *search);
KELTO_EXTERN int32 __dns_exchange(int32 count, const uint8 *const *queries, const int32 *query_lengths,
                                  uint8 *const *answers, int32 *answer_lengths, int32 answer_size,
                                  const kelto::net::resolver_config *config);
KELTO_EXTERN void __store_h_errno(int32 value);
// send for a descriptor the caller has already looked up the record of
// (write on a socket).
KELTO_EXTERN int32 __send_ctx(runtime_context *ctx, int32 fd, const void *buffer, int32 length,
                              int32 flags);
KELTO_EXTERN int __address_order_compare(const void *a, const void *b);
KELTO_EXTERN int32 __resolve_host_name(kelto::net::resolved_address *addresses, char *canonical,
                                       const char *name, int32 family);
KELTO_EXTERN int32 __resolve_service_name(uint8 *matches, const char *name, int32 protocol);

// One answer record of a reply as the scan hands it on: the offset of its
// owner name in the reply, its full type and class, and its data.
struct dns_record {
    int32 owner;
    uint32 type;
    uint32 rr_class;
    const uint8 *data;
    int32 length;
};

namespace kelto::net {

// The host name at offset pos of a reply (256 bytes of out): false unless
// every label holds only what a host name may (letters, digits, '-' and
// bytes from 0x80) and the whole is a valid host name.
bool reply_host_name(const uint8 *reply, int32 length, int32 pos, char *out);

// Whether the name at offset pos of a reply is `name` (label by label,
// ASCII letters without regard to case; a trailing dot of `name` ignored).
bool reply_name_is(const uint8 *reply, int32 length, int32 pos, const char *name);

} // namespace kelto::net

// Walks the answers of a reply; see dns_message.cc.
typedef int32 (*dns_record_fn)(void *context, const dns_record &record, const uint8 *reply,
                               int32 reply_length);
KELTO_EXTERN int32 __dns_reply_scan(const uint8 *reply, int32 length, dns_record_fn callback,
                                    void *context);

// The library constructor and destructor of the socket library.
KELTO_EXTERN void __socket_init(void);
KELTO_EXTERN void __socket_exit(void);
