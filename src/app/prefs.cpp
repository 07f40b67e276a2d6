#include "app/app.hpp"
#include "prefs/prefs.hpp"

namespace vorlo::app {

std::optional<std::string> kv_get(AppState& state, const std::string& key) {
  std::lock_guard lock(state.prefs_mutex);
  auto it = state.prefs.find(key);
  if (it == state.prefs.end()) return std::nullopt;
  return it->second;
}

Expected<void, std::string> kv_persist(AppState& state) {
  // One write at a time, each with the map as it stands when it starts: a later change is
  // never overwritten by an earlier copy that finished last.
  std::lock_guard writing(state.prefs_write_mutex);
  prefs::Map copy;
  {
    std::lock_guard lock(state.prefs_mutex);
    copy = state.prefs;
  }
  return prefs::write(state.prefs_path, copy);
}

namespace {

Result<void> persisted(AppState& state) {
  if (auto r = kv_persist(state); !r.ok()) return fail(ipc_error_from_message(r.error()));
  return {};
}

}  // namespace

Result<void> kv_set(AppState& state, const std::string& key, const std::string& value) {
  {
    std::lock_guard lock(state.prefs_mutex);
    state.prefs.insert_or_assign(key, value);
  }
  return persisted(state);
}

Result<void> kv_remove(AppState& state, const std::string& key) {
  {
    std::lock_guard lock(state.prefs_mutex);
    state.prefs.erase(key);
  }
  return persisted(state);
}

}  // namespace vorlo::app
