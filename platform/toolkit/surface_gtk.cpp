// GTK 3 surface of the toolkit model on an X11 desktop: a real top-level
// window for every model window and a real widget for every model control,
// at the model's pixels, as the Win32 surface draws them on Windows.
//
// Window rows and columns are the screen position of the whole window with
// its frame, its width and height the whole window's (the window manager's
// frame is taken off the size GTK is asked for); control positions are
// client pixels of their window. Each control sits in an event box of its
// own with a native X window of exactly the control's rectangle, named after
// the control, so what is on the screen can be read back through X.
//
// The model is the source of truth. Every change it reports is drawn at once,
// and each pump step compares every drawn property with the model again,
// since the libraries also change properties in place. What a real user does
// (a click, a double click, a bound key, the close box, the window manager's
// minimise/maximise/restore) becomes a call of the model posted on its
// message queue, so it runs from the model's pump as a script's input does.
// A list's selection, an edit's text, the focus and a window the user moved
// are written back into the model as they happen.
//
// Linked only into the programs that show windows; it registers itself and
// is chosen at run time when a display is there (see surface.h).
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/gtk_shared.h"
#include "platform/toolkit/rtf.h"
#include "platform/toolkit/desktop_surface.h"

namespace xr::toolkit {
namespace {

// ---------------------------------------------------------------------------
// A container that gives every child exactly the rectangle the model has for
// it (GtkFixed would grow a child to its minimum size), and asks for no size
// of its own: the window's size is the model's.

struct XrFixed {
  GtkFixed parent;
};
struct XrFixedClass {
  GtkFixedClass parent_class;
};

G_DEFINE_TYPE(XrFixed, xr_fixed, GTK_TYPE_FIXED)

const char* const kRectKeys[4] = {"xr-col", "xr-row", "xr-width", "xr-height"};

void set_rect(GtkWidget* child, int col, int row, int width, int height) {
  const int values[4] = {col, row, width, height};
  for (int i = 0; i < 4; ++i) g_object_set_data(G_OBJECT(child), kRectKeys[i], GINT_TO_POINTER(values[i]));
  gtk_widget_queue_resize(child);
}

int rect_value(GtkWidget* child, int i) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(child), kRectKeys[i])); }

void xr_fixed_size_allocate(GtkWidget* widget, GtkAllocation* a) {
  gtk_widget_set_allocation(widget, a);
  GList* kids = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* l = kids; l; l = l->next) {
    GtkWidget* child = GTK_WIDGET(l->data);
    if (!gtk_widget_get_visible(child)) continue;
    GtkRequisition min;
    gtk_widget_get_preferred_size(child, &min, nullptr);  // GTK expects the question before an allocation
    GtkAllocation c{a->x + rect_value(child, 0), a->y + rect_value(child, 1), std::max(1, rect_value(child, 2)),
                    std::max(1, rect_value(child, 3))};
    gtk_widget_size_allocate(child, &c);
  }
  g_list_free(kids);
}

// Its size is the client size the model gives the window ("xr-width",
// "xr-height" of the container itself): the natural size, and the minimum too
// when the user cannot size the window (GTK then sizes it by its content).
void client_size(GtkWidget* fixed, int which, gint* minimum, gint* natural) {
  const int size = std::max(1, rect_value(fixed, which));
  GtkWidget* top = gtk_widget_get_toplevel(fixed);
  const bool fixed_size = GTK_IS_WINDOW(top) && !gtk_window_get_resizable(GTK_WINDOW(top));
  *natural = size;
  *minimum = fixed_size ? size : 1;
}
void xr_fixed_width(GtkWidget* w, gint* minimum, gint* natural) { client_size(w, 2, minimum, natural); }
void xr_fixed_height(GtkWidget* w, gint* minimum, gint* natural) { client_size(w, 3, minimum, natural); }

void xr_fixed_class_init(XrFixedClass* klass) {
  GtkWidgetClass* w = GTK_WIDGET_CLASS(klass);
  w->size_allocate = xr_fixed_size_allocate;
  w->get_preferred_width = xr_fixed_width;
  w->get_preferred_height = xr_fixed_height;
}

void xr_fixed_init(XrFixed*) {}

// ---------------------------------------------------------------------------
// What is drawn.

