/* TCP and UDP over the loopback interface between programs: 10 MiB in both
 * directions with checksums, several clients served with select, a
 * non-blocking connect, half-close, a refused connection, datagram
 * boundaries, the addresses of both ends, and socket descriptors in the
 * descriptor layer (read, write, dup, lseek, fstat, the errors). */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kelto_test.h"
#include "net_peer.h"

namespace {

// 10 << 20 is 10485760 bytes, which is 160 fills of the 65536-byte buffers in exchange. Both
// programs use this constant as their total, so each knows where the other's data ends without a
// length being sent.
constexpr unsigned long exchange_bytes = 10ul << 20;

// A repeatable byte stream: equal seeds give equal bytes, so a receiver can compute what the
// sender sent instead of holding a copy. Each call advances the state, so the bytes must be taken
// once each and in order.
struct pattern {
    uint32_t state;
    explicit pattern(uint32_t seed) : state(seed) {}
    unsigned char next()
    {
        // The product wraps modulo 2^32, which is defined for uint32_t. From seed 1 the state
        // becomes 1103527590 (0x41C67EA6), and bits 16 to 23 give the byte 0xC6.
        state = state * 1103515245u + 12345u;
        return (unsigned char)(state >> 16);
    }
};

// Takes the port in host order and stores it in network order. Port 0 asks bind to choose a free
// port, which the callers then read back with getsockname.
sockaddr_in loopback(unsigned port)
{
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

/* A listening socket on a free loopback port. */
int listener(unsigned *port)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    if (s < 0 || bind(s, (sockaddr *)&a, sizeof a) < 0 || listen(s, 8) < 0) return -1;
    socklen_t len = sizeof a;
    // The bind asked for port 0, so the number chosen is known only from getsockname, which
    // overwrites the address. The caller's port is set on success only.
    if (getsockname(s, (sockaddr *)&a, &len) < 0) return -1;
    *port = ntohs(a.sin_port);
    return s;
}

// The socket is left blocking, so the call returns with the connection made or with -1. The
// connection can complete before the other side calls accept, because the listener's backlog holds
// it.
int connect_to(unsigned port)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(port);
    if (s < 0 || connect(s, (sockaddr *)&a, sizeof a) < 0) return -1;
    return s;
}

/* Sends `total` bytes of the pattern seeded with `mine` while receiving
 * `total` bytes that must be the pattern seeded with `theirs`; both ways
 * at once with select on a non-blocking socket. True when everything
 * arrived intact. */
const char *exchange_failure = "";

