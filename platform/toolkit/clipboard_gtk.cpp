// The clipboard of the X display for the GTK surface. The program's content
// is offered with targets other programs know: a text ("CF_TEXT") as the
// display's text targets (UTF-8 and the older ones), a rich text ("Rich Text
// Format") under that name and as text/rtf, text/richtext and
// application/rtf, any other format under its own name. What another
// program copies is read back into those formats: its text with the
// terminating zero byte a "CF_TEXT" text carries, its RTF as the bytes it
// gives.
#include <gtk/gtk.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/gtk_shared.h"
#include "platform/toolkit/desktop_surface.h"

namespace xr::toolkit {
namespace {

constexpr const char* kRtfTargets[] = {"Rich Text Format", "text/rtf", "text/richtext", "application/rtf"};
constexpr guint kText = 1, kRtf = 2, kOther = 3;

GtkClipboard* board() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

class XClipboard : public SystemClipboard {
 public:
  void offer(const std::map<std::string, std::string>& content) override {
    if (content.empty()) {
      if (owned_) gtk_clipboard_clear(board());
      owned_ = false;
      return;
    }
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    others_.clear();
    for (const auto& [format, data] : content) {
      if (format == kClipboardText) {
        gtk_target_list_add_text_targets(list, kText);
      } else if (format == kClipboardRtf) {
        for (const char* t : kRtfTargets) gtk_target_list_add(list, gdk_atom_intern(t, FALSE), 0, kRtf);
      } else {
        gtk_target_list_add(list, gdk_atom_intern(format.c_str(), FALSE), 0, kOther + others_.size());
        others_.push_back(format);
      }
    }
    gint n = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &n);
    content_ = content;
    // Taking the clipboard again ends our earlier offer first (clear runs).
    if (gtk_clipboard_set_with_data(board(), targets, static_cast<guint>(n), give, cleared, this)) owned_ = true;
    gtk_target_table_free(targets, n);
    gtk_target_list_unref(list);
  }

  std::optional<std::map<std::string, std::string>> foreign() override {
    if (owned_) return std::nullopt;
    GdkAtom* targets = nullptr;
    gint n = 0;
    if (!gtk_clipboard_wait_for_targets(board(), &targets, &n)) return std::nullopt;
    std::map<std::string, std::string> theirs;
    if (gtk_targets_include_text(targets, n))
      if (gchar* text = gtk_clipboard_wait_for_text(board())) {
        theirs[std::string(kClipboardText)] = cp1252_of_utf8(text) + std::string(1, '\0');
        g_free(text);
      }
    for (const char* name : kRtfTargets) {
      const GdkAtom atom = gdk_atom_intern(name, FALSE);
      bool offered = false;
      for (gint i = 0; i < n; ++i) offered = offered || targets[i] == atom;
      if (!offered) continue;
      if (GtkSelectionData* data = gtk_clipboard_wait_for_contents(board(), atom)) {
        const gint length = gtk_selection_data_get_length(data);
        if (length >= 0) {
          std::string rtf(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                          static_cast<size_t>(length));
          // An RTF text carries its zero in the model, as on the system with
          // registered formats.
          if (rtf.empty() || rtf.back() != '\0') rtf += '\0';
          theirs[std::string(kClipboardRtf)] = rtf;
        }
        gtk_selection_data_free(data);
        break;
      }
    }
    g_free(targets);
    if (theirs.empty()) return std::nullopt;
    return theirs;
  }

 private:
  static void give(GtkClipboard*, GtkSelectionData* out, guint info, gpointer self) {
    auto* me = static_cast<XClipboard*>(self);
    auto bytes = [](std::string s, bool strip_zero) {
      if (strip_zero)
        while (!s.empty() && s.back() == '\0') s.pop_back();
      return s;
    };
    if (info == kText) {
      const std::string text = utf8_of_cp1252(bytes(me->content_[std::string(kClipboardText)], true));
      gtk_selection_data_set_text(out, text.c_str(), static_cast<gint>(text.size()));
      return;
    }
    std::string data;
    if (info == kRtf) data = bytes(me->content_[std::string(kClipboardRtf)], true);
    if (info >= kOther && info - kOther < me->others_.size()) data = me->content_[me->others_[info - kOther]];
    gtk_selection_data_set(out, gtk_selection_data_get_target(out), 8, reinterpret_cast<const guchar*>(data.data()),
                           static_cast<gint>(data.size()));
  }
  static void cleared(GtkClipboard*, gpointer self) { static_cast<XClipboard*>(self)->owned_ = false; }

  std::map<std::string, std::string> content_;
  std::vector<std::string> others_;
  bool owned_ = false;
};

}  // namespace

SystemClipboard* gtk_system_clipboard() {
  static XClipboard clipboard;
  return &clipboard;
}

}  // namespace xr::toolkit
