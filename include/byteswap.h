/* Byte order reversal of values and of arrays of units. */
#ifndef _BYTESWAP_H
#define _BYTESWAP_H

#include <kelto/cdefs.h>
#include <kelto/types.h>
#include <stdint.h>
#define __need_size_t
#include <stddef.h>

__KELTO_BEGIN_DECLS

uint16_t bswap16(uint16_t x) __KELTO_CONST;
/* The low 24 bits with their first and last byte exchanged; bits 24-31 are 0. */
uint32_t bswap24(uint32_t x) __KELTO_CONST;
uint32_t bswap32(uint32_t x) __KELTO_CONST;
uint64_t bswap64(uint64_t x) __KELTO_CONST;

/* Reverse the bytes of each 2, 3, 4 or 8-byte unit of src into dst; return dst. */
void *swab(const void *src, void *dst, __kelto_ssize_t n);
void *swab24(const void *src, void *dst, size_t n);
void *swab32(const void *src, void *dst, __kelto_ssize_t n);
void *swab64(const void *src, void *dst, __kelto_ssize_t n);

__KELTO_END_DECLS

#endif