struct DrawnControl {
  GtkWidget* box = nullptr;     // event box with the control's rectangle and X window
  GtkWidget* widget = nullptr;  // the real control inside
  GtkWidget* focus = nullptr;   // the part that takes the focus
  GtkListStore* store = nullptr;
  ControlKind kind = ControlKind::Label;
  std::string window, name;
  int row = -1, col = -1, width = -1, height = -1;
  std::string caption, text, style, back_style;
  bool visible = false, enabled = true;
  std::vector<std::string> items;
  int value = -1, range_min = 0, range_max = 0;
  Align align = Align::Left;
  GtkCssProvider* css = nullptr;
  GtkCssProvider* back_css = nullptr;
};

// The window manager's frame around a decorated window. Frames differ by the
// window's kind (a window the user cannot size has no handle at the bottom),
// so each window learns its own; a new one starts from the last frame seen.
struct Extents {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const Extents&) const = default;
};
Extents g_frame;

struct DrawnWindow {
  GtkWidget* window = nullptr;
  GtkWidget* fixed = nullptr;
  std::string name;
  std::map<std::string, DrawnControl> controls;  // by upper-case name
  int row = -1, col = -1, width = -1, height = -1;
  std::string title, focused, style;
  bool shown = false, topmost = false, moving = false, decorated = true;
  bool placed = false;  // the real rectangle was the model's once: later moves are the user's
  Extents frame;        // the manager's frame around this window, as last seen or guessed
  WindowState state = WindowState::Normal;
  GtkCssProvider* css = nullptr;
};

std::map<std::string, DrawnWindow>& drawn() {
  static std::map<std::string, DrawnWindow> d;  // by upper-case model name
  return d;
}

// Set while we change widgets ourselves: what GTK then reports is not the
// user's doing.
int g_applying = 0;
struct Applying {
  Applying() { ++g_applying; }
  ~Applying() { --g_applying; }
};

// The last pointer press on a control: a move the model starts from it
// follows that press.
struct Press {
  guint button = 1;
  int x_root = 0, y_root = 0;
  guint32 time = GDK_CURRENT_TIME;
} g_press;

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

const Window* model_window(const std::string& name) {
  const Window* w = find_window(name);
  return w && !w->released ? w : nullptr;
}

DrawnWindow* drawn_of(const std::string& name) {
  auto it = drawn().find(upper(name));
  return it == drawn().end() ? nullptr : &it->second;
}

// Runs a user's doing from the model's queue, if the window is still there.
void post_user(const std::string& window, std::function<void()> call) {
  post([window, call = std::move(call)] {
    if (is_window_defined(window)) call();
  });
}

void post_pointer(const std::string& window, const std::string& control, Pointer what) {
  post_user(window, [window, control, what] {
    if (find_control(window, control)) user_pointer(window, control, what);
  });
}

// ---------------------------------------------------------------------------
// Styles: fonts and colours as CSS on the widget they belong to.

std::string rgb_css(const Rgb& c) {
  return "rgb(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + ")";
}

std::string font_css(const Font& f) {
  std::string out;
  if (!f.name.empty()) out += "font-family:\"" + utf8_of_cp1252(f.name) + "\";";
  if (f.size > 0) {
    char size[32];
    std::snprintf(size, sizeof size, "font-size:%.2fpt;", f.size);
    out += size;
  }
  if (f.bold) out += "font-weight:bold;";
  if (f.italic) out += "font-style:italic;";
  return out;
}

