/* Networking: address conversions, a host name from the hosts file, TCP
 * throughput over loopback with 64 KiB writes, connect/accept/close, and a
 * UDP ping-pong. */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench.h"

/* Takes the port in host byte order and converts it here. Port 0 asks bind to choose a free port,
   which the caller then reads back with getsockname. */
static struct sockaddr_in loopback(unsigned short port)
{
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

static void ntop4(uint32_t calls)
{
    unsigned char a[4] = {192, 168, 100, 254};
    char text[16];
    for (uint32_t i = 0; i < calls; i++) {
        /* Only the low 8 bits of i are kept, so the last number cycles through 0 ... 255 and the
           text varies between 13 and 15 characters. With its terminator the longest just fits
           text[16]. */
        a[3] = (unsigned char)i;
        BENCH_KEEP(inet_ntop(AF_INET, a, text, sizeof text));
    }
}

static void ntop6(uint32_t calls)
{
    unsigned char a[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0xff, 0, 0, 0x42, 0x83, 0x29};
    char text[48];
    for (uint32_t i = 0; i < calls; i++) {
        a[15] = (unsigned char)i;
        BENCH_KEEP(inet_ntop(AF_INET6, a, text, sizeof text));
    }
}

static void pton4(uint32_t calls)
{
    unsigned char a[4];
    for (uint32_t i = 0; i < calls; i++) {
        BENCH_KEEP(inet_pton(AF_INET, "192.168.100.254", a));
        BENCH_KEEP(a);
    }
}

static void pton6(uint32_t calls)
{
    unsigned char a[16];
    for (uint32_t i = 0; i < calls; i++) {
        /* The text writes five of the eight groups, so the parser has to expand "::" to three zero
           groups, or six bytes. */
        BENCH_KEEP(inet_pton(AF_INET6, "2001:db8::ff00:42:8329", a));
        BENCH_KEEP(a);
    }
}

static void addrinfo_numeric(uint32_t calls)
{
    for (uint32_t i = 0; i < calls; i++) {
        struct addrinfo *ai = NULL;
        /* The list is allocated by the call, so it is freed in every round, but only after a
           success, when ai has been set. */
        if (getaddrinfo("127.0.0.1", "80", NULL, &ai) == 0) freeaddrinfo(ai);
        BENCH_KEEP(ai);
    }
}

/* "localhost" from the hosts file: the host's /etc/hosts, the system's
   Devs:Internet/hosts (written for the run, whose tree has none). */
static void hosts_file_name(uint32_t calls)
{
    static int ready;
    if (!ready) {
#ifndef BENCH_GLIBC
        /* Mode "w" replaces any file already there. If it can't be opened the look-ups still run,
           and the write is not tried again. */
        FILE *f = fopen("Devs:Internet/hosts", "w");
        if (f) {
            fputs("127.0.0.1 localhost\n", f);
            fclose(f);
        }
#endif
        ready = 1;
    }
    for (uint32_t i = 0; i < calls; i++) BENCH_KEEP(gethostbyname("localhost"));
}

static int listener_fd = -1, client_fd = -1, server_fd = -1;
static unsigned short listener_port;

/* Makes one connected pair that stays open for the later calls and cases; listener_fd doubles as
   the "already done" mark. */
static void open_pair(void)
{
    if (listener_fd >= 0) return;
    listener_fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = loopback(0);
    bind(listener_fd, (struct sockaddr *)&a, sizeof a);
    listen(listener_fd, 16);
    socklen_t len = sizeof a;
    /* Bound to port 0, the socket has its real port only now, and the client needs it to connect. */
    getsockname(listener_fd, (struct sockaddr *)&a, &len);
    listener_port = ntohs(a.sin_port);
    client_fd = socket(AF_INET, SOCK_STREAM, 0);
    a = loopback(listener_port);
    /* One thread can play both ends because the listening socket's backlog completes the
       connection before accept is called. Accepting it here also leaves the queue empty for
       connect_accept_close. */
    connect(client_fd, (struct sockaddr *)&a, sizeof a);
    server_fd = accept(listener_fd, NULL, NULL);
}

static char block[65536];

/* One 64 KiB write and reading it all at the other end. */
static void tcp_64k(uint32_t calls)
{
    open_pair();
    static char in[65536];
    for (uint32_t i = 0; i < calls; i++) {
        size_t sent = 0;
        while (sent < sizeof block) {
            ssize_t n = send(client_fd, block + sent, sizeof block - sent, 0);
            if (n <= 0) return;
            sent += (size_t)n;
            /* Reads back just what this send took before sending more, so no data piles up between
               rounds. If send takes 40,000 of the 65,536 bytes, 40,000 are received and then the
               remaining 25,536 are sent. */
            size_t got = 0;
            while (got < (size_t)n) {
                ssize_t k = recv(server_fd, in, sizeof in, 0);
                if (k <= 0) return;
                got += (size_t)k;
            }
        }
        BENCH_KEEP(in);
    }
}

static void connect_accept_close(uint32_t calls)
{
    open_pair();
    struct sockaddr_in a = loopback(listener_port);
    for (uint32_t i = 0; i < calls; i++) {
        int c = socket(AF_INET, SOCK_STREAM, 0);
        connect(c, (struct sockaddr *)&a, sizeof a);
        /* The queue holds only the connection just made, so s is the other end of c. */
        int s = accept(listener_fd, NULL, NULL);
        close(s);
        close(c);
    }
}

static void udp_ping_pong(uint32_t calls)
{
    static int a = -1, b = -1;
    static struct sockaddr_in aa, ba;
    if (a < 0) {
        a = socket(AF_INET, SOCK_DGRAM, 0);
        b = socket(AF_INET, SOCK_DGRAM, 0);
        aa = loopback(0);
        ba = loopback(0);
        bind(a, (struct sockaddr *)&aa, sizeof aa);
        bind(b, (struct sockaddr *)&ba, sizeof ba);
        /* getsockname reads len as the size of the buffer and overwrites it, so it is set again
           before the second call. */
        socklen_t len = sizeof aa;
        getsockname(a, (struct sockaddr *)&aa, &len);
        len = sizeof ba;
        getsockname(b, (struct sockaddr *)&ba, &len);
    }
    char buf[64];
    for (uint32_t i = 0; i < calls; i++) {
        /* Each receive blocks, so the matching send must come first. With one datagram under way
           at a time, a single thread can serve both sockets; one operation is two datagrams. */
        sendto(a, "ping", 4, 0, (struct sockaddr *)&ba, sizeof ba);
        recvfrom(b, buf, sizeof buf, 0, NULL, NULL);
        sendto(b, "pong", 4, 0, (struct sockaddr *)&aa, sizeof aa);
        recvfrom(a, buf, sizeof buf, 0, NULL, NULL);
        BENCH_KEEP(buf);
    }
}

/* The last field caps the count for cases that go through sockets or name look-ups. At 2,000 calls
   the 64 KiB case moves 131,072,000 bytes. */
static const struct bench_case cases[] = {
    {"inet_ntop_v4", ntop4, 1, 0},
    {"inet_ntop_v6", ntop6, 1, 0},
    {"inet_pton_v4", pton4, 1, 0},
    {"inet_pton_v6", pton6, 1, 0},
    {"getaddrinfo_numeric", addrinfo_numeric, 1, 20000},
    {"gethostbyname_hosts_file", hosts_file_name, 1, 20000},
    {"tcp_write_64k", tcp_64k, 1, 2000},
    {"tcp_connect_accept_close", connect_accept_close, 1, 2000},
    {"udp_ping_pong", udp_ping_pong, 1, 20000},
};
BENCH_MAIN(cases)
