#include <filesystem>

#include "gui_fixture.h"
#include "platform/toolkit/rtf.h"
#include "platform/toolkit/toolkit.h"
#include "xrgui/richtext.h"

namespace xr {
namespace {

namespace tk = xr::toolkit;

class RichTextControl : public testing::GuiFolderTest {
 protected:
  void TearDown() override {
    tk::set_clipboard_busy(false);
    tk::clipboard_clear();
    tk::reset();
    GuiFolderTest::TearDown();
  }
  static std::string clip(std::string_view format) { return tk::clipboard_get(format).value_or("<none>"); }
};

TEST_F(RichTextControl, ClipboardFormats) {
  COPYTOCLIPBOARD("");
  EXPECT_EQ(tk::clipboard_formats(), std::vector<std::string>{"CF_TEXT"});
  EXPECT_EQ(clip(tk::kClipboardText), std::string(1, '\0'));  // an empty text with its zero byte
  COPYRTFTOCLIPBOARD("{\\rtf1 x}");
  EXPECT_EQ(tk::clipboard_formats(), std::vector<std::string>{"Rich Text Format"});
  EXPECT_EQ(clip(tk::kClipboardRtf), std::string("{\\rtf1 x}\0", 10));
  // Held by another program: nothing changes.
  tk::set_clipboard_busy(true);
  COPYTOCLIPBOARD("nuevo");
  tk::set_clipboard_busy(false);
  EXPECT_EQ(clip(tk::kClipboardRtf), std::string("{\\rtf1 x}\0", 10));
  EXPECT_EQ(clip(tk::kClipboardText), "<none>");
  // The clipboard's RTF form: rich text as it is, plain text as RTF.
  EXPECT_EQ(XR_GETRTFCLIPBOARD(), XR_RTF2RTF("{\\rtf1 x}"));
  COPYTOCLIPBOARD("uno\r\ndos");
  EXPECT_EQ(XR_RTF2TXT(XR_GETRTFCLIPBOARD()), "uno\r\ndos");
  EXPECT_TRUE(tk::window_names().empty());  // the hidden window went with its control
}

TEST_F(RichTextControl, ControlsOfTheCurrentWindow) {
  tk::WindowSpec spec;
  spec.name = "Main";
  spec.kind = tk::WindowKind::Plain;
  tk::define_window(spec);
  tk::Control c;
  c.name = "Edit";
  c.kind = tk::ControlKind::RichEdit;
  c.text = "{\\rtf1 Hola {\\b mundo}\\par fin}";
  const long handle = tk::define_control("Main", c).handle;
  EXPECT_EQ(XR_GETRICHEDITVALUE("Main", "Edit"), "Hola mundo\r\nfin");
  EXPECT_EQ(XR_GETRICHEDITVALUE("Main", "Edit", "txt"), "Hola mundo\r\nfin");
  const std::string rtf = XR_GETRICHEDITVALUE("Main", "Edit", "rtf");
  EXPECT_EQ(rtf, XR_RTF2RTF(c.text));
  EXPECT_NE(rtf.find("\\b mundo"), std::string::npos);
  for (const auto& e : std::filesystem::directory_iterator(dir_))  // the stream file is gone
    EXPECT_EQ(e.path().filename().string().rfind("_Temp", 0), std::string::npos) << e.path();
  // A paste goes in at the caret.
  COPYTOCLIPBOARD("X");
  tk::control("Main", "Edit").caret = 4;
  XR_GETRTFCLIPBOARDPASTE(handle);
  EXPECT_EQ(XR_GETRICHEDITVALUE("Main", "Edit"), "HolaX mundo\r\nfin");
  EXPECT_EQ(tk::control("Main", "Edit").caret, 5);
  // Conversions use a hidden control of the current window and release it.
  EXPECT_EQ(XR_RTF2TXT("{\\rtf1 a}"), "a");
  EXPECT_EQ(tk::window("Main").controls.size(), 1u);
}

TEST_F(RichTextControl, MemoPositionKeepsTheWholeClipboard) {
  tk::clipboard_set(tk::kClipboardText, std::string("antes\0", 6));
  tk::clipboard_add(tk::kClipboardRtf, std::string("{\\rtf1 antes}\0", 14));
  const std::string rtf = XR_TXT2RTF("Hola mundo");
  const long pos = XR_RTF2MEMOPOS(rtf, 3);
  EXPECT_EQ(pos, static_cast<long>(rtf.find("Hola")) + 3);  // the place of "l"
  EXPECT_EQ(clip(tk::kClipboardText), std::string("antes\0", 6));
  EXPECT_EQ(clip(tk::kClipboardRtf), std::string("{\\rtf1 antes}\0", 14));
  EXPECT_EQ(tk::clipboard_formats().size(), 2u);
  EXPECT_TRUE(tk::window_names().empty());
}

}  // namespace
}  // namespace xr
