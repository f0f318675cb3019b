/* Standard I/O on a file: fputc and fgetc of 16 MiB, fwrite and fread of
 * 16 MiB in 4 KiB blocks, fputs and fgets of 16 MiB in 80-byte lines. Each
 * call opens the file, moves the 16 MiB and closes it; the times are per
 * byte (fputc, fgetc), per block or per line. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bench.h"

#ifdef BENCH_GLIBC
/* Moves the same amount of data through one scratch file in each case, and counts the successful
   operations so that a short transfer stops the run. The writers leave the file behind for the
   readers and set have_file; the first writer to run also registers its removal at exit. The
   contents differ between writers, so the table order decides what a reader finds. */
#define BENCH_FILE "/tmp/kelto_file_stdio_bench"
#else
#define BENCH_FILE "T:file_stdio_bench"
#endif

/* 16 MiB is 4096 blocks. It is not a multiple of 80, so lines rounds down to 209,715 and the line
   file holds 16,777,200 bytes, 16 short of total. */
enum { total = 16u << 20, block = 4096, line_length = 80, lines = total / line_length };

static unsigned char data[block];
static char line[line_length + 1];
static int have_file;

/* Fills 79 letters, cycling through the alphabet, and a newline, so that the terminated string is
   exactly 80 characters for fputs. */
static void make_line(void)
{
    for (int i = 0; i < line_length - 1; i++) line[i] = (char)('a' + i % 26);
    line[line_length - 1] = '\n';
    line[line_length] = '\0';
}

static void remove_file(void)
{
    remove(BENCH_FILE);
}

static void write_bytes(uint32_t calls)
{
    /* have_file is still 0 only before the first finished write, so later calls do not register
       the handler again. */
    if (!have_file) atexit(remove_file);
    for (uint32_t c = 0; c < calls; c++) {
        FILE *f = fopen(BENCH_FILE, "w");
        BENCH_CHECK(f != NULL);
        uint32_t count = 0;
        for (uint32_t i = 0; i < total; i++) count += fputc((int)(i & 0x7F), f) != EOF;
        BENCH_CHECK(count == total);
        /* fclose writes out what is still buffered, so a late write error shows up only here. */
        BENCH_CHECK(fclose(f) == 0);
    }
    have_file = 1;
}

/* The readers need the 16 MiB file of a writer. */
static void ensure_file(void)
{
    if (!have_file) write_bytes(1);
}

static void read_bytes(uint32_t calls)
{
    ensure_file();
    for (uint32_t c = 0; c < calls; c++) {
        FILE *f = fopen(BENCH_FILE, "r");
        BENCH_CHECK(f != NULL);
        uint32_t count = 0;
        while (fgetc(f) != EOF) count++;
        BENCH_CHECK(count == total);
        fclose(f);
    }
}

static void write_blocks(uint32_t calls)
{
    if (!have_file) atexit(remove_file);
    for (uint32_t c = 0; c < calls; c++) {
        FILE *f = fopen(BENCH_FILE, "w");
        BENCH_CHECK(f != NULL);
        uint32_t count = 0;
        for (uint32_t i = 0; i < total / block; i++) {
            data[0] = (unsigned char)i;
            count += fwrite(data, 1, block, f) == block;
        }
        BENCH_CHECK(count == total / block);
        BENCH_CHECK(fclose(f) == 0);
    }
    have_file = 1;
}

static void read_blocks(uint32_t calls)
{
    ensure_file();
    for (uint32_t c = 0; c < calls; c++) {
        FILE *f = fopen(BENCH_FILE, "r");
        BENCH_CHECK(f != NULL);
        uint32_t count = 0;
        /* A short or empty read ends the loop; the count below then tells whether the file had all
           its blocks. */
        while (fread(data, 1, block, f) == block) {
            BENCH_KEEP(data);
            count++;
        }
        BENCH_CHECK(count == total / block);
        fclose(f);
    }
}

static void write_lines(uint32_t calls)
{
    if (!have_file) atexit(remove_file);
    make_line();
    for (uint32_t c = 0; c < calls; c++) {
        FILE *f = fopen(BENCH_FILE, "w");
        BENCH_CHECK(f != NULL);
        uint32_t count = 0;
        for (uint32_t i = 0; i < lines; i++) count += fputs(line, f) != EOF;
        BENCH_CHECK(count == lines);
        BENCH_CHECK(fclose(f) == 0);
    }
    have_file = 1;
}

static void read_lines(uint32_t calls)
{
    ensure_file();
    /* Must hold more than 81 bytes' worth of nothing less than a full line and its terminator, or
       fgets would split lines and the count would come out too high. */
    char in[line_length + 8];
    for (uint32_t c = 0; c < calls; c++) {
        FILE *f = fopen(BENCH_FILE, "r");
        BENCH_CHECK(f != NULL);
        uint32_t count = 0;
        while (fgets(in, sizeof in, f)) {
            BENCH_KEEP(in);
            count++;
        }
        BENCH_CHECK(count == lines);
        fclose(f);
    }
}

/* Keep each reader after its writer: fgets_80 needs the 80-byte lines of fputs_80, and fgetc_16m
   needs the full 16 MiB, which the line file lacks. The cap of 1 stops the growth at once, so each
   case runs four times, once to size and three times to measure. */
static const struct bench_case cases[] = {
    {"fputc_16m", write_bytes, total, 1},
    {"fgetc_16m", read_bytes, total, 1},
    {"fwrite_4k", write_blocks, total / block, 1},
    {"fread_4k", read_blocks, total / block, 1},
    {"fputs_80", write_lines, lines, 1},
    {"fgets_80", read_lines, lines, 1},
};
BENCH_MAIN(cases)
