/* The system log. */
#ifndef _SYSLOG_H
#define _SYSLOG_H
#include <sys/syslog.h>
#endif
