// The option window, the list dialog and the pop-up menu laid out on the
// screen grid, and the yes/no question and notice built on the option window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/toolkit.h"
#include "platform/value.h"

namespace xr {

struct OpcionArgs {
  std::string text;
  std::string choices;  // blank-separated words; empty: none
  double row = 0;
  std::string deflt;  // "SINDEFAULT": the focus on the message
  std::optional<std::string> title;
  std::string help;  // action text run by F1 and the help button; empty: none
  std::optional<std::string> style;
  int close_key = -1;
  bool wait = true;
  std::optional<toolkit::Rgb> title_back, title_fore, msg_back, msg_fore;
};

// The chosen word, or "" (no choices, or closed without a choice).
std::string XR_OPCION(const OpcionArgs& args);
// The option window's start event and its choice buttons' action.
void XRIOPCION(bool wait);
void XRROPCION(int n);

// The lines a text takes in the option window (word-wrapped at 51 columns).
std::vector<std::string> XROPCIONLINES(const std::string& text);
// A window name from a stem, the day of the month and the seconds since
// midnight; a further "_2", "_3", ... while that name is taken.
std::string XRGRIDWINDOWNAME(const std::string& stem);

int XR_ACHOICE(const std::vector<std::string>& items, int initial = 0,
               const std::string& title = "Please, select");
int XR_MGMENU(double top, double left, double bottom, double right,
              const std::vector<std::string>& items);
void XR_MENUELECCION(bool cancel);

bool XR_SEGURO(const std::string& question, double row, const std::string& deflt = {});
std::string XR_CARTEL(const std::string& text, double row = 10);
int XR_MENU(double top, double left, double bottom, double right,
            const std::vector<std::string>& items);

}  // namespace xr
