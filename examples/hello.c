/* The first program: prints a greeting and ends with status 0.
 *
 * Standard I/O is not built yet, so the greeting goes through the system's
 * debug output (the SDK start code's writer); everything else is the real
 * path of every program: start code, the library's Open, the start-up slot,
 * main and the exit status. */
void __sdk_debug_write(const char *text);

int main(int argc, char **argv)
{
    (void)argv;
    __sdk_debug_write("Hello, world!\n");
    return argc > 1 ? 1 : 0;
}
