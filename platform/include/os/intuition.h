// intuition.library: requesters. The simulation writes a requester to the
// host's error output and answers with the last gadget at once.
#pragma once
#include "exec.h"

// A window: its outer size and the widths of its borders.
struct Window {
    int16 left_edge, top_edge;
    int16 width, height;
    int8 border_left, border_top, border_right, border_bottom;
    uint32 reserved[4];
};

// Window attributes (SetWindowAttrs).
#define WA_Width 0x80000066u
#define WA_Height 0x80000067u

struct EasyStruct {
    uint32 struct_size;     // 28
    uint32 flags;
    const char *title;
    const char *text_format;
    const char *gadget_format; // gadget labels separated by '|'
    const char *screen;
    TagItem *tags;
};
static_assert(sizeof(EasyStruct) == 28, "EasyStruct is 28 bytes");

struct IntuitionIFace {
    InterfaceData data;
    uint32 (*Obtain)(IntuitionIFace *self);
    uint32 (*Release)(IntuitionIFace *self);
    void (*Expunge)(IntuitionIFace *self);
    Interface *(*Clone)(IntuitionIFace *self);
    // Returns the number of the gadget chosen (the last one is 0).
    int32 (*EasyRequestArgs)(IntuitionIFace *self, APTR window, const EasyStruct *es,
                             uint32 *idcmp, const APTR args);
    int32 (*EasyRequest)(IntuitionIFace *self, APTR window, const EasyStruct *es,
                         uint32 *idcmp, ...);
    // Changes a window's attributes by tags (WA_Width, WA_Height): the
    // number of attributes changed.
    uint32 (*SetWindowAttrs)(IntuitionIFace *self, Window *window, ...);
};
