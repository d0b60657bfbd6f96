// Win32 backend of the toolkit's message boxes: the system's own, modal for
// the whole system, with one OK button and the icon of the box's kind.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/toolkit/toolkit.h"

namespace xr::toolkit {

namespace {

class SystemBoxPresenter : public Presenter {
 public:
  void present(const Box& box) override {
    UINT icon = MB_ICONINFORMATION;
    switch (box.kind) {
      case BoxKind::Information: icon = MB_ICONINFORMATION; break;
      case BoxKind::Stop: icon = MB_ICONSTOP; break;
      case BoxKind::Exclamation: icon = MB_ICONEXCLAMATION; break;
      case BoxKind::Error: icon = MB_ICONERROR; break;
    }
    // Owned by the active window of this thread, if there is one.
    ::MessageBoxA(::GetActiveWindow(), box.text.c_str(), box.caption.c_str(), MB_OK | MB_SYSTEMMODAL | icon);
  }
};

}  // namespace

Presenter& system_presenter() {
  static SystemBoxPresenter presenter;
  return presenter;
}

}  // namespace xr::toolkit