// Replaces the widget's own style by `css` (a rule body) when it changed.
void restyle(GtkWidget* widget, GtkCssProvider*& provider, std::string& applied, const std::string& css) {
  if (css == applied && provider) return;
  if (!provider) {
    provider = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  const std::string rule = "* {" + css + "}";
  gtk_css_provider_load_from_data(provider, rule.c_str(), -1, nullptr);
  applied = css;
}

// The toolkit's controls are as small as the model says: the theme's
// paddings and minimum sizes would make them larger than their rectangles.
void install_base_style() {
  static bool done = false;
  if (done) return;
  done = true;
  GtkCssProvider* p = gtk_css_provider_new();
  const char* css =
      "button, entry, progressbar, progress, trough, scrolledwindow, treeview {"
      " min-height:0; min-width:0; }"
      "button { padding:0 4px; }"
      "entry { padding:0 2px; }"
      "progressbar trough, progressbar progress { min-height:4px; }";
  gtk_css_provider_load_from_data(p, css, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(p),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// ---------------------------------------------------------------------------
// Signals of the widgets: what the user does.

struct ControlRef {
  std::string window, name;
};

void free_ref(gpointer data, GClosure*) { delete static_cast<ControlRef*>(data); }

template <class F>
void connect(GtkWidget* widget, const char* signal, F callback, const DrawnControl& x) {
  g_signal_connect_data(widget, signal, G_CALLBACK(callback), new ControlRef{x.window, x.name}, free_ref,
                        GConnectFlags(0));
}

DrawnControl* drawn_control(const ControlRef& ref) {
  DrawnWindow* d = drawn_of(ref.window);
  if (!d) return nullptr;
  auto it = d->controls.find(upper(ref.name));
  return it == d->controls.end() ? nullptr : &it->second;
}

void on_button_clicked(GtkButton*, gpointer data) {
  if (g_applying) return;
  const auto* ref = static_cast<ControlRef*>(data);
  post_pointer(ref->window, ref->name, Pointer::Click);
}

// Labels and the media control: the press (a drag handle's action), the
// double click and the click.
gboolean on_box_press(GtkWidget*, GdkEventButton* e, gpointer data) {
  const auto* ref = static_cast<ControlRef*>(data);
  if (e->button != 1) return FALSE;
  const Control* c = find_control(ref->window, ref->name);
  if (!c) return FALSE;
  if (e->type == GDK_2BUTTON_PRESS) {
    post_pointer(ref->window, ref->name, Pointer::DblClick);
    return TRUE;
  }
  if (e->type == GDK_BUTTON_PRESS && c->on_drag) {
    g_press = {e->button, static_cast<int>(e->x_root), static_cast<int>(e->y_root), e->time};
    post_pointer(ref->window, ref->name, Pointer::Drag);
    return TRUE;
  }
  return FALSE;
}

gboolean on_box_release(GtkWidget*, GdkEventButton* e, gpointer data) {
  const auto* ref = static_cast<ControlRef*>(data);
  if (e->button != 1) return FALSE;
  if (DrawnControl* x = drawn_control(*ref); x && x->kind != ControlKind::Label && x->kind != ControlKind::Player)
    return FALSE;
  post_pointer(ref->window, ref->name, Pointer::Click);
  return FALSE;
}

gboolean on_list_press(GtkWidget*, GdkEventButton* e, gpointer data) {
  const auto* ref = static_cast<ControlRef*>(data);
  // The first press has chosen the item already: the double click is on it.
  if (e->button == 1 && e->type == GDK_2BUTTON_PRESS) post_pointer(ref->window, ref->name, Pointer::DblClick);
  return FALSE;
}

void on_list_selection(GtkTreeSelection* selection, gpointer data) {
  if (g_applying) return;
  const auto* ref = static_cast<ControlRef*>(data);
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  int value = 0;
  if (gtk_tree_selection_get_selected(selection, &model, &iter)) {
    GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
    value = gtk_tree_path_get_indices(path)[0] + 1;
    gtk_tree_path_free(path);
  }
  if (Control* c = find_control(ref->window, ref->name)) c->value = value;
  if (DrawnControl* x = drawn_control(*ref)) x->value = value;
}

void on_entry_changed(GtkEditable* editable, gpointer data) {
  if (g_applying) return;
  const auto* ref = static_cast<ControlRef*>(data);
  const std::string text = cp1252_of_utf8(gtk_entry_get_text(GTK_ENTRY(editable)));
  if (Control* c = find_control(ref->window, ref->name)) c->text = text;
  if (DrawnControl* x = drawn_control(*ref)) x->text = text;
}

// The control's event box gets an X window of its own, named after the
// control, once it exists.
void on_box_realize(GtkWidget* box, gpointer data) {
  const auto* ref = static_cast<ControlRef*>(data);
  GdkWindow* gw = gtk_widget_get_window(box);
  if (!gw || !gdk_window_ensure_native(gw)) return;
  XStoreName(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), ref->name.c_str());
}

// ---------------------------------------------------------------------------
// Keys.

struct KeyRow {
  guint keyval;
  int vk;
};
constexpr KeyRow kKeys[] = {
    {GDK_KEY_BackSpace, 8},  {GDK_KEY_Tab, 9},        {GDK_KEY_ISO_Left_Tab, 9}, {GDK_KEY_Return, 13},
    {GDK_KEY_KP_Enter, 13},  {GDK_KEY_Pause, 19},     {GDK_KEY_Escape, 27},      {GDK_KEY_space, 32},
    {GDK_KEY_Page_Up, 33},   {GDK_KEY_Page_Down, 34}, {GDK_KEY_End, 35},         {GDK_KEY_Home, 36},
    {GDK_KEY_Left, 37},      {GDK_KEY_Up, 38},        {GDK_KEY_Right, 39},       {GDK_KEY_Down, 40},
    {GDK_KEY_Insert, 45},    {GDK_KEY_Delete, 46},    {GDK_KEY_KP_Multiply, 106}, {GDK_KEY_KP_Add, 107},
    {GDK_KEY_KP_Subtract, 109}, {GDK_KEY_KP_Decimal, 110}, {GDK_KEY_KP_Divide, 111}, {GDK_KEY_Caps_Lock, 20},
};

// The virtual-key code of a key as it is without modifiers (Shift+1 is the
// key 1, Shift+a the key A).
int vk_of(const GdkEventKey* e) {
  guint keyval = e->keyval;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  guint plain = 0;
  if (gdk_keymap_translate_keyboard_state(keymap, e->hardware_keycode, GdkModifierType(0), e->group, &plain,
                                          nullptr, nullptr, nullptr))
    keyval = plain;
  keyval = gdk_keyval_to_upper(keyval);
  if ((keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) || (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9))
    return static_cast<int>(keyval);
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return kVkF1 + static_cast<int>(keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return 96 + static_cast<int>(keyval - GDK_KEY_KP_0);
  for (const KeyRow& row : kKeys)
    if (row.keyval == keyval) return row.vk;
  return -1;
}

// A key bound in the key table of the model's active window runs its action
// (from the model's queue) and goes no further; every other key is the
// widget's (Tab and arrows between and in the controls, Space and Enter on a
// button).
gboolean on_key(GtkWidget*, GdkEventKey* e, gpointer data) {
  const std::string name = static_cast<const char*>(data);
  const Window* w = model_window(name);
  if (!w || active_window() != w->name()) return FALSE;
  const int vk = vk_of(e);
  if (vk < 0) return FALSE;
  int mods = 0;
  if (e->state & GDK_SHIFT_MASK) mods |= kModShift;
  if (e->state & GDK_CONTROL_MASK) mods |= kModControl;
  if (e->state & GDK_MOD1_MASK) mods |= kModAlt;
  if (!w->keys.count({vk, mods})) return FALSE;
  const std::string window = w->name();
  post_user(window, [window, vk, mods] { press_key(window, vk, mods); });
  return TRUE;
}

void on_caps_changed(GdkKeymap* keymap, gpointer) { set_caps_lock(gdk_keymap_get_caps_lock_state(keymap)); }

// ---------------------------------------------------------------------------
// Window signals.

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  const std::string name = static_cast<const char*>(data);
  post_user(name, [name] { close_window(name); });
  return TRUE;  // the model releases the window, and so destroys it
}

// The window manager's minimise, maximise and restore: the model follows
// when its state is not already the one the window now has.
gboolean on_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
  const std::string name = static_cast<const char*>(data);
  const Window* w = model_window(name);
  if (!w || !(e->changed_mask & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED))) return FALSE;
  const bool iconified = e->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  const bool maximized = e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  const WindowState now = iconified ? WindowState::Minimized
                          : maximized ? WindowState::Maximized
                                      : WindowState::Normal;
  if (DrawnWindow* d = drawn_of(name)) d->state = now;
  if (now == w->state) return FALSE;
  if (now == WindowState::Minimized) post_user(name, [name] { minimize_window(name); });
  if (now == WindowState::Maximized) post_user(name, [name] { maximize_window(name); });
  if (now == WindowState::Normal) post_user(name, [name] { restore_window(name); });
  return FALSE;
}

