#!/bin/sh
# The DLL as its loader sees it: imports from KERNEL32.dll only, no TLS
# directory, a relocation table, the module name FANTOMIO.dll, every export
# in the code; marked as
# relocatable, DEP-compatible and free of SEH handlers (the 64-bit DLL:
# relocatable anywhere in the 64-bit space), with a read-only resource
# section; and no string instruction in its code, whose direction a
# careless host's direction flag would reverse.  Given the same DLL linked
# with its symbols as well (the product), that it holds no code of the
# tests: no function that only the tests and tools call on the core, and
# no fallback marker; and none of the lab build (docs/lab.md): no function,
# export or text of it, no setting's name.
# OBJDUMP: the binutils of the DLL's architecture (i686 by default).
set -u
dll=$1
symbols=${2:-}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
nm=${objdump%objdump}nm
dump=$($objdump -p "$dll") || exit 1
headers=$($objdump -h "$dll") || exit 1
code=$($objdump -d "$dll") || exit 1
passed=0 failed=0
check() {   # check OK MESSAGE
  if [ "$1" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $2"; fi
}
has() { printf '%s\n' "$dump" | grep -q "$1"; echo $?; }

imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
[ "$imports" = "KERNEL32.dll" ]; check $? "imports: $imports, expected KERNEL32.dll alone"
check "$(has 'Entry 9 0*0 00000000 Thread Storage Directory')" "a TLS directory is present"
check "$(has '^Name.*FANTOMIO.dll')" "the export directory does not name FANTOMIO.dll"
printf '%s\n' "$dump" | grep -q 'Base Relocation Directory' \
  && ! printf '%s\n' "$dump" | grep -q 'Entry 5 0*0 00000000 '
check $? "no relocation table"

# Every export lies in the code: the linker exports a name the module
# definition gives, but the link left without its function, at an address
# of nothing.
base=$(printf '%s\n' "$dump" | sed -n 's/^ImageBase[[:space:]]*//p')
text=$(printf '%s\n' "$headers" | awk '$2 == ".text" { print $3, $4; exit }')
set -- $text
start=$((0x$base)) ; start=$((0x$2 - start)) ; end=$((start + 0x$1))
outside=$(printf '%s\n' "$dump" | sed -n 's/.*+base\[ *\([0-9]*\)\] \([0-9a-f]*\) Export RVA.*/\1 \2/p' |
  while read -r ordinal rva; do
    [ $((0x$rva)) -ge $start ] && [ $((0x$rva)) -lt $end ] || echo "$ordinal:$rva"
  done)
[ -n "$text" ] && [ -z "$outside" ]
check $? "exports outside the code (ordinal:RVA): $(printf '%s\n' "$outside" | head -n 8 | paste -sd' ' -)"

flags=$(printf '%s\n' "$dump" | sed -n '/^DllCharacteristics/,/^SizeOfStackReserve/p')
want="DYNAMIC_BASE NX_COMPAT NO_SEH"
printf '%s\n' "$dump" | grep -q '^Magic.*(PE32+)' && want="DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA"
for f in $want; do
  printf '%s\n' "$flags" | grep -qw "$f"
  check $? "DllCharacteristics lacks $f: $(printf '%s' "$flags" | head -n 1 | tr -s ' \t' ' ')"
done

# The flags line that follows each section's line: .rsrc, if present, is
# not writable (BFD says READONLY when the section lacks IMAGE_SCN_MEM_WRITE).
rsrc=$(printf '%s\n' "$headers" | awk '$2 == ".rsrc" { getline; print; exit }')
[ -z "$rsrc" ] || printf '%s\n' "$rsrc" | grep -qw READONLY
check $? "the .rsrc section is writable:$(printf '%s' "$rsrc" | tr -s ' \t' ' ')"

# The instruction is the third tab-separated field of a disassembled line;
# movsb/movsl and the rest with or without a rep prefix, but not movsbl
# and the like (sign-extending moves).
strings=$(printf '%s\n' "$code" | awk -F'\t' '$3 ~ /^(rep[a-z]* +)?(movs|stos|lods|scas|cmps)[bwldq]?( |$)/ && $3 !~ /%xmm/ { print $1 $3 }')
[ -z "$strings" ]
check $? "string instructions in the code: $(printf '%s\n' "$strings" | head -n 8 | tr -s ' \t' ' ' | paste -sd';' -)"

if [ -n "$symbols" ]; then
  names=$($nm -C --defined-only "$symbols" | cut -d' ' -f3-) || exit 1
  tests_only=$(printf '%s\n' "$names" | grep -E '^(HEUREDEFRACTION|HORLOGELOCALE|clock_source|JOURDEDATE|FRACTIONDEHEURE|CHAINEDENOMBRE|NOMBREDECHAINE)\(|fallback' | sort -u)
  [ -z "$tests_only" ]
  check $? "code of the tests in the DLL: $(printf '%s\n' "$tests_only" | paste -sd';' -)"
  # The product asks the system for the local time, and for nothing else.
  functions=$(printf '%s\n' "$dump" | sed -n '/DLL Name: KERNEL32.dll/,/^$/p' | awk 'NR > 2 && NF >= 3 { print $NF }' | sort | paste -sd' ' -)
  [ "$functions" = "GetLocalTime" ]
  check $? "KERNEL32 functions imported: $functions, expected GetLocalTime alone"
  lab_code=$(printf '%s\n' "$names" | grep -Ei 'lab' | sort -u | head -n 8)
  [ -z "$lab_code" ]
  check $? "code of the lab build in the DLL: $(printf '%s\n' "$lab_code" | paste -sd';' -)"
  lab_texts=$(strings -a "$dll" | grep -E 'fantomio_lab|FANTOMIO_(LOG|CLOCK|VIEW)|FANTOMIO\.lab|\(lab\)' | head -n 8)
  [ -z "$lab_texts" ]
  check $? "texts of the lab build in the DLL: $(printf '%s\n' "$lab_texts" | paste -sd';' -)"
fi

echo "DLL checks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
