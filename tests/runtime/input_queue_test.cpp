// The input queue's store: first in, first out across its wrap, and a bound that holds whatever
// a caller sends. (Its Enter rule is with the other parts of a visit.)
#include "runtime/input_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace razized {
namespace {

std::string pattern(size_t size, size_t from = 0) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (from + i) % 26);
  return text;
}

std::string popAll(InputQueue& queue) {
  std::string out;
  while (!queue.empty()) out += static_cast<char>(queue.pop());
  return out;
}

TEST(InputQueue, HoldsNoMoreThanItsBoundAndKeepsTheOldestBytes) {
  InputQueue queue;
  const std::string first = pattern(4096 * 256);
  for (size_t at = 0; at < first.size(); at += 4096) queue.push(first.substr(at, 4096));
  EXPECT_LE(queue.size(), 4096u);
  EXPECT_GT(queue.size(), 0u);
  std::string kept = popAll(queue);
  EXPECT_EQ(kept, first.substr(0, kept.size()));
  // Room again once the door has taken what was there.
  queue.push("next");
  EXPECT_EQ(popAll(queue), "next");
}

TEST(InputQueue, FirstInFirstOutAcrossManyWraps) {
  InputQueue queue;
  std::string pushed;
  std::string popped;
  size_t counter = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string piece = pattern(1 + round % 700, counter);
    counter += piece.size();
    queue.push(piece);
    pushed += piece;
    for (int n = round % 3 == 0 ? 2000 : 300; n > 0 && !queue.empty(); --n) {
      popped += static_cast<char>(queue.pop());
    }
  }
  popped += popAll(queue);
  EXPECT_TRUE(popped == pushed) << popped.size() << " of " << pushed.size() << " bytes";
}

}  // namespace
}  // namespace razized
