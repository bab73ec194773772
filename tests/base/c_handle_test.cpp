#include "base/c_handle.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel {
namespace {

std::vector<int*> freed;
// A C-style free function that returns a status, as sqlite3_finalize does.
int free_int(int* p) {
  freed.push_back(p);
  return 1;
}

TEST(CHandle, FreesItsPointerOnceWhenItGoesOrIsReplaced) {
  freed.clear();
  int a = 0, b = 0;
  {
    CHandle<int, free_int> h(&a);
    h.reset(&b);  // the old handle goes at once
    EXPECT_EQ(freed, std::vector<int*>{&a});
    CHandle<int, free_int> moved = std::move(h);
    EXPECT_EQ(freed.size(), 1u);  // a move hands the handle over without freeing it
  }
  EXPECT_EQ(freed, (std::vector<int*>{&a, &b}));
}

TEST(CHandle, NeverCallsTheFreeFunctionForNullOrAReleasedHandle) {
  freed.clear();
  int a = 0;
  {
    CHandle<int, free_int> empty;
    CHandle<int, free_int> released(&a);
    EXPECT_EQ(released.release(), &a);
  }
  EXPECT_TRUE(freed.empty());
  static_assert(sizeof(CHandle<int, free_int>) == sizeof(int*), "the deleter carries no state");
}

}  // namespace
}  // namespace ostrel
