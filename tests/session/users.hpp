#pragma once
// The signed-in user of the session tests and her device registration.

#include "session/session.hpp"
#include "vault/vault.hpp"

namespace vorlo::session {

inline UserProfile alice() { return {"ID123ABC", "alice@example.com", "active", 3, true, "member"}; }

inline vault::DeviceRegistration alice_device() { return {"DEV1", "devtoken", "alice@example.com"}; }

}  // namespace vorlo::session
