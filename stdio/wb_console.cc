// The console of a program started from the Workbench: the directory of
// its icon becomes the current directory, and a console window (the tool's
// own, or one named after the program) becomes its standard input, output
// and error output, under descriptors and streams 0 to 2; the end of the
// program's start undoes each step that was done.
#include "stdio_internal.h"
#include "../core/core_internal.h" // the Workbench start-up message

namespace {

// The Workbench console state in the context. wb_console: the window, the
// output and the error handle, the previous console task, the flags and the
// previous input; wb_console2: the previous output and error output.
namespace wb_word {
constexpr int window = 0;
constexpr int output = 1;
constexpr int error = 2;
constexpr int console_task = 3;
constexpr int flags = 4;
constexpr int input = 5;
} // namespace wb_word

namespace wb_flag {
constexpr uint32 console_task = 0x1; // SetConsoleTask was called
constexpr uint32 handles = 0x2;      // the standard handles were replaced
} // namespace wb_flag

constexpr char window_head[] = "CON:20/20/600/150/";
constexpr char window_tail[] = " Output/AUTO/CLOSE/WAIT";

uint32 text_length(const char *text)
{
    uint32 n = 0;
    while (text[n]) n++;
    return n;
}

// The built window name: the head, the file part of the program's name
// and the tail; NULL when the memory cannot be had.
char *build_window_name(runtime_context *ctx)
{
    const char *program = ctx->program_name ? ctx->program_name : "";
    const char *name = IDOS->FilePart(IDOS, program);
    uint32 head = sizeof window_head - 1, length = text_length(name), tail = sizeof window_tail;
    char *text = static_cast<char *>(
        IExec->AllocVecTags(IExec, head + length + tail, AVT_Type, MEMF_SHARED, TAG_DONE));
    if (!text) return nullptr;
    __builtin_memcpy(text, window_head, head);
    __builtin_memcpy(text + head, name, length);
    __builtin_memcpy(text + head + length, window_tail, tail);
    return text;
}

// Puts `to` in the handle word of descriptor `fd`; with `only_if` set, only
// when the descriptor still holds that handle.
void set_descriptor_handle(runtime_context *ctx, int32 fd, BPTR to, BPTR only_if)
{
    if (!ctx->descriptors || fd >= ctx->descriptor_count) return;
    fd_record *record = ctx->descriptors[fd];
    if (!record || !(record->flags & fd_flag::in_use)) return;
    __fd_record_lock(record);
    if (!only_if || record->handle == static_cast<int32>(only_if))
        record->handle = static_cast<int32>(to);
    __fd_record_unlock(record);
}

} // namespace

extern "C" int32 __wb_console_init(runtime_context *ctx)
{
    wb_startup *wb = static_cast<wb_startup *>(ctx->wb_startup);
    uint32 *state = ctx->wb_console;

    // The directory of the tool's icon; the current-directory service puts
    // the previous one back when the program closes the library. The lock
    // is the Workbench's, never unlocked here.
    if (wb && wb->num_args > 0 && wb->arg_list[0].lock && !ctx->cwd_changed) {
        ctx->original_cwd = IDOS->CurrentDir(IDOS, wb->arg_list[0].lock);
        ctx->cwd_changed = 1;
        ctx->cwd_unlock_previous = 0;
    }

    // The window: the one the Workbench message names, else one named
    // after the program; NIL: when neither opens.
    char *built = nullptr;
    BPTR window = 0;
    if (wb && wb->tool_window) {
        window = IDOS->Open(IDOS, static_cast<const char *>(wb->tool_window), MODE_NEWFILE);
    } else {
        built = build_window_name(ctx);
        if (built) window = IDOS->Open(IDOS, built, MODE_OLDFILE);
    }
    if (!window) window = IDOS->Open(IDOS, "NIL:", MODE_OLDFILE);
    state[wb_word::window] = static_cast<uint32>(window);

    // The window becomes the process's console, and two handles on it the
    // output and the error output.
    if (window) {
        MsgPort *previous = IDOS->SetConsoleTask(IDOS, IDOS->GetFileHandler(IDOS, window));
        state[wb_word::console_task] = static_cast<uint32>(reinterpret_cast<uintptr>(previous));
        for (int32 word = wb_word::output; word <= wb_word::error; word++) {
            BPTR handle = IDOS->Open(IDOS, "CONSOLE:", MODE_OLDFILE);
            state[word] = static_cast<uint32>(handle);
            if (handle) state[wb_word::flags] |= wb_flag::console_task;
            else IDOS->SetConsoleTask(IDOS, previous);
        }
    }
    if (!state[wb_word::output])
        state[wb_word::output] = static_cast<uint32>(IDOS->Open(IDOS, "NIL:", MODE_OLDFILE));

    int32 result = -1;
    if (state[wb_word::window] && state[wb_word::output] && state[wb_word::error]) {
        const BPTR handles[3] = {static_cast<BPTR>(state[wb_word::window]),
                                 static_cast<BPTR>(state[wb_word::output]),
                                 static_cast<BPTR>(state[wb_word::error])};
        for (int32 fd = 0; fd < 3; fd++) set_descriptor_handle(ctx, fd, handles[fd], 0);
        state[wb_word::input] = static_cast<uint32>(IDOS->SelectInput(IDOS, handles[0]));
        ctx->wb_console2[0] = static_cast<uint32>(IDOS->SelectOutput(IDOS, handles[1]));
        ctx->wb_console2[1] = static_cast<uint32>(IDOS->SelectErrorOutput(IDOS, handles[2]));
        state[wb_word::flags] |= wb_flag::handles;
        result = 0;
    }
    if (built) IExec->FreeVec(IExec, built);
    return result;
}

extern "C" void __wb_console_exit(void)
{
    runtime_context *ctx = get_runtime_context();
    uint32 *state = ctx->wb_console;
    if (state[wb_word::flags] & wb_flag::console_task) {
        IDOS->SetConsoleTask(IDOS, reinterpret_cast<MsgPort *>(
                                       static_cast<uintptr>(state[wb_word::console_task])));
        state[wb_word::flags] &= ~wb_flag::console_task;
    }
    if (state[wb_word::flags] & wb_flag::handles) {
        const BPTR previous[3] = {static_cast<BPTR>(state[wb_word::input]),
                                  static_cast<BPTR>(ctx->wb_console2[0]),
                                  static_cast<BPTR>(ctx->wb_console2[1])};
        IDOS->SelectInput(IDOS, previous[0]);
        IDOS->SelectOutput(IDOS, previous[1]);
        IDOS->SelectErrorOutput(IDOS, previous[2]);
        // The descriptors that still hold the handles about to be closed
        // get the previous ones back, so that none is left on a closed
        // handle until the library is closed.
        for (int32 fd = 0; fd < 3; fd++)
            set_descriptor_handle(ctx, fd, previous[fd], static_cast<BPTR>(state[fd]));
        state[wb_word::flags] &= ~wb_flag::handles;
    }
    for (int32 word = wb_word::window; word <= wb_word::error; word++) {
        if (!state[word]) continue;
        IDOS->Close(IDOS, static_cast<BPTR>(state[word]));
        state[word] = 0;
    }
}
