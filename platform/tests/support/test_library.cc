// A small library file for the platform tests: a resident tag, creation
// tags with a manager and a "main" interface, and the open/close/expunge
// protocol with a delayed expunge. Its init counts itself in the resource
// "testlib.resource" that the test publishes, and fails when asked to.
#include "include/os/exec.h"

namespace {

struct TestResource {
    Library header;     // node name "testlib.resource"
    int32 inits;        // times the init ran
    int32 fail_init;    // non-zero: the init returns NULL
    int32 expunges;     // times the file was released
};

struct TestBase {
    Library lib;
    BPTR seglist;
    ExecIFace *iexec;
    int32 value;
};

ExecIFace *IExec;

TestResource *resource()
{
    return static_cast<TestResource *>(IExec->OpenResource(IExec, "testlib.resource"));
}

uint32 obtain(Interface *self)
{
    return __atomic_add_fetch(&self->data.ref_count, 1, __ATOMIC_SEQ_CST);
}

uint32 release(Interface *self)
{
    return __atomic_sub_fetch(&self->data.ref_count, 1, __ATOMIC_SEQ_CST);
}

BPTR lib_expunge(LibraryManagerInterface *self);

Library *lib_open(LibraryManagerInterface *self, uint32 version)
{
    if (version > 3) return nullptr;
    Library *base = self->data.lib_base;
    base->open_count++;
    base->flags &= ~LIBF_DELEXP;
    return base;
}

BPTR lib_close(LibraryManagerInterface *self)
{
    Library *base = self->data.lib_base;
    base->open_count--;
    if (base->open_count == 0 && (base->flags & LIBF_DELEXP)) return lib_expunge(self);
    return 0;
}

BPTR lib_expunge(LibraryManagerInterface *self)
{
    Library *base = self->data.lib_base;
    if (base->open_count != 0) {
        base->flags |= LIBF_DELEXP;
        return 0;
    }
    BPTR seglist = reinterpret_cast<TestBase *>(base)->seglist;
    if (TestResource *r = resource()) r->expunges++;
    IExec->DeleteLibrary(IExec, base);
    return seglist;
}

// "main" methods: the value kept in the base, and the base seen from the
// interface.
int32 get_value(Interface *self)
{
    return reinterpret_cast<TestBase *>(self->data.lib_base)->value;
}

Library *get_base(Interface *self)
{
    return self->data.lib_base;
}

Library *lib_init(Library *base, BPTR seglist, ExecIFace *iexec)
{
    IExec = iexec;
    TestResource *r = resource();
    if (r) r->inits++;
    if (r && r->fail_init) return nullptr;
    TestBase *tb = reinterpret_cast<TestBase *>(base);
    base->node.name = "testlib.library";
    base->version = 3;
    base->revision = 7;
    tb->seglist = seglist;
    tb->iexec = iexec;
    tb->value = 4242;
    return base;
}

struct AddressTag {
    uint32 tag;
    const void *data;
};

const void *const manager_vectors[] = {
    reinterpret_cast<const void *>(&obtain), reinterpret_cast<const void *>(&release),
    nullptr, nullptr,
    reinterpret_cast<const void *>(&lib_open), reinterpret_cast<const void *>(&lib_close),
    reinterpret_cast<const void *>(&lib_expunge), nullptr,
    reinterpret_cast<const void *>(-1),
};

const void *const main_vectors[] = {
    reinterpret_cast<const void *>(&obtain), reinterpret_cast<const void *>(&release),
    nullptr, nullptr,
    reinterpret_cast<const void *>(&get_value), reinterpret_cast<const void *>(&get_base),
    reinterpret_cast<const void *>(-1),
};

const AddressTag manager_tags[] = {
    {MIT_Name, "__library"}, {MIT_VectorTable, manager_vectors},
    {MIT_Version, reinterpret_cast<const void *>(1)}, {MIT_Flags, nullptr}, {TAG_DONE, nullptr}};
const AddressTag main_tags[] = {
    {MIT_Name, "main"}, {MIT_VectorTable, main_vectors},
    {MIT_Version, reinterpret_cast<const void *>(1)}, {MIT_Flags, nullptr}, {TAG_DONE, nullptr}};
const void *const interfaces[] = {manager_tags, main_tags, nullptr};
const AddressTag creation_tags[] = {
    {CLT_DataSize, reinterpret_cast<const void *>(sizeof(TestBase) - sizeof(Library))},
    {CLT_Interfaces, interfaces},
    {CLT_InitFunc, reinterpret_cast<const void *>(&lib_init)},
    {TAG_DONE, nullptr}};

} // namespace

extern "C" __attribute__((visibility("default"))) const Resident __resident = {
    RTC_MATCHWORD, 0, &__resident, const_cast<Resident *>(&__resident + 1),
    RTF_AUTOINIT | RTF_NATIVE, 3, NT_LIBRARY, 0, "testlib.library", "testlib.library 3.7\r\n",
    const_cast<AddressTag *>(creation_tags),
};
