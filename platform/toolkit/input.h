// Scripted input and timers of the toolkit model: what a user would do,
// queued by tests or by xreval, delivered when a window waits for the user.
//
// Script syntax: items separated by line ends or ';', words by blanks, case
// of the command words ignored:
//   key NAME         a key press: NAME is a key ("F5", "A", "7", "ENTER",
//                    "ESC", "SPACE", "DOWN", ...) with any of the prefixes
//                    "SHIFT+", "CTRL+", "ALT+" ("CTRL+ENTER", "SHIFT+A")
//   type TEXT        one key press per letter, digit or blank of TEXT
//                    (upper-case letters with Shift)
//   click NAME       a click on control NAME of the active window, or on
//                    WINDOW.CONTROL
//   dblclick NAME    a double click there
//   drag NAME        the left button pressed on the control (a drag handle)
//   select NAME N    item N of a list chosen with the mouse
//   tick             the next timer's time has come
//   caps on|off|toggle   the Caps Lock key
//   close            the close box of the active window
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace xr::toolkit {

// Queues the items of a script after those already queued; "" on success,
// else a message naming the first item that cannot be read (then nothing
// of this script is queued).
std::string queue_input(std::string_view script);
// Queues a call made at that point of the input (tests look at open windows).
void queue_call(std::function<void()> call);
bool input_pending();
void clear_input();
// Delivers the next queued item; false when none was queued.
bool deliver_input();

// What the user's mouse does on a control of a window, as a script's click,
// dblclick and drag deliver it and a drawn control's real mouse does: the
// control takes the focus if it can, then its action runs (not on a hidden
// or disabled control). A control that is not there ends the run (fatal).
enum class Pointer { Click, DblClick, Drag };
void user_pointer(std::string_view window, std::string_view control, Pointer what);

// Timers belong to a window and go with it. A timer of `once` fires one
// time. The clock is the steady clock in seconds; `tick` in a script makes
// the earliest timer due at once.
void add_timer(std::string_view window, std::string_view name, int interval_ms, bool once,
               std::function<void()> action);
void remove_timer(std::string_view window, std::string_view name);
// Fires the timers that are due; true when one fired.
bool fire_due_timers();
// Seconds until the earliest timer is due (negative: none is set).
double next_timer_in();
// Makes the earliest timer due now; false when none is set.
bool advance_to_next_timer();
double clock_seconds();

}  // namespace xr::toolkit