// Both ends run this same loop with the seeds swapped. The buffers are static, so only one
// exchange may run at a time within a program. When only the sums differ, the result is false and
// exchange_failure keeps its earlier text.
bool exchange(int s, uint32_t mine, uint32_t theirs, unsigned long total)
{
    static unsigned char out[65536], in[65536];
    pattern send_p(mine), recv_p(theirs);
    // The bytes of out from out_at up to out_len are generated but not yet sent. Both start at 0,
    // so the first writable round fills the buffer.
    unsigned long sent = 0, received = 0, out_len = 0, out_at = 0;
    uint32_t sum_got = 0, sum_want = 0;
    // With blocking sends both ends could fill their socket buffers and wait for each other for
    // ever, neither of them receiving.
    if (fcntl(s, F_SETFL, O_NONBLOCK) < 0) return false;
    while (sent < total || received < total) {
        // select overwrites the sets, so they are built anew each round. A finished direction is
        // left out: a socket that stays writable would otherwise wake select at once, again and
        // again, while the rest is still arriving.
        fd_set r, w;
        FD_ZERO(&r);
        FD_ZERO(&w);
        if (received < total) FD_SET(s, &r);
        if (sent < total) FD_SET(s, &w);
        // Set anew each round, so the 60 seconds limit one wait without progress, not the whole
        // transfer.
        timeval tv = {60, 0};
        int n = select(s + 1, &r, &w, NULL, &tv);
        if (n <= 0) {
            exchange_failure = n ? "select failed" : "select timed out";
            return false;
        }
        if (FD_ISSET(s, &w)) {
            // Refilled only when the last fill has gone out completely, since the pattern cannot
            // step back. If send takes 20000 of 65536 bytes, the next round offers the remaining
            // 45536 from out_at.
            if (out_at == out_len) {
                out_len = total - sent < sizeof out ? total - sent : sizeof out;
                for (unsigned long i = 0; i < out_len; i++) out[i] = send_p.next();
                out_at = 0;
            }
            ssize_t k = send(s, out + out_at, out_len - out_at, 0);
            // EAGAIN is no failure: the counts stay as they are and the same bytes are offered
            // after the next select.
            if (k < 0 && errno != EAGAIN) {
                exchange_failure = "send failed";
                return false;
            }
            if (k > 0) {
                out_at += (unsigned long)k;
                sent += (unsigned long)k;
            }
        }
        if (FD_ISSET(s, &r)) {
            /* Only this side's share: the peer's verdict byte follows. */
            const unsigned long want = total - received < sizeof in ? total - received : sizeof in;
            ssize_t k = recv(s, in, want, 0);
            // The socket is in r only while bytes are missing, so want is above 0 here and a
            // result of 0 can only mean that the peer ended its stream too soon.
            if (k == 0 || (k < 0 && errno != EAGAIN)) {
                exchange_failure = k ? "recv failed" : "early end";
                return false;
            }
            // k is signed, so after EAGAIN, with k at -1, the loop body does not run.
            for (ssize_t i = 0; i < k; i++) {
                unsigned char want = recv_p.next();
                // The sums are equal until the first wrong byte and part right after it, which
                // keeps a damaged stream from producing a note for each further byte.
                if (in[i] != want && sum_got == sum_want) {
                    static char note[96];
                    strcpy(note, "first difference at ");
                    peer::append_number(note, received + (unsigned long)i);
                    strcat(note, " chunk ");
                    peer::append_number(note, (unsigned long)k);
                    kt_note(note);
                }
                // Multiplying by 31 makes the order count as well: the bytes 1, 2 give 33, while
                // 2, 1 give 63.
                sum_got = sum_got * 31 + in[i];
                sum_want = sum_want * 31 + want;
            }
            if (k > 0) received += (unsigned long)k;
        }
    }
    // Back to blocking, because the callers next wait for the verdict byte or for the close with a
    // plain recv.
    fcntl(s, F_SETFL, 0);
    return sum_got == sum_want;
}

// --- the peer program's roles

int peer_exchange(unsigned port)
{
    int s = connect_to(port);
    if (s < 0) return 10;
    // The seeds mirror those of the test, which sends pattern 1 and expects pattern 2.
    const bool ok = exchange(s, 2, 1, exchange_bytes);
    if (!ok) kt_note(exchange_failure);
    // Tells the test whether its own bytes arrived intact, which the test cannot see from its end.
    unsigned char verdict = ok ? 1 : 0;
    send(s, &verdict, 1, 0);
    char c;
    recv(s, &c, 1, 0); /* until the other side closes */
    close(s);
    return ok ? 0 : 5;
}

int peer_client(unsigned port, unsigned id)
{
    int s = connect_to(port);
    if (s < 0) return 10;
    // "client " is seven characters long, so the id begins at index 7, where the serving test
    // looks for it.
    char text[32] = "client ";
    peer::append_number(text, id);
    write(s, text, strlen(text));
    char reply[64];
    ssize_t n = read(s, reply, sizeof reply);
    close(s);
    return n > 0 ? 0 : 5;
}

// --- tests

KT_TEST(exchange_10mib_both_ways)
{
    unsigned port;
    // The listener exists before the peer starts, so the peer's connect finds the port open even
    // if accept has not been reached yet.
    int l = listener(&port);
    KT_CHECK(l >= 0);
    char args[64] = "exchange ";
    peer::append_number(args, port);
    KT_CHECK(peer::start(args));
    int s = accept(l, NULL, NULL);
    KT_CHECK(s >= 0);
    const bool ok = exchange(s, 1, 2, exchange_bytes);
    KT_CHECK(ok);
    if (!ok) kt_note(exchange_failure);
    unsigned char verdict = 0;
    // The verdict follows the peer's pattern bytes in the same stream. After an exchange that
    // broke off, the next byte could still be pattern data, so it is read only after a good one.
    if (ok) {
        KT_EQ_INT(recv(s, &verdict, 1, MSG_WAITALL), 1);
        KT_EQ_INT(verdict, 1);
    }
    KT_EQ_INT(close(s), 0);
    KT_EQ_INT(close(l), 0);
}

