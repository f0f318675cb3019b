// elf.library (program handles, dynamic loading) and exec's debug interface.
#include <filesystem>

#include "include/os/elf.h"
#include "libs_fixture.h"

namespace {

using libs_test::exec;
using libs_test::LibsTest;
using libs_test::Opened;

// The test object, copied into the system tree as SYS:libs_test_object.so.
const char *const kObjectName = "SYS:libs_test_object.so";

// Each test gets its own opening of elf.library and one open program handle. GoogleTest builds the
// fixture anew per test, so `elf` is open before SetUp runs and is closed after TearDown, which
// can therefore still call through the interface.
class ElfTest : public LibsTest {
protected:
    Opened<ElfIFace> elf{"elf.library", 52};
    // A member, because its address serves as the handle and has to stay valid until TearDown.
    plat::Segment program; // stands for a loaded program
    // Null means TearDown has nothing to close. A test that closes the last opening itself must
    // set it back to null.
    APTR handle = nullptr;

    static void SetUpTestSuite()
    {
        // This static function hides the one in LibsTest, so the boot has to be called by name. It
        // comes before the copy, which needs the system tree as its destination.
        LibsTest::SetUpTestSuite();
        // Without overwrite_existing, copy_file would throw when the object is still there from an
        // earlier run.
        std::filesystem::copy_file(LIBS_TEST_OBJECT_PATH,
                                   std::filesystem::path(libs_test::system_dir()) /
                                       "libs_test_object.so",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs; it then finds a null
        // handle and makes no call through the missing interface.
        ASSERT_NE(elf.iface, nullptr);
        program.system_name = "SYS:C/program";
        // The path need not exist: the tests expect a handle, and objects opened under it, from
        // the record alone.
        program.host_path = "/nonexistent/program";
        program.is_program = true;
        handle = elf->OpenElfTags(elf.iface, OET_ElfHandle, &program, TAG_DONE);
        // The handle is the address of the Segment itself, so tests may pass `handle` or
        // `&program` alike.
        ASSERT_EQ(handle, &program);
    }
    void TearDown() override
    {
        if (handle) elf->CloseElfTags(elf.iface, handle, CET_ReClose, TRUE, TAG_DONE);
    }
};

TEST_F(ElfTest, VersionIs52Revision2)
{
    EXPECT_EQ(elf.base->version, 52);
    // The fixture asks OpenLibrary for version 52, which says nothing of the revision.
    EXPECT_EQ(elf.base->revision, 2); // 52.1 is refused by the library
}

TEST_F(ElfTest, MethodsSitAtTheirByteOffsets)
{
    // The table is read by raw byte offset and compared with the named member. Adding, removing or
    // moving a method ahead of either one shifts it and fails here.
    const char *base = reinterpret_cast<const char *>(elf.iface);
    EXPECT_EQ(*reinterpret_cast<void *const *>(base + 96),
              reinterpret_cast<void *>(elf.iface->GetElfAttrsTags));
    EXPECT_EQ(*reinterpret_cast<void *const *>(base + 176),
              reinterpret_cast<void *>(elf.iface->InitSHLibs));
}

TEST_F(ElfTest, AttributeQueryGivesTheFileName)
{
    EXPECT_STREQ(elf->GetElfAttrsTags(elf.iface, handle, EAT_FileName, TAG_DONE), "SYS:C/program");
    // An unknown tag on a good handle gives null, not the answer to some other attribute.
    EXPECT_EQ(elf->GetElfAttrsTags(elf.iface, handle, TAG_USER + 999, TAG_DONE), nullptr);
    // A Segment that was not passed to OpenElfTags is no handle, although its type is right.
    plat::Segment other;
    EXPECT_EQ(elf->GetElfAttrsTags(elf.iface, &other, EAT_FileName, TAG_DONE), nullptr);
}

TEST_F(ElfTest, OpenElfTagsWithoutAHandleGivesNothing)
{
    // Two ways to give no handle: the tag is absent, or it is present with a null value.
    EXPECT_EQ(elf->OpenElfTags(elf.iface, TAG_DONE), nullptr);
    EXPECT_EQ(elf->OpenElfTags(elf.iface, OET_ElfHandle, 0u, TAG_DONE), nullptr);
}

TEST_F(ElfTest, ReopenedHandlesCountTheirOpenings)
{
    // SetUp made the first opening, so the count is now 2. The closes below take it to 1, where
    // queries still work, and then to 0.
    ASSERT_EQ(elf->OpenElfTags(elf.iface, OET_ElfHandle, &program, TAG_DONE), handle);
    elf->CloseElfTags(elf.iface, handle, CET_ReClose, TRUE, TAG_DONE);
    // Still open once.
    EXPECT_STREQ(elf->GetElfAttrsTags(elf.iface, handle, EAT_FileName, TAG_DONE), "SYS:C/program");
    elf->CloseElfTags(elf.iface, handle, CET_ReClose, TRUE, TAG_DONE);
    // The Segment still exists, but with no opening left its address is refused.
    EXPECT_EQ(elf->GetElfAttrsTags(elf.iface, handle, EAT_FileName, TAG_DONE), nullptr);
    // Keeps TearDown from closing a third time.
    handle = nullptr;
}

TEST_F(ElfTest, DLOpenDLSymDLClose)
{
    APTR object = elf->DLOpen(elf.iface, handle, kObjectName, 0);
    ASSERT_NE(object, nullptr);

    APTR add = nullptr;
    ASSERT_EQ(elf->DLSym(elf.iface, handle, object, "libs_test_add", &add), ELF32_NO_ERROR);
    ASSERT_NE(add, nullptr);
    // Calling the function shows that the address is usable code, not merely non-null.
    EXPECT_EQ(reinterpret_cast<int (*)(int, int)>(add)(40, 2), 42);

    APTR counter = nullptr;
    ASSERT_EQ(elf->DLSym(elf.iface, handle, object, "libs_test_counter", &counter), ELF32_NO_ERROR);
    EXPECT_EQ(*static_cast<int *>(counter), 42); // its initialiser ran at DLOpen

    // A non-null marker, so that a null written on failure would be noticed.
    APTR missing = reinterpret_cast<APTR>(1);
    EXPECT_EQ(elf->DLSym(elf.iface, handle, object, "no_such_symbol", &missing),
              ELF32_SYMBOL_NOT_FOUND);
    EXPECT_EQ(missing, reinterpret_cast<APTR>(1)); // untouched on failure
    EXPECT_EQ(elf->DLSym(elf.iface, handle, object, "", &missing), ELF32_INVALID_NAME);

    // The address of an ordinary int, which DLOpen did not return, has to be refused as an object.
    int bogus;
    EXPECT_EQ(elf->DLSym(elf.iface, handle, &bogus, "libs_test_add", &add), ELF32_INVALID_HANDLE);
    // The reverse case: the object is good, but the program handle was not opened.
    plat::Segment unopened;
    EXPECT_EQ(elf->DLSym(elf.iface, &unopened, object, "libs_test_add", &add), ELF32_INVALID_HANDLE);

    EXPECT_EQ(elf->DLClose(elf.iface, handle, object), ELF32_NO_ERROR);
    EXPECT_EQ(elf->DLClose(elf.iface, handle, object), ELF32_INVALID_HANDLE); // already closed
    EXPECT_EQ(elf->DLSym(elf.iface, handle, object, "libs_test_add", &add), ELF32_INVALID_HANDLE);
}

TEST_F(ElfTest, DLOpenFlagsAndCounts)
{
    APTR global = elf->DLOpen(elf.iface, handle, kObjectName, ELF32_RTLD_GLOBAL);
    APTR lazy = elf->DLOpen(elf.iface, handle, kObjectName, ELF32_RTLD_LAZY);
    ASSERT_NE(global, nullptr);
    ASSERT_EQ(lazy, global); // the same object, opened twice
    // The count falls from 2 to 1, so the lookup through `lazy` must still succeed; the second
    // close ends it.
    EXPECT_EQ(elf->DLClose(elf.iface, handle, global), ELF32_NO_ERROR);
    APTR add = nullptr;
    EXPECT_EQ(elf->DLSym(elf.iface, handle, lazy, "libs_test_add", &add), ELF32_NO_ERROR);
    EXPECT_EQ(elf->DLClose(elf.iface, handle, lazy), ELF32_NO_ERROR);
}

// Two programs that open one object each have its data of their own (and
// each ran its initialiser); one program opening it twice shares its own.
TEST_F(ElfTest, TwoProgramsKeepTheirOwnDataOfOneObject)
{
    // Its names are left at their defaults: the two programs are told apart by the address of
    // their Segment.
    plat::Segment second;
    APTR other = elf->OpenElfTags(elf.iface, OET_ElfHandle, &second, TAG_DONE);
    ASSERT_EQ(other, &second);
    APTR mine = elf->DLOpen(elf.iface, handle, kObjectName, 0);
    APTR theirs = elf->DLOpen(elf.iface, other, kObjectName, 0);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(mine, theirs);
    APTR a = nullptr, b = nullptr;
    ASSERT_EQ(elf->DLSym(elf.iface, handle, mine, "libs_test_counter", &a), ELF32_NO_ERROR);
    ASSERT_EQ(elf->DLSym(elf.iface, other, theirs, "libs_test_counter", &b), ELF32_NO_ERROR);
    ASSERT_NE(a, b);
    EXPECT_EQ(*static_cast<int *>(b), 42);
    *static_cast<int *>(a) = 7;
    // If the data were shared, this would read the 7 just written through `a`.
    EXPECT_EQ(*static_cast<int *>(b), 42);
    // The first program's second open is its own object again.
    EXPECT_EQ(elf->DLOpen(elf.iface, handle, kObjectName, 0), mine);
    // Two closes match this program's two opens.
    EXPECT_EQ(elf->DLClose(elf.iface, handle, mine), ELF32_NO_ERROR);
    EXPECT_EQ(elf->DLClose(elf.iface, handle, mine), ELF32_NO_ERROR);
    // The other's object lives on after the first program closed its own.
    EXPECT_EQ(*static_cast<int *>(b), 42);
    EXPECT_EQ(elf->DLClose(elf.iface, other, theirs), ELF32_NO_ERROR);
    elf->CloseElfTags(elf.iface, other, CET_ReClose, TRUE, TAG_DONE);
}

TEST_F(ElfTest, DLOpenFailures)
{
    // A missing file, an empty name and a null name all give null.
    EXPECT_EQ(elf->DLOpen(elf.iface, handle, "SYS:no_such_object.so", 0), nullptr);
    EXPECT_EQ(elf->DLOpen(elf.iface, handle, "", 0), nullptr);
    EXPECT_EQ(elf->DLOpen(elf.iface, handle, nullptr, 0), nullptr);
    plat::Segment unopened;
    EXPECT_EQ(elf->DLOpen(elf.iface, &unopened, kObjectName, 0), nullptr);
    // A handle belongs to the program that opened it.
    plat::Segment second;
    // Opened properly, so that the refusal below is due to the object's owner and not to a bad
    // program handle.
    APTR second_handle = elf->OpenElfTags(elf.iface, OET_ElfHandle, &second, TAG_DONE);
    ASSERT_EQ(second_handle, &second);
    APTR object = elf->DLOpen(elf.iface, handle, kObjectName, 0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(elf->DLClose(elf.iface, second_handle, object), ELF32_INVALID_HANDLE);
    // The refused close must not have used up the owner's opening.
    EXPECT_EQ(elf->DLClose(elf.iface, handle, object), ELF32_NO_ERROR);
    elf->CloseElfTags(elf.iface, second_handle, CET_ReClose, TRUE, TAG_DONE);
}

TEST_F(ElfTest, InitSHLibsAcceptsBothDirections)
{
    elf->InitSHLibs(elf.iface, &program, 1);
    elf->InitSHLibs(elf.iface, &program, 0);
    // InitSHLibs is judged by its effect on the handle, which must still answer after both calls.
    EXPECT_STREQ(elf->GetElfAttrsTags(elf.iface, handle, EAT_FileName, TAG_DONE), "SYS:C/program");
}

// --- exec's debug interface

TEST_F(ElfTest, DebugSymbolOfAnAddress)
{
    // The interface belongs to exec's own library base and is asked for as "debug", not "main". It
    // is dropped at the end of the test.
    DebugIFace *debug = reinterpret_cast<DebugIFace *>(
        exec()->GetInterface(exec(), &plat::exec_base()->lib, "debug", 1, nullptr));
    ASSERT_NE(debug, nullptr);

    APTR object = elf->DLOpen(elf.iface, handle, kObjectName, 0);
    ASSERT_NE(object, nullptr);
    APTR add = nullptr;
    ASSERT_EQ(elf->DLSym(elf.iface, handle, object, "libs_test_add", &add), ELF32_NO_ERROR);

    // An address inside the function names the function.
    DebugSymbol *sym = debug->ObtainDebugSymbol(debug, static_cast<char *>(add) + 4, nullptr);
    ASSERT_NE(sym, nullptr);
    // Reading the record as 32-bit words pins its layout: word 3, at byte 12, holds the name's
    // address and word 4, at byte 16, the function's. Both addresses must fit in 32 bits.
    const uint32 *words = reinterpret_cast<const uint32 *>(sym);
    ASSERT_NE(reinterpret_cast<const char *>(static_cast<uintptr>(words[3])), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(static_cast<uintptr>(words[3])), "libs_test_add");
    // The start of the function, not the address asked about; the offset below is the difference,
    // here 4.
    EXPECT_EQ(words[4], static_cast<uint32>(reinterpret_cast<uintptr>(add)));
    EXPECT_EQ(sym->offset, 4u);
    ASSERT_NE(sym->source_name, nullptr);
    // Just the file name is looked for, so the directory in front of it may vary.
    EXPECT_NE(std::string(sym->source_name).find("libs_test_object.so"), std::string::npos);
    debug->ReleaseDebugSymbol(debug, sym);

    // An address in no loaded object has no symbol.
    EXPECT_EQ(debug->ObtainDebugSymbol(debug, reinterpret_cast<APTR>(16), nullptr), nullptr);
    EXPECT_EQ(debug->ObtainDebugSymbol(debug, nullptr, nullptr), nullptr);
    // Null is accepted, so a caller may release the result of a failed lookup without testing it.
    debug->ReleaseDebugSymbol(debug, nullptr);

    EXPECT_EQ(elf->DLClose(elf.iface, handle, object), ELF32_NO_ERROR);
    exec()->DropInterface(exec(), reinterpret_cast<Interface *>(debug));
}

} // namespace
