#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quillbox need.
# Idempotent: installs only what is missing, and refreshes the package lists once.
set -euo pipefail

build_pkgs=(
  build-essential cmake pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libbrotli-dev libgtest-dev libicu-dev
  ca-certificates openssl python3
)
run_pkgs=(
  xdg-utils desktop-file-utils shared-mime-info bubblewrap xdg-dbus-proxy
  fonts-noto-cjk fonts-noto-core
)
test_pkgs=(
  xvfb xauth weston dbus dbus-x11 openbox xdotool wmctrl x11-utils imagemagick
  chromium openssl clang libclang-rt-14-dev
  python3-gi gir1.2-glib-2.0 gir1.2-gtk-3.0 libglib2.0-bin trayer
  at-spi2-core gir1.2-atspi-2.0 tesseract-ocr tesseract-ocr-jpn gsettings-desktop-schemas
  lintian appstream file
)

want=("${build_pkgs[@]}")
case "${1:-all}" in
  build) ;;
  run) want+=("${run_pkgs[@]}") ;;
  all|test) want+=("${run_pkgs[@]}" "${test_pkgs[@]}") ;;
  *) echo "usage: $0 [build|run|test|all]" >&2; exit 2 ;;
esac

# Node.js may come from elsewhere than Debian (its npm then conflicts with Debian's).
if [ "${1:-all}" != build ] && [ "${1:-all}" != run ]; then
  command -v node >/dev/null 2>&1 || want+=(nodejs)
  command -v npm >/dev/null 2>&1 || want+=(npm)
fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