KT_TEST(select_serves_several_clients)
{
    unsigned port;
    int l = listener(&port);
    KT_CHECK(l >= 0);
    for (unsigned i = 0; i < 3; i++) {
        char args[64] = "client ";
        peer::append_number(args, port);
        strcat(args, " ");
        peer::append_number(args, i);
        KT_CHECK(peer::start(args));
    }
    int clients[3], count = 0, served = 0;
    // One bit for each client id: ids 0, 1 and 2 give 1 | 2 | 4 = 7. A client served twice in
    // place of another would leave a bit clear.
    unsigned seen = 0;
    while (served < 3) {
        fd_set r;
        FD_ZERO(&r);
        FD_SET(l, &r);
        // select wants the highest descriptor plus one, so top follows the largest number put into
        // the set.
        int top = l;
        for (int i = 0; i < count; i++)
            if (clients[i] >= 0) {
                FD_SET(clients[i], &r);
                if (clients[i] > top) top = clients[i];
            }
        timeval tv = {60, 0};
        int n = select(top + 1, &r, NULL, NULL, &tv);
        KT_CHECK(n > 0);
        if (n <= 0) break;
        // A client accepted here was not in the set given to select, so the loop below passes over
        // it and the next round watches it. That keeps the read from blocking on a client that has
        // not written yet.
        if (FD_ISSET(l, &r) && count < 3) clients[count++] = accept(l, NULL, NULL);
        for (int i = 0; i < count; i++) {
            if (clients[i] < 0 || !FD_ISSET(clients[i], &r)) continue;
            char text[64];
            // One byte is kept back for the terminating 0 written at text[k].
            ssize_t k = read(clients[i], text, sizeof text - 1);
            KT_CHECK(k > 7);
            if (k > 7) {
                text[k] = 0;
                seen |= 1u << (text[7] - '0');
                KT_EQ_INT(write(clients[i], "ok", 2), 2);
            }
            close(clients[i]);
            // Marks the slot as served. The closed number must stay out of later sets, where
            // select would fail on it.
            clients[i] = -1;
            served++;
        }
    }
    KT_EQ_UINT(seen, 7);
    close(l);
}

KT_TEST(nonblocking_connect_then_select)
{
    unsigned port;
    int l = listener(&port);
    int s = socket(AF_INET, SOCK_STREAM, 0);
    KT_EQ_INT(fcntl(s, F_SETFL, O_NONBLOCK), 0);
    sockaddr_in a = loopback(port);
    errno = 0;
    int r = connect(s, (sockaddr *)&a, sizeof a);
    // A loopback connect may finish at once or still be under way, so both results are accepted.
    KT_CHECK(r == 0 || (r == -1 && errno == EINPROGRESS));
    fd_set w;
    FD_ZERO(&w);
    FD_SET(s, &w);
    timeval tv = {5, 0};
    // The socket turns writable when the connect has ended, whether it succeeded or failed;
    // SO_ERROR below tells which.
    KT_EQ_INT(select(s + 1, NULL, &w, NULL, &tv), 1);
    KT_CHECK(FD_ISSET(s, &w));
    // Starts at -1 so that a getsockopt that stores nothing cannot pass for a connect without an
    // error.
    int error = -1;
    socklen_t len = sizeof error;
    KT_EQ_INT(getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len), 0);
    KT_EQ_INT(error, 0);
    /* Nothing to accept yet would be EAGAIN on a non-blocking listener. */
    int t = accept(l, NULL, NULL);
    KT_CHECK(t >= 0);
    // Changed only after the one pending connection has been taken, so the next accept finds an
    // empty queue and must return instead of waiting.
    fcntl(l, F_SETFL, O_NONBLOCK);
    errno = 0;
    KT_EQ_INT(accept(l, NULL, NULL), -1);
    KT_EQ_INT(errno, EAGAIN);
    char c;
    errno = 0;
    // s has been non-blocking since before the connect, and t has sent nothing.
    KT_EQ_INT(recv(s, &c, 1, 0), -1);
    KT_EQ_INT(errno, EAGAIN);
    /* select with a timeout and nothing ready gives 0 and clears the set. */
    fd_set rs;
    FD_ZERO(&r);
    FD_SET(s, &rs);
    timeval short_tv = {0, 50000};
    KT_EQ_INT(select(s + 1, &rs, NULL, NULL, &short_tv), 0);
    KT_CHECK(!FD_ISSET(s, &rs));
    close(t);
    close(s);
    close(l);
}

