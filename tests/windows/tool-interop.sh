#!/usr/bin/env bash
# orvane.exe under wine, run by orvane_tool_table (ToolTable.cpp) in one
# wine process; with the Linux tool, containers of every mode made by the
# Linux tool open with orvane.exe and the other way round, under non-ASCII
# folder and file names; and saves through symbolic links. Prints
# "N passed, M failed" for all of it.
#   tool-interop.sh TABLE ORVANE.EXE full|compact [LINUX-ORVANE]
set -euo pipefail
table=$1
tool=$2
scope=$3
linux=${4:-}
wine_run=$(cd "$(dirname "$0")/../../scripts" && pwd)/wine-run

top=$(mktemp -d "${TMPDIR:-/tmp}/orvane-tool.XXXXXX")
trap 'rm -rf "$top"' EXIT
work="$top/Wörk 日本"
from="$top/von Linux ü"
to="$top/nach Linux ü"
mkdir "$work" "$from" "$to"
# The Windows path of a Unix path: wine shows the root as drive Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

modes=(plain compressed encrypted both)
options=("" --compress --encrypt "--compress --encrypt")
arguments=("$(winpath "$tool")" "$(winpath "$work")")
if [ "$scope" = compact ]; then arguments=(--compact "${arguments[@]}"); fi
if [ -n "$linux" ]; then
  for i in "${!modes[@]}"; do
    file="$from/${modes[$i]} Grüße.xml"
    # shellcheck disable=SC2086
    "$linux" create "$file" config ${options[$i]}
    "$linux" set "$file" /config --text "Linux ünïcødé ✓ ${modes[$i]}"
  done
  arguments+=("$(winpath "$from")" "$(winpath "$to")")
fi

# Output through files, not a pipe: wine's own processes inherit it.
"$wine_run" "$table" "${arguments[@]}" >"$top/table.out" 2>&1 || true
cat "$top/table.out"
summary=$(grep -a -E '^orvane\.exe: [0-9]+ passed, [0-9]+ failed' "$top/table.out" | tr -d '\r' || true)
if [ -z "$summary" ]; then
  echo "orvane_tool_table printed no summary"
  echo "0 passed, 1 failed"
  exit 1
fi
passed=$(sed -E 's/.*: ([0-9]+) passed.*/\1/' <<<"$summary")
failed=$(sed -E 's/.* ([0-9]+) failed/\1/' <<<"$summary")

check() {
  if "${@:2}"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi
}
if [ -n "$linux" ]; then
  descriptions=("plain XML" "compressed container" "encrypted container" "compressed and encrypted container")
  for i in "${!modes[@]}"; do
    file="$to/${modes[$i]} Windows ü.xml"
    check "Linux reads the ${modes[$i]} file orvane.exe wrote" \
      test "$("$linux" get "$file" /config 2>&1)" = "Linux ünïcødé ✓ ${modes[$i]}"
    check "the file orvane.exe wrote is ${descriptions[$i]}" \
      grep -q ": ${descriptions[$i]}\$" <<<"$("$linux" info "$file" 2>&1 | head -n1)"
  done
fi
# Saves through symbolic links (wine shows a Unix link as the file it ends
# at): the file at the end changes, the links stay, nothing is left beside.
links="$top/Verknüpft ü"
mkdir -p "$links/conf.d" "$links/shared"
printf '<config/>\n' >"$links/shared/a.xml"
ln -s ../shared/a.xml "$links/conf.d/relative.xml"
ln -s "$links/shared/a.xml" "$links/conf.d/absolute.xml"
for link in relative absolute; do
  if ! "$wine_run" "$tool" set "$(winpath "$links/conf.d/$link.xml")" /config --attr "$link=yes" >"$top/link.out" 2>&1; then
    cat "$top/link.out"
  fi
  check "orvane.exe set through the $link link keeps the link" test -L "$links/conf.d/$link.xml"
done
check "the file at the links' end holds both sets" grep -q 'relative="yes" absolute="yes"' "$links/shared/a.xml"
check "nothing is left beside the file or the links" \
  test "$(ls -A "$links/shared" "$links/conf.d" | tr '\n' ' ')" = "$links/conf.d: absolute.xml relative.xml  $links/shared: a.xml "
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
