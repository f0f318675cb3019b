/* Leaves a shared object open at its end: the object's destructor must still
 * run, while the program's library can be used, and say so on the debug
 * output. */
#include <dlfcn.h>

int main(void)
{
    void *h = dlopen("PROGDIR:test_core_dl_object", RTLD_NOW);
    if (!h) return 3;
    void (*say)(const char *) = (void (*)(const char *))dlsym(h, "dl_object_say_at_end");
    if (!say) return 4;
    say("dl_object: finalised at the end of the program\n");
    return 0;
}
