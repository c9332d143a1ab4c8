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
  const std::string& title() const { return title_; }

  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int rows_;
  int cols_;
  std::string title_;
};

}  // namespace razized
