// Rich text in memory and its RTF form: the document a rich-text control
// holds (paragraphs of runs of formatted text, a font table and a colour
// table), read from RTF and written back in one normalised form, with the
// plain text the control shows and insertion of text at a caret position.
//
// Texts are single-byte code page 1252, as everywhere in the libraries;
// Unicode characters of the RTF that the code page lacks read as their RTF
// fallback text. The plain text separates paragraphs by CR LF; positions in
// it count every byte, so a paragraph break counts as two.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xr::rtf {

struct CharFormat {
  int font = 0;   // index into the font table
  int size = 20;  // half-points
  int color = 0;  // index into the colour table, 0 = automatic
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool operator==(const CharFormat&) const = default;
};

struct ParaFormat {
  int align = 0;  // 0 left, 1 centre, 2 right, 3 justified
  int left_indent = 0, right_indent = 0, first_indent = 0;  // twips
  bool operator==(const ParaFormat&) const = default;
};

struct Run {
  CharFormat format;
  std::string text;  // code page 1252; a tab is '\t'
  // A group the reader does not interpret (a picture, an object, a field's
  // instructions), kept byte for byte where it stood; such a run has no text.
  std::string raw;
};

struct Paragraph {
  ParaFormat format;
  std::vector<Run> runs;
  std::size_t length() const;
};

struct Font {
  std::string name;
  std::string family = "fnil";  // fnil, froman, fswiss, fmodern, fscript, fdecor, ftech
  int charset = 0;
};

struct Color {
  int red = 0, green = 0, blue = 0;
  bool operator==(const Color&) const = default;
};

struct Document {
  std::vector<Font> fonts;    // at least one after reading
  std::vector<Color> colors;  // entry 0 stands for "automatic" and is not written
  std::vector<Paragraph> paragraphs;  // at least one
  // Groups of the document's head the reader does not interpret (style
  // sheet, document information, list tables), byte for byte, in order.
  std::string head_groups;
};

// Reads RTF. A text that does not begin with "{\rtf" is read as plain text,
// as a rich-text control loads it. Damaged RTF (unbalanced groups, cut
// control words) gives what could be read; reading never fails.
Document read(std::string_view rtf);
// A document holding the plain text (CR LF, a lone LF or a lone CR end a
// paragraph) in the default font.
Document from_text(std::string_view text);
// The normalised RTF of a document.
std::string write(const Document& doc);
// The plain text: paragraphs joined by CR LF.
std::string plain_text(const Document& doc);
std::size_t text_length(const Document& doc);
// Inserts text at a position of the plain text (0 = before the first
// character), in the format of the character before it; CR LF, a lone CR or
// a lone LF in the text break the paragraph there. A position inside a paragraph break or past the end means the end of
// that paragraph or of the document.
void insert_text(Document& doc, std::size_t position, std::string_view text);

// The code page 1252 byte of a Unicode character, or -1 when it has none.
int cp1252_of(unsigned code);
// The Unicode character of a code page 1252 byte; 0 for the five bytes
// without one.
unsigned unicode_of_cp1252(unsigned char byte);

}  // namespace xr::rtf
