// Fixture of the built-in library tests: the platform booted once per test
// program (platform_test.h), and libraries and devices opened through exec
// as programs open them.
#pragma once

#include <cstdarg>
#include <cstring>
#include <string>

#include "internal.h"
#include "libs/libs.h"
#include "platform_test.h"

namespace libs_test {

// The system tree (SYS:) of this test program; the shared platform test
// set-up boots the system once in it.
inline const std::string &system_dir()
{
    return plat::test::system_root();
}

inline void boot_once()
{
    plat::test::ensure_booted();
}

inline ExecIFace *exec()
{
    return plat::iexec();
}

// A library opened with its "main" interface; closed again at scope end.
template <class IFace>
struct Opened {
    Library *base = nullptr;
    IFace *iface = nullptr;

    Opened(const char *name, uint32 version)
    {
        base = exec()->OpenLibrary(exec(), name, version);
        if (base)
            iface = reinterpret_cast<IFace *>(exec()->GetInterface(exec(), base, "main", 1, nullptr));
    }
    ~Opened()
    {
        if (iface) exec()->DropInterface(exec(), reinterpret_cast<Interface *>(iface));
        if (base) exec()->CloseLibrary(exec(), base);
    }
    Opened(const Opened &) = delete;
    Opened &operator=(const Opened &) = delete;
    IFace *operator->() const { return iface; }
};

class LibsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { boot_once(); }
};

} // namespace libs_test
