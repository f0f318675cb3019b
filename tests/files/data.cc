/* No data lost: appends from two processes at once, seeks past the end in
 * both path modes, short reads at the end, pread and pwrite, readv and
 * writev across buffers, a 5 MiB file, the little-endian reads, and pipes
 * between two processes. */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "kelto_test.h"
#include "worker.h"

namespace {

// Two processes append 500 records each through their own descriptors.
constexpr int records_per_writer = 500;
constexpr int record_length = 16;

void append_records(worker::job *j)
{
    int fd = open("T:appended", O_WRONLY | O_APPEND);
    char record[record_length + 1];
    for (int i = 0; i < records_per_writer; i++) {
        // "w<id>:<number>" padded with '.' and a new line.
        memset(record, '.', record_length);
        record[0] = 'w';
        record[1] = static_cast<char>('0' + j->value);
        record[2] = ':';
        int n = i;
        for (int k = 6; k >= 3; k--, n /= 10) record[k] = static_cast<char>('0' + n % 10);
        record[record_length - 1] = '\n';
        if (write(fd, record, record_length) != record_length) j->result++;
    }
    close(fd);
}

KT_TEST(appends_from_two_processes_lose_and_tear_nothing)
{
    int fd = open("T:appended", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    KT_CHECK(fd >= 0);
    close(fd);
    static worker::job a, b;
    a.value = 1;
    b.value = 2;
    a.result = b.result = 0;
    KT_CHECK(worker::start(&a, append_records, "appender 1"));
    KT_CHECK(worker::start(&b, append_records, "appender 2"));
    KT_CHECK(worker::wait(&a, 3000));
    KT_CHECK(worker::wait(&b, 3000));
    KT_EQ_INT(a.result + b.result, 0);

    struct stat st;
    KT_EQ_INT(stat("T:appended", &st), 0);
    KT_EQ_INT(st.st_size, 2 * records_per_writer * record_length);
    static char all[2 * records_per_writer * record_length];
    fd = open("T:appended", O_RDONLY);
    KT_EQ_INT(read(fd, all, sizeof all), sizeof all);
    close(fd);
    static bool seen[2][records_per_writer];
    memset(seen, 0, sizeof seen);
    int torn = 0;
    for (int r = 0; r < 2 * records_per_writer; r++) {
        const char *p = all + r * record_length;
        int writer = p[1] - '1';
        int n = (p[3] - '0') * 1000 + (p[4] - '0') * 100 + (p[5] - '0') * 10 + (p[6] - '0');
        if (p[0] != 'w' || writer < 0 || writer > 1 || p[2] != ':' || n >= records_per_writer ||
            p[record_length - 1] != '\n' || seen[writer][n])
            torn++;
        else
            seen[writer][n] = true;
    }
    KT_EQ_INT(torn, 0);
    unlink("T:appended");
}

KT_TEST(seeking_past_the_end)
{
    // AmigaDOS mode: the file system refuses.
    int fd = open("T:sparse", O_RDWR | O_CREAT | O_TRUNC, 0644);
    KT_EQ_INT(write(fd, "abc", 3), 3);
    errno = 0;
    KT_EQ_INT(lseek(fd, 10, SEEK_SET), -1);
    KT_CHECK(errno != 0);
    KT_EQ_INT(lseek(fd, 0, SEEK_CUR), 3);
    close(fd);

    // Unix mode: the gap is filled with zeros, and a write goes after it.
    enable_unix_paths();
    fd = open("/tmp/sparse", O_RDWR);
    KT_CHECK(fd >= 0);
    KT_EQ_INT(lseek(fd, 5000, SEEK_SET), 5000);
    KT_EQ_INT(write(fd, "Z", 1), 1);
    KT_EQ_INT(lseek(fd, 0, SEEK_END), 5001);
    static char back[5001];
    KT_EQ_INT(pread(fd, back, sizeof back, 0), 5001);
    KT_EQ_MEM(back, "abc", 3);
    int nonzero = 0;
    for (int i = 3; i < 5000; i++) nonzero += back[i] != 0;
    KT_EQ_INT(nonzero, 0);
    KT_EQ_INT(back[5000], 'Z');
    // A read-only descriptor may stand past the end; it reads the end of
    // the file there and leaves the file as it is.
    int ro = open("/tmp/sparse", O_RDONLY);
    KT_EQ_INT(lseek(ro, 9000, SEEK_SET), 9000);
    KT_EQ_INT(read(ro, back, 1), 0);
    KT_EQ_INT(lseek(ro, 0, SEEK_CUR), 9000);
    KT_EQ_INT(lseek(fd, 0, SEEK_END), 5001);
    close(ro);
    close(fd);
    unlink("/tmp/sparse");
    disable_unix_paths();
}

KT_TEST(short_reads_positions_and_vectors)
{
    int fd = open("T:vectors", O_RDWR | O_CREAT | O_TRUNC, 0644);
    // writev: three buffers, one file.
    struct iovec out[3] = {{(void *)"abcde", 5}, {(void *)"", 0}, {(void *)"fghijklmno", 10}};
    KT_EQ_INT(writev(fd, out, 3), 15);
    // A read at the end is short, then 0.
    KT_EQ_INT(lseek(fd, 10, SEEK_SET), 10);
    char buf[32];
    KT_EQ_INT(read(fd, buf, sizeof buf), 5);
    KT_EQ_INT(read(fd, buf, sizeof buf), 0);
    // readv fills the first buffer and part of the second.
    KT_EQ_INT(lseek(fd, 0, SEEK_SET), 0);
    char first[10], second[10];
    struct iovec in[2] = {{first, 10}, {second, 10}};
    KT_EQ_INT(readv(fd, in, 2), 15);
    KT_EQ_MEM(first, "abcdefghij", 10);
    KT_EQ_MEM(second, "klmno", 5);
    // pread and pwrite leave the position alone.
    KT_EQ_INT(lseek(fd, 4, SEEK_SET), 4);
    KT_EQ_INT(pwrite(fd, "XY", 2, 1), 2);
    KT_EQ_INT(pread(fd, buf, 4, 0), 4);
    KT_EQ_MEM(buf, "aXYd", 4);
    KT_EQ_INT(lseek(fd, 0, SEEK_CUR), 4);
    // A negative offset transfers nothing anywhere.
    errno = 0;
    KT_EQ_INT(pread(fd, buf, 4, -1), -1);
    KT_EQ_INT(errno, EINVAL);
    errno = 0;
    KT_EQ_INT(pwrite(fd, "!!", 2, -3), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(pread(fd, buf, 4, 0), 4);
    KT_EQ_MEM(buf, "aXYd", 4);
    KT_EQ_INT(lseek(fd, 0, SEEK_CUR), 4);
    // A name beyond the translation limit, through open.
    static char long_name[1100];
    memset(long_name, 'n', sizeof long_name - 1);
    enable_unix_paths();
    errno = 0;
    KT_EQ_INT(open(long_name, O_RDONLY), -1);
    KT_EQ_INT(errno, ENAMETOOLONG);
    disable_unix_paths();
    // SEEK_END and SEEK_CUR.
    KT_EQ_INT(lseek(fd, -2, SEEK_END), 13);
    KT_EQ_INT(lseek(fd, 1, SEEK_CUR), 14);
    // Bad vectors.
    errno = 0;
    KT_EQ_INT(readv(fd, in, 0), -1);
    KT_EQ_INT(errno, EINVAL);
    errno = 0;
    KT_EQ_INT(readv(fd, in, 1025), -1);
    KT_EQ_INT(errno, EINVAL);
    struct iovec huge[2] = {{first, 0x7FFFFFF0}, {second, 0x20}};
    errno = 0;
    KT_EQ_INT(readv(fd, huge, 2), -1);
    KT_EQ_INT(errno, EINVAL);
    errno = 0;
    KT_EQ_INT(writev(fd, nullptr, 1), -1);
    KT_EQ_INT(errno, EFAULT);
    close(fd);

    // Little-endian reads reverse whole 2-, 4- and 8-byte reads only.
    fd = open("T:vectors", O_RDONLY | O_LITTLE_ENDIAN);
    unsigned char four[4];
    KT_EQ_INT(read(fd, four, 4), 4);
    KT_EQ_MEM(four, "dYXa", 4);
    KT_EQ_INT(read(fd, four, 3), 3);
    KT_EQ_MEM(four, "efg", 3);
    close(fd);
    unlink("T:vectors");
}

KT_TEST(five_mebibytes_written_and_read_back)
{
    constexpr int size = 5 << 20;
    unsigned char *data = static_cast<unsigned char *>(malloc(size));
    unsigned char *back = static_cast<unsigned char *>(malloc(size));
    KT_CHECK(data && back);
    if (!data || !back) return;
    unsigned v = 12345;
    for (int i = 0; i < size; i++) {
        v = v * 1103515245u + 12345u;
        data[i] = static_cast<unsigned char>(v >> 23);
    }
    int fd = open("T:big", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int written = 0;
    for (int at = 0; at < size; at += 65536) written += write(fd, data + at, 65536);
    KT_EQ_INT(written, size);
    KT_EQ_INT(close(fd), 0);
    fd = open("T:big", O_RDONLY);
    int got = 0;
    for (;;) {
        int n = read(fd, back + got, 100000);
        if (n <= 0) break;
        got += n;
    }
    KT_EQ_INT(got, size);
    KT_CHECK(memcmp(data, back, size) == 0);
    close(fd);
    unlink("T:big");
    free(data);
    free(back);
}

// Pipes: a writer process and the reader here.
int pipe_ends[2];

void pipe_writer(worker::job *j)
{
    char block[1000];
    for (int i = 0; i < 100; i++) {
        memset(block, 'a' + i % 26, sizeof block);
        if (write(pipe_ends[1], block, sizeof block) != sizeof block) j->result++;
    }
    close(pipe_ends[1]);
}

KT_TEST(pipes_carry_data_between_processes)
{
    KT_EQ_INT(pipe(pipe_ends), 0);
    KT_CHECK(pipe_ends[0] >= 0 && pipe_ends[1] >= 0 && pipe_ends[0] != pipe_ends[1]);
    static worker::job job;
    job.result = 0;
    KT_CHECK(worker::start(&job, pipe_writer, "pipe writer"));
    // 100000 bytes through a 32768-byte buffer, in order, then end of file.
    static char got[100000];
    int total = 0;
    for (;;) {
        int n = read(pipe_ends[0], got + total, 4096);
        if (n <= 0) {
            KT_EQ_INT(n, 0);
            break;
        }
        total += n;
        if (total > 100000) break;
    }
    KT_CHECK(worker::wait(&job));
    KT_EQ_INT(job.result, 0);
    KT_EQ_INT(total, 100000);
    int wrong = 0;
    for (int i = 0; i < 100000; i++) wrong += got[i] != 'a' + (i / 1000) % 26;
    KT_EQ_INT(wrong, 0);
    close(pipe_ends[0]);

    // Two pipes are independent; a pipe cannot seek.
    int a[2], b[2];
    KT_EQ_INT(pipe(a), 0);
    KT_EQ_INT(pipe2(b, 0), 0);
    KT_EQ_INT(write(a[1], "one", 3), 3);
    KT_EQ_INT(write(b[1], "two", 3), 3);
    char buf[4] = {};
    KT_EQ_INT(read(b[0], buf, 3), 3);
    KT_EQ_STR(buf, "two");
    KT_EQ_INT(read(a[0], buf, 3), 3);
    KT_EQ_STR(buf, "one");
    errno = 0;
    KT_EQ_INT(lseek(a[0], 0, SEEK_SET), -1);
    KT_EQ_INT(errno, ESPIPE);
    KT_EQ_INT(isatty(a[0]), 0); // a pipe end is no terminal
    struct stat st;
    KT_EQ_INT(fstat(a[0], &st), 0);
    // A writer without readers gets an error, not a wait.
    close(a[0]);
    errno = 0;
    KT_EQ_INT(write(a[1], "x", 1), -1);
    KT_CHECK(errno != 0);
    close(a[1]);
    close(b[0]);
    close(b[1]);

    // Non-blocking: an empty pipe gives EAGAIN.
    int n[2];
    KT_EQ_INT(pipe2(n, O_NONBLOCK), 0);
    errno = 0;
    KT_EQ_INT(read(n[0], buf, 1), -1);
    KT_EQ_INT(errno, EAGAIN);
    KT_EQ_INT(write(n[1], "q", 1), 1);
    KT_EQ_INT(read(n[0], buf, 1), 1);
    close(n[0]);
    close(n[1]);
    // A blocking pipe made non-blocking with fcntl.
    KT_EQ_INT(pipe(n), 0);
    KT_EQ_INT(fcntl(n[0], F_SETFL, O_NONBLOCK), 0);
    errno = 0;
    KT_EQ_INT(read(n[0], buf, 1), -1);
    KT_EQ_INT(errno, EAGAIN);
    close(n[0]);
    close(n[1]);
    errno = 0;
    KT_EQ_INT(pipe2(n, 1), -1);
    KT_EQ_INT(errno, EINVAL);
}


// Three processes share one descriptor: each writes, then reads, records of
// its own through it, while a fourth opens and closes descriptors of its
// own in the same table. Every transfer moves the one shared position by a
// whole record, so nothing overlaps, is torn or lost, and the position ends
// at the end; the opener's descriptors never collide with the shared one.
constexpr int shared_writers = 3;
constexpr int shared_records = 1000;
constexpr int shared_record_length = 64;
int shared_fd;
int shared_go; // set once every worker runs, so that they overlap

void wait_for_go()
{
    while (!__atomic_load_n(&shared_go, __ATOMIC_SEQ_CST)) {
    }
}

void fill_shared_record(char *record, int writer, int n)
{
    memset(record, 'a' + writer, shared_record_length);
    record[1] = static_cast<char>('0' + n / 100);
    record[2] = static_cast<char>('0' + n / 10 % 10);
    record[3] = static_cast<char>('0' + n % 10);
}

void write_shared(worker::job *j)
{
    char record[shared_record_length];
    wait_for_go();
    for (int i = 0; i < shared_records; i++) {
        fill_shared_record(record, static_cast<int>(j->value), i);
        if (write(shared_fd, record, sizeof record) != sizeof record) j->result++;
    }
}

// Reads records until the end; each must be whole. j->value counts them.
void read_shared(worker::job *j)
{
    char record[shared_record_length];
    wait_for_go();
    for (;;) {
        ssize_t n = read(shared_fd, record, sizeof record);
        if (n == 0) break;
        if (n != sizeof record || record[0] < 'a' || record[0] >= 'a' + shared_writers ||
            record[shared_record_length - 1] != record[0])
            j->result++;
        j->value++;
    }
}

void open_and_close(worker::job *j)
{
    wait_for_go();
    for (int i = 0; i < 300; i++) {
        int fd = open("T:shared-other", O_RDONLY);
        if (fd < 0 || fd == shared_fd) j->result++;
        if (fd >= 0) close(fd);
    }
}

bool run_shared(void (*body)(worker::job *), worker::job *jobs, worker::job *opener)
{
    static const char *const names[] = {"shared 1", "shared 2", "shared 3"};
    __atomic_store_n(&shared_go, 0, __ATOMIC_SEQ_CST);
    bool started = worker::start(opener, open_and_close, "shared opener");
    for (int w = 0; w < shared_writers; w++) {
        jobs[w].value = body == write_shared ? w : 0;
        jobs[w].result = 0;
        started = worker::start(&jobs[w], body, names[w]) && started;
    }
    __atomic_store_n(&shared_go, 1, __ATOMIC_SEQ_CST);
    bool done = worker::wait(opener, 3000);
    for (int w = 0; w < shared_writers; w++) done = worker::wait(&jobs[w], 3000) && done;
    return started && done;
}

KT_TEST(processes_sharing_a_descriptor_move_one_position)
{
    int other = open("T:shared-other", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    KT_CHECK(other >= 0);
    close(other);
    shared_fd = open("T:shared", O_RDWR | O_CREAT | O_TRUNC, 0644);
    KT_CHECK(shared_fd >= 0);
    static worker::job jobs[shared_writers], opener;
    opener.result = 0;
    KT_CHECK(run_shared(write_shared, jobs, &opener));
    constexpr int total = shared_writers * shared_records;
    KT_EQ_INT(jobs[0].result + jobs[1].result + jobs[2].result + opener.result, 0);
    KT_EQ_INT(lseek(shared_fd, 0, SEEK_CUR), total * shared_record_length);
    struct stat st;
    KT_EQ_INT(fstat(shared_fd, &st), 0);
    KT_EQ_INT(st.st_size, total * shared_record_length);

    // Every record is whole and each is there once.
    static char all[total * shared_record_length];
    KT_EQ_INT(pread(shared_fd, all, sizeof all, 0), sizeof all);
    static bool seen[shared_writers][shared_records];
    memset(seen, 0, sizeof seen);
    int torn = 0;
    for (int r = 0; r < total; r++) {
        const char *p = all + r * shared_record_length;
        char expected[shared_record_length];
        int writer = p[0] - 'a';
        int n = (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
        if (writer < 0 || writer >= shared_writers || n < 0 || n >= shared_records) {
            torn++;
            continue;
        }
        fill_shared_record(expected, writer, n);
        if (memcmp(p, expected, sizeof expected) != 0 || seen[writer][n]) torn++;
        else seen[writer][n] = true;
    }
    KT_EQ_INT(torn, 0);

    // Read back through the same descriptor by three processes at once.
    KT_EQ_INT(lseek(shared_fd, 0, SEEK_SET), 0);
    opener.result = 0;
    KT_CHECK(run_shared(read_shared, jobs, &opener));
    KT_EQ_INT(jobs[0].result + jobs[1].result + jobs[2].result + opener.result, 0);
    KT_EQ_INT(jobs[0].value + jobs[1].value + jobs[2].value, total);
    KT_EQ_INT(lseek(shared_fd, 0, SEEK_CUR), total * shared_record_length);
    KT_EQ_INT(close(shared_fd), 0);
    // No slot was lost: the lowest free number is free again.
    int again = open("T:shared", O_RDONLY);
    KT_EQ_INT(again, shared_fd);
    close(again);
    unlink("T:shared");
    unlink("T:shared-other");
}

} // namespace

KT_MAIN(appends_from_two_processes_lose_and_tear_nothing, seeking_past_the_end,
        short_reads_positions_and_vectors, five_mebibytes_written_and_read_back,
        pipes_carry_data_between_processes, processes_sharing_a_descriptor_move_one_position)
