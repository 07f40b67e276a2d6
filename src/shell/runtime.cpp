/*
 * Runs coroutine tasks on worker threads that share one io_context, beside a separate blocking
 * pool. The work guard keeps idle workers inside run(); stop() requests the stop first, then ends
 * the context and joins both sets of threads.
 */
#include "shell/runtime.hpp"

#include <algorithm>

namespace vorlo::shell {

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : guard_(boost::asio::make_work_guard(io_)), blocking_(std::max(1u, blocking_threads)) {
  // An unknown core count is reported as 0 and clamps to 2 workers.
  if (workers == 0) workers = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    workers_.emplace_back([this] {
      for (;;) {
        try {
          io_.run();
          return;
        } catch (...) {
          // A handler that throws must not take the worker down.
        }
      }
    });
  }
}

Runtime::~Runtime() { stop(); }

void Runtime::spawn(Task<void> task) {
  boost::asio::co_spawn(io_, std::move(task), [](std::exception_ptr) {});
}

void Runtime::stop() {
  if (stopped_) return;
  stopped_ = true;
  stopping_.request_stop();
  guard_.reset();
  io_.stop();
  for (auto& t : workers_) {
    if (t.joinable()) t.join();
  }
  blocking_.stop();
  blocking_.join();
}

}  // namespace vorlo::shell
