// Internal declarations of the roof (core/): the library frame, the program
// run, argv and the environment. It stands on the ground (ground.h) and calls
// the subsystems through their own headers.
#pragma once

#include "../ground/ground.h"

// The library node with its one word of data: the segment list.
struct library_base {
    Library header;
    BPTR segment_list;
};
extern library_base *KeltoBase;
// The library's own main interface (filled by the first Open).
extern Interface *KeltoMainInterface;

// ---------------------------------------------------------------------------
// The Workbench start-up message: its argument list names the tool first.
struct wb_arg {
    BPTR lock;
    char *name;
};
struct wb_startup {
    Message message;
    MsgPort *process;
    BPTR segment;
    int32 num_args;
    APTR tool_window;
    wb_arg *arg_list;
};

// The program's copy of the shell's variables, made at Open and freed at
// Close.
KELTO_EXTERN void __env_import(runtime_context *ctx);
KELTO_EXTERN void __env_free(runtime_context *ctx);
// Frees the anchor of the wildcard expansion (a library destructor).
KELTO_EXTERN void __free_wildcard_anchor(void);

namespace kelto::core {

// How far a program's start-up got; _exit needs it to know where to return.
enum class anchor_state : int32 {
    none = 0,  // no anchor: Open has not started the constructors
    open = 1,  // the constructors run inside Open
    run = 2,   // program_start's anchor is set
};

// Stores the processor variants in the main interface.
void install_variants(const runtime_resource *resource);

// Writes a function into a slot of the library's own main interface.
void set_main_slot(uint32 slot, void *function);

} // namespace kelto::core

// The generic setjmp/longjmp pair under names of the library's own, so that
// the library never goes through the (replaceable) slots.
KELTO_EXTERN int __core_setjmp(void *env) __attribute__((returns_twice));
KELTO_EXTERN void __core_longjmp(void *env, int value) __attribute__((noreturn));
KELTO_EXTERN void __run_constructors(void (**list)(void));
KELTO_EXTERN void __run_destructors(void (**list)(void));
