#!/usr/bin/env bash
# Usage: check_installed_tree.sh BUILD-DIR DESKTOP-IDS-HEADER VERSION
#
# Installs the build into a temporary DESTDIR under the prefix /usr, as the Debian package
# does, and checks that every file sits where the freedesktop specifications put it, that the
# validators accept the menu entry, the metainfo, the MIME package and the manual pages, that
# the desktop knows a key file by its name and by its first bytes, and that both programs
# answer --help and --version without a display.
set -euo pipefail

build=$1
header=$2
version=$3

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

constant() {
  sed -n "s/.*k$1\[\] = \"\([^\"]*\)\".*/\1/p" "$header"
}
mime_type=$(constant KeyFileMimeType)
app_id=$(constant DesktopFileId)
[ -n "$mime_type" ] && [ -n "$app_id" ] || { echo "no names in $header" >&2; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
share=$root/usr/share

# Every installed file, and nothing else, in its place.
expected=$(sort <<EOF
/usr/bin/tolvarsecrets
/usr/bin/tvlcli
/usr/share/applications/$app_id.desktop
/usr/share/icons/hicolor/scalable/apps/$app_id.svg
/usr/share/icons/hicolor/scalable/mimetypes/${mime_type//\//-}.svg
/usr/share/man/man1/tolvarsecrets.1.gz
/usr/share/man/man1/tvlcli.1.gz
/usr/share/metainfo/$app_id.metainfo.xml
/usr/share/mime/packages/$app_id.xml
EOF
)
installed=$(cd "$root" && find . -type f -o -type l | sed 's/^\.//' | sort)
if [ "$installed" != "$expected" ]; then
  fail "installed files differ from the expected layout:"
  diff <(echo "$expected") <(echo "$installed") >&2 || true
fi
for program in tolvarsecrets tvlcli; do
  [ "$(stat -c %a "$root/usr/bin/$program")" = 755 ] || fail "$program is not mode 755"
done
while read -r file; do
  [ "$(stat -c %a "$file")" = 644 ] || fail "${file#"$root"} is not mode 644"
done < <(find "$share" -type f)

# The menu entry: hints are suggestions, errors and warnings are faults.
desktop=$share/applications/$app_id.desktop
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
if grep -v ': hint: ' <<<"$report" | grep -q .; then
  fail "desktop-file-validate: $report"
fi
grep -qx "MimeType=$mime_type;" "$desktop" || fail "menu entry does not open $mime_type"
grep -qx "Icon=$app_id" "$desktop" || fail "menu entry does not name the icon $app_id"
grep -qx 'Exec=tolvarsecrets %f' "$desktop" || fail "menu entry does not hand over the file"

metainfo=$share/metainfo/$app_id.metainfo.xml
report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $report"
grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "metainfo does not launch $app_id.desktop"
grep -q "<mediatype>$mime_type</mediatype>" "$metainfo" || fail "metainfo does not provide $mime_type"
newest_release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
[ "$newest_release" = "$version" ] ||
  fail "newest release in the metainfo is $newest_release, the program is $version"

mime_package=$share/mime/packages/$app_id.xml
report=$(xmllint --noout "$mime_package" 2>&1) || fail "xmllint: $report"
grep -q "<mime-type type=\"$mime_type\">" "$mime_package" || fail "MIME package lacks $mime_type"
# update-mime-database reports what it does not understand; its caches then answer the
# lookups below the way the desktop's would.
report=$(XDG_DATA_DIRS=$share:/usr/share update-mime-database "$share/mime" 2>&1) || fail "update-mime-database: $report"
[ -z "$report" ] || fail "update-mime-database: $report"

for page in tolvarsecrets tvlcli; do
  file=$share/man/man1/$page.1.gz
  report=$(MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null) ||
    fail "man $page: $report"
  [ -z "$report" ] || fail "man --warnings $page: $report"
  zcat "$file" | grep -q "^\.TH .*\"tolvarSecrets $version\"" || fail "man page $page is not of $version"
done

# Both programs answer on the terminal without a display.
for program in tolvarsecrets tvlcli; do
  run=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$program")
  out=$("${run[@]}" --version 2>&1) || fail "$program --version failed: $out"
  [ "$out" = "$program $version" ] || fail "$program --version printed: $out"
  out=$("${run[@]}" --help 2>&1) || fail "$program --help failed: $out"
  grep -q "^Usage: $program " <<<"$out" || fail "$program --help printed: $out"
done

# The file type, by name and by content, as xdg-mime finds it on a desktop without its own
# lookup. The key file comes from the installed tvlcli.
files=$root/files
mkdir "$files"
echo '{"categories": ["Bank"], "keys": [], "tanLists": []}' >"$files/doc.json"
echo 'secret' | env -u TOLVAR_HEADER_KEY XDG_CONFIG_HOME="$root/config" \
  "$root/usr/bin/tvlcli" --password-stdin build "$files/doc.json" "$files/keys.tvl"
cp "$files/keys.tvl" "$files/keys.lok"
cp "$files/keys.tvl" "$files/keys"
cp "$files/keys.tvl" "$files/sealed"
echo 'secret' | env -u TOLVAR_HEADER_KEY XDG_CONFIG_HOME="$root/config" \
  "$root/usr/bin/tvlcli" --password-stdin protect "$files/sealed"
head -c 8 "$files/sealed" | grep -q '^TVLENVLP$' || fail "tvlcli protect wrote no encrypted key file"
# The magic alone, in a file without the extension.
printf 'TVLENVLP\001\000' >"$files/envelope-start"
# The header of a version 0.99 list, the oldest the program reads.
printf 'SEC\000\143\000\000' >"$files/oldest"
printf 'SECRET plans\n' >"$files/notes"
printf 'SEC\nagenda\n' >"$files/minutes"
cases=(
  "keys.tvl $mime_type"
  "keys.lok $mime_type"
  "keys $mime_type"
  "oldest $mime_type"
  "sealed $mime_type"
  "envelope-start $mime_type"
  "notes text/plain"
  "minutes text/plain"
)
for case in "${cases[@]}"; do
  read -r name want <<<"$case"
  got=$(XDG_DATA_HOME=$root/nothing XDG_DATA_DIRS=$share:/usr/share mimetype -b "$files/$name")
  [ "$got" = "$want" ] || fail "$name is known as $got, expected $want"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) of the installed tree failed" >&2
  exit 1
fi
echo "installed tree: all checks passed"