KT_TEST(refused_connection)
{
    // A port the system has just handed out and got back is a number that was free a moment ago,
    // better than a fixed one that some other program may use.
    unsigned port;
    int l = listener(&port);
    close(l); /* nobody listens on the port now */
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(port);
    errno = 0;
    KT_EQ_INT(connect(s, (sockaddr *)&a, sizeof a), -1);
    KT_EQ_INT(errno, ECONNREFUSED);
    close(s);
}

KT_TEST(half_close_and_names)
{
    unsigned port;
    int l = listener(&port);
    // One thread can play both ends because the connection completes in the backlog before accept
    // is called.
    int c = connect_to(port);
    sockaddr_in peer_addr;
    socklen_t plen = sizeof peer_addr;
    int s = accept(l, (sockaddr *)&peer_addr, &plen);
    KT_CHECK(c >= 0 && s >= 0);
    KT_EQ_INT(plen, 16);
    KT_EQ_INT(peer_addr.sin_len, 16);
    KT_EQ_INT(peer_addr.sin_family, AF_INET);
    KT_EQ_UINT(ntohl(peer_addr.sin_addr.s_addr), INADDR_LOOPBACK);
    sockaddr_in mine, theirs;
    socklen_t ml = sizeof mine, tl = sizeof theirs;
    KT_EQ_INT(getsockname(c, (sockaddr *)&mine, &ml), 0);
    KT_EQ_INT(getpeername(c, (sockaddr *)&theirs, &tl), 0);
    KT_EQ_INT(ml, 16);
    KT_EQ_INT(mine.sin_family, AF_INET);
    // port is in host order and needs ntohs on the other side. The next check compares two raw
    // fields, both in network order.
    KT_EQ_UINT(ntohs(theirs.sin_port), port);
    KT_EQ_UINT(mine.sin_port, peer_addr.sin_port);

    // Ends only c's sending direction: s reads the end of the stream, yet can still send to c,
    // while c's own send fails with EPIPE.
    KT_EQ_INT(shutdown(c, SHUT_WR), 0);
    char buf[16];
    KT_EQ_INT(recv(s, buf, sizeof buf, 0), 0); /* end of the stream */
    KT_EQ_INT(send(s, "back", 4, 0), 4);       /* the other way still works */
    KT_EQ_INT(recv(c, buf, sizeof buf, 0), 4);
    KT_EQ_MEM(buf, "back", 4);
    errno = 0;
    KT_EQ_INT(send(c, "x", 1, 0), -1);
    KT_EQ_INT(errno, EPIPE);
    close(s);
    close(c);
    close(l);
}

KT_TEST(udp_keeps_boundaries)
{
    int a = socket(AF_INET, SOCK_DGRAM, 0), b = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in aa = loopback(0), ba = loopback(0);
    KT_EQ_INT(bind(a, (sockaddr *)&aa, sizeof aa), 0);
    KT_EQ_INT(bind(b, (sockaddr *)&ba, sizeof ba), 0);
    socklen_t len = sizeof aa;
    getsockname(a, (sockaddr *)&aa, &len);
    len = sizeof ba;
    getsockname(b, (sockaddr *)&ba, &len);
    // The 0 is deliberate: an empty datagram is still delivered, and recvfrom returns 0 for it
    // without that meaning an end. 8000 uses the whole data array.
    static const int sizes[] = {1, 100, 1000, 0, 8000};
    static unsigned char data[8000];
    // The low byte of i * 7 repeats only after 256 steps, so shifted data shows up; index 37 gives
    // 259, stored as 3.
    for (unsigned i = 0; i < sizeof data; i++) data[i] = (unsigned char)(i * 7);
    KT_FOR_CASES(i, sizes) {
        KT_EQ_INT(sendto(a, data, sizes[i], 0, (sockaddr *)&ba, sizeof ba), sizes[i]);
    }
    // Reading starts only after all five datagrams, 9101 bytes together, are queued. If boundaries
    // were lost, the first read would return more than 1 byte.
    KT_FOR_CASES(i, sizes) {
        static unsigned char got[9000];
        sockaddr_in from;
        socklen_t flen = sizeof from;
        KT_EQ_INT(recvfrom(b, got, sizeof got, 0, (sockaddr *)&from, &flen), sizes[i]);
        KT_EQ_MEM(got, data, (unsigned long)sizes[i]);
        KT_EQ_INT(flen, 16);
        KT_EQ_UINT(from.sin_port, aa.sin_port);
    }
    /* A datagram longer than the buffer is cut; the rest is lost. */
    KT_EQ_INT(sendto(a, data, 300, 0, (sockaddr *)&ba, sizeof ba), 300);
    unsigned char small[10];
    KT_EQ_INT(recvfrom(b, small, sizeof small, 0, NULL, NULL), 10);
    // Reading 5 next, and not 10 of the 290 bytes cut off, shows that the rest of the long
    // datagram was dropped.
    KT_EQ_INT(sendto(a, data, 5, 0, (sockaddr *)&ba, sizeof ba), 5);
    KT_EQ_INT(recv(b, small, sizeof small, 0), 5);
    /* A NULL destination is refused, also on a connected socket. */
    KT_EQ_INT(connect(a, (sockaddr *)&ba, sizeof ba), 0);
    errno = 0;
    KT_EQ_INT(sendto(a, data, 1, 0, NULL, 0), -1);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(send(a, data, 3, 0), 3);
    // Getting 3 bytes also shows that the refused sendto queued nothing, as its single byte would
    // have come first.
    KT_EQ_INT(recv(b, small, sizeof small, 0), 3);
    close(a);
    close(b);
}

