/* A shared object built with the SDK, opened by the dlfcn test with dlopen.
 * Its functions call the library through the object's own stubs, and its
 * constructor and destructor run when the system's loader maps and unmaps
 * it. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void __sdk_debug_write(const char *text);

static char greeting[16];
static int *watch;
static const char *farewell;

/* Runs after the loader has handed the object the library's interface, so
   it may call the library. */
__attribute__((constructor)) static void dl_object_start(void)
{
    strcpy(greeting, "ready");
}

__attribute__((destructor)) static void dl_object_end(void)
{
    if (watch) *watch += 1;
    if (farewell && strlen(farewell) > 0) __sdk_debug_write(farewell);
}

size_t dl_object_length(const char *s)
{
    return strlen(s);
}

const char *dl_object_greeting(void)
{
    return greeting;
}

/* errno belongs to the program that called: the object runs on its state. */
void dl_object_set_errno(int value)
{
    errno = value;
}

/* Memory from the object's malloc is the calling program's. */
char *dl_object_copy(const char *s)
{
    char *p = malloc(strlen(s) + 1);
    if (p) strcpy(p, s);
    return p;
}

/* The destructor adds 1 to *counter. */
void dl_object_watch(int *counter)
{
    watch = counter;
}

/* The destructor writes the text to the debug output. */
void dl_object_say_at_end(const char *text)
{
    farewell = text;
}
