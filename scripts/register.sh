#!/usr/bin/env bash
# Registers a built program with the user's desktop: its desktop entry (so that the browser
# hands the sign-in callback link back to it) and the icons that the entry names, in the
# user's hicolor theme. Writes only Quillbox's own files and removes nothing.
# Usage: register.sh PROGRAM [SOURCE_DIR]
set -euo pipefail
program=$(realpath "$1")
source_dir=${2:-$(dirname "$0")/..}
id=com.kelm.quillbox.desktop
data="${XDG_DATA_HOME:-$HOME/.local/share}"

mkdir -p "$data/applications"
sed "s|^Exec=.*|Exec=$program %u|" "$source_dir/packaging/$id.desktop" \
  > "$data/applications/$id.desktop"
for size in 16 32 48 64 128 256; do
  dir="$data/icons/hicolor/${size}x${size}/apps"
  mkdir -p "$dir"
  cp "$source_dir/backend/icons/${size}x${size}.png" "$dir/$id.png"
done
# Icon caches notice a theme folder whose time changed.
touch "$data/icons/hicolor"
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default "$id.desktop" x-scheme-handler/cloudkit-icloud.com.kelm.quillbox || true
fi
