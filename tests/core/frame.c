/* The main interface as a program sees it: the reserved slots, the empty
 * slots and the context getter. */
#include <errno.h>
#include <stddef.h>

#include "kelto_test.h"

extern void *IKelto;

static void **vector(void)
{
    return (void **)((char *)IKelto + 64);
}

KT_TEST(reserved_slots_answer_enosys)
{
    static const int reserved[] = {6, 9, 13, 775, 776, 777, 778};
    KT_FOR_CASES(i, reserved)
    {
        int (*fn)(int, int) = (int (*)(int, int))vector()[reserved[i]];
        errno = 0;
        KT_EQ_INT(fn(1, 2), -1);
        KT_EQ_INT(errno, 78);
    }
    /* one function stands in all of them */
    KT_EQ_PTR(vector()[775], vector()[6]);
}

KT_TEST(empty_slots)
{
    KT_EQ_PTR(vector()[2], NULL);
    KT_EQ_PTR(vector()[3], NULL);
    KT_EQ_PTR(vector()[1083], NULL);
}

KT_TEST(context_getter)
{
    void *(*get)(void) = (void *(*)(void))vector()[5];
    void *ctx = get();
    KT_CHECK(ctx != NULL);
    KT_EQ_PTR(get(), ctx);
    /* errno lives in the context */
    int *e = &errno;
    KT_CHECK((char *)e > (char *)ctx && (char *)e < (char *)ctx + 8080);
}

KT_MAIN(reserved_slots_answer_enosys, empty_slots, context_getter)
