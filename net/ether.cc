// Ethernet addresses: text and binary forms, and the ethers file that maps
// addresses to host names ("Devs:Internet/ethers", one entry per line).
#include "net_internal.h"

#include <net/ethernet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace kelto::net {
namespace {

// ether_line parses the entries of the file; both file lookups run it on line after line through
// scan_ethers and differ only in the lambda that compares an entry and copies out its other half.
// ether_aton and ether_ntoa keep their results in the net state of the runtime context, where the
// next call of the same function overwrites them.
constexpr char ethers_file[] = "Devs:Internet/ethers";
// Also the size of the host buffer, so a name cut from a line fits.
constexpr int line_size = 512;

inline bool is_blank_or_end(char c) { return c == '\0' || is_ascii_space(static_cast<unsigned char>(c)); }

} // namespace
} // namespace kelto::net

using namespace kelto::net;

// Collects the parts in a local array, so addr is unchanged when the text is refused. Parts may be
// a single digit, as in 8:0:20:1:2:3.
extern "C" struct ether_addr *ether_aton_r(const char *text, struct ether_addr *addr)
{
    uint8 bytes[6];
    const char *p = text;
    for (int i = 0; i < 6; i++) {
        if (i) {
            if (*p != ':') return nullptr;
            p++;
        }
        char *end;
        const unsigned long v = strtoul(p, &end, 16);
        if (end == p || v > 255) return nullptr; // a part needs a digit
        bytes[i] = static_cast<uint8>(v);
        p = end;
    }
    if (*p) return nullptr;
    memcpy(addr->ether_addr_octet, bytes, 6);
    return addr;
}

extern "C" struct ether_addr *ether_aton(const char *text)
{
    net_state *s = state(get_runtime_context());
    if (!s) return nullptr;
    return ether_aton_r(text, reinterpret_cast<ether_addr *>(s->ether_address));
}

// Two digits per byte and five colons make 17 characters, so buf needs 18 bytes.
extern "C" char *ether_ntoa_r(const struct ether_addr *addr, char *buf)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    char *p = buf;
    for (int i = 0; i < 6; i++) {
        if (i) *p++ = ':';
        *p++ = hex[addr->ether_addr_octet[i] >> 4];
        *p++ = hex[addr->ether_addr_octet[i] & 15];
    }
    *p = '\0';
    return buf;
}

extern "C" char *ether_ntoa(const struct ether_addr *addr)
{
    net_state *s = state(get_runtime_context());
    if (!s) return nullptr;
    return ether_ntoa_r(addr, s->ether_text);
}

// Stores each byte as it is read, so on -1 part of addr may have changed. hostname comes without a
// size and must have room for the longest name a line can hold.
extern "C" int ether_line(const char *line, struct ether_addr *addr, char *hostname)
{
    const char *p = line;
    for (int i = 0; i < 6; i++) {
        const int high = hex_value(static_cast<unsigned char>(*p));
        if (high < 0) return -1;
        p++;
        int value = high;
        // A one-digit byte, such as the 8 in 8:0:20, is ended by a colon, or for the last byte by
        // a blank or the end.
        if ((i < 5 && *p == ':') || (i == 5 && is_blank_or_end(*p))) {
            if (i < 5) p++;
        } else {
            const int low = hex_value(static_cast<unsigned char>(*p));
            if (low < 0) return -1;
            p++;
            value = high << 4 | low;
            if (i < 5) {
                if (*p != ':') return -1;
                p++;
            } else if (*p) {
                p++; // the character after the last byte
            }
        }
        addr->ether_addr_octet[i] = static_cast<uint8>(value);
    }
    while (*p && is_ascii_space(static_cast<unsigned char>(*p))) p++;
    // An address without a name is not an entry.
    if (*p == '\0' || *p == '#') return -1;
    char *out = hostname;
    while (!is_blank_or_end(*p) && *p != '#') *out++ = *p++;
    *out = '\0';
    return 0;
}

namespace kelto::net {
namespace {

// Reads the ethers file until `matches` accepts a parsed entry. 0 on a
// match, -1 without one or without the file.
template <class Match>
int scan_ethers(Match &&matches)
{
    FILE *f = fopen(ethers_file, "r");
    if (!f) return -1;
    char line[line_size], host[line_size];
    int result = -1;
    while (read_whole_line(f, line, line_size)) {
        ether_addr found;
        // found and host are filled only when ether_line succeeds, so it must be tested first.
        if (ether_line(line, &found, host) == 0 && matches(found, host)) {
            result = 0;
            break;
        }
    }
    fclose(f);
    return result;
}

} // namespace
} // namespace kelto::net

// The comparison is case-sensitive, and the first matching entry wins.
extern "C" int ether_hostton(const char *hostname, struct ether_addr *addr)
{
    return scan_ethers([&](const ether_addr &found, const char *host) {
        if (strcmp(host, hostname) != 0) return false;
        *addr = found;
        return true;
    });
}

extern "C" int ether_ntohost(char *hostname, const struct ether_addr *addr)
{
    return scan_ethers([&](const ether_addr &found, const char *host) {
        if (memcmp(found.ether_addr_octet, addr->ether_addr_octet, 6) != 0) return false;
        strcpy(hostname, host);
        return true;
    });
}