KT_TEST(descriptor_layer)
{
    // Equal starting values, so that the check for two different descriptors fails unless the call
    // really stores both.
    int sv[2] = {7, 7};
    errno = 0;
    KT_EQ_INT(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // A successful call must leave errno as it was.
    KT_EQ_INT(errno, 0);
    KT_CHECK(sv[0] >= 0 && sv[1] >= 0 && sv[0] != sv[1]);
    KT_EQ_INT(write(sv[0], "hello", 5), 5);
    char buf[16];
    KT_EQ_INT(read(sv[1], buf, sizeof buf), 5);
    KT_EQ_MEM(buf, "hello", 5);
    errno = 0;
    KT_EQ_INT(lseek(sv[0], 0, SEEK_SET), -1);
    KT_EQ_INT(errno, ESPIPE);
    struct stat st;
    KT_EQ_INT(fstat(sv[0], &st), 0);
    KT_CHECK(S_ISSOCK(st.st_mode));
    /* A duplicate keeps the socket open when the first is closed. */
    int d = dup(sv[1]);
    KT_CHECK(d >= 0);
    // d still refers to the same end, so the write below reaches it. Only closing d as well ends
    // the stream for sv[0].
    KT_EQ_INT(close(sv[1]), 0);
    KT_EQ_INT(write(sv[0], "x", 1), 1);
    KT_EQ_INT(read(d, buf, 1), 1);
    KT_EQ_INT(close(d), 0);
    KT_EQ_INT(read(sv[0], buf, 1), 0); /* now the peer is gone */
    close(sv[0]);

    errno = 0;
    KT_EQ_INT(socketpair(AF_UNIX, SOCK_STREAM, 0, NULL), -1);
    KT_EQ_INT(errno, EINVAL);
    /* A console descriptor is no socket; a closed number is nothing. */
    errno = 0;
    KT_EQ_INT(recv(0, buf, 1, 0), -1);
    KT_EQ_INT(errno, ENOTSOCK);
    sockaddr_in a;
    socklen_t alen = sizeof a;
    errno = 0;
    KT_EQ_INT(getsockname(1, (sockaddr *)&a, &alen), -1);
    KT_EQ_INT(errno, ENOTSOCK);
    errno = 0;
    KT_EQ_INT(recv(200, buf, 1, 0), -1);
    KT_EQ_INT(errno, EBADF);
    errno = 0;
    // sv[0] still holds the number closed above. This check has to come before the next socket
    // call, which could be given the same number.
    KT_EQ_INT(getsockname(sv[0], (sockaddr *)&a, &alen), -1);
    KT_EQ_INT(errno, EBADF);
    int s = socket(AF_INET, SOCK_STREAM, 0);
    errno = 0;
    // The length is right for an AF_INET address, so the NULL pointer is the only thing wrong.
    KT_EQ_INT(bind(s, NULL, 16), -1);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(getsockname(s, NULL, &alen), -1);
    KT_EQ_INT(errno, EFAULT);
    close(s);
}

KT_TEST(socket_kinds)
{
    /* AF_UNIX gives an AF_INET stream socket; ICMP datagrams a raw socket. */
    int u = socket(AF_UNIX, SOCK_STREAM, 0);
    KT_CHECK(u >= 0);
    int type = 0;
    socklen_t len = sizeof type;
    KT_EQ_INT(getsockopt(u, SOL_SOCKET, SO_TYPE, &type, &len), 0);
    KT_EQ_INT(type, SOCK_STREAM);
    sockaddr_in a = loopback(0);
    KT_EQ_INT(bind(u, (sockaddr *)&a, sizeof a), 0);
    len = sizeof a;
    KT_EQ_INT(getsockname(u, (sockaddr *)&a, &len), 0);
    KT_EQ_INT(a.sin_family, AF_INET);
    close(u);
    int icmp = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    KT_CHECK(icmp >= 0);
    // getsockopt and getsockname write the length back, so len is set again before each new use.
    len = sizeof type;
    KT_EQ_INT(getsockopt(icmp, SOL_SOCKET, SO_TYPE, &type, &len), 0);
    KT_EQ_INT(type, SOCK_RAW);
    close(icmp);
    errno = 0;
    KT_EQ_INT(socket(99, SOCK_STREAM, 0), -1);
    KT_EQ_INT(errno, EAFNOSUPPORT);
    /* Options by their system names. */
    int s = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1, got = 0;
    KT_EQ_INT(setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
    len = sizeof got;
    KT_EQ_INT(getsockopt(s, SOL_SOCKET, SO_REUSEADDR, &got, &len), 0);
    KT_CHECK(got != 0);
    errno = 0;
    KT_EQ_INT(setsockopt(s, SOL_SOCKET, 0x7777, &one, sizeof one), -1);
    KT_EQ_INT(errno, ENOPROTOOPT);
    /* bindresvport picks a port of the low range and puts the range back. */
    sockaddr_in r;
    memset(&r, 0, sizeof r);
    r.sin_family = AF_INET;
    KT_EQ_INT(bindresvport(s, &r), 0);
    unsigned low = ntohs(r.sin_port);
    KT_CHECK(low >= 10000 && low <= 10999);
    int range = -1;
    len = sizeof range;
    KT_EQ_INT(getsockopt(s, IPPROTO_IP, IP_PORTRANGE, &range, &len), 0);
    // After a successful bindresvport the option reads IP_PORTRANGE_LOW, the range the port was
    // taken from.
    KT_EQ_INT(range, IP_PORTRANGE_LOW);
    int t = socket(AF_INET, SOCK_STREAM, 0);
    KT_EQ_INT(bindresvport_sa(t, NULL), 0);
    len = sizeof a;
    getsockname(t, (sockaddr *)&a, &len);
    // s is still open and holds its port, so the second socket must get a different one from the
    // same range.
    KT_CHECK(ntohs(a.sin_port) >= 10000 && ntohs(a.sin_port) <= 10999 && a.sin_port != r.sin_port);
    /* A second bind fails and leaves the range as it was. */
    int old = IP_PORTRANGE_DEFAULT;
    // Put back to the default first, so that a failing call that left the low range behind would
    // be noticed.
    KT_EQ_INT(setsockopt(t, IPPROTO_IP, IP_PORTRANGE, &old, sizeof old), 0);
    errno = 0;
    KT_EQ_INT(bindresvport_sa(t, NULL), -1);
    KT_EQ_INT(errno, EINVAL);
    len = sizeof range;
    getsockopt(t, IPPROTO_IP, IP_PORTRANGE, &range, &len);
    KT_EQ_INT(range, IP_PORTRANGE_DEFAULT);
    close(t);
    close(s);
    char name[256];
    KT_EQ_INT(gethostname(name, sizeof name), 0);
    KT_CHECK(name[0] != 0);
}

KT_TEST(poll_over_sockets)
{
    int sv[2];
    KT_EQ_INT(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // The entry with descriptor -1 is skipped and not counted. Its revents starts at 0x55 to show
    // that poll leaves the field alone.
    struct pollfd p[3] = {{sv[0], POLLIN | POLLOUT, 0}, {-1, POLLIN, 0x55}, {sv[1], POLLIN, 0}};
    KT_EQ_INT(poll(p, 3, 1000), 1);
    KT_EQ_INT(p[0].revents, POLLOUT);
    KT_EQ_INT(p[1].revents, 0x55);
    KT_EQ_INT(p[2].revents, 0);
    KT_EQ_INT(write(sv[0], "z", 1), 1);
    // sv[0] stays writable, so with POLLOUT still asked for it would be counted again and the
    // result would be 2.
    p[0].events = POLLIN;
    KT_EQ_INT(poll(p, 3, 1000), 1);
    KT_EQ_INT(p[2].revents, POLLIN);
    KT_EQ_INT(p[0].revents, 0);
    // Looks at sv[0] alone, which has nothing to read; a timeout of 0 returns at once.
    KT_EQ_INT(poll(p, 1, 0), 0);
    close(sv[0]);
    close(sv[1]);
}

// Volatile because the signal handler changes it outside the normal flow of the test.
volatile int interrupts;
void on_interrupt(int) { interrupts++; }

// Lives on the test's stack and is shared with the helper process, so the test must not return
// before the helper has finished with it.
struct breaker {
    Task *target;
    volatile int done;
};

int32 break_later(APTR data)
{
    breaker *b = static_cast<breaker *>(data);
    // Gives the test time to enter its blocking recv, so that the signal interrupts a wait already
    // under way.
    peer::delay(10);
    __sdk_IExec->Signal(__sdk_IExec, b->target, SIGBREAKF_CTRL_C);
    // The helper's last access to b. The test waits for this flag and then for the process itself
    // to disappear, since the helper runs code of this program.
    __atomic_store_n(&b->done, 1, __ATOMIC_SEQ_CST);
    return 0;
}

KT_TEST(ctrl_c_ends_a_blocking_call)
{
    int sv[2];
    KT_EQ_INT(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // Installed before the helper starts, so that the break is counted by the handler instead of
    // taking the default action of SIGINT, which ends the program.
    signal(SIGINT, on_interrupt);
    interrupts = 0;
    // FindTask with a null name gives the calling task, which is the one to be signalled.
    breaker b = {__sdk_IExec->FindTask(__sdk_IExec, nullptr), 0};
    peer::dos()->CreateNewProcTags(peer::dos(), NP_Entry, (uint32)(uintptr_t)break_later,
                                   NP_EntryData, (uint32)(uintptr_t)&b, NP_Name,
                                   (uint32)(uintptr_t) "breaker", TAG_DONE);
    char c;
    errno = 0;
    KT_EQ_INT(recv(sv[1], &c, 1, 0), -1); /* nothing ever arrives */
    KT_EQ_INT(errno, EINTR);
    KT_EQ_INT(interrupts, 1); /* the break check raised SIGINT */
    while (!__atomic_load_n(&b.done, __ATOMIC_SEQ_CST)) peer::delay(1);
    while (__sdk_IExec->FindTask(__sdk_IExec, "breaker")) peer::delay(1);
    signal(SIGINT, SIG_DFL);
    /* The socket still works afterwards. */
    KT_EQ_INT(write(sv[0], "k", 1), 1);
    KT_EQ_INT(recv(sv[1], &c, 1, 0), 1);
    close(sv[0]);
    close(sv[1]);
}

} // namespace

int main(int argc, char **argv)
{
    // The same program serves as test and as peer: peer::start runs it again with a role as its
    // first argument. The path must therefore be set before the first test runs.
    peer::self_path = argv[0];
    if (argc >= 3 && !strcmp(argv[1], "exchange")) return peer_exchange((unsigned)peer::parse_number(argv[2]));
    if (argc >= 4 && !strcmp(argv[1], "client"))
        return peer_client((unsigned)peer::parse_number(argv[2]), (unsigned)peer::parse_number(argv[3]));
    // The string of names below lists the same tests in the same order, so a new test has to be
    // added to both.
    static const kt_fn fns[] = {exchange_10mib_both_ways, select_serves_several_clients,
                                nonblocking_connect_then_select, refused_connection,
                                half_close_and_names, udp_keeps_boundaries, descriptor_layer,
                                socket_kinds, poll_over_sockets, ctrl_c_ends_a_blocking_call};
    return kt_run(fns, sizeof fns / sizeof fns[0],
                  "exchange_10mib_both_ways, select_serves_several_clients, "
                  "nonblocking_connect_then_select, refused_connection, half_close_and_names, "
                  "udp_keeps_boundaries, descriptor_layer, socket_kinds, poll_over_sockets, "
                  "ctrl_c_ends_a_blocking_call");
}