// The frame as the window manager drew it: its outer rectangle.
bool frame_rect(GtkWidget* window, GdkRectangle* frame, GdkRectangle* client) {
  GdkWindow* gw = gtk_widget_get_window(window);
  if (!gw || !gtk_widget_get_mapped(window)) return false;
  gdk_window_get_frame_extents(gw, frame);
  gdk_window_get_origin(gw, &client->x, &client->y);
  client->width = gdk_window_get_width(gw);
  client->height = gdk_window_get_height(gw);
  return true;
}

// A window moved or sized: a frame other than the one its size was reckoned
// with is learnt and the window placed again; once the window stood where
// the model has it, a move that is not ours is the user's, and the model
// takes the place.
gboolean on_configure(GtkWidget* window, GdkEvent*, gpointer data) {
  const std::string name = static_cast<const char*>(data);
  DrawnWindow* d = drawn_of(name);
  GdkRectangle frame, client;
  if (!d || !frame_rect(window, &frame, &client)) return FALSE;
  if (d->decorated && frame.width > client.width) {
    const Extents e{client.x - frame.x, frame.x + frame.width - client.x - client.width, client.y - frame.y,
                    frame.y + frame.height - client.y - client.height};
    g_frame = e;
    if (!(e == d->frame)) {
      d->frame = e;
      d->row = -1;  // placed again, at the next pump, with its own frame
      return FALSE;
    }
  }
  Window* w = find_window(name);
  if (!w || w->released || w->state != WindowState::Normal || d->state != WindowState::Normal) return FALSE;
  const bool at_model =
      frame.x == w->col() && frame.y == w->row() && frame.width == w->width() && frame.height == w->height();
  if (at_model) {
    d->placed = true;
    return FALSE;
  }
  if (!d->placed || g_applying) return FALSE;
  w->spec.col = d->col = frame.x;
  w->spec.row = d->row = frame.y;
  w->spec.width = d->width = frame.width;
  w->spec.height = d->height = frame.height;
  return FALSE;
}

