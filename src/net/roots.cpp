#include "net/roots.hpp"

#include <cstddef>

// Generated at build time (cmake/EmbedCaRoots.cmake).
extern "C" const unsigned char vorlo_ca_roots[];
extern "C" const std::size_t vorlo_ca_roots_size;

namespace vorlo::net {

std::string_view root_certificates_pem() {
  return {reinterpret_cast<const char*>(vorlo_ca_roots), vorlo_ca_roots_size};
}

}  // namespace vorlo::net
