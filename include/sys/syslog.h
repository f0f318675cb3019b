/* The system log. A priority is a level (bits 0-2) and a facility
 * (bits 3-9). */
#ifndef _SYS_SYSLOG_H
#define _SYS_SYSLOG_H

#include <kelto/cdefs.h>

/* Defines the parts of a log priority, the masks that select levels, and the calls that use them.
   A lower level number is more urgent. A message's priority is a level ORed with a facility, while
   setlogmask takes a set of level bits built with LOG_MASK or LOG_UPTO. */
#define LOG_EMERG 0
#define LOG_ALERT 1
#define LOG_CRIT 2
#define LOG_ERR 3
#define LOG_WARNING 4
#define LOG_NOTICE 5
#define LOG_INFO 6
#define LOG_DEBUG 7

/* Facilities are already shifted past the level bits: LOG_MAIL | LOG_ERR is 16 + 3 = 19. */
#define LOG_KERN (0 << 3)
#define LOG_USER (1 << 3)
#define LOG_MAIL (2 << 3)
#define LOG_DAEMON (3 << 3)
#define LOG_AUTH (4 << 3)
#define LOG_SYSLOG (5 << 3)
#define LOG_LPR (6 << 3)
#define LOG_NEWS (7 << 3)
#define LOG_UUCP (8 << 3)
#define LOG_CRON (9 << 3)
#define LOG_AUTHPRIV (10 << 3)
#define LOG_FTP (11 << 3)
#define LOG_LOCAL0 (16 << 3)
#define LOG_LOCAL1 (17 << 3)
#define LOG_LOCAL2 (18 << 3)
#define LOG_LOCAL3 (19 << 3)
#define LOG_LOCAL4 (20 << 3)
#define LOG_LOCAL5 (21 << 3)
#define LOG_LOCAL6 (22 << 3)
#define LOG_LOCAL7 (23 << 3)

#define LOG_PRIMASK 0x07
#define LOG_FACMASK 0x03F8
#define LOG_PRI(p) ((p) & LOG_PRIMASK)
/* Yields the unshifted number: 19 gives 2, not LOG_MAIL, which is 16. */
#define LOG_FAC(p) (((p) & LOG_FACMASK) >> 3)
#define LOG_MAKEPRI(fac, pri) ((fac) | (pri))
#define LOG_MASK(pri) (1 << (pri))
/* Includes pri itself: LOG_UPTO(LOG_ERR) is (1 << 4) - 1 = 15, levels 0 to 3. */
#define LOG_UPTO(pri) ((1 << ((pri) + 1)) - 1)

/* openlog options */
#define LOG_PID 0x01
#define LOG_CONS 0x02
#define LOG_ODELAY 0x04
#define LOG_NDELAY 0x08
#define LOG_NOWAIT 0x10
#define LOG_PERROR 0x20

__KELTO_BEGIN_DECLS
void openlog(const char *ident, int options, int facility);
void closelog(void);
int setlogmask(int mask);
void syslog(int priority, const char *format, ...) __KELTO_PRINTF(2, 3);
/* The 0 means that only the format string is checked, as a va_list hides the arguments' types. */
void vsyslog(int priority, const char *format, __builtin_va_list args) __KELTO_PRINTF(2, 0);
__KELTO_END_DECLS

#endif
