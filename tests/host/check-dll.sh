#!/bin/sh
# The DLL as its loader sees it: imports from KERNEL32.dll only, no TLS
# directory, a relocation table, and the module name FANTOMIO.dll.
set -u
dll=$1
dump=$(i686-w64-mingw32-objdump -p "$dll") || exit 1
fail=0
imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
[ "$imports" = "KERNEL32.dll" ] || { echo "FAIL imports: $imports"; fail=1; }
printf '%s\n' "$dump" | grep -q 'Entry 9 00000000 00000000 Thread Storage Directory' \
  || { echo "FAIL: a TLS directory is present"; fail=1; }
printf '%s\n' "$dump" | grep -q '^Name.*FANTOMIO.dll' \
  || { echo "FAIL: export directory does not name FANTOMIO.dll"; fail=1; }
printf '%s\n' "$dump" | grep -q 'Base Relocation Directory' \
  && ! printf '%s\n' "$dump" | grep -q 'Entry 5 00000000 00000000' \
  || { echo "FAIL: no relocation table"; fail=1; }
[ $fail -eq 0 ] && echo "DLL checks: 4 passed, 0 failed"
exit $fail
