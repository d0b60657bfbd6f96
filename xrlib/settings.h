// Settings, parameter strings and named variables: the start-up routine that
// sets the program-wide settings and defines the global key-code names, the
// parser of NAME=VALUE//NAME=VALUE option strings, and the tests whether a
// name denotes a variable (or a window's control) and of which type it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/value.h"

namespace xr {

// Program-wide settings that XR_SETUP switches. Text comparison with "=" is
// the evaluator's own setting (xr::eval::settings().exact), hiding deleted
// records the table engine's (xr::table::session().hide_deleted()).
struct RunSettings {
  bool escape_interrupts = true;   // the Escape key interrupts the program
  bool scoreboard = true;          // insert-mode status indicator
  bool menus_wrap = false;         // menus wrap from the last item to the first
  bool century = false;            // four-digit years
  std::string date_format = "mm/dd/yy";
  int typeahead = 50;              // keys the keyboard buffer holds
};
RunSettings& run_settings();

bool XR_SETUP();

// Options assigned as texts to the variables prefix + "_" + name, which must
// exist. Each argument is nullopt when it was not passed at all; an absent
// Value is a passed NIL. Count of variables assigned, 0 for an empty string,
// -1 after a logged error.
long XR_PARSER(std::optional<Value> prefix = std::nullopt, std::optional<Value> options = std::nullopt);

// "WINDOW.CONTROL" asks whether the window has that control; any other text
// is looked up as a variable name (never evaluated).
bool XR_ISVAR(std::string_view name);
bool XR_ISVARDEFINED(std::string_view name);
// Type letter of the variable's value, or the empty text.
std::string XR_VARTYPE(std::string_view name);

}  // namespace xr
