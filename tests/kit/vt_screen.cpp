// The libvterm screen behind VtScreen, with colours mapped back to PC text colour numbers.
#include "vt_screen.h"

#include <vterm.h>

#include <stdexcept>

#include "charset/charset.h"

namespace razized {

namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to PC order.
constexpr int ANSI_TO_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A palette index 0..15 as a PC colour 0..15.
int pcFromIndex(int index) {
  if (index < 8) return ANSI_TO_PC[index];
  return ANSI_TO_PC[index - 8] + 8;
}

// The nearest of the sixteen palette colours for a colour libvterm holds as RGB or as a
// 256-colour index.
int nearestPaletteIndex(const VTermScreen* screen, VTermColor colour) {
  vterm_screen_convert_color_to_rgb(screen, &colour);
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    VTermColor entry;
    vterm_color_indexed(&entry, static_cast<uint8_t>(i));
    vterm_screen_convert_color_to_rgb(screen, &entry);
    long dr = long{entry.rgb.red} - colour.rgb.red;
    long dg = long{entry.rgb.green} - colour.rgb.green;
    long db = long{entry.rgb.blue} - colour.rgb.blue;
    long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

// Palette index 0..15 of a cell colour, or -1 for the terminal's default.
int paletteIndex(const VTermScreen* screen, const VTermColor& colour) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) return colour.indexed.idx;
  return nearestPaletteIndex(screen, colour);
}

void discardOutput(const char*, size_t, void*) {}

int keepProps(VTermProp prop, VTermValue* value, void* user) {
  auto* props = static_cast<VtScreen::Props*>(user);
  if (prop == VTERM_PROP_TITLE && value->string != nullptr) props->title = value->string;
  if (prop == VTERM_PROP_CURSORVISIBLE) props->cursorVisible = value->boolean != 0;
  return 1;
}

const VTermScreenCallbacks SCREEN_CALLBACKS = {
    nullptr, nullptr, nullptr, keepProps, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

VtScreen::VtScreen(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, discardOutput, nullptr);
  // Brightness is worked out here from the bold attribute, so libvterm keeps colours as sent.
  vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 0);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &SCREEN_CALLBACKS, &props_);
  vterm_screen_reset(screen_, 1);
}

VtScreen::~VtScreen() {
  vterm_free(vt_);
}

void VtScreen::feedUtf8(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

void VtScreen::feedCp437(std::string_view bytes) {
  feedUtf8(cp437ToUtf8(bytes));
}

Cell VtScreen::cell(int col, int row) const {
  if (col < 1 || col > cols_ || row < 1 || row > rows_) {
    throw std::out_of_range("VtScreen::cell outside the screen");
  }
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &raw);
  int fgIndex = paletteIndex(screen_, raw.fg);
  int bgIndex = paletteIndex(screen_, raw.bg);
  int fg = fgIndex < 0 ? 7 : pcFromIndex(fgIndex);
  int bg = bgIndex < 0 ? 0 : pcFromIndex(bgIndex) & 7;
  if (raw.attrs.bold) fg |= 8;
  if (raw.attrs.reverse) {
    int oldFg = fg;
    fg = bg;
    bg = oldFg & 7;
  }
  char32_t ch = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
  return Cell{ch, fg, bg};
}

std::string VtScreen::rowText(int row) const {
  std::string out;
  size_t kept = 0;
  for (int col = 1; col <= cols_; ++col) {
    char32_t ch = cell(col, row).ch;
    appendUtf8(out, ch);
    if (ch != U' ') kept = out.size();
  }
  out.resize(kept);
  return out;
}

std::string VtScreen::text() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    if (row > 1) out += '\n';
    out += rowText(row);
  }
  return out;
}

bool VtScreen::onDefaultBackground(int col, int row) const {
  if (col < 1 || col > cols_ || row < 1 || row > rows_) {
    throw std::out_of_range("VtScreen::onDefaultBackground outside the screen");
  }
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &raw);
  return VTERM_COLOR_IS_DEFAULT_BG(&raw.bg);
}

std::string VtScreen::cellsOnDefaultBackground() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    for (int col = 1; col <= cols_; ++col) {
      if (!onDefaultBackground(col, row)) continue;
      if (!out.empty()) out += ' ';
      out += std::to_string(col) + "," + std::to_string(row);
    }
  }
  return out;
}

bool VtScreen::penIsDefault() const {
  VTermState* state = vterm_obtain_state(vt_);
  VTermValue fg{};
  VTermValue bg{};
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
  VTermValue bold{};
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &bold);
  return VTERM_COLOR_IS_DEFAULT_FG(&fg.color) && VTERM_COLOR_IS_DEFAULT_BG(&bg.color) &&
         bold.boolean == 0;
}

std::pair<int, int> VtScreen::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.col + 1, pos.row + 1};
}

}  // namespace razized
