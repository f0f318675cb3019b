// The network interfaces from the socket library's interface list: names,
// state flags and addresses. An interface's index is its position in the
// list, counted from 1; nodes without a name are skipped but counted.
#include "net_internal.h"

#include "../platform/include/os/bsdsocket.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <string.h>
#include <strings.h>

// Lists the network interfaces and maps their names to indexes and back by walking the list from
// ObtainInterfaceList. getifaddrs queries the named nodes and copies the results into a chain of
// its own, which the caller gives back through freeifaddrs. The two lookups count positions alike,
// so an index from one fits the other while the list stays the same. A list that was obtained is
// released on every way out, before __check_break is called.
KELTO_EXTERN void *__malloc_r(runtime_context *ctx, __SIZE_TYPE__ size);
KELTO_EXTERN void __free_r(runtime_context *ctx, void *pointer);

namespace kelto::net {
namespace {

inline SocketIFace *isock(runtime_context *ctx)
{
    return reinterpret_cast<SocketIFace *>(ctx->isocket);
}

// The first node of a list, or nullptr when it is empty; the next one.
inline Node *first(List *list) { return list->head->succ ? list->head : nullptr; }
// The list ends in a marker node whose succ is null, so a successor counts only if it has a
// successor itself.
inline Node *next(Node *node) { return node->succ->succ ? node->succ : nullptr; }

// The link is read before its entry is freed. One free per entry is enough, since the name and
// addresses share the entry's block.
void free_chain(runtime_context *ctx, ifaddrs *chain)
{
    while (chain) {
        ifaddrs *n = chain->ifa_next;
        __free_r(ctx, chain);
        chain = n;
    }
}

} // namespace
} // namespace kelto::net

using namespace kelto::net;

extern "C" int getifaddrs(struct ifaddrs **ifap)
{
    runtime_context *ctx = get_runtime_context();
    SocketIFace *s = isock(ctx);
    List *list = s->ObtainInterfaceList(s);
    if (!list) {
        __check_break(ctx);
        return 0;
    }
    // tail points at the link to fill next, first chain itself and then the last entry's ifa_next,
    // which keeps the order of the list.
    ifaddrs *chain = nullptr, **tail = &chain;
    for (Node *node = first(list); node; node = next(node)) {
        if (!node->name) continue;
        uint8 hw[16] = {}, address[16], destination[16], broadcast[16], netmask[16], dns1[16],
              dns2[16];
        uint32 mtu, index, prx, ptx, brx, btx, metric, st = 0, debug = 0, hwtype;
        const int32 r = s->QueryInterfaceTags(
            s, node->name, IFQ_HardwareAddress, hw, IFQ_MTU, &mtu, IFQ_Index, &index,
            IFQ_PacketsReceived, &prx, IFQ_PacketsSent, &ptx, IFQ_BytesReceived, &brx,
            IFQ_BytesSent, &btx, IFQ_Address, address, IFQ_DestinationAddress, destination,
            IFQ_BroadcastAddress, broadcast, IFQ_NetMask, netmask, IFQ_Metric, &metric,
            IFQ_State, &st, IFQ_Debug, &debug, IFQ_HardwareType, &hwtype,
            IFQ_PrimaryDNSAddress, dns1, IFQ_SecondaryDNSAddress, dns2, TAG_DONE);
        // One failed query gives up the whole result, including the entries already built.
        if (r != 0) {
            free_chain(ctx, chain);
            s->ReleaseInterfaceList(s, list);
            __check_break(ctx);
            return -1;
        }
        const uint32 length = static_cast<uint32>(strlen(node->name));
        // The name and its NUL, rounded up to a multiple of 4: "eth0" needs 5 bytes and gets 8.
        // The block is then 88 bytes, with the name at 28 and three 16-byte addresses from 40 to
        // the end. The size and the offsets below must change together.
        const uint32 area = (length + 4) & ~3u;
        uint8 *block = static_cast<uint8 *>(__malloc_r(ctx, area + 80));
        if (!block) {
            if (!chain) continue;
            free_chain(ctx, chain);
            s->ReleaseInterfaceList(s, list);
            __check_break(ctx);
            return -1;
        }
        ifaddrs *entry = reinterpret_cast<ifaddrs *>(block);
        char *name = reinterpret_cast<char *>(block + 28);
        memcpy(name, node->name, length + 1);
        uint8 *addresses = block + 32 + area;
        memcpy(addresses, address, 16);
        memcpy(addresses + 16, netmask, 16);
        memcpy(addresses + 32, broadcast, 16);
        entry->ifa_next = nullptr;
        entry->ifa_name = name;
        // State 3 with debug 1 gives 0x44; a state other than 1 or 3 adds no bit.
        entry->ifa_flags = (st == 1 ? 1u : st == 3 ? 0x40u : 0u) | (debug == 1 ? 4u : 0u);
        entry->ifa_addr = reinterpret_cast<sockaddr *>(addresses);
        entry->ifa_netmask = reinterpret_cast<sockaddr *>(addresses + 16);
        entry->ifa_broadaddr = reinterpret_cast<sockaddr *>(addresses + 32);
        entry->ifa_data = nullptr;
        *tail = entry;
        tail = &entry->ifa_next;
    }
    s->ReleaseInterfaceList(s, list);
    if (chain) *ifap = chain;
    __check_break(ctx);
    return 0;
}

extern "C" void freeifaddrs(struct ifaddrs *ifa)
{
    free_chain(get_runtime_context(), ifa);
}

// Returns 0 for a null name, a missing list or no match, which is never an index because positions
// start at 1. Case is ignored and the first match wins.
extern "C" unsigned int if_nametoindex(const char *name)
{
    runtime_context *ctx = get_runtime_context();
    SocketIFace *s = isock(ctx);
    List *list = name ? s->ObtainInterfaceList(s) : nullptr;
    unsigned int result = 0;
    if (list) {
        unsigned int position = 0;
        for (Node *node = first(list); node; node = next(node)) {
            position++;
            if (node->name && strcasecmp(node->name, name) == 0) {
                result = position;
                break;
            }
        }
        s->ReleaseInterfaceList(s, list);
    }
    __check_break(ctx);
    return result;
}

// name needs room for IF_NAMESIZE bytes, because strncpy fills up a shorter name with NULs to that
// size.
extern "C" char *if_indextoname(unsigned int index, char *name)
{
    runtime_context *ctx = get_runtime_context();
    SocketIFace *s = isock(ctx);
    List *list = name ? s->ObtainInterfaceList(s) : nullptr;
    char *result = nullptr;
    if (list) {
        unsigned int position = 0;
        for (Node *node = first(list); node; node = next(node)) {
            // The position is raised before the comparison, so index 0 matches no node.
            if (++position != index) continue;
            if (node->name) result = strncpy(name, node->name, IF_NAMESIZE);
            break;
        }
        s->ReleaseInterfaceList(s, list);
    }
    // Covers a null name, a missing list, an index out of range and a node without a name.
    if (!result) __set_errno_r(ctx, ENXIO);
    __check_break(ctx);
    return result;
}
