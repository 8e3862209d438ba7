#!/usr/bin/env bash
# orvane.exe on a console under wine: run on a terminal, it gets a console,
# and what it writes there reaches the terminal as UTF-8. Text and file
# names beyond ASCII arrive whole, on standard output and standard error;
# edit goes on, saves and cleans up when the editor gets Ctrl+C (the
# editor of orvane_tool_table presses it). Prints "N passed, M failed".
#   console.sh TABLE ORVANE.EXE full|compact
# compact is for 32-bit programs where the kernel runs them only under
# qemu-i386: every start is costly, so it leaves out the checks that only
# add more of the same, and Ctrl+C, which wine delivers as a Unix signal
# that its 32-bit processes do not survive under the emulator (each one on
# the console ends with a segmentation fault, the tool as well as the
# editor and a program that ignores Ctrl+C).
set -euo pipefail
table=$1
tool=$2
scope=$3
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../scripts/wine-run

top=$(mktemp -d "${TMPDIR:-/tmp}/orvane-console.XXXXXX")
trap 'rm -rf "$top"' EXIT
work="$top/Wörk 日本"
mkdir "$work"
winpath() { printf 'Z:%s' "${1//\//\\}"; }
file=$(winpath "$work/Grüße 日本.xml")
missing=$(winpath "$work/fehlt ü.xml")
text="Grüße ✓ 日本"
printf '<config>%s</config>\n' "$text" >"$work/Grüße 日本.xml"

passed=0
failed=0
# on_console STATUS TEXT ARGUMENT...: orvane.exe with the arguments ends
# with STATUS and TEXT reaches the terminal.
on_console() {
  local expected=$1 wanted=$2 status=0
  shift 2
  "$here/on-console.py" "$wine_run" "$tool" "$@" >"$top/terminal" 2>&1 </dev/null || status=$?
  if [ "$status" -eq "$expected" ] && grep -q -F -- "$wanted" "$top/terminal"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: orvane $* (status $status, expected $expected; the terminal got:)"
    cat -v "$top/terminal"
    echo
  fi
}

on_console 0 "$text" get "$file" /config
on_console 3 "cannot load '$missing'" get "$missing" /config
if [ "$scope" = full ]; then
  on_console 0 "<config>$text</config>" show "$file"
  on_console 0 "$file: plain XML" info "$file"
  # The tool sees the console as a terminal.
  on_console 2 "is not written to a terminal" convert "$file" - --compress

  # The table's results go to a file of its own: a console shows text as it
  # pleases (a space may reach the terminal as moves of the cursor).
  "$here/on-console.py" "$wine_run" "$table" --console-edit "$(winpath "$tool")" "$(winpath "$work")" \
    >"$top/terminal" 2>&1 </dev/null || true
  cat "$work/report" 2>/dev/null || cat -v "$top/terminal"
  summary=$(grep -a -E '^orvane\.exe: [0-9]+ passed, [0-9]+ failed' "$work/report" 2>/dev/null | tr -d '\r' || true)
  if [ -z "$summary" ]; then
    echo "FAILED: orvane_tool_table --console-edit printed no summary"
    failed=$((failed + 1))
  else
    passed=$((passed + $(sed -E 's/.*: ([0-9]+) passed.*/\1/' <<<"$summary")))
    failed=$((failed + $(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$summary")))
  fi
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
