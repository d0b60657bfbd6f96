// Message boxes of the GTK surface: a GTK message dialog, modal, kept above
// the program's windows, with the one OK button and the icon of the box's
// kind; it returns when the user pressed OK (or closed it). Windows shown
// and trace lines still go where the standard-error presenter sends them.
#include <gtk/gtk.h>

#include "platform/toolkit/gtk_shared.h"
#include "platform/toolkit/desktop_surface.h"

namespace xr::toolkit {
namespace {

class GtkBoxPresenter : public Presenter {
 public:
  void present(const Box& box) override {
    const GtkMessageType type = box.kind == BoxKind::Information   ? GTK_MESSAGE_INFO
                                : box.kind == BoxKind::Exclamation ? GTK_MESSAGE_WARNING
                                                                   : GTK_MESSAGE_ERROR;
    GtkWidget* dialog = gtk_message_dialog_new(gtk_active_toplevel(), GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK,
                                               "%s", utf8_of_cp1252(line_ends(box.text)).c_str());
    GtkWindow* w = GTK_WINDOW(dialog);
    // The class names the box for whoever looks for it on the display (the
    // call is kept for that, deprecated or not).
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(w, "XR_BOX", "XR");
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_set_title(w, utf8_of_cp1252(box.caption).c_str());
    gtk_window_set_keep_above(w, TRUE);
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
  void window_shown(const Window& window) override { stderr_presenter().window_shown(window); }
  void trace(std::string_view line) override { stderr_presenter().trace(line); }
};

}  // namespace

Presenter* gtk_box_presenter() {
  static GtkBoxPresenter presenter;
  return &presenter;
}

}  // namespace xr::toolkit
