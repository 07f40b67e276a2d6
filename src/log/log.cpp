#include "log/log.hpp"

#include <algorithm>
#include <cstdio>

namespace vorlo::log {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<Sink>> sinks;
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: log calls may come from late threads
  return *r;
}

}  // namespace

const std::string* Record::field(std::string_view name) const {
  for (const auto& [k, v] : fields) {
    if (k == name) return &v;
  }
  return nullptr;
}

bool enabled(Level level, std::string_view target) noexcept {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return !r.sinks.empty();
}

void write(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) noexcept {
  try {
    std::vector<std::shared_ptr<Sink>> sinks;
    {
      auto& r = registry();
      std::lock_guard lock(r.mutex);
      sinks = r.sinks;
    }
    if (sinks.empty()) return;
    Record rec{level, std::string(target), std::string(message), {}};
    rec.fields.reserve(fields.size());
    for (const auto& f : fields) rec.fields.emplace_back(std::string(f.name), f.value);
    for (auto& s : sinks) s->write(rec);
  } catch (...) {
  }
}

SinkRegistration::SinkRegistration(std::shared_ptr<Sink> sink) : sink_(std::move(sink)) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.sinks.push_back(sink_);
}

SinkRegistration::~SinkRegistration() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.sinks.erase(std::remove(r.sinks.begin(), r.sinks.end(), sink_), r.sinks.end());
}

class Capture::Store : public Sink {
 public:
  void write(const Record& record) noexcept override {
    try {
      std::lock_guard lock(mutex);
      records.push_back(record);
    } catch (...) {
    }
  }
  mutable std::mutex mutex;
  std::vector<Record> records;
};

Capture::Capture() : store_(std::make_shared<Store>()), registration_(store_) {}

std::vector<Record> Capture::records() const {
  std::lock_guard lock(store_->mutex);
  return store_->records;
}

std::vector<Record> Capture::find(std::string_view message) const {
  std::vector<Record> out;
  for (auto& r : records()) {
    if (r.message == message) out.push_back(r);
  }
  return out;
}

void Capture::clear() {
  std::lock_guard lock(store_->mutex);
  store_->records.clear();
}

}  // namespace vorlo::log
