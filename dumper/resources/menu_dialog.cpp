// Menus (MENU and MENUEX) and dialogs (DIALOG and DIALOGEX) as resource script.
// Every read goes through the resource's own view, so a template whose counts
// or terminators run past its data ends in ReadOutside, which the renderer
// dispatch turns into one error line.
#include <string>
#include <vector>

#include "dumper/output.h"
#include "dumper/resources/resources.h"

namespace binspy {

namespace {

constexpr std::uint16_t kMenuPopup = 0x10;
constexpr std::uint16_t kMenuExPopup = 0x01;
constexpr std::uint16_t kMenuLast = 0x80;
constexpr std::uint32_t kDialogFontBit = 0x40;

struct ControlClass {
    std::uint16_t ordinal;
    const char* name;
};
constexpr ControlClass kControlClasses[] = {
    {0x80, "Button"}, {0x81, "Edit"},      {0x82, "Static"},
    {0x83, "Listbox"}, {0x84, "Scrollbar"}, {0x85, "Combobox"},
};

std::string control_class_name(std::uint16_t ordinal) {
    for (const auto& c : kControlClasses)
        if (c.ordinal == ordinal) return c.name;
    return "???";
}

void indent(int blanks) {
    for (int i = 0; i < blanks; ++i) out().put(' ');
}

constexpr std::size_t kMaxMenuDepth = 64;
struct MenuTooDeep {};

// The open popups of a menu being printed: whether each one's own item carried
// the last-item flag, so that closing it also ends its parent's list.
class MenuNesting {
public:
    int level() const { return static_cast<int>(open_.size()); }
    // Opens a popup: its heading line (printed by heading at the new level's
    // indentation) and the BEGIN of its list.
    template <class Heading> void open_popup(bool popup_is_last, Heading heading) {
        open(popup_is_last);
        indent(level() * 4);
        heading();
        indent(level() * 4);
        out().write("BEGIN\n");
    }
    // Called after an item with the last-item flag; returns true when the top
    // list has ended.
    bool close_lists() {
        for (;;) {
            if (open_.empty()) return true;
            indent(level() * 4);
            out().write("END\n");
            bool parent_ends = open_.back();
            open_.pop_back();
            if (!parent_ends) return false;
        }
    }

private:
    // Each level indents every line below it by four more blanks, so a
    // template of nothing but nested popups would print output that grows with
    // the square of its size. No menu a script writes comes near this depth;
    // deeper nesting is treated as damage.
    void open(bool popup_is_last) {
        if (open_.size() >= kMaxMenuDepth) throw MenuTooDeep();
        open_.push_back(popup_is_last);
    }

