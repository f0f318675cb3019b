// The texts of the resolver's two error schemes: the EAI codes of
// getaddrinfo and getnameinfo, and the h_errno values of the host lookups.
#include "net_internal.h"

#include <netdb.h>
#include <stdio.h>

namespace kelto::net {
namespace {

// Both lookups return a text for whatever code they get: gai_strerror searches a table and falls
// back to a fixed string, while hstrerror indexes an array and builds a text with the number for
// other values. The built text lives in the net state of the runtime context, so the next such
// call there overwrites it.
struct code_text {
    int32 code;
    const char *text;
};

// Searched by code, so the order of the rows does not matter.
constexpr code_text gai_texts[] = {
    {0, "No error"},
    {EAI_ADDRFAMILY, "Address family for nodename not supported"},
    {EAI_AGAIN, "Temporary failure in name resolution"},
    {EAI_BADFLAGS, "Invalid value for ai_flags"},
    {EAI_FAIL, "Non-recoverable failure in name resolution"},
    {EAI_FAMILY, "ai_family not supported"},
    {EAI_MEMORY, "Memory allocation failure"},
    {EAI_NODATA, "No address associated with nodename"},
    {EAI_NONAME, "Nodename nor servname provided, or not known"},
    {EAI_SERVICE, "Servname not supported for ai_socktype"},
    {EAI_SOCKTYPE, "ai_socktype not supported"},
    {EAI_SYSTEM, "System error returned in errno"},
    {EAI_OVERFLOW, "Argument buffer too small"},
    {EAI_INPROGRESS, "Processing request in progress"},
    {EAI_CANCELED, "Request canceled"},
    {EAI_NOTCANCELED, "Request not canceled"},
    {EAI_ALLDONE, "All requests done"},
    {EAI_INTR, "Interrupted by a signal"},
    {EAI_IDN_ENCODE, "Parameter string not correctly encoded"},
};

// Entry 0 belongs to h_errno 1, so the order is fixed and the range test in hstrerror must match
// the length.
constexpr const char *h_errno_texts[] = {
    "Unknown host",
    "Host name lookup failure; try again",
    "Unknown server error",
    "No address associated with name",
};

constexpr char unknown_prefix[] = "Unknown resolver error ";

} // namespace
} // namespace kelto::net

using namespace kelto::net;

extern "C" const char *gai_strerror(int code)
{
    for (const code_text &row : gai_texts)
        if (row.code == code) return row.text;
    return "Unknown error";
}

extern "C" const char *hstrerror(int err)
{
    if (err >= 1 && err <= 4) return h_errno_texts[err - 1];
    net_state *s = state(get_runtime_context());
    // Without a state there is no buffer, so the prefix is returned without a number.
    if (!s) return unknown_prefix;
    char *p = s->hstrerror_buffer;
    for (const char *q = unknown_prefix; *q; q++) *p++ = *q;
    uint32 magnitude = static_cast<uint32>(err);
    if (err < 0) {
        *p++ = '-';
        // Negating as unsigned also works for the smallest value: -2147483648 gives 2147483648
        // without overflow.
        magnitude = 0u - magnitude;
    }
    *put_decimal(p, magnitude) = '\0';
    return s->hstrerror_buffer;
}

extern "C" void herror(const char *text)
{
    runtime_context *ctx = get_runtime_context();
    const int32 *h = __h_errno_r(ctx);
    fprintf(stderr, "%s%s%s\n", text ? text : "", text ? ": " : "", hstrerror(h ? *h : 0));
}
