// The release manifest reader on arbitrary text, against a few running versions: it answers a
// release, no release or a non-empty error, never a crash. A manifest read is exactly one JSON
// value with nothing after it; a release is offered only for a version higher than the running
// one, and only from this platform's entry, whose url and signature it carries unchanged. A
// manifest that offers a release over a running version offers it over every lower one too, and
// the release's UpdateInfo is JSON the page can take.

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "base/json_read.hpp"
#include "json_end.hpp"
#include "updater/updater.hpp"

namespace {

namespace updater = vorlo::updater;

void check(bool ok) {
  if (!ok) std::abort();
}

// Running versions from the lowest up.
constexpr std::string_view kRunning[] = {"0.1.6", "1.0.0-rc.2", "1.0.0"};

void check_release(std::string_view text, const updater::Release& release, std::string_view running) {
  check(release.current_version == running && !release.pending_restart);
  const auto offered = updater::parse_version(release.version);
  const auto current = updater::parse_version(running);
  check(offered && current && updater::compare_versions(*offered, *current) > 0);

  // The reader's own source of truth, read again: this platform's entry.
  const auto manifest = vorlo::read_json(text);
  check(manifest.is_object() && manifest.contains("platforms"));
  const auto& platforms = manifest.at("platforms");
  check(platforms.is_object() && platforms.contains(std::string(updater::kPlatformKey)));
  const auto& entry = platforms.at(std::string(updater::kPlatformKey));
  check(entry.is_object() && entry.contains("url") && entry.contains("signature"));
  check(entry.at("url").is_string() && entry.at("url").get<std::string>() == release.url && !release.url.empty());
  check(entry.at("signature").is_string() && entry.at("signature").get<std::string>() == release.signature &&
        !release.signature.empty());

  (void)updater::update_info_json(release).dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bool offered_over_higher = false;
  // From the highest running version down: once offered, offered over every lower one.
  for (auto at = std::size(kRunning); at-- > 0;) {
    const std::string_view running = kRunning[at];
    auto read = updater::read_manifest(text, updater::kPlatformKey, running);
    if (!read.ok()) {
      check(!read.error().empty());
      check(!offered_over_higher);
      continue;
    }
    check(vorlo::fuzz::nothing_after_value(text));
    if (!*read) {
      check(!offered_over_higher);
      continue;
    }
    check_release(text, **read, running);
    offered_over_higher = true;
  }

  // Read for another platform, a release comes from that platform's own entry.
  auto other = updater::read_manifest(text, "darwin-aarch64", kRunning[0]);
  if (other.ok() && *other) {
    const auto manifest = vorlo::read_json(text);
    const auto platforms = manifest.find("platforms");
    check(platforms != manifest.end() && platforms->contains("darwin-aarch64"));
    check(!other->value().url.empty() && other->value().current_version == kRunning[0]);
  }
  return 0;
}
