#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "shell/gtk/bridge.h"

namespace {

// What the stand-in random source answers, call by call: a byte count, or -errno.
std::deque<ssize_t> answers;
int calls = 0;

ssize_t scripted_fill(void* buffer, std::size_t length, unsigned) {
  ++calls;
  if (answers.empty()) return -1;  // asked more often than the case planned: fail
  ssize_t n = answers.front();
  answers.pop_front();
  if (n < 0) {
    errno = static_cast<int>(-n);
    return -1;
  }
  n = std::min<ssize_t>(n, static_cast<ssize_t>(length));
  std::memset(buffer, 0xab, static_cast<std::size_t>(n));
  return n;
}

TEST(BridgeKey, SixteenRandomBytesOrAFailure) {
  struct Case {
    const char* label;
    std::deque<ssize_t> answers;
    bool ok;
    int calls;
  };
  const Case cases[] = {
      {"all at once", {16}, true, 1},
      {"short reads add up", {5, 5, 6}, true, 3},
      {"interrupted, then given", {-EINTR, 16}, true, 2},
      {"no such call in a sandbox", {-ENOSYS}, false, 1},
      {"refused", {-EPERM}, false, 1},
      {"nothing given", {0}, false, 1},
      {"fails after a short read", {8, -EFAULT}, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    answers = c.answers;
    calls = 0;
    auto key = shell::gtk::make_bridge_key(scripted_fill);
    EXPECT_EQ(key.ok(), c.ok);
    EXPECT_EQ(calls, c.calls);
    if (key.ok()) {
      std::string hex;
      for (int i = 0; i < 16; ++i) hex += "ab";
      EXPECT_EQ(key.value(), hex);
    } else {
      EXPECT_NE(key.error().find("bridge key: no random bytes"), std::string::npos) << key.error();
    }
  }
  auto real = shell::gtk::make_bridge_key();
  ASSERT_TRUE(real.ok()) << real.error();
  EXPECT_EQ(real.value().size(), 32u);
  EXPECT_NE(real.value(), shell::gtk::make_bridge_key().value());
}

}  // namespace
