/*
 * Turns the results of backend calls into a picture of network and service health, and announces
 * that picture when it changes. Failures are first sorted into outcomes, which are then counted in
 * the shared state under its mutex; the event is built from a copy of that state. One failure
 * alone turns neither flag bad.
 */
#include "conn/conn.hpp"

#include "log/log.hpp"

namespace vorlo::conn {

ConnectivityOutcome classify(const ApiError& error) {
  switch (error.kind) {
    case ApiErrorKind::Http: {
      auto s = error.status.value_or(0);
      // Any other status, a missing one (0) included, counts as Success: a 404 or 500 is still an
      // answer.
      return (s == 502 || s == 503 || s == 504) ? ConnectivityOutcome::ServiceFailure : ConnectivityOutcome::Success;
    }
    case ApiErrorKind::Network:
    case ApiErrorKind::Timeout:
      return ConnectivityOutcome::NetFailure;
    case ApiErrorKind::ForbiddenPath:
    case ApiErrorKind::Locked:
    case ApiErrorKind::Bridge:
      return ConnectivityOutcome::Ignored;
  }
  return ConnectivityOutcome::Ignored;
}

void connectivity_record(shell::Shell& shell, ConnectivityState& state, ConnectivityOutcome outcome) {
  bool changed = false;
  {
    std::lock_guard lock(state.mutex);
    if (outcome == ConnectivityOutcome::Ignored) return;
    const bool old_online = state.online;
    const bool old_down = state.service_down;
    switch (outcome) {
      case ConnectivityOutcome::Success:
        state.net_failures = 0;
        state.service_failures = 0;
        state.online = true;
        state.service_down = false;
        break;
      case ConnectivityOutcome::NetFailure:
        state.net_failures += 1;  // unsigned: wraps
        // Two net failures with no Success or ServiceFailure between them mean offline. A counter
        // that wraps to 0 leaves online false, since this line never sets it true.
        if (state.net_failures >= 2) state.online = false;
        break;
      case ConnectivityOutcome::ServiceFailure:
        // A gateway error did travel over the network, so it ends a run of net failures.
        // NetFailure leaves service_failures alone, so service, net, service still reaches 2 and
        // marks the service down.
        state.net_failures = 0;
        state.service_failures += 1;
        state.online = true;
        if (state.service_failures >= 2) state.service_down = true;
        break;
      case ConnectivityOutcome::Ignored:
        break;
    }
    changed = old_online != state.online || old_down != state.service_down;
  }
  if (!changed) return;
  // connectivity_snapshot locks the same non-recursive mutex, so this call must stay outside the
  // block above.
  auto snapshot = connectivity_snapshot(state);
  log::info(kTarget, "bağlantı durumu değişti",
            {{"online", snapshot.online}, {"service", snapshot.service_down ? "down" : "ok"}});
  shell.emit("net:connectivity", connectivity_to_json(snapshot));
}

ConnectivitySnapshot connectivity_snapshot(ConnectivityState& state) {
  std::lock_guard lock(state.mutex);
  return {state.online, state.service_down};
}

shell::OrderedJson connectivity_to_json(const ConnectivitySnapshot& snapshot) {
  shell::OrderedJson j = shell::OrderedJson::object();
  j["online"] = snapshot.online;
  j["service"] = snapshot.service_down ? "down" : "ok";
  return j;
}

}  // namespace vorlo::conn
