// Fixture of the built-in library tests: boots the platform once per test
// program in a temporary system tree, and opens libraries and devices
// through exec as programs do.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "internal.h"
#include "libs/libs.h"

namespace libs_test {

// The temporary system tree (SYS:) of this test program.
inline const std::string &system_dir()
{
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelto-libs-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        for (const char *sub : {"Libs", "C", "Devs", "Devs/Internet", "ENV", "ENVARC", "T"})
            std::filesystem::create_directories(std::filesystem::path(pattern) / sub);
        return pattern;
    }();
    return dir;
}

inline void boot_once()
{
    static const bool booted = [] {
        plat::BootConfig config;
        config.system_dir = system_dir();
        config.host_cwd = system_dir();
        plat::boot(config);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(system_dir(), ignored);
        });
        return true;
    }();
    (void)booted;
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
