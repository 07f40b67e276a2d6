#pragma once
// The asynchronous runtime: worker threads for command tasks, timers and long-lived tasks, and a
// separate blocking pool for file and dialog work.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vorlo::shell {

template <class T>
using Task = boost::asio::awaitable<T>;

class Runtime {
 public:
  explicit Runtime(unsigned workers = 0, unsigned blocking_threads = 4);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& io() { return io_; }
  boost::asio::io_context::executor_type executor() { return io_.get_executor(); }
  boost::asio::thread_pool& blocking_pool() { return blocking_; }

  // Starts a detached task on the workers; an exception escaping it is swallowed.
  void spawn(Task<void> task);

  // Runs `fn` on the blocking pool and resumes the awaiting task with its result.
  template <class F>
  auto run_blocking(F fn) -> Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    // The job lives on the heap and the lambdas below capture only pointers: GCC 12 copies
    // non-trivial captures of lambdas made inside a coroutine bytewise, which corrupts them.
    auto job = std::make_unique<F>(std::move(fn));
    F* job_ptr = job.get();
    boost::asio::thread_pool* pool = &blocking_;
    std::optional<R> result = co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void(std::exception_ptr, std::optional<R>)>(
        [pool, job_ptr](auto handler) {
          boost::asio::post(*pool, [job_ptr, handler = std::move(handler)]() mutable {
            std::exception_ptr ep;
            std::optional<R> out;
            try {
              out.emplace((*job_ptr)());
            } catch (...) {
              ep = std::current_exception();
            }
            auto ex = boost::asio::get_associated_executor(handler);
            boost::asio::post(ex, [handler = std::move(handler), ep, out = std::move(out)]() mutable {
              std::move(handler)(ep, std::move(out));
            });
          });
        },
        boost::asio::use_awaitable);
    co_return std::move(*result);
  }

  // Requested as stop() begins, before anything is joined. Blocking work that waits on the
  // network watches it and gives up at once, so that quitting never waits for a stalled server.
  std::stop_token stop_token() const { return stopping_.get_token(); }

  // Stops the workers and the blocking pool and joins them.
  void stop();

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
  boost::asio::thread_pool blocking_;
  std::vector<std::thread> workers_;
  std::stop_source stopping_;
  bool stopped_ = false;
};

}  // namespace vorlo::shell
