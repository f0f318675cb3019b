// The calls the ground makes into the roof, as one record of functions. The
// roof fills it in the library's init, before the resource exists and before
// any program opens the library; it never changes afterwards, so it is read
// without a lock and no field is ever null while programs run.
#pragma once

struct ground_upcalls {
    int (*raise)(int sig); // a signal to the calling program (the break check's SIGINT)
};

extern ground_upcalls __ground_upcalls;
