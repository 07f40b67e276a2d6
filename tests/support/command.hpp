#pragma once
// Calls a command of the application's table the way a page would, and waits for its answer.

#include <memory>
#include <string>

#include "app/app.hpp"
#include "fake_shell.hpp"

namespace vorlo::testing {

struct CallResult {
  bool handled = false;  // false: no command of that name
  bool ok = false;
  Json value;            // the answer, or the rejection value
  std::string text;      // the same exactly as sent
};

inline CallResult call_command(FakeShell& shell, const std::string& command, Json args = Json::object(),
                               const std::string& window = "main",
                               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto resolver = std::make_shared<CapturingResolver>();
  shell::Call call{command, std::move(args), window, resolver};
  CallResult out;
  out.handled = ipc::invoke_handler(shell, app::command_table(), std::move(call));
  if (!out.handled) return out;
  if (!resolver->wait(timeout)) {
    out.value = "no answer in time";
    return out;
  }
  out.ok = resolver->ok();
  out.value = resolver->value();
  out.text = resolver->text();
  return out;
}

}  // namespace vorlo::testing
