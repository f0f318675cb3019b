/* Worker processes of a test that work on the program's runtime context (its
 * record put on them through their context word), as the processes the
 * library starts for a program do. Before such a process runs, the record's
 * count of the other tasks that can reach it is raised, as the library
 * raises it: while the count is 0 the record's locks (the allocator's, the
 * streams') are taken without atomic instructions. */
#ifndef KELTO_TEST_SHARED_CONTEXT_H
#define KELTO_TEST_SHARED_CONTEXT_H

#include "../../ground/context_layout.h"

/* Counts `tasks` more tasks on the record `context`; call it before they run. */
inline void kt_share_context(void *context, unsigned tasks)
{
    unsigned *count = reinterpret_cast<unsigned *>(static_cast<char *>(context) +
                                                   RUNTIME_CONTEXT_OTHER_TASKS_OFFSET);
    __atomic_add_fetch(count, tasks, __ATOMIC_SEQ_CST);
}

#endif
