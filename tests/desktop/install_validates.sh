#!/usr/bin/env bash
# install_validates.sh <build folder> <scratch prefix>
# cmake --install puts the binary and its PDF reader, the launcher, the hicolor icons and the AppStream metainfo into the prefix,
# and the launcher and metainfo pass the desktop's own validators.
set -euo pipefail
build=$1 prefix=$2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

id=com.vantrel.Vantrel
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
fail() { echo "$*" >&2; exit 1; }
[ -x "$prefix/bin/vantrel" ] || fail "no executable bin/vantrel"
# The application looks for its PDF reader in ../libexec/vantrel.
[ -x "$prefix/libexec/vantrel/vantrel-pdf-reader" ] || fail "no PDF reader libexec/vantrel/vantrel-pdf-reader"
[ -f "$desktop" ] || fail "no launcher $desktop"
[ -f "$metainfo" ] || fail "no metainfo $metainfo"
for size in 16 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    [ -f "$icon" ] || fail "no ${size}px icon"
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the ${size}px icon has another size"
done

desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"

# The launcher starts the installed binary with a vantrel: link and is the handler the sign-in callback needs.
grep -qx 'Exec=vantrel %u' "$desktop" || fail "the launcher does not pass links to vantrel"
grep -qx 'Icon=com.vantrel.Vantrel' "$desktop" || fail "the launcher names another icon"
grep -q '^MimeType=.*x-scheme-handler/vantrel;' "$desktop" || fail "the launcher does not handle vantrel: links"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metainfo names another launcher"
echo "installed and valid: $prefix"
