// The window stack (a caller-owned list of entries: name, row, column,
// width, height, state) and the window helpers: redraw with rescaling,
// scrolling a control into view, regions, styles, moves, queries about the
// current, main and modal windows, unique names, the work area.
#pragma once

#include <string>
#include <string_view>

#include "platform/value.h"

namespace xr {

// Stack operations; the stack is an array of six-value entries.
void XR_WINSTACKADD(Value& stack, const std::string& name);
void XR_WINSTACKDEL(Value& stack, const std::string& name);
void XR_WINSTACKSTATUS(Value& stack, const std::string& name, const std::string& state);
bool XR_WINMINIMIZEALL(const Value& stack);
bool XR_WINRESTOREALL(const Value& stack);
bool XR_WINHIDEALL(const Value& stack);
bool XR_WINSHOWALL(const Value& stack);
bool XR_MAXIMIZE(Value& stack, const std::string& name, Value& old_width, Value& old_height,
                 bool& flag_a, bool& flag_b);

// The redraw calls the rescaling at once (no wait window in this library).
bool XR_REDRAW(const std::string& name, Value& old_width, Value& old_height);
bool XR_REDRAW2(const std::string& name, Value& old_width, Value& old_height);

bool XR_AUTOSCROLL(const std::string& window, const std::string& control, double margin);
bool XR_SETWINDOWRGN(const std::string& window, int x1, int y1, int x2, int y2, int type);
bool XR_2SETWINDOWRGN(long handle, int x1, int y1, int x2, int y2, int type);
bool FLATBORDER(long handle);
void INTERACTIVEMOVEHANDLE(long handle);
long GETWINDOWLONG(long handle, int index);
bool SETWINDOWPOS(long handle, long insert_after, int x, int y, int width, int height, int flags);
int GETDESKTOPREALWIDTH();
int GETDESKTOPREALHEIGHT();
bool XR_INITIALBARISOCULTA();
double XR_PORSCREENANCHO(double p);
double XR_PORSCREENALTO(double p);
std::string XR_GETCURRENTWINDOW();
bool XR_ISWINDOWMAINACTIVE();
bool XR_ISWINDOWMODALACTIVE();
std::string XR_WINDOWNAMERANDOM(const std::string& prefix = {});
// Runs the action text in the start event of a temporary main window and
// releases it, which ends the program's event loop.
void XR_TEMPMAINWINDOW(const std::string& action);
void XR_SEND_SELECTALL(const std::string& control, const std::string& window);

}  // namespace xr
