// Run cycle and control file of the runner.
#include "platform/os/os.h"
#include "platform/toolkit/toolkit.h"
#include "runner/xr_run.h"
#include "xrlib/log.h"
#include "xrlib/values.h"

namespace xr::runner {

int show_code(std::string_view mode) {
  if (mode == "HIDE") return toolkit::kShowHide;
  if (mode == "MINIMIZE") return toolkit::kShowMinimize;
  if (mode == "MAXIMIZE") return toolkit::kShowMaximized;
  return toolkit::kShowNormal;
}

void XR_RUNINIT() {
  Frame frame("XR_RUNINIT");
  const std::string command = CCMD.value_or(std::string());
  const std::string control_path = CCONTROLFILE.value_or(std::string());
  const std::string default_path = CDEFAULTPATH.value_or(std::string());

  toolkit::do_events();
  // Held from before the folder switch until after the restore, so a relative
  // path always names the file in the start folder. Missing or held
  // elsewhere: the command runs all the same.
  os::ExclusiveFile control;
  control.open(control_path);
  // Which file that is, taken now: at the end the start folder may be gone or
  // hold another file of that name, and only this one may be deleted.
  const std::optional<os::FileIdentity> control_file = os::identify_file(control_path);

  // A start folder that cannot be read (removed, or too deep for the system
  // to name) could not be restored: the command then runs here, as after a
  // failed switch, rather than the relative control path naming a file in
  // the working folder when it is deleted.
  const bool switch_folder = !default_path.empty() && !toolkit::current_folder().empty();
  if (switch_folder) {
    CCURRENTPATH = toolkit::current_folder();
    toolkit::set_current_folder(default_path);
  }
  toolkit::do_events();

  frame.at();
  const std::int32_t result = toolkit::execute_wait(command, show_code(CMODE));

  if (switch_folder) toolkit::set_current_folder(CCURRENTPATH.value_or(std::string()));
  toolkit::do_events();

  // Above 8 is the command's own failure; a negative result is a command
  // that could not be started (-1) or that crashed, and is no success either.
  if (result > 8 || result < 0) {
    toolkit::msg_info("XR_Run 333: Error Running: " + command + "\r\n" +
                      "Code: " + XR_TODOSTR(Value(static_cast<int>(result))));
    FAILED = true;
  }

  control.close();
  if (control_file) os::remove_identified_file(*control_file);
  toolkit::do_events();
  toolkit::release_window(kMainWindow);
}

void XR_RUNRELEASE() {}

void XRPLACEHOLDER(std::string_view name) {
  toolkit::msg_info("Function " + std::string(name) + " suspend from XR_Run");
}

}  // namespace xr::runner
