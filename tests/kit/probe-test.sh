#!/usr/bin/env bash
# fantomio-probe under Wine: its list, a call of every kind (each family,
# each argument and result type, an alias, chained calls), set and get,
# the help text naming every export, every export called through its
# declared layout with the bytes popped that the table gives, and the
# error paths with exit code 2.
#   probe-test.sh PROBE_EXE FANTOMIO_DLL EXPORTS_MD
set -uo pipefail
probe=$1 dll=$2 md=$3
passed=0 failed=0
# Output through a file, not a pipe: Wine's own processes, when a run starts
# them, inherit its output and would hold a pipe open.
tmp=$(mktemp)
run() {
  local rc
  wine "$probe" --dll "$dll" "$@" >"$tmp" 2>&1; rc=$?
  tr -d '\r' <"$tmp"
  return $rc
}
# A probe kept running in the background keeps one Wine server up for all
# the runs below, which then start in a fraction of the time.
wine "$probe" --dll "$dll" watch 3600 >/dev/null 2>&1 &
keep=$!
trap 'kill "$keep" 2>/dev/null; rm -f "$tmp"' EXIT

# exit code | probe arguments ("-": none) | a line of its output holds this text
while IFS= read -r line; do
  case $line in ''|'#'*) continue ;; esac
  code=${line%% | *}; rest=${line#* | }
  args=${rest%% | *}; want=${rest#* | }
  [ "$args" = - ] && args=
  set -f; out=$(run $args); rc=$?; set +f
  if [ "$rc" = "$code" ] && grep -qF -e "$want" <<<"$out"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL probe %s: exit %s (want %s), want a line with: %s\n%s\n' "$args" "$rc" "$code" "$want" "$out"
  fi
done <<'CASES'
0 | list | Appareil fictif
0 | list | bibliothèque dynamique (32 bits)pour appareil fictif, par Orvalin, 16 mars 2012
0 | list | analog input (integer)   2   nombre 222               222
0 | list | analog input (double)    3   nombre 333.33            333.32999999999998
0 | list | binary input             1   EB fictive 1             1
0 | list | analog output (double)   0   SA fictive               0
0 | list | relay                    3   relais D                 0
0 | - | analog input (integer)   3   nombre 333               333
0 | watch 1 | analog input (double)    2   date (fraction de jour)
0 | call ea 2 | ea(2) = int 222 [0x000000DE]
0 | call ea 2 |   register, the callee popped 0 bytes
0 | call stdea 4 | stdea(4) = int 777 [0x00000309]
0 | call stdea 4 |   stdcall, the callee popped 4 bytes
0 | call _cead 3 | _cead(3) = double 333.32999999999998 [0x4074D547AE147AE1]
0 | call _cead 3 |   cdecl, the callee popped 0 bytes
0 | call sad 0 12.5 + call rsad 0 | rsad(0) = double 12.5 [0x4029000000000000]
0 | call sad 0 12.5 |   register, the callee popped 8 bytes
0 | call stdsad 0 -0.5 |   stdcall, the callee popped 12 bytes
0 | call sa 0 0x11170 + call _crsa 0 | _crsa(0) = int 4464 [0x00001170]
0 | call sadouble 0 12.75 + call stdrsadouble 0 | stdrsadouble(0) = double 12.75 [0x4029800000000000]
0 | call sadouble 0 12.75 |   register, the callee popped 16 bytes
0 | call sbdouble 1 0.6 + call _crsb 1 | _crsb(1) = int 1 [0x00000001]
0 | call _csbdouble 4 1 | _csbdouble(4, 1) = double 777 [0x4088480000000000]
0 | call stdeadouble #400B333333333333 | stdeadouble(#400B333333333333) = double 333.32999999999998
0 | call stdeas 0 | stdeas(0) = single 77.7699966 [0x429B8A3D]
0 | call _csas 0 #3FC00000 | _csas(0, #3FC00000) = single 1.5 [0x3FC00000]
0 | call stdsas 1 1.5 | stdsas(1, 1.5) = single -777 [0xC4424000]
0 | call pead 9 | -> double -777 [0xC088480000000000]
0 | call psad 0 2.25 + call stdrsad 0 | stdrsad(0) = double 2.25 [0x4002000000000000]
0 | call psad 0 (null) | -> double -777 [0xC088480000000000]
0 | call pstdeas 3 | -> single 333.329987 [0x43A6AA3D]
0 | call pceas 3 | -> single 333.329987 [0x43A6AA3D]
0 | call stdnsb 3 | stdnsb(3) = text "relais D" [8 bytes: 72 65 6C 61 69 73 20 44]
0 | call stdnea 4 | stdnea(4) = text "" [0 bytes:]
0 | call _cdetail | text "biblioth\xC3\xA8que dynamique
0 | call titreparamdouble nan | titreparamdouble(nan) = text "Appareil fictif"
0 | call neadouble 2 | neadouble(2) = text "date (fraction de jour)"
0 | call stdeadstr 3 | stdeadstr(3) = text " 3.33330000000000E+002" [22 bytes: 20 33 2E 33 33 33 33 30
0 | call _cnebstr (null) | _cnebstr((null)) = text "EB fictive 0"
0 | call stdsbstr 1 oui | stdsbstr(1, oui) = text " 0.00000000000000E+000"
0 | call P$FANTOMIO_CSAD$LONGINT$DOUBLE$$DOUBLE 0 8 | = double 8 [0x4020000000000000]
0 | set sb 2 1 + get | sb(2) "relais C" reads back int 1 [0x00000001]
0 | set sad 0 inf | sad(0) "SA fictive" reads back double inf [0x7FF0000000000000]
0 | set sa 0 -1 + get sa 0 | sa(0) "SA fictive" reads back int 65535 [0x0000FFFF]
0 | help | stdsadouble          stdcall   (double X, double VALUE) -> double
2 | call nosuch 1 | fantomio-probe: no export named 'nosuch'
2 | call stdrsa 0 | fantomio-probe: no export named 'stdrsa'
2 | call stdea@4 0 | fantomio-probe: no export named 'stdea@4'
2 | call | fantomio-probe: call: which export?
2 | call stdsad 0 | fantomio-probe: stdsad takes 2 arguments (int N, double VALEUR), given 1
2 | call stdea 1 2 | fantomio-probe: stdea takes 1 argument (int N), given 2
2 | call titre 1 | fantomio-probe: titre takes 0 arguments (none), given 1
2 | call stdea x | fantomio-probe: stdea: 'x' is not a 32-bit integer
2 | call stdead 1.5 | fantomio-probe: stdead: '1.5' is not a 32-bit integer
2 | call stdea 4294967296 | fantomio-probe: stdea: '4294967296' is not a 32-bit integer
2 | call stdeadouble abc | fantomio-probe: stdeadouble: 'abc' is not a double
2 | call stdsas 0 #3FC0 | fantomio-probe: stdsas: '#3FC0' is not a single
2 | frobnicate | fantomio-probe: unknown command 'frobnicate'
2 | set sa 0 | fantomio-probe: set takes 3 arguments (sa|sad|sb, channel, value), given 2
2 | set xx 0 1 | fantomio-probe: set: 'xx' is not an output (sa, sad or sb)
2 | get sb | fantomio-probe: get takes 0 or 2 arguments (sa|sad|sb, channel), given 1
2 | watch 0 | fantomio-probe: watch: '0' is not a count
CASES

# Every export of the reference, and every alias: named by help, and
# called in one process with zeros for its arguments, popping what the
# table says.
help=$(run help)
chain=() called=()
while IFS= read -r row; do
  name=$(sed -n 's/^| `\([^`]*\)` |.*/\1/p' <<<"$row")
  alias=$(sed -n 's/.*| `\(P\$[^`]*\)` |$/\1/p' <<<"$row")
  args=$(sed -E 's/^\|[^|]*\|[^|]*\| *([^|]*)->.*/\1/' <<<"$row")
  zeros=()
  IFS=, read -ra list <<<"$args"
  for a in "${list[@]}"; do [ -n "${a// /}" ] && zeros+=(0); done
  for n in $name $alias; do
    chain+=(+ call "$n" "${zeros[@]}")
    called+=("$n")
  done
  if grep -qE "^$name " <<<"$help" && { [ -z "$alias" ] || grep -qF -e "alias $alias" <<<"$help"; }; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); echo "FAIL help does not list $name ${alias:+(alias $alias)}"
  fi
done < <(grep '^| `' "$md")
out=$(run "${chain[@]:1}"); rc=$?
for n in "${called[@]}"; do
  if grep -qF -e "$n(" <<<"$out"; then passed=$((passed + 1))
  else failed=$((failed + 1)); echo "FAIL call of $n missing from the output"; fi
done
if [ "$rc" != 0 ] || grep -q MISMATCH <<<"$out"; then
  failed=$((failed + 1)); echo "FAIL calls of every export (exit $rc):"; grep MISMATCH <<<"$out"
else
  passed=$((passed + 1))
fi

echo "probe: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
