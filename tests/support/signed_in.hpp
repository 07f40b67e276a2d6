#pragma once
// An application state whose session is signed in, for the commands that serve a signed-in user
// only and whose tests need no backend.

#include <memory>

#include "app/app.hpp"
#include "fake_shell.hpp"
#include "session/session.hpp"

namespace vorlo::testing {

inline std::shared_ptr<app::AppState> manage_signed_in_state(FakeShell& shell) {
  auto state = std::make_shared<app::AppState>();
  state->session = std::make_shared<session::Session>(shell, nullptr, nullptr, nullptr);
  {
    std::lock_guard lock(state->session->mutex);
    state->session->status = session::SessionStatus::Active;
    state->session->user = session::UserProfile{"ID123ABC", "alice@example.com", "active", 3, true, "member"};
  }
  shell.state().manage(state);
  return state;
}

// Ends the session as a lock does at its start: a new generation, nobody signed in for now.
inline void end_session(session::Session& session) {
  std::lock_guard lock(session.mutex);
  ++session.generation;
}

}  // namespace vorlo::testing
