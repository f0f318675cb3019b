/* Dynamic loading: a shared object built with the SDK opened by its name,
 * its functions called, its symbols looked up, the error texts, closing,
 * and dladdr. */
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "kelto_test.h"

#define OBJECT "PROGDIR:test_core_dl_object"

extern void *IKelto;

KT_TEST(open_call_close)
{
    void *h = dlopen(OBJECT, RTLD_NOW);
    KT_CHECK(h != NULL);
    if (!h) return;

    size_t (*length)(const char *) = (size_t (*)(const char *))dlsym(h, "dl_object_length");
    KT_CHECK(length != NULL);
    if (length) {
        char text[] = "seven c";
        KT_EQ_INT(length(text), 7);
        KT_EQ_INT(length(""), 0);
    }

    /* The object's constructor ran, and ran after it could call strcpy. */
    const char *(*greeting)(void) = (const char *(*)(void))dlsym(h, "dl_object_greeting");
    KT_CHECK(greeting != NULL);
    if (greeting) KT_EQ_STR(greeting(), "ready");

    /* The object works on this program's state: its errno and its memory. */
    void (*set_errno)(int) = (void (*)(int))dlsym(h, "dl_object_set_errno");
    char *(*copy)(const char *) = (char *(*)(const char *))dlsym(h, "dl_object_copy");
    KT_CHECK(set_errno && copy);
    if (set_errno && copy) {
        errno = 0;
        set_errno(33);
        KT_EQ_INT(errno, 33);
        char *p = copy("shared");
        KT_CHECK(p != NULL);
        if (p) KT_EQ_STR(p, "shared");
        free(p); /* the program's free takes the object's block */
    }

    /* A second open gives the same object and does not start it again;
       its destructor runs once, at the last close. */
    int ended = 0;
    void (*watch)(int *) = (void (*)(int *))dlsym(h, "dl_object_watch");
    KT_CHECK(watch != NULL);
    if (watch) watch(&ended);
    void *again = dlopen(OBJECT, RTLD_NOW);
    KT_EQ_PTR(again, h);
    KT_EQ_INT(dlclose(again), 0);
    KT_EQ_INT(ended, 0);
    KT_EQ_INT(dlclose(h), 0);
    KT_EQ_INT(ended, 1);

    /* Closing what is no longer open fails with the handle's error. */
    KT_EQ_INT(dlclose(h), -1);
    KT_EQ_STR(dlerror(), "invalid handle");
}

KT_TEST(missing_symbol)
{
    void *h = dlopen(OBJECT, RTLD_NOW);
    KT_CHECK(h != NULL);
    if (!h) return;
    KT_CHECK(dlerror() == NULL);
    KT_CHECK(dlsym(h, "dl_object_no_such_function") == NULL);
    KT_EQ_STR(dlerror(), "symbol not found");
    KT_CHECK(dlerror() == NULL);
    /* The object's stubs are its own: they are not symbols of it. */
    KT_CHECK(dlsym(h, "strlen") == NULL);
    KT_EQ_STR(dlerror(), "symbol not found");
    KT_EQ_INT(dlclose(h), 0);
}

KT_TEST(open_errors)
{
    errno = 0;
    KT_CHECK(dlopen(NULL, RTLD_NOW) == NULL);
    KT_EQ_INT(errno, ENOENT);
    errno = 0;
    KT_CHECK(dlopen("", RTLD_NOW) == NULL);
    KT_EQ_INT(errno, ENOENT);
    /* A file that is not there: no handle, and no error code is made up. */
    KT_CHECK(dlopen("PROGDIR:no_such_object", RTLD_NOW) == NULL);
    KT_CHECK(dlerror() == NULL);
}

KT_TEST(address_info)
{
    /* strlen itself, as the library's vector holds it (slot 636). */
    void *library_strlen = ((void **)((char *)IKelto + 64))[636];
    Dl_info info;
    memset(&info, 0x55, sizeof info);
    KT_EQ_INT(dladdr(library_strlen, &info), -1);
    KT_CHECK(info.dli_fbase == NULL);
    KT_CHECK(info.dli_sname != NULL);
    /* The program's file, as elf.library names it. */
    KT_CHECK(info.dli_fname != NULL && strstr(info.dli_fname, "test_core_dlfcn") != NULL);

    /* A function an object exports is named. */
    void *h = dlopen(OBJECT, RTLD_NOW);
    KT_CHECK(h != NULL);
    if (h) {
        void *fn = dlsym(h, "dl_object_length");
        memset(&info, 0x55, sizeof info);
        KT_EQ_INT(dladdr(fn, &info), -1);
        KT_EQ_STR(info.dli_sname, "dl_object_length");
        KT_EQ_PTR(info.dli_saddr, fn);
        KT_EQ_INT(dlclose(h), 0);
    }

    errno = 0;
    KT_EQ_INT(dladdr(library_strlen, NULL), 0);
    KT_EQ_INT(errno, EINVAL);
}

KT_MAIN(open_call_close, missing_symbol, open_errors, address_info)
