// The add-board form over BOARDADD.
#pragma once

namespace razized {

// The table size below which the add form opens.
inline constexpr int ADD_LIMIT = 100;

void addBoard();

}  // namespace razized
