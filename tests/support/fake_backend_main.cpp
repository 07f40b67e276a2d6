// The fake backend as a process, for the end-to-end suite:
//   fake-backend [--port N] [script.json]
// Prints "listening on http://127.0.0.1:PORT" once it accepts connections, then one line
// "request {json}" per request received ({"method", "path", "cookie"}), serves the script's
// routes (see load_script) and ends on SIGINT or SIGTERM.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "fake_backend.hpp"

int main(int argc, char** argv) {
  std::uint16_t port = 0;
  std::string script_path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      port = static_cast<std::uint16_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a.rfind("--port=", 0) == 0) {
      port = static_cast<std::uint16_t>(std::strtoul(a.c_str() + 7, nullptr, 10));
    } else if (a == "--help" || a == "-h") {
      std::puts("usage: fake-backend [--port N] [script.json]");
      return 0;
    } else {
      script_path = a;
    }
  }

  nlohmann::json script = nlohmann::json::array();
  if (!script_path.empty()) {
    std::ifstream in(script_path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "fake-backend: cannot read %s\n", script_path.c_str());
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    script = nlohmann::json::parse(text.str(), nullptr, false);
    if (script.is_discarded()) {
      std::fprintf(stderr, "fake-backend: %s is not JSON\n", script_path.c_str());
      return 2;
    }
  }

  // The server's threads inherit the mask, so only sigwait below sees these signals.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    vorlo::testing::FakeBackend backend(port);
    if (auto loaded = vorlo::testing::load_script(backend, script); !loaded.ok()) {
      std::fprintf(stderr, "fake-backend: %s\n", loaded.error().c_str());
      return 2;
    }
    static std::mutex out;
    backend.on_request([](const vorlo::testing::ReceivedRequest& r) {
      const nlohmann::json line{{"method", r.method}, {"path", r.path}, {"cookie", r.header("Cookie").value_or("")}};
      std::lock_guard lock(out);
      std::printf("request %s\n", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
      std::fflush(stdout);
    });
    std::printf("listening on %s\n", backend.origin().c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&signals, &sig);
    backend.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake-backend: %s\n", e.what());
    return 1;
  }
  return 0;
}
