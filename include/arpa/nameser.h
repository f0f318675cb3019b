/* DNS messages. */
#ifndef _ARPA_NAMESER_H
#define _ARPA_NAMESER_H

#include <kelto/cdefs.h>
#include <stdint.h>
#define __need_size_t
#include <stddef.h>

#define NS_PACKETSZ 512
/* Sizes a name in text form, where one byte can grow to a four-character escape such as \000. That
   is why it exceeds the 255-byte limit on the encoded form. */
#define NS_MAXDNAME 1025
#define NS_MAXCDNAME 255
#define NS_MAXLABEL 63
/* Six 16-bit fields: id, flags and the four section counts, 6 * 2 = 12. */
#define NS_HFIXEDSZ 12
#define NS_QFIXEDSZ 4
/* The fixed part after the owner name: type 2, class 2, ttl 4 and data length 2 make 10. A
   question has only type and class, hence 4 above. */
#define NS_RRFIXEDSZ 10
#define NS_INT32SZ 4
#define NS_INT16SZ 2
#define NS_INADDRSZ 4
#define NS_IN6ADDRSZ 16
#define PACKETSZ NS_PACKETSZ
#define MAXDNAME NS_MAXDNAME
#define MAXCDNAME NS_MAXCDNAME
#define HFIXEDSZ NS_HFIXEDSZ
#define QFIXEDSZ NS_QFIXEDSZ
#define RRFIXEDSZ NS_RRFIXEDSZ

/* The values index _counts and _sections directly; ns_s_max is the array size, not a section. */
typedef enum { ns_s_qd = 0, ns_s_an = 1, ns_s_ns = 2, ns_s_ar = 3, ns_s_max = 4 } ns_sect;

typedef enum {
    ns_t_a = 1,
    ns_t_ns = 2,
    ns_t_cname = 5,
    ns_t_soa = 6,
    ns_t_ptr = 12,
    ns_t_hinfo = 13,
    ns_t_mx = 15,
    ns_t_txt = 16,
    ns_t_aaaa = 28,
    ns_t_srv = 33,
    ns_t_any = 255
} ns_type;

typedef enum { ns_c_in = 1, ns_c_any = 255 } ns_class;

typedef enum { ns_o_query = 0, ns_o_iquery = 1, ns_o_status = 2 } ns_opcode;

#define T_A ns_t_a
#define T_NS ns_t_ns
#define T_CNAME ns_t_cname
#define T_SOA ns_t_soa
#define T_PTR ns_t_ptr
#define T_MX ns_t_mx
#define T_TXT ns_t_txt
#define T_AAAA ns_t_aaaa
#define T_SRV ns_t_srv
#define T_ANY ns_t_any
#define C_IN ns_c_in
#define C_ANY ns_c_any
#define QUERY ns_o_query

/* A parse handle, filled by ns_initparse. */
typedef struct __ns_msg {
    const unsigned char *_msg;
    const unsigned char *_eom;
    uint16_t _id;
    uint16_t _flags;
    uint16_t _counts[ns_s_max];
    const unsigned char *_sections[ns_s_max];
    int _sect;
    int _rrnum;
    const unsigned char *_msg_ptr;
} ns_msg;

/* The + 0 turns the field into a plain value, so the macro can't be assigned to. */
#define ns_msg_id(handle) ((handle)._id + 0)
#define ns_msg_base(handle) ((handle)._msg + 0)
#define ns_msg_end(handle) ((handle)._eom + 0)
/* Evaluates handle twice, so pass an expression without side effects. */
#define ns_msg_size(handle) ((handle)._eom - (handle)._msg)
/* section is used as an index with no range check; it must be below ns_s_max. */
#define ns_msg_count(handle, section) ((handle)._counts[section] + 0)

/* One parsed record. */
typedef struct __ns_rr {
    char name[NS_MAXDNAME];
    uint16_t type;
    uint16_t rr_class;
    uint32_t ttl;
    uint16_t rdlength;
    /* Has no terminator; rdlength gives its size. */
    const unsigned char *rdata;
} ns_rr;

/* The root domain is held as an empty name and shown as ".". rr is evaluated more than once. */
#define ns_rr_name(rr) (((rr).name[0] != '\0') ? (rr).name : ".")
#define ns_rr_type(rr) ((ns_type)((rr).type + 0))
#define ns_rr_class(rr) ((ns_class)((rr).rr_class + 0))
#define ns_rr_ttl(rr) ((rr).ttl + 0)
#define ns_rr_rdlen(rr) ((rr).rdlength + 0)
#define ns_rr_rdata(rr) ((rr).rdata + 0)

__KELTO_BEGIN_DECLS
unsigned int ns_get16(const unsigned char *p);
unsigned long ns_get32(const unsigned char *p);
void ns_put16(unsigned int value, unsigned char *p);
void ns_put32(unsigned long value, unsigned char *p);
int ns_initparse(const unsigned char *msg, int length, ns_msg *handle);
/* Needs a handle that ns_initparse has filled; number counts from 0 within the section. */
int ns_parserr(ns_msg *handle, ns_sect section, int number, ns_rr *rr);
/* section matters because questions carry no ttl or data, so they are skipped by a different size. */
int ns_skiprr(const unsigned char *p, const unsigned char *eom, ns_sect section, int count);
/* msg is needed beside src because compression pointers are offsets from the start of the message.
   The result is the number of bytes used at src, not the length of dst, so add it to src to step
   past the name. */
int ns_name_uncompress(const unsigned char *msg, const unsigned char *eom,
                       const unsigned char *src, char *dst, size_t size);
__KELTO_END_DECLS

#endif
