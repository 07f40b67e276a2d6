#!/bin/sh
# Runs a command where no new namespace can be made, as on a system that allows none: in a user
# namespace of its own (the caller its root) whose namespace limits are 0. Where even that user
# namespace cannot be made, the command runs as it is.
#   tests/shell/without_namespaces.sh COMMAND [ARG ...]
if unshare --user --map-root-user true 2>/dev/null; then
  exec unshare --user --map-root-user sh -c '
    for n in user mnt pid net ipc uts cgroup; do
      echo 0 >"/proc/sys/user/max_${n}_namespaces" || exit 125
    done
    exec "$@"' sh "$@"
fi
exec "$@"
