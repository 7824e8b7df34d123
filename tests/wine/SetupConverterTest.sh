#!/usr/bin/env bash
# Checks what scripts/setup-converter finds in converter folders made of the
# 64-bit and 32-bit Windows stand-ins, and what it does before it installs
# anything (the tools that install and build are stand-ins that only take notes):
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

# --- Full runs: every tool that would install or build is a stand-in that notes
# its command line and fails, so a run ends at its first step that would change
# the system.
tools="$work/tools"
log="$work/tools.log"
mkdir "$tools"
for tool in sudo dpkg dpkg-query apt-get wine wineboot wineserver cmake; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$tool" "$log" >"$tools/$tool"
  chmod +x "$tools/$tool"
done
expect_log() {  # expect_log WHAT PATTERN: a stand-in ran a command that holds PATTERN; "": none ran
  if { [ -z "$2" ] && [ -s "$log" ]; } || { [ -n "$2" ] && ! grep -qF -- "$2" "$log"; }; then
    echo "FAILED: $1 (wanted ${2:-no install step} among the commands run):"
    cat "$log"
    failures=$((failures + 1))
  fi
}
# shellcheck disable=SC2317 # called through expect
full_run() {  # full_run [NAME=VALUE ...] FOLDER
  : >"$log"
  env PATH="$tools:$PATH" WINEPREFIX="$work/prefix" "${@:1:$#-1}" bash "$setup" "${@: -1}"
}

# A 32-bit converter is set up only where the kernel runs 32-bit programs. The
# probe is played by a file the kernel has no loader for (ELF of no known class),
# by a program that runs, and by a file that cannot be started at all.
refused="$work/refused"
printf '\x7fELF\xff\xff\xff\0' >"$refused"
chmod 0755 "$refused"
closed="$work/closed"
cp "$refused" "$closed"
chmod 0600 "$closed"
while IFS='|' read -r what exe probe pattern logged; do
  h=$(folder "$what" "$exe")
  expect "$what" 1 "$pattern" -- full_run SETUP_CONVERTER_I386_PROBE="$probe" "$h"
  expect_log "$what" "$logged"
done <<CASES
kernel runs no 32-bit programs|$exe32|$refused|this system cannot run a 32-bit converter: its kernel runs no 32-bit programs|
kernel runs 32-bit programs|$exe32|/bin/true|this system runs 32-bit programs|dpkg --add-architecture i386
probe cannot start|$exe32|$closed|cannot tell whether this system runs 32-bit programs|
64-bit converter on such a kernel|$exe64|$refused|installing wine wine64|apt-get update
CASES

# The script's own probe says what a 32-bit program made by the assembler and
# linker finds on this machine.
i=$(folder real-probe "$exe32")
# shellcheck disable=SC2016 # assembly, not shell
if printf '.globl _start\n_start:\n movl $1, %%eax\n xorl %%ebx, %%ebx\n int $0x80\n' |
   as --32 -o "$work/exit32.o" - 2>/dev/null && ld -m elf_i386 -o "$work/exit32" "$work/exit32.o" 2>/dev/null; then
  verdict=$(export LC_ALL=C; "$work/exit32" 2>&1) && verdict=runs
  case "$verdict" in
    runs)
      expect "real probe" 1 "this system runs 32-bit programs" -- full_run "$i"
      expect_log "real probe" "dpkg --add-architecture i386" ;;
    *"Exec format error"*)
      expect "real probe" 1 "this system cannot run a 32-bit converter" -- full_run "$i"
      expect_log "real probe" "" ;;
    *) echo "real probe not judged: an i386 program neither ran nor was refused ($verdict)" ;;
  esac
  if compgen -G "$(dirname "$setup")/../build/i386-probe.*" >/dev/null; then
    echo "FAILED: the probe was left in build/"
    failures=$((failures + 1))
  fi
else
  echo "real probe not judged: no assembler and linker for i386"
fi

[ "$failures" -eq 0 ] && echo "all setup-converter checks passed"
exit "$failures"
