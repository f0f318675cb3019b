// Internal declarations of the networking subsystem: the per-program state
// block, the strict dotted-quad parser and the DNS reply scanner.
#pragma once

#include "../core/core_internal.h"

#include <arpa/inet.h>
#include <errno.h>

KELTO_EXTERN void *__calloc_r(runtime_context *ctx, __SIZE_TYPE__ count, __SIZE_TYPE__ size);

namespace kelto::net {

// What the network calls keep per program. Made on first use from the
// program's memory and hung from the context's net_state pointer.
struct net_state {
    char inet_ntoa_buffer[16];
    char hstrerror_buffer[80];
    uint8 ether_address[6];
    char ether_text[20];
};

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

// Writes value in decimal at p and returns the position after it.
char *put_decimal(char *p, uint32 value);

} // namespace kelto::net

// The strict IPv4 parser of inet_pton: four decimal parts of 0..255 without
// leading zeros, nothing else. 1 with four bytes stored, or 0.
KELTO_EXTERN int32 __parse_dotted_quad(const char *text, uint8 *out);

// Walks the answers of a reply; see dns_message.cc.
typedef int32 (*dns_record_fn)(void *context, int32 type, const uint8 *data, int32 length,
                               const uint8 *reply);
KELTO_EXTERN int32 __dns_reply_scan(const uint8 *reply, int32 length, dns_record_fn callback,
                                    void *context);