void on_set_focus(GtkWindow*, GtkWidget* widget, gpointer data) {
  if (g_applying || !widget) return;
  const std::string name = static_cast<const char*>(data);
  DrawnWindow* d = drawn_of(name);
  Window* w = find_window(name);
  if (!d || !w || w->released) return;
  for (auto& [key, x] : d->controls) {
    if (x.focus != widget && x.widget != widget) continue;
    if (upper(w->focused) != key) w->focused = x.name;
    d->focused = x.name;
    return;
  }
}

// ---------------------------------------------------------------------------
// Drawing the model.

void create_control(DrawnWindow& d, const Control& c) {
  DrawnControl x;
  x.kind = c.kind;
  x.window = d.name;
  x.name = c.name;
  x.box = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(x.box), TRUE);
  gtk_widget_set_name(x.box, c.name.c_str());
  switch (c.kind) {
    case ControlKind::Label:
      x.widget = gtk_label_new("");
      gtk_label_set_line_wrap(GTK_LABEL(x.widget), TRUE);
      gtk_label_set_line_wrap_mode(GTK_LABEL(x.widget), PANGO_WRAP_WORD_CHAR);
      gtk_label_set_yalign(GTK_LABEL(x.widget), 0);
      break;
    case ControlKind::Button:
      x.widget = gtk_button_new_with_label("");
      x.focus = x.widget;
      break;
    case ControlKind::ListBox: {
      x.store = gtk_list_store_new(1, G_TYPE_STRING);
      GtkWidget* tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(x.store));
      g_object_unref(x.store);  // the view keeps it
      gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tree), FALSE);
      gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(tree), -1, "", gtk_cell_renderer_text_new(),
                                                  "text", 0, nullptr);
      x.widget = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(x.widget), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
      gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(x.widget), GTK_SHADOW_IN);
      gtk_container_add(GTK_CONTAINER(x.widget), tree);
      x.focus = tree;
      break;
    }
    case ControlKind::ProgressBar: x.widget = gtk_progress_bar_new(); break;
    case ControlKind::RichEdit: {
      GtkWidget* view = gtk_text_view_new();
      gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
      x.widget = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(x.widget), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
      gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(x.widget), GTK_SHADOW_IN);
      gtk_container_add(GTK_CONTAINER(x.widget), view);
      x.focus = view;
      break;
    }
    case ControlKind::Player: {
      // No media device behind it: the control says so in its place.
      x.widget = gtk_label_new("Media player: device not installed");
      gtk_label_set_line_wrap(GTK_LABEL(x.widget), TRUE);
      break;
    }
    case ControlKind::Edit:
      x.widget = gtk_entry_new();
      x.focus = x.widget;
      break;
  }
  gtk_container_add(GTK_CONTAINER(x.box), x.widget);
  gtk_widget_show_all(x.widget);
  gtk_widget_add_events(x.box, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  connect(x.box, "realize", on_box_realize, x);
  if (c.kind == ControlKind::Label || c.kind == ControlKind::Player) {
    connect(x.box, "button-press-event", on_box_press, x);
    connect(x.box, "button-release-event", on_box_release, x);
  }
  if (c.kind == ControlKind::Button) connect(x.widget, "clicked", on_button_clicked, x);
  if (c.kind == ControlKind::ListBox) {
    connect(x.focus, "button-press-event", on_list_press, x);
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(x.focus));
    g_signal_connect_data(sel, "changed", G_CALLBACK(on_list_selection), new ControlRef{x.window, x.name},
                          free_ref, GConnectFlags(0));
  }
  if (c.kind == ControlKind::Edit) connect(x.widget, "changed", on_entry_changed, x);
  set_rect(x.box, c.col, c.row, c.width, c.height);
  gtk_container_add(GTK_CONTAINER(d.fixed), x.box);
  d.controls[upper(c.name)] = std::move(x);
}

