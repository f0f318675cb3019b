/* A tiny shared object that the elf.library tests load with DLOpen. */
int libs_test_counter = 1;

int libs_test_add(int a, int b)
{
    return a + b;
}

/* Run by the host's dynamic loader when the object is mapped. */
__attribute__((constructor)) static void libs_test_init(void)
{
    libs_test_counter = 42;
}
