/* Descriptor calls on files: a 16 MiB file written and read in 4 KiB and
 * 64 KiB blocks, open and close of an existing file, stat of a file. The
 * files live in the current directory of the run. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench.h"

/* Times raw descriptor calls on two scratch files, one large for block transfers and one of 5
   bytes for open, close and stat. The transfer cases share write_blocks and read_blocks and differ
   only in block size. A failed call or a wrong length aborts the run, so a time is printed only
   for work that was done. */
#define FILE_SIZE (16u << 20)

static const char *const data_file = "bench_files_data.tmp";
static const char *const small_file = "bench_files_small.tmp";
static char block[65536];

static void clean_up(void)
{
    unlink(data_file);
    unlink(small_file);
}

static int open_data(int flags)
{
    static int registered;
    /* The flag is set only if atexit succeeded, so a failed registration is tried again. The
       handler removes the small file too. */
    if (!registered) registered = atexit(clean_up) == 0;
    int fd = open(data_file, flags, 0644);
    if (fd < 0) abort();
    return fd;
}

static void write_blocks(uint32_t calls, uint32_t size)
{
    for (uint32_t c = 0; c < calls; c++) {
        int fd = open_data(O_WRONLY | O_CREAT | O_TRUNC);
        /* size must divide FILE_SIZE and fit in block: 4096 gives 4096 writes, 65536 gives 256. */
        for (uint32_t done = 0; done < FILE_SIZE; done += size)
            if (write(fd, block, size) != (ssize_t)size) abort();
        BENCH_CHECK(close(fd) == 0);
    }
}

static void read_blocks(uint32_t calls, uint32_t size)
{
    struct stat st;
    /* Lets a reader run without a writer before it: a missing or wrongly sized file is written
       first. */
    if (stat(data_file, &st) != 0 || st.st_size != FILE_SIZE) write_blocks(1, 65536);
    for (uint32_t c = 0; c < calls; c++) {
        int fd = open_data(O_RDONLY);
        uint32_t done = 0;
        ssize_t n;
        while ((n = read(fd, block, size)) > 0) done += (uint32_t)n;
        /* Catches both an early end and a read error, since either leaves the sum short. */
        if (done != FILE_SIZE) abort();
        BENCH_KEEP(block[0]);
        close(fd);
    }
}

static void write_4k(uint32_t calls) { write_blocks(calls, 4096); }
static void write_64k(uint32_t calls) { write_blocks(calls, 65536); }
static void read_4k(uint32_t calls) { read_blocks(calls, 4096); }
static void read_64k(uint32_t calls) { read_blocks(calls, 65536); }

static void make_small(void)
{
    int fd = open(small_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, "small", 5) != 5) abort();
    close(fd);
}

static void open_close(uint32_t calls)
{
    make_small();
    for (uint32_t c = 0; c < calls; c++) {
        int fd = open(small_file, O_RDONLY);
        if (fd < 0) abort();
        BENCH_CHECK(close(fd) == 0);
    }
}

static void stat_file(uint32_t calls)
{
    make_small();
    struct stat st;
    for (uint32_t c = 0; c < calls; c++) {
        if (stat(small_file, &st) != 0) abort();
        BENCH_CHECK(st.st_size == 5);
    }
}


/* Transfers are reported per block, so operations per call is the number of blocks in the file.
   The caps bound the data moved: 4 calls are 64 MiB, 8 calls 128 MiB. */
static const struct bench_case cases[] = {
    {"write_16m_4k_per_block", write_4k, FILE_SIZE / 4096, 4},
    {"write_16m_64k_per_block", write_64k, FILE_SIZE / 65536, 8},
    {"read_16m_4k_per_block", read_4k, FILE_SIZE / 4096, 4},
    {"read_16m_64k_per_block", read_64k, FILE_SIZE / 65536, 8},
    {"open_close", open_close, 1, 0},
    {"stat", stat_file, 1, 0},
};
BENCH_MAIN(cases)