float xalign_of(Align a) { return a == Align::Center ? 0.5f : a == Align::Right ? 1.0f : 0.0f; }

// Draws one control as the model has it now.
void sync_control(const Window& w, const Control& c, DrawnControl& x) {
  Applying applying;
  if (c.row != x.row || c.col != x.col || c.width != x.width || c.height != x.height) {
    set_rect(x.box, c.col, c.row, c.width, c.height);
    x.row = c.row, x.col = c.col, x.width = c.width, x.height = c.height;
  }
  // The control's font and colour, else its window's font; the background
  // is the control's, else its window's, else the theme's.
  const Font& font = c.font.name.empty() && c.font.size <= 0 ? w.spec.font : c.font;
  std::string style = font_css(font);
  if (c.font_color) style += "color:" + rgb_css(*c.font_color) + ";";
  restyle(x.widget, x.css, x.style, style);
  const std::optional<Rgb> back = c.back_color ? c.back_color : w.spec.back_color;
  std::string back_style = back ? "background-color:" + rgb_css(*back) + ";" : "background-color:@theme_bg_color;";
  if (c.kind == ControlKind::Player) back_style = "background-color:black;color:white;";
  restyle(x.box, x.back_css, x.back_style, back_style);
  if (c.kind == ControlKind::Label && (c.caption != x.caption || c.align != x.align)) {
    gtk_label_set_text(GTK_LABEL(x.widget), utf8_of_cp1252(line_ends(c.caption)).c_str());
    gtk_label_set_xalign(GTK_LABEL(x.widget), xalign_of(c.align));
    gtk_label_set_justify(GTK_LABEL(x.widget), c.align == Align::Center  ? GTK_JUSTIFY_CENTER
                                               : c.align == Align::Right ? GTK_JUSTIFY_RIGHT
                                                                         : GTK_JUSTIFY_LEFT);
    x.caption = c.caption;
    x.align = c.align;
  }
  if (c.kind == ControlKind::Button && c.caption != x.caption) {
    gtk_button_set_label(GTK_BUTTON(x.widget), utf8_of_cp1252(c.caption).c_str());
    x.caption = c.caption;
  }
  if (c.kind == ControlKind::Edit && c.text != x.text) {
    gtk_entry_set_text(GTK_ENTRY(x.widget), utf8_of_cp1252(c.text).c_str());
    x.text = c.text;
  }
  if (c.kind == ControlKind::RichEdit && c.text != x.text) {
    // The control holds RTF source; the view shows its text.
    const std::string plain = c.text.rfind("{\\rtf", 0) == 0 ? rtf::plain_text(rtf::read(c.text)) : c.text;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(x.focus));
    gtk_text_buffer_set_text(buffer, utf8_of_cp1252(line_ends(plain)).c_str(), -1);
    x.text = c.text;
  }
  if (c.kind == ControlKind::ListBox) {
    GtkTreeView* tree = GTK_TREE_VIEW(x.focus);
    if (c.items != x.items) {
      gtk_list_store_clear(x.store);
      for (const std::string& item : c.items) {
        GtkTreeIter iter;
        gtk_list_store_append(x.store, &iter);
        gtk_list_store_set(x.store, &iter, 0, utf8_of_cp1252(item).c_str(), -1);
      }
      x.items = c.items;
      x.value = -1;
    }
    if (c.value != x.value) {
      GtkTreeSelection* sel = gtk_tree_view_get_selection(tree);
      if (c.value >= 1 && c.value <= static_cast<int>(c.items.size())) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(c.value - 1, -1);
        gtk_tree_selection_select_path(sel, path);
        gtk_tree_view_set_cursor(tree, path, nullptr, FALSE);
        gtk_tree_path_free(path);
      } else {
        gtk_tree_selection_unselect_all(sel);
      }
      x.value = c.value;
    }
  }
  if (c.kind == ControlKind::ProgressBar &&
      (c.value != x.value || c.range_min != x.range_min || c.range_max != x.range_max)) {
    const double span = c.range_max - c.range_min;
    const double f = span > 0 ? (c.value - c.range_min) / span : 0;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(x.widget), std::clamp(f, 0.0, 1.0));
    x.value = c.value, x.range_min = c.range_min, x.range_max = c.range_max;
  }
  if (c.enabled != x.enabled) {
    gtk_widget_set_sensitive(x.box, c.enabled);
    x.enabled = c.enabled;
  }
  if (c.visible != x.visible) {
    gtk_widget_set_visible(x.box, c.visible);
    x.visible = c.visible;
  }
}

