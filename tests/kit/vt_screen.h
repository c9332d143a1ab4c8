// A libvterm terminal screen for tests: feed it a caller's bytes, then read its cells.
#pragma once

#include <string>
#include <string_view>
#include <utility>

struct VTerm;
struct VTermScreen;

namespace razized {

// One character cell: fg 0..15 and bg 0..7 in PC text colour order, bold shown as bright.
struct Cell {
  char32_t ch;
  int fg;
  int bg;
  bool operator==(const Cell&) const = default;
};

class VtScreen {
 public:
  // What the bytes set besides the cells.
  struct Props {
    std::string title;
    bool cursorVisible = true;
  };

  explicit VtScreen(int rows = 25, int cols = 80);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  void feedUtf8(std::string_view bytes);
  // Each byte decoded as code page 437 first; control bytes and escape sequences pass through.
  void feedCp437(std::string_view bytes);

  // Both from 1.
  Cell cell(int col, int row) const;
  // UTF-8, trailing blanks trimmed.
  std::string rowText(int row) const;
  // All rows, '\n' between them.
  std::string text() const;
  // (col, row), both from 1.
  std::pair<int, int> cursor() const;
  // The window title the bytes set (OSC 0 or 2); empty until one does.
  const std::string& title() const { return props_.title; }
  // The cell is on the terminal's own default background (SGR 49, or never coloured): a light
  // terminal shows it light, whatever cell() says of it.
  bool onDefaultBackground(int col, int row) const;
  // The cells of the screen on the default background, as "col,row" joined by spaces; empty
  // when there are none.
  std::string cellsOnDefaultBackground() const;
  // The cursor is shown (DECTCEM; shown until the bytes hide it).
  bool cursorVisible() const { return props_.cursorVisible; }
  // What is written next gets the terminal's default colours.
  bool penIsDefault() const;

  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int rows_;
  int cols_;
  Props props_;
};

}  // namespace razized
