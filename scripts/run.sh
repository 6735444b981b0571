#!/usr/bin/env bash
# Starts the built program on the user's display, with its desktop entry registered so that
# the sign-in callback link comes back to this build.
set -euo pipefail
program=$(realpath "$1")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display to open the Quillbox window on; run it under a virtual one with: xvfb-run -a dbus-run-session make run" >&2
  exit 1
fi
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
sed "s|^Exec=.*|Exec=$program %u|" packaging/com.kelm.quillbox.desktop.desktop \
  > "$apps/com.kelm.quillbox.desktop.desktop" 2>/dev/null || true
if command -v xdg-mime >/dev/null 2>&1 && [ -f "$apps/com.kelm.quillbox.desktop.desktop" ]; then
  xdg-mime default com.kelm.quillbox.desktop.desktop x-scheme-handler/cloudkit-icloud.com.kelm.quillbox || true
fi
exec "$program"