GtkWindow* owner_of(const Window& w) {
  if (w.spec.kind == WindowKind::Main || w.parent.empty()) return nullptr;
  DrawnWindow* d = drawn_of(w.parent);
  return d ? GTK_WINDOW(d->window) : nullptr;
}

// Draws one window and its controls as the model has them now.
void sync_window(const Window& w) {
  DrawnWindow* dp = drawn_of(w.name());
  if (!dp || !dp->window) return;
  DrawnWindow& d = *dp;
  Applying applying;
  GtkWindow* gw = GTK_WINDOW(d.window);
  // Controls first, so a window appears with its content.
  for (const Control& c : w.controls) {
    auto x = d.controls.find(upper(c.name));
    if (x == d.controls.end()) {
      create_control(d, c);
      x = d.controls.find(upper(c.name));
    }
    sync_control(w, c, x->second);
  }
  if (w.spec.title != d.title) {
    gtk_window_set_title(gw, utf8_of_cp1252(w.spec.title).c_str());
    d.title = w.spec.title;
  }
  if (w.spec.topmost != d.topmost) {
    gtk_window_set_keep_above(gw, w.spec.topmost);
    d.topmost = w.spec.topmost;
  }
  restyle(d.window, d.css, d.style,
          w.spec.back_color ? "background-color:" + rgb_css(*w.spec.back_color) + ";" : std::string());
  const bool show = w.activated && w.visible && !w.released;
  if (w.state == WindowState::Normal &&
      (w.row() != d.row || w.col() != d.col || w.width() != d.width || w.height() != d.height)) {
    // GTK sizes the client area; the frame is the window manager's.
    const Extents e = d.decorated ? d.frame : Extents{};
    const int width = std::max(1, w.width() - e.left - e.right), height = std::max(1, w.height() - e.top - e.bottom);
    set_rect(d.fixed, 0, 0, width, height);
    gtk_window_move(gw, w.col(), w.row());
    gtk_window_resize(gw, width, height);
    d.row = w.row(), d.col = w.col(), d.width = w.width(), d.height = w.height();
    d.placed = false;
  }
  if (show && (!d.shown || w.state != d.state)) {
    if (!d.shown && w.spec.kind == WindowKind::Modal) gtk_window_set_modal(gw, TRUE);
    switch (w.state) {
      case WindowState::Minimized: gtk_window_iconify(gw); break;
      case WindowState::Maximized:
        gtk_window_deiconify(gw);
        gtk_window_maximize(gw);
        break;
      case WindowState::Normal:
        gtk_window_deiconify(gw);
        gtk_window_unmaximize(gw);
        break;
    }
    if (!d.shown) gtk_widget_show(d.window);
    d.shown = true;
    d.state = w.state;
    d.focused = "\x01";  // place the focus again
  } else if (!show && d.shown) {
    gtk_widget_hide(d.window);
    d.shown = false;
  }
  // The window manager's move: the window follows the pointer from the press
  // that asked for it until the button is released.
  if (w.moving && !d.moving && d.shown)
    gtk_window_begin_move_drag(gw, static_cast<gint>(g_press.button), g_press.x_root, g_press.y_root, g_press.time);
  d.moving = w.moving;
  // The focus: the model's choice when it changed, else the user's.
  if (d.shown && active_window() == w.name() && w.focused != d.focused) {
    auto x = d.controls.find(upper(w.focused));
    if (x != d.controls.end() && x->second.focus)
      gtk_widget_grab_focus(x->second.focus);
    else
      gtk_window_set_focus(gw, nullptr);
    d.focused = w.focused;
  }
}

void sync_all() {
  std::vector<std::string> keys;
  for (const auto& [key, d] : drawn()) keys.push_back(key);
  for (const std::string& key : keys) {
    auto it = drawn().find(key);
    if (it == drawn().end()) continue;
    if (const Window* w = model_window(it->second.name)) sync_window(*w);
  }
}

bool dispatch_pending() {
  bool any = false;
  while (gtk_events_pending()) {
    gtk_main_iteration_do(FALSE);
    any = true;
  }
  return any;
}

