# Sourced by build-fpc-win32.sh and build-fpc-win64.sh: the few RTL units
# a host program needs (system, its start-up unit, objpas, fpintres,
# strings, windows, sysutils, math and what they pull in), built from a
# copy of Debian's fpc-source RTL (whose makefiles are incomplete).
#
#   fpc_rtl PPC OS CPU SYSINIT RTL UNITS LOG
# PPC the compiler; OS and CPU its -T and -P (win32 i386, win64 x86_64);
# SYSINIT the start-up unit's source in RTL/OS; RTL the copied rtl folder;
# UNITS the folder the units go to; LOG where the compiler's output goes.
fpc_rtl() {
  local ppc=$1 os=$2 cpu=$3 sysinit=$4 R=$5 U=$6 log=$7
  local F="-n -T$os -P$cpu -O1 -FE$U -FU$U -Fu$U"
  local I="-Fi$R/inc -Fi$R/$cpu -Fi$R/win -Fi$R/x86 -Fi$R/objpas -Fi$R/$os"
  rtl() { "$ppc" $F $I "$@" >>"$log" 2>&1 || { tail -30 "$log" >&2; exit 1; }; }
  (cd "$R/$os" && rtl -Us -Sg system.pp)
  (cd "$R/$os" && rtl -Sg "$sysinit")
  (cd "$R/$os" && rtl -Sg "$R/objpas/objpas.pp")
  (cd "$R/inc" && rtl fpintres.pp)
  cat >"$U/hostrtl.pp" <<'PAS'
unit hostrtl;
interface
uses strings, windows, sysutils, math;
implementation
end.
PAS
  (cd "$R/$os" && rtl -Fi"$R/objpas/sysutils" -Fi"$R/objpas/classes" -Fi"$R/win/wininc" \
     -Fu"$R/win/wininc" -Fu"$R/win" -Fu"$R/inc" -Fu"$R/objpas" -Fu"$R/$cpu" -Fu"$R/$os" \
     "$U/hostrtl.pp")
  rm -f "$U"/hostrtl.*
}
