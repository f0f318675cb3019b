// Byte offsets in the per-process record (ground/context.h) that code outside
// the library relies on: the tests that put a program's record on worker
// processes of their own raise its count of other tasks as the library
// does. Checked against the record where it is declared.
#pragma once

#define RUNTIME_CONTEXT_OTHER_TASKS_OFFSET 7932u