gboolean wake(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

class GtkSurface : public Surface {
 public:
  void window_defined(const Window& w) override {
    install_base_style();
    Applying applying;
    DrawnWindow d;
    d.name = w.name();
    d.decorated = w.spec.caption;
    d.frame = g_frame;
    d.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gw = GTK_WINDOW(d.window);
    // The model's name as the X window's class, so the window can be found.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // kept for exactly that
    gtk_window_set_wmclass(gw, w.name().c_str(), "XR");
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_set_role(gw, w.name().c_str());
    gtk_window_set_decorated(gw, w.spec.caption);
    gtk_window_set_resizable(gw, w.spec.resizable);
    gtk_window_set_deletable(gw, w.spec.sysmenu);
    gtk_window_set_gravity(gw, GDK_GRAVITY_NORTH_WEST);
    if (GtkWindow* owner = owner_of(w)) gtk_window_set_transient_for(gw, owner);
    if (!w.spec.maxbutton || !w.spec.minbutton || !w.spec.sysmenu)
      gtk_window_set_type_hint(gw, w.spec.maxbutton || w.spec.minbutton ? GDK_WINDOW_TYPE_HINT_NORMAL
                                                                        : GDK_WINDOW_TYPE_HINT_DIALOG);
    d.fixed = GTK_WIDGET(g_object_new(xr_fixed_get_type(), nullptr));
    gtk_container_add(GTK_CONTAINER(d.window), d.fixed);
    gtk_widget_show(d.fixed);
    // Signals carry the model's name, kept in the window's own data.
    char* name = g_strdup(w.name().c_str());
    g_object_set_data_full(G_OBJECT(d.window), "xr-name", name, g_free);
    g_signal_connect(d.window, "key-press-event", G_CALLBACK(on_key), name);
    g_signal_connect(d.window, "delete-event", G_CALLBACK(on_delete), name);
    g_signal_connect(d.window, "window-state-event", G_CALLBACK(on_state), name);
    g_signal_connect(d.window, "configure-event", G_CALLBACK(on_configure), name);
    g_signal_connect(d.window, "set-focus", G_CALLBACK(on_set_focus), name);
    drawn()[upper(w.name())] = std::move(d);
  }
  void window_changed(const Window& w) override { sync_window(w); }
  void window_released(const Window& w) override {
    auto it = drawn().find(upper(w.name()));
    if (it == drawn().end()) return;
    GtkWidget* window = it->second.window;
    drawn().erase(it);
    Applying applying;
    if (window) gtk_widget_destroy(window);
    dispatch_pending();  // the window goes from the screen now, not at the next wait
  }
  // A control is drawn with its window's other properties (its font may be
  // the window's).
  void control_defined(const Window& w, const Control&) override { sync_window(w); }
  void control_changed(const Window& w, const Control&) override { sync_window(w); }
  void control_released(const Window& w, const Control& c) override {
    DrawnWindow* d = drawn_of(w.name());
    if (!d) return;
    auto x = d->controls.find(upper(c.name));
    if (x == d->controls.end()) return;
    GtkWidget* box = x->second.box;
    d->controls.erase(x);
    Applying applying;
    if (box) gtk_widget_destroy(box);
  }
  bool pump(double wait_seconds) override {
    sync_all();
    if (dispatch_pending()) return true;
    if (wait_seconds == 0) return false;
    bool woken = false;
    guint timer = 0;
    if (wait_seconds > 0)
      timer = g_timeout_add(static_cast<guint>(std::ceil(wait_seconds * 1000)), wake, &woken);
    gtk_main_iteration_do(TRUE);
    if (timer && !woken) g_source_remove(timer);
    dispatch_pending();
    return true;
  }
  bool user_can_answer(const Window& w) const override {
    auto it = drawn().find(upper(w.name()));
    return it != drawn().end() && it->second.window && gtk_widget_get_visible(it->second.window);
  }
  DesktopStart desktop_start() const override {
    DesktopStart s;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) {
      GdkRectangle geometry, work;
      gdk_monitor_get_geometry(monitor, &geometry);
      gdk_monitor_get_workarea(monitor, &work);
      s.screen_width = geometry.width, s.screen_height = geometry.height;
      s.work_width = work.width, s.work_height = work.height;
    }
    s.caps_lock = gdk_keymap_get_caps_lock_state(gdk_keymap_get_for_display(display));
    return s;
  }
};

}  // namespace

GtkWindow* gtk_active_toplevel() {
  DrawnWindow* d = drawn_of(active_window());
  return d && d->shown ? GTK_WINDOW(d->window) : nullptr;
}

namespace {

DesktopSurface open_gtk() {
  // Only X11 can place top-level windows where the model has them.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return {};
  static GtkSurface surface;
  g_signal_connect(gdk_keymap_get_for_display(gdk_display_get_default()), "state-changed",
                   G_CALLBACK(on_caps_changed), nullptr);
  return {&surface, gtk_box_presenter(), gtk_system_clipboard()};
}

const bool registered = (register_desktop_surface(open_gtk), true);

}  // namespace
}  // namespace xr::toolkit
