#pragma once
// Calls a command of the application's table the way a page would, and waits for its answer.

#include <memory>
#include <string>

#include "app/app.hpp"
#include "fake_shell.hpp"
#include "shell/call_message.hpp"

namespace vorlo::testing {

struct CallResult {
  bool handled = false;  // false: no command of that name
  bool ok = false;
  Json value;            // the answer, or the rejection value
  std::string text;      // the same exactly as sent
};

inline CallResult call_command(FakeShell& shell, shell::Call call,
                               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto resolver = std::make_shared<CapturingResolver>();
  call.resolver = resolver;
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

inline CallResult call_command(FakeShell& shell, const std::string& command, Json args = Json::object(),
                               const std::string& window = "main",
                               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  return call_command(shell, shell::Call{command, std::move(args), window, nullptr}, timeout);
}

// The arguments as the text a page sends, read as the bridge reads it (repeated members included).
inline CallResult call_command_text(FakeShell& shell, const std::string& command, const std::string& args_text,
                                    const std::string& window = "main") {
  auto message = shell::read_call_message(R"({"cmd":)" + Json(command).dump() + R"(,"args":)" + args_text + "}");
  if (!message.ok()) {
    CallResult out;
    out.value = message.error().text;
    return out;
  }
  return call_command(shell, shell::Call{message->command, std::move(message->args), window, nullptr,
                                         std::move(message->repeated_fields)});
}

}  // namespace vorlo::testing