    std::vector<bool> open_;
};

void render_standard_menu(const ResourceName& name, const ByteView& data) {
    out().print("\n%s MENU\nBEGIN\n", name_text(name).c_str());
    MenuNesting nesting;
    std::uint64_t pos = 4;
    for (;;) {
        std::uint16_t flags = data.u16(pos);
        if (flags & kMenuPopup) {
            std::u16string text = read_utf16z(data, pos + 2);
            pos = skip_utf16z(data, pos + 2);
            nesting.open_popup((flags & kMenuLast) != 0,
                               [&] { out().print("POPUP \"%s\"\n", escape_utf16(text).c_str()); });
            continue;
        }
        std::uint16_t id = data.u16(pos + 2);
        std::u16string text = read_utf16z(data, pos + 4);
        pos = skip_utf16z(data, pos + 4);
        indent(nesting.level() * 4);
        if (flags == 0 && id == 0 && text.empty())
            out().write("    MENUITEM SEPARATOR\n");
        else
            out().print("    MENUITEM \"%s\", %hu\n", escape_utf16(text).c_str(), id);
        if ((flags & kMenuLast) && nesting.close_lists()) break;
    }
    out().write("END\n");
}

void render_extended_menu(const ResourceName& name, const ByteView& data) {
    out().print("\n%s MENUEX\nBEGIN\n", name_text(name).c_str());
    MenuNesting nesting;
    std::uint64_t pos = 8;
    for (;;) {
        std::uint32_t type = data.u32(pos);
        std::uint32_t state = data.u32(pos + 4);
        std::uint32_t id = data.u32(pos + 8);
        std::uint16_t flags = data.u16(pos + 12);
        std::u16string text = read_utf16z(data, pos + 14);
        pos = align4(skip_utf16z(data, pos + 14));
        if (flags & kMenuExPopup) {
            std::int32_t help_id = data.s32(pos);
            pos += 4;
            nesting.open_popup((flags & kMenuLast) != 0, [&] {
                out().print("POPUP \"%s\", %hu, 0x%X, 0x%X, %d\n", escape_utf16(text).c_str(),
                            static_cast<std::uint16_t>(id), type, state, help_id);
            });
            continue;
        }
        indent(nesting.level() * 4);
        out().print("    MENUITEM \"%s\", %hu, 0x%X, 0x%X\n", escape_utf16(text).c_str(),
                    static_cast<std::uint16_t>(id), type, state);
        if ((flags & kMenuLast) && nesting.close_lists()) break;
    }
    out().write("END\n");
}

// A dialog's menu, window class, or a control's class or title: nothing (a
// single 0), an ordinal (FFFF and the ordinal) or a zero-terminated string.
struct NameOrOrdinal {
    enum Kind { kNone, kOrdinal, kText } kind = kNone;
    std::uint16_t ordinal = 0;
    std::u16string text;
};

NameOrOrdinal read_name_or_ordinal(const ByteView& data, std::uint64_t* pos) {
    NameOrOrdinal n;
    std::uint16_t first = data.u16(*pos);
    if (first == 0xFFFF) {
        n.kind = NameOrOrdinal::kOrdinal;
        n.ordinal = data.u16(*pos + 2);
        *pos += 4;
    } else if (first == 0) {
        *pos += 2;
    } else {
        n.kind = NameOrOrdinal::kText;
        n.text = read_utf16z(data, *pos);
        *pos = skip_utf16z(data, *pos);
    }
    return n;
}

void print_menu_and_class(const NameOrOrdinal& menu, const NameOrOrdinal& cls) {
    if (menu.kind == NameOrOrdinal::kOrdinal) out().print("MENU 0x%X\n", menu.ordinal);
    else if (menu.kind == NameOrOrdinal::kText) out().print("MENU \"%s\"\n", utf8(menu.text).c_str());
    if (cls.kind == NameOrOrdinal::kOrdinal) out().print("CLASS 0x%X\n", cls.ordinal);
    else if (cls.kind == NameOrOrdinal::kText) out().print("CLASS \"%s\"\n", utf8(cls.text).c_str());
}

std::string class_text(const NameOrOrdinal& cls) {
    if (cls.kind == NameOrOrdinal::kOrdinal) return control_class_name(cls.ordinal);
    return utf8(cls.text);
}

// A control's title as printed after CONTROL: the escaped string between
// quotes, or (for a title given as a resource ordinal, as icon controls have)
// the ordinal as a bare number, which is how a script writes it.
std::string title_text(const NameOrOrdinal& title) {
    if (title.kind == NameOrOrdinal::kOrdinal) return std::to_string(title.ordinal);
    return "\"" + escape_utf16(title.text) + "\"";
}

// The lines both dialog forms share after their first line: styles, menu,
// class and caption. Returns the position after the caption.
std::uint64_t print_dialog_heading(const ByteView& data, std::uint64_t pos, std::uint32_t style,
                                   std::uint32_t exstyle) {
    out().print("STYLE 0x%08X\n", style);
    if (exstyle != 0) out().print("EXSTYLE 0x%08X\n", exstyle);
    NameOrOrdinal menu = read_name_or_ordinal(data, &pos);
    NameOrOrdinal cls = read_name_or_ordinal(data, &pos);
    print_menu_and_class(menu, cls);
    std::u16string caption = read_utf16z(data, pos);
    pos = skip_utf16z(data, pos);
    if (!caption.empty()) out().print("CAPTION \"%s\"\n", escape_utf16(caption).c_str());
    return pos;
}

void render_standard_dialog(const ResourceName& name, const ByteView& data) {
    std::uint32_t style = data.u32(0);
    std::uint32_t exstyle = data.u32(4);
    std::uint16_t count = data.u16(8);
    out().print("\n%s DIALOG %d, %d, %d, %d\n", name_text(name).c_str(), data.s16(10), data.s16(12),
                data.s16(14), data.s16(16));
    std::uint64_t pos = print_dialog_heading(data, 18, style, exstyle);
    if (style & kDialogFontBit) {
        std::uint16_t points = data.u16(pos);
        std::u16string face = read_utf16z(data, pos + 2);
        pos = skip_utf16z(data, pos + 2);
        out().print("FONT %u, \"%s\"\n", points, utf8(face).c_str());
    }
    out().write("BEGIN\n");
    pos = align4(pos);
    for (unsigned i = 0; i < count; ++i) {
        std::uint32_t cstyle = data.u32(pos);
        std::uint32_t cexstyle = data.u32(pos + 4);
        std::int16_t x = data.s16(pos + 8), y = data.s16(pos + 10);
        std::int16_t cx = data.s16(pos + 12), cy = data.s16(pos + 14);
        std::int16_t id = data.s16(pos + 16);
        pos += 18;
        NameOrOrdinal ccls = read_name_or_ordinal(data, &pos);
        NameOrOrdinal title = read_name_or_ordinal(data, &pos);
        std::uint16_t creation = data.u16(pos);
        pos += 2;
        out().print("    CONTROL\t%s, %d, \"%s\", 0x%08X, %d, %d, %d, %d, 0x%08X\n",
                    title_text(title).c_str(), id, class_text(ccls).c_str(), cstyle, x, y, cx, cy,
                    cexstyle);
        // In this form the creation-data size counts its own two bytes.
        if (creation > 2) {
            data.need(pos, creation - 2u);
            out().print("    { %u bytes extra data }\n", creation - 2u);
            pos += creation - 2u;
        }
        pos = align4(pos);
    }
    out().write("END\n");
}

void render_extended_dialog(const ResourceName& name, const ByteView& data) {
    std::uint32_t help_id = data.u32(4);
    std::uint32_t exstyle = data.u32(8);
    std::uint32_t style = data.u32(12);
    std::uint16_t count = data.u16(16);
    out().print("\n%s DIALOGEX %d, %d, %d, %d, %u\n", name_text(name).c_str(), data.s16(18),
                data.s16(20), data.s16(22), data.s16(24), help_id);
    std::uint64_t pos = print_dialog_heading(data, 26, style, exstyle);
    if (style & kDialogFontBit) {
        std::uint16_t points = data.u16(pos);
        std::uint16_t weight = data.u16(pos + 2);
        std::uint8_t italic = data.u8(pos + 4);
        std::uint8_t charset = data.u8(pos + 5);
        std::u16string face = read_utf16z(data, pos + 6);
        pos = skip_utf16z(data, pos + 6);
        out().print("FONT %u, \"%s\", %d, %d, %d\n", points, utf8(face).c_str(), weight, italic,
                    charset);
    }
    out().write("BEGIN\n");
    pos = align4(pos);
    for (unsigned i = 0; i < count; ++i) {
        std::uint32_t chelp = data.u32(pos);
        std::uint32_t cexstyle = data.u32(pos + 4);
        std::uint32_t cstyle = data.u32(pos + 8);
        std::int16_t x = data.s16(pos + 12), y = data.s16(pos + 14);
        std::int16_t cx = data.s16(pos + 16), cy = data.s16(pos + 18);
        std::int16_t id = data.s16(pos + 20);
        pos = align4(pos + 24);
        NameOrOrdinal ccls = read_name_or_ordinal(data, &pos);
        NameOrOrdinal title = read_name_or_ordinal(data, &pos);
        std::uint16_t extra = data.u16(pos);
        pos += 2;
        out().print("    CONTROL\t%s, %d, \"%s\", 0x%08X, %d, %d, %d, %d, 0x%08X, %u\n",
                    title_text(title).c_str(), id, class_text(ccls).c_str(), cstyle, x, y, cx, cy,
                    cexstyle, chelp);
        if (extra != 0) {
            data.need(pos, extra);
            out().print("    { %u bytes extra data }\n", extra);
            pos += extra;
        }
        pos = align4(pos);
    }
    out().write("END\n");
}

}  // namespace

void render_menu(const ResourceName& name, const ByteView& data) {
    try {
        if (data.u16(0) == 0) render_standard_menu(name, data);
        else render_extended_menu(name, data);
    } catch (const MenuTooDeep&) {
        report_damage("menu popups nest more than %u levels deep; the rest of this resource is not shown",
                      static_cast<unsigned>(kMaxMenuDepth));
    }
}

void render_dialog(const ResourceName& name, const ByteView& data) {
    if (data.has(0, 4) && data.u16(0) == 1 && data.u16(2) == 0xFFFF) render_extended_dialog(name, data);
    else render_standard_dialog(name, data);
}

}  // namespace binspy
