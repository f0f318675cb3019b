/* gethostbyname run under a memory limit (kelto-run --memory-limit): one
 * result per program, reused by every call, so that a loop of lookups does
 * not grow; and a lookup that fails for want of memory is reported as a
 * failure, not answered by the socket library's own lookup (which knows the
 * host's localhost, 127.0.0.1, where the system's hosts file says
 * 10.20.30.40). */
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelto_test.h"

namespace {

const unsigned char system_address[4] = {10, 20, 30, 40};

void write_hosts()
{
    FILE *f = fopen("Devs:Internet/hosts", "w");
    KT_CHECK(f != NULL);
    if (!f) return;
    fputs("10.20.30.40 localhost kelto-host\n", f);
    fclose(f);
}

KT_TEST(one_result_reused_by_every_call)
{
    write_hosts();
    hostent *first = gethostbyname("localhost");
    KT_CHECK(first != NULL);
    if (!first) return;
    KT_EQ_MEM(first->h_addr_list[0], system_address, 4);
    int moved = 0, wrong = 0;
    for (int i = 0; i < 20000; i++) {
        hostent *h = gethostbyname(i % 2 ? "localhost" : "kelto-host");
        if (h != first) moved++;
        if (!h || memcmp(h->h_addr_list[0], system_address, 4) != 0) wrong++;
    }
    KT_EQ_INT(moved, 0);
    KT_EQ_INT(wrong, 0);
    /* The name of the last result may be looked up again. */
    hostent *h = gethostbyname(first->h_aliases[1] ? first->h_aliases[1] : first->h_name);
    KT_CHECK(h == first);
    /* A record too large for the block grows it, and the next call uses
       the larger block. */
    FILE *f = fopen("Devs:Internet/hosts", "w");
    if (f) {
        fputs("10.20.30.40 localhost kelto-host\n", f);
        for (int i = 0; i < 40; i++) fprintf(f, "10.20.31.%d many\n", i);
        fclose(f);
    }
    h = gethostbyname("many");
    KT_CHECK(h != NULL);
    int n = 0;
    while (h && h->h_addr_list[n]) n++;
    KT_EQ_INT(n, 40);
    write_hosts();
    /* There is memory left to work with. */
    void *p = malloc(64 * 1024);
    KT_CHECK(p != NULL);
    free(p);
}

KT_TEST(failure_for_want_of_memory_is_reported)
{
    write_hosts();
    /* Take all memory there is, in blocks small enough to leave none. */
    void **blocks = (void **)malloc(65536 * sizeof(void *));
    KT_CHECK(blocks != NULL);
    if (!blocks) return;
    int n = 0;
    for (size_t size = 65536; size >= 16; size /= 2)
        while (n < 65536 && (blocks[n] = malloc(size)) != NULL) n++;
    h_errno = 0;
    hostent *h = gethostbyname("localhost");
    const int err = h_errno;
    while (n > 0) free(blocks[--n]);
    free(blocks);
    /* Either the library's own answer (its result block was there from an
       earlier call and the hosts file could be read) or a failure, never
       the socket library's answer. */
    if (h) KT_EQ_MEM(h->h_addr_list[0], system_address, 4);
    else KT_EQ_INT(err, NO_RECOVERY);
}

} // namespace

KT_MAIN(one_result_reused_by_every_call, failure_for_want_of_memory_is_reported)
