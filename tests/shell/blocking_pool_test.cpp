#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "shell/runtime.hpp"

namespace vorlo::shell {
namespace {

// Jobs that own strings and other non-trivial members reach the pool intact and are released
// once; a throwing job resumes the awaiting task with the exception.
Task<std::string> chained(Runtime& rt, std::string word) {
  std::string local = word + std::string(40, '+');  // longer than the short-string buffer
  auto owner = std::make_shared<int>(7);
  auto job = [text = local, owner, tail = std::string("!")] { return text + std::to_string(*owner) + tail; };
  std::string first = co_await rt.run_blocking(std::move(job));
  auto thrower = [msg = std::string("job failed")]() -> std::string { throw std::runtime_error(msg); };
  try {
    co_await rt.run_blocking(std::move(thrower));
  } catch (const std::runtime_error& e) {
    first += e.what();
  }
  co_return first + (owner.use_count() == 1 ? " released" : " leaked");
}

TEST(BlockingPool, JobsWithOwningCapturesSurviveTheHop) {
  Runtime rt(2, 2);
  std::promise<std::string> done;
  boost::asio::co_spawn(rt.io(), chained(rt, "short"), [&](std::exception_ptr e, std::string v) {
    if (e) {
      done.set_value("exception");
    } else {
      done.set_value(std::move(v));
    }
  });
  EXPECT_EQ(done.get_future().get(), "short" + std::string(40, '+') + "7!job failed released");
  rt.stop();
}

}  // namespace
}  // namespace vorlo::shell
