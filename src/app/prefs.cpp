#include <boost/asio/post.hpp>

#include "app/app.hpp"
#include "log/log.hpp"
#include "prefs/prefs.hpp"

namespace vorlo::app {
namespace {

using Outcome = Expected<void, std::string>;

// Writes the map as it stands now. The writer's mutex is held.
Outcome persist_locked(AppState& state) {
  prefs::Map copy;
  std::uint64_t changes = 0;
  {
    std::lock_guard lock(state.prefs_mutex);
    copy = state.prefs;
    changes = state.prefs_changes;
  }
  auto& w = state.prefs_writes;
  Outcome written = fail(std::string("out of memory"));
  if (!state.prefs_blocked.empty()) {
    written = fail(state.prefs_blocked);
  } else {
    try {
      written = prefs::write(state.prefs_path, copy);
    } catch (const std::exception& e) {
      written = fail(std::string(e.what()));
    }
  }
  // Writes are serial and each copies the map when it starts, so these only grow.
  w.attempted = changes;
  if (written.ok()) {
    w.durable = changes;
  } else {
    w.error = written.error();
  }
  return written;
}

// The fate of change `change`: held by the file, lost with the last write that held it, or not
// written yet, and then written now. The writer's mutex is held.
Outcome outcome_locked(AppState& state, std::uint64_t change) {
  const auto& w = state.prefs_writes;
  if (w.durable >= change) return {};
  if (w.attempted >= change) return fail(w.error);
  return persist_locked(state);
}

// The one job of the blocking pool that writes the file: it answers everyone waiting and stops
// when nobody is left. Every batch costs one write, since the first outcome writes the map with
// every change made before the batch was taken.
void drain(const std::shared_ptr<AppState>& state) {
  auto& w = state->prefs_writes;
  for (;;) {
    std::vector<std::pair<std::uint64_t, PrefsDone>> batch;
    {
      std::lock_guard lock(w.queue_mutex);
      if (w.waiting.empty()) {
        w.draining = false;
        return;
      }
      batch.swap(w.waiting);
    }
    std::vector<Outcome> outcomes;
    outcomes.reserve(batch.size());
    {
      std::lock_guard lock(w.mutex);
      for (const auto& [change, done] : batch) outcomes.push_back(outcome_locked(*state, change));
    }
    for (std::size_t i = 0; i < batch.size(); ++i) batch[i].second(std::move(outcomes[i]));
  }
}

std::uint64_t changed(AppState& state) { return ++state.prefs_changes; }

}  // namespace

std::optional<std::string> kv_get(AppState& state, const std::string& key) {
  std::lock_guard lock(state.prefs_mutex);
  auto it = state.prefs.find(key);
  if (it == state.prefs.end()) return std::nullopt;
  return it->second;
}

std::uint64_t kv_set(AppState& state, const std::string& key, const std::string& value) {
  std::lock_guard lock(state.prefs_mutex);
  state.prefs.insert_or_assign(key, value);
  return changed(state);
}

std::uint64_t kv_remove(AppState& state, const std::string& key) {
  // An absent key still counts as a change: the file is written again all the same.
  std::lock_guard lock(state.prefs_mutex);
  state.prefs.erase(key);
  return changed(state);
}

Expected<void, std::string> kv_persist(AppState& state) {
  std::lock_guard writing(state.prefs_writes.mutex);
  return persist_locked(state);
}

void kv_durable(shell::Shell& shell, const std::shared_ptr<AppState>& state, std::uint64_t change, PrefsDone done) {
  auto& w = state->prefs_writes;
  {
    std::lock_guard lock(w.queue_mutex);
    w.waiting.emplace_back(change, std::move(done));
    if (w.draining) return;
    w.draining = true;
  }
  boost::asio::post(shell.runtime().blocking_pool(), [state] { drain(state); });
}

Expected<void, std::string> kv_flush(AppState& state) {
  std::lock_guard writing(state.prefs_writes.mutex);
  std::uint64_t changes = 0;
  {
    std::lock_guard lock(state.prefs_mutex);
    changes = state.prefs_changes;
  }
  if (state.prefs_writes.durable >= changes) return {};
  auto written = persist_locked(state);
  if (!written.ok()) log::warn(kTarget, "tercihler çıkışta yazılamadı", {{"error", written.error()}});
  return written;
}

}  // namespace vorlo::app
