// The board info screen: one board's ten fields fading in over BOARDVWR.
#pragma once

#include <cstdint>

namespace razized {

void showBoardInfo(int16_t index);
void fadeInField(const char* text, int16_t col, int16_t row);

}  // namespace razized
