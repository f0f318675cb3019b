// Boot and shutdown of the simulated system.
#include <cstdlib>
#include <filesystem>

#include "dos_internal.h"
#include "dos_methods.h"
#include "libs/libs.h"

namespace plat {

void register_dos();
void dos_boot(const BootConfig &config);

namespace {
void remove_temp_dir()
{
    remove_host_tree(temp_dir());
}
} // namespace

void boot(const BootConfig &config)
{
    exec_init();
    install_fault_handlers();
    set_debug_output(config.debug_output);
    TaskState *ts = current_state();
    ts->name = "boot task";
    ts->task->node.name = ts->name.c_str();
    names_init(config);
    for (const auto &a : config.assigns) {
        std::string name = a.first;
        if (!name.empty() && name.back() == ':') name.pop_back();
        if (!a.second.empty() && a.second[0] == '/')
            add_assign(name, lexically_normal(a.second), true);
        else
            set_deferred_assign(name, a.second);
    }
    register_dos();
    register_builtin_libraries();
    dos_boot(config);
    for (const auto &v : config.global_vars)
        if (!dos::SetVar(nullptr, v.first.c_str(), v.second.c_str(),
                         static_cast<int32>(v.second.size()), GVF_GLOBAL_ONLY))
            debug_printf("boot: the variable %s could not be set\n", v.first.c_str());
    // The system tree's time zone, now that its variables are in place.
    load_zone_setting();
    // The private directory goes at the end of the run, and also when the
    // host process just exits.
    at_run_end(remove_temp_dir);
    std::atexit(remove_temp_dir);
}

void shutdown(bool expunge_libraries)
{
    if (expunge_libraries)
        for (const std::string &name : libraries_shutdown())
            debug_printf("shutdown: %s is still open and stays loaded\n", name.c_str());
    run_end_hooks();
}

} // namespace plat
