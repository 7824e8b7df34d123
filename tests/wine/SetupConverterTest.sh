#!/usr/bin/env bash
# Checks what scripts/setup-converter --check-only finds in converter folders
# made of the 64-bit and 32-bit Windows stand-ins:
#   SetupConverterTest.sh SETUP-SCRIPT CONVERTER64.EXE CONVERTER32.EXE
set -uo pipefail
setup="$(realpath -- "$1")"
exe64="$2"
exe32="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

folder() {  # folder NAME EXE [FILE-NAME ...]: a converter folder with the four libraries
  local dir="$work/$1" exe="$2"
  shift 2
  mkdir -p "$dir"
  cp "$exe" "$dir/MDI2TIF.EXE"
  for library in MDTFCORE.DLL MDTFINK.DLL MSPTLS.DLL RICHED20.DLL; do echo "library" > "$dir/$library"; done
  echo "$dir"
}
expect() {  # expect WHAT STATUS OUTPUT-PATTERN -- COMMAND...
  local what="$1" status="$2" pattern="$3"
  shift 4
  local output
  output="$("$@" 2>&1)"
  local got=$?
  if [ "$got" -ne "$status" ] || ! LC_ALL=C grep -qF -- "$pattern" <<<"$output"; then
    echo "FAILED: $what (exit $got, wanted $status and \"$pattern\"):"
    echo "$output"
    failures=$((failures + 1))
  fi
}
fingerprint_of() {
  for o in 4096 4097 6144 8191; do od -A n -t x1 -j "$o" -N 1 "$1"; done | xargs | tr a-f A-F
}

a=$(folder a "$exe64")
expect "64-bit" 0 "MDI2TIF.EXE is a 64-bit Windows program" -- bash "$setup" --check-only "$a"
expect "fingerprint" 0 "fingerprint of MDI2TIF.EXE: $(fingerprint_of "$a/MDI2TIF.EXE")" -- bash "$setup" --check-only "$a"

b=$(folder b "$exe32")
mv "$b/MDI2TIF.EXE" "$b/mdi2tif.exe"
mv "$b/RICHED20.DLL" "$b/riched20.dll"
expect "32-bit" 0 "mdi2tif.exe is a 32-bit Windows program" -- bash "$setup" --check-only "$b"
expect "other case" 0 "riched20.dll stands for RICHED20.DLL" -- bash "$setup" --check-only "$b"

c=$(folder c "$exe64")
mv "$c/MSPTLS.DLL" "$c/MSPTLS (1).DLL"
expect "misnamed" 1 "MSPTLS.DLL is missing from $c (misnamed? found: MSPTLS (1).DLL" -- bash "$setup" --check-only "$c"
rm "$c/MDTFINK.DLL"
expect "missing" 1 "MDTFINK.DLL is missing from $c" -- bash "$setup" --check-only "$c"

d=$(folder d "$exe64")
head -c 8191 "$exe64" > "$d/MDI2TIF.EXE"
expect "too short" 1 "has 8191 bytes, fewer than 8192" -- bash "$setup" --check-only "$d"

e=$(folder e "$exe64")
printf '#!/bin/sh\n' | cat - "$exe64" > "$e/MDI2TIF.EXE"
expect "not Windows" 1 "is no Windows program" -- bash "$setup" --check-only "$e"

# --- Folder names that cd would read as options (-P: the physical $HOME, -L,
# -: $OLDPWD), and a name that CDPATH would send elsewhere. Each folder lacks
# a library, so the message names the folder that was checked.
mkdir "$work/names" "$work/cdpath"
folder cdpath/x "$exe64" >/dev/null
for name in -P -L - x; do
  f=$(folder "names/$name" "$exe64")
  rm "$f/MDTFINK.DLL"
  expect "folder named $name" 1 "MDTFINK.DLL is missing from $work/names/$name" -- \
    env -C "$work/names" HOME="$a" OLDPWD="$a" CDPATH="$work/cdpath" bash "$setup" --check-only "$name"
done

# --- Names that hold control characters reach the terminal escaped: C0 (ESC,
# BEL, line feed), DEL, the C1 controls as raw bytes (0x9B, the 8-bit CSI) and
# as UTF-8 (C2 9B); tab stays. In a UTF-8 locale well-formed characters stay
# (e with caron is C4 9B) and malformed bytes (C0 9B, E2 80 cut short) are
# escaped; in the C locale every byte 0x80..0x9F is.
g=$(folder $'f\n\e[2J\x9b' "$exe64")
mv "$g/MSPTLS.DLL" "$g/"$'MSPTLS\e]0;x\a\t\x7f\x9b2J\xc2\x9b\xc4\x9b\xc0\x9b\xe2\x80 (1).DLL'
missing="MSPTLS.DLL is missing from $work/f\\x0a\\x1b[2J\\x9b (misnamed? found: MSPTLS\\x1b]0;x\\x07"$'\t'"\\x7f\\x9b2J"
expect "escaped, UTF-8" 1 "$missing\\xc2\\x9b"$'\xc4\x9b'"\\xc0\\x9b\\xe2\\x80 (1).DLL" -- \
  env LC_ALL=C.UTF-8 bash "$setup" --check-only "$g"
expect "escaped, C" 1 "$missing"$'\xc2'"\\x9b"$'\xc4'"\\x9b"$'\xc0'"\\x9b"$'\xe2'"\\x80 (1).DLL" -- \
  env LC_ALL=C bash "$setup" --check-only "$g"
for locale in C.UTF-8 C; do
  output=$(LC_ALL=$locale bash "$setup" --check-only "$g" 2>&1)
  if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' <<<"$output"; then
    echo "FAILED: a control character reached the output ($locale)"
    failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ] && echo "all setup-converter checks passed"
exit "$failures"
