#!/usr/bin/env bash
# Starts the built program on the user's display, registered with the desktop first
# (scripts/register.sh) so that the sign-in callback link comes back to this build and the
# launcher shows its icon.
set -euo pipefail
program=$(realpath "$1")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display to open the Quillbox window on; run it under a virtual one with: xvfb-run -a dbus-run-session make run" >&2
  exit 1
fi
bash "$(dirname "$0")/register.sh" "$program" "$(dirname "$0")/.." ||
  echo "Quillbox could not be registered with the desktop: the sign-in link may not reach this build" >&2
exec "$program"
