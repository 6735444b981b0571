#!/usr/bin/env bash
# Builds the Debian package from a configured build directory and checks it: the desktop
# entry and the AppStream metadata (as committed and as shipped), lintian (no errors), the
# control fields and the file list. It never installs the package anywhere; needs no network.
#
# Usage: tests/packaging/check_package.sh [BUILD_DIR]   (default: build)
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
app_id=com.kelm.quillbox.desktop
deb=$build/quillbox_1.0.0_amd64.deb
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for tool in cpack dpkg-deb desktop-file-validate appstreamcli lintian file; do
  command -v "$tool" >/dev/null || { echo "check_package: $tool is missing" >&2; exit 2; }
done
[ -f "$build/CPackConfig.cmake" ] || { echo "check_package: $build is not a configured build" >&2; exit 2; }

desktop-file-validate "packaging/$app_id.desktop" || fail "desktop-file-validate rejects packaging/$app_id.desktop"
appstreamcli validate --no-net "packaging/$app_id.metainfo.xml" || fail "appstreamcli rejects packaging/$app_id.metainfo.xml"

rm -f "$deb"
(cd "$build" && cpack -G DEB) || { echo "FAIL: cpack could not build the package" >&2; exit 1; }
[ -f "$deb" ] || { echo "FAIL: cpack made no $deb" >&2; ls "$build"/*.deb >&2; exit 1; }

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quillbox ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 1.0.0 ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
# dpkg-shlibdeps must have found the libraries the program links.
for lib in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libayatana-appindicator3-1; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib: $depends"
done

# The file list: exactly the expected files, all under /usr.
listing=$(dpkg-deb --contents "$deb") || fail "dpkg-deb cannot list $deb"
files=$(awk '$1 !~ /^d/ {print $NF}' <<<"$listing" | sed 's|^\./|/|' | sort)
expected=(
  /usr/bin/quillbox
  "/usr/share/applications/$app_id.desktop"
  "/usr/share/metainfo/$app_id.metainfo.xml"
  /usr/share/doc/quillbox/copyright
  /usr/share/doc/quillbox/changelog.gz
  /usr/share/man/man1/quillbox.1.gz
)
for size in 16 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
want=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$files" != "$want" ]; then
  fail "file list differs (< expected, > packaged):"
  diff <(echo "$want") <(echo "$files") >&2
fi
grep -q '^-rwxr-xr-x root/root .* \./usr/bin/quillbox$' <<<"$listing" || fail "/usr/bin/quillbox is not an executable owned by root"

# What ships, unpacked into a scratch directory (not installed).
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
file "$tree/usr/bin/quillbox" | grep -q ', stripped' || fail "/usr/bin/quillbox is not stripped"
desktop-file-validate "$tree/usr/share/applications/$app_id.desktop" || fail "the shipped desktop entry is rejected"
grep -qx 'MimeType=x-scheme-handler/cloudkit-icloud.com.kelm.quillbox;' \
  "$tree/usr/share/applications/$app_id.desktop" || fail "the desktop entry does not claim the sign-in scheme"
appstreamcli validate-tree --no-net "$tree" || fail "appstreamcli rejects the shipped tree"
for size in 16 32 48 64 128 256; do
  icon="$tree/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  file "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" || fail "$icon is not a $size px RGBA PNG"
done

# lintian: every tag is shown; errors fail the check.
lintian --allow-root --display-info --pedantic --fail-on error "$deb" || fail "lintian reports errors"

if [ "$failures" -ne 0 ]; then
  echo "check_package: $failures check(s) failed" >&2
  exit 1
fi
echo "check_package: $deb passes"
