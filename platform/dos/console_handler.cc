// The console handler: console handles over the host's terminal (or pipes),
// their cooked and raw modes, WaitForChar, the window-bounds report and the
// console's own termcap entry in the system tree.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "../internal.h"
#include "dos_internal.h"

namespace plat {

namespace {

// The console's own entry: what it draws with (ANSI sequences with ESC or
// CSI) and the keys it sends in raw mode.
constexpr const char console_termcap[] =
    "# Terminal capabilities of the system console.\n"
    "amiga-kelto|kelto|the system console:\\\n"
    "\t:am:bs:ms:co#80:li#24:it#8:\\\n"
    "\t:cl=\\E[H\\E[J:cd=\\E[J:ce=\\E[K:cm=\\E[%i%d;%dH:ho=\\E[H:\\\n"
    "\t:up=\\E[A:do=\\E[B:nd=\\E[C:le=^H:bc=^H:ta=^I:cr=^M:nl=^J:\\\n"
    "\t:al=\\E[L:dl=\\E[M:ic=\\E[@:dc=\\E[P:sf=\\E[S:sr=\\E[T:\\\n"
    "\t:so=\\E[7m:se=\\E[0m:us=\\E[4m:ue=\\E[0m:md=\\E[1m:mr=\\E[7m:me=\\E[0m:\\\n"
    "\t:vi=\\E[0 p:ve=\\E[1 p:\\\n"
    "\t:ku=\\233A:kd=\\233B:kr=\\233C:kl=\\233D:kb=^H:\n";

} // namespace

void install_console_termcap(const std::string &system_dir)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path env;
    for (const fs::directory_entry &e : fs::directory_iterator(system_dir, ec)) {
        std::string n = e.path().filename().string();
        if (n.size() == 3 && strcasecmp(n.c_str(), "ENV") == 0) env = e.path();
    }
    if (env.empty()) return;
    for (const fs::directory_entry &e : fs::directory_iterator(env, ec))
        if (strcasecmp(e.path().filename().string().c_str(), "termcap.os4") == 0) return;
    std::ofstream out(env / "termcap.os4", std::ios::binary);
    out << console_termcap;
}

} // namespace plat
