{
  fantomio.pas: every entry point of FANTOMIO.dll, the driver of the
  "Appareil fictif", for Pascal hosts (Free Pascal and Delphi-style
  compilers, i386-win32 and x86_64-win64).  Written by tools/gen-exports
  from exports/table.h; do not edit.

  Integers are 32-bit LongInt; texts are zero-terminated PAnsiChar strings
  of 8-bit characters owned by the library (never change or free them); a
  channel the device does not have answers FANTOMIO_NO_CHANNEL_INT,
  FANTOMIO_NO_CHANNEL_REAL or ''.

  The register family is Pascal's own register convention: the first three
  integer and pointer arguments in EAX, EDX, ECX, in declaration order;
  double and single arguments on the stack, pushed in declaration order
  (the last nearest the return address); the callee removes them.  So every
  entry point, sadouble and sbdouble included, is declared here with its
  parameters in their natural order.

  On Win64 (Free Pascal's x86_64-win64, Delphi's Win64 platform), for the
  64-bit DLL bin64/FANTOMIO.dll, the compilers take every convention
  directive below for the one x64 convention, which is the DLL's for every
  family: the same declarations call it there.

  The cdecl names also have decorated aliases (_cea is also
  'P$FANTOMIO_CEA$LONGINT$$LONGINT'); they are the same functions, so they
  are not declared again here.
}
unit fantomio;

interface

const
  FANTOMIO_DLL = 'FANTOMIO.dll';
  FANTOMIO_NO_CHANNEL_INT = 777;
  FANTOMIO_NO_CHANNEL_REAL = -777.0;

type
  PDouble = ^Double;
  PSingle = ^Single;

{ ---- Register family ---- }

{ The bare names: the callee removes the arguments. }

{ Core operations: analog inputs 0-3 (integer and double views), the analog
  output 0 (two views, remembered separately), binary inputs 0-1, relays
  0-3, and the device's two texts. }
function ea(N: LongInt): LongInt; register; external FANTOMIO_DLL name 'ea';
function nea(N: LongInt): PAnsiChar; register; external FANTOMIO_DLL name 'nea';
function ead(N: LongInt): Double; register; external FANTOMIO_DLL name 'ead';
function nead(N: LongInt): PAnsiChar; register; external FANTOMIO_DLL name 'nead';
function sa(N, VALEUR: LongInt): LongInt; register; external FANTOMIO_DLL name 'sa';
function nsa(N: LongInt): PAnsiChar; register; external FANTOMIO_DLL name 'nsa';
function sad(N: LongInt; VALEUR: Double): Double; register; external FANTOMIO_DLL name 'sad';
function nsad(N: LongInt): PAnsiChar; register; external FANTOMIO_DLL name 'nsad';
function rsa(N: LongInt): LongInt; register; external FANTOMIO_DLL name 'rsa';
function rsad(N: LongInt): Double; register; external FANTOMIO_DLL name 'rsad';
function eb(N: LongInt): LongInt; register; external FANTOMIO_DLL name 'eb';
function neb(N: LongInt): PAnsiChar; register; external FANTOMIO_DLL name 'neb';
function sb(N, ETAT: LongInt): LongInt; register; external FANTOMIO_DLL name 'sb';
function nsb(N: LongInt): PAnsiChar; register; external FANTOMIO_DLL name 'nsb';
function rsb(N: LongInt): LongInt; register; external FANTOMIO_DLL name 'rsb';
function titre: PAnsiChar; register; external FANTOMIO_DLL name 'titre';
function detail: PAnsiChar; register; external FANTOMIO_DLL name 'detail';

{ Real-indexed: the channel number (and a relay state) as a Double, rounded
  to the nearest whole number, ties to even; every result a Double. }
function eadouble(X: Double): Double; register; external FANTOMIO_DLL name 'eadouble';
function neadouble(X: Double): PAnsiChar; register; external FANTOMIO_DLL name 'neadouble';
function sadouble(X, XVAL: Double): Double; register; external FANTOMIO_DLL name 'sadouble';
function nsadouble(X: Double): PAnsiChar; register; external FANTOMIO_DLL name 'nsadouble';
function rsadouble(X: Double): Double; register; external FANTOMIO_DLL name 'rsadouble';
function ebdouble(X: Double): Double; register; external FANTOMIO_DLL name 'ebdouble';
function nebdouble(X: Double): PAnsiChar; register; external FANTOMIO_DLL name 'nebdouble';
function sbdouble(N, ETAT: Double): Double; register; external FANTOMIO_DLL name 'sbdouble';
function nsbdouble(N: Double): PAnsiChar; register; external FANTOMIO_DLL name 'nsbdouble';
function rsbdouble(N: Double): Double; register; external FANTOMIO_DLL name 'rsbdouble';

{ Results through a pointer to library-owned storage, which holds the value
  until the same entry point is called again; psad reads VALEUR^ once. }
function pead(N: LongInt): PDouble; register; external FANTOMIO_DLL name 'pead';
function psad(N: LongInt; VALEUR: PDouble): PDouble; register; external FANTOMIO_DLL name 'psad';

{ ---- Stdcall family ---- }

{ "std" names, titreparam, detailparam, titreparamdouble,
  detailparamdouble, pstdead and pstdeas: the callee removes the arguments.
  There is no stdcall form of rsa (use rsa or _crsa) or of psad (use psad). }

{ Core operations. }
function stdea(N: LongInt): LongInt; stdcall; external FANTOMIO_DLL name 'stdea';
function stdnea(N: LongInt): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdnea';
function stdead(N: LongInt): Double; stdcall; external FANTOMIO_DLL name 'stdead';
function stdnead(N: LongInt): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdnead';
function stdsa(N, VALEUR: LongInt): LongInt; stdcall; external FANTOMIO_DLL name 'stdsa';
function stdnsa(N: LongInt): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdnsa';
function stdsad(N: LongInt; VALEUR: Double): Double; stdcall; external FANTOMIO_DLL name 'stdsad';
function stdnsad(N: LongInt): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdnsad';
function stdrsad(N: LongInt): Double; stdcall; external FANTOMIO_DLL name 'stdrsad';
function stdeb(N: LongInt): LongInt; stdcall; external FANTOMIO_DLL name 'stdeb';
function stdneb(N: LongInt): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdneb';
function stdsb(N, ETAT: LongInt): LongInt; stdcall; external FANTOMIO_DLL name 'stdsb';
function stdnsb(N: LongInt): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdnsb';
function stdrsb(N: LongInt): LongInt; stdcall; external FANTOMIO_DLL name 'stdrsb';
function stdtitre: PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdtitre';
function stddetail: PAnsiChar; stdcall; external FANTOMIO_DLL name 'stddetail';

{ Parameter-text entry points: the title or the detail, whatever N. }
function titreparam(N: LongInt): PAnsiChar; stdcall; external FANTOMIO_DLL name 'titreparam';
function detailparam(N: LongInt): PAnsiChar; stdcall; external FANTOMIO_DLL name 'detailparam';
function titreparamdouble(N: Double): PAnsiChar; stdcall; external FANTOMIO_DLL name 'titreparamdouble';
function detailparamdouble(N: Double): PAnsiChar; stdcall; external FANTOMIO_DLL name 'detailparamdouble';

{ Real-indexed. }
function stdeadouble(X: Double): Double; stdcall; external FANTOMIO_DLL name 'stdeadouble';
function stdneadouble(X: Double): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdneadouble';
function stdsadouble(X, XVAL: Double): Double; stdcall; external FANTOMIO_DLL name 'stdsadouble';
function stdnsadouble(X: Double): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdnsadouble';
function stdrsadouble(X: Double): Double; stdcall; external FANTOMIO_DLL name 'stdrsadouble';
function stdebdouble(X: Double): Double; stdcall; external FANTOMIO_DLL name 'stdebdouble';
function stdnebdouble(X: Double): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdnebdouble';
function stdsbdouble(N, ETAT: Double): Double; stdcall; external FANTOMIO_DLL name 'stdsbdouble';
function stdnsbdouble(N: Double): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdnsbdouble';
function stdrsbdouble(N: Double): Double; stdcall; external FANTOMIO_DLL name 'stdrsbdouble';

{ Single precision (stdeas is 77.77 whatever N), and results through a
  pointer. }
function stdeas(N: LongInt): Single; stdcall; external FANTOMIO_DLL name 'stdeas';
function stdsas(N: LongInt; VAL: Single): Single; stdcall; external FANTOMIO_DLL name 'stdsas';
function stdrsas(N: LongInt): Single; stdcall; external FANTOMIO_DLL name 'stdrsas';
function pstdead(N: LongInt): PDouble; stdcall; external FANTOMIO_DLL name 'pstdead';
function pstdeas(N: LongInt): PSingle; stdcall; external FANTOMIO_DLL name 'pstdeas';

{ Texts: arguments read as numbers (nil or a non-number reads as 0); values
  written as 22-character number texts such as ' 3.33330000000000E+002',
  names unchanged. }
function stdeadstr(X: PAnsiChar): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdeadstr';
function stdneadstr(X: PAnsiChar): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdneadstr';
function stdsadstr(X, XVAL: PAnsiChar): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdsadstr';
function stdnsadstr(X: PAnsiChar): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdnsadstr';
function stdebstr(X: PAnsiChar): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdebstr';
function stdnebstr(X: PAnsiChar): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdnebstr';
function stdsbstr(N, ETAT: PAnsiChar): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdsbstr';
function stdnsbstr(N: PAnsiChar): PAnsiChar; stdcall; external FANTOMIO_DLL name 'stdnsbstr';

{ ---- Cdecl family ---- }

{ "_c" names and pceas: the caller removes the arguments.  There is no
  cdecl form of pead (use pead or pstdead) or of psad (use psad). }

{ Core operations. }
function _cea(N: LongInt): LongInt; cdecl; external FANTOMIO_DLL name '_cea';
function _cnea(N: LongInt): PAnsiChar; cdecl; external FANTOMIO_DLL name '_cnea';
function _cead(N: LongInt): Double; cdecl; external FANTOMIO_DLL name '_cead';
function _cnead(N: LongInt): PAnsiChar; cdecl; external FANTOMIO_DLL name '_cnead';
function _csa(N, VALEUR: LongInt): LongInt; cdecl; external FANTOMIO_DLL name '_csa';
function _cnsa(N: LongInt): PAnsiChar; cdecl; external FANTOMIO_DLL name '_cnsa';
function _csad(N: LongInt; VALEUR: Double): Double; cdecl; external FANTOMIO_DLL name '_csad';
function _cnsad(N: LongInt): PAnsiChar; cdecl; external FANTOMIO_DLL name '_cnsad';
function _crsa(N: LongInt): LongInt; cdecl; external FANTOMIO_DLL name '_crsa';
function _crsad(N: LongInt): Double; cdecl; external FANTOMIO_DLL name '_crsad';
function _ceb(N: LongInt): LongInt; cdecl; external FANTOMIO_DLL name '_ceb';
function _cneb(N: LongInt): PAnsiChar; cdecl; external FANTOMIO_DLL name '_cneb';
function _csb(N, ETAT: LongInt): LongInt; cdecl; external FANTOMIO_DLL name '_csb';
function _cnsb(N: LongInt): PAnsiChar; cdecl; external FANTOMIO_DLL name '_cnsb';
function _crsb(N: LongInt): LongInt; cdecl; external FANTOMIO_DLL name '_crsb';
function _ctitre: PAnsiChar; cdecl; external FANTOMIO_DLL name '_ctitre';
function _cdetail: PAnsiChar; cdecl; external FANTOMIO_DLL name '_cdetail';

{ Real-indexed. }
function _ceadouble(X: Double): Double; cdecl; external FANTOMIO_DLL name '_ceadouble';
function _cneadouble(X: Double): PAnsiChar; cdecl; external FANTOMIO_DLL name '_cneadouble';
function _csadouble(X, XVAL: Double): Double; cdecl; external FANTOMIO_DLL name '_csadouble';
function _cnsadouble(X: Double): PAnsiChar; cdecl; external FANTOMIO_DLL name '_cnsadouble';
function _crsadouble(X: Double): Double; cdecl; external FANTOMIO_DLL name '_crsadouble';
function _cebdouble(X: Double): Double; cdecl; external FANTOMIO_DLL name '_cebdouble';
function _cnebdouble(X: Double): PAnsiChar; cdecl; external FANTOMIO_DLL name '_cnebdouble';
function _csbdouble(N, ETAT: Double): Double; cdecl; external FANTOMIO_DLL name '_csbdouble';
function _cnsbdouble(N: Double): PAnsiChar; cdecl; external FANTOMIO_DLL name '_cnsbdouble';
function _crsbdouble(N: Double): Double; cdecl; external FANTOMIO_DLL name '_crsbdouble';

{ Single precision, and a Single read through a pointer. }
function _ceas(N: LongInt): Single; cdecl; external FANTOMIO_DLL name '_ceas';
function _csas(N: LongInt; VAL: Single): Single; cdecl; external FANTOMIO_DLL name '_csas';
function _crsas(N: LongInt): Single; cdecl; external FANTOMIO_DLL name '_crsas';
function pceas(N: LongInt): PSingle; cdecl; external FANTOMIO_DLL name 'pceas';

{ Texts. }
function _ceadstr(X: PAnsiChar): PAnsiChar; cdecl; external FANTOMIO_DLL name '_ceadstr';
function _cneadstr(X: PAnsiChar): PAnsiChar; cdecl; external FANTOMIO_DLL name '_cneadstr';
function _csadstr(X, XVAL: PAnsiChar): PAnsiChar; cdecl; external FANTOMIO_DLL name '_csadstr';
function _cnsadstr(X: PAnsiChar): PAnsiChar; cdecl; external FANTOMIO_DLL name '_cnsadstr';
function _cebstr(X: PAnsiChar): PAnsiChar; cdecl; external FANTOMIO_DLL name '_cebstr';
function _cnebstr(X: PAnsiChar): PAnsiChar; cdecl; external FANTOMIO_DLL name '_cnebstr';
function _csbstr(N, ETAT: PAnsiChar): PAnsiChar; cdecl; external FANTOMIO_DLL name '_csbstr';
function _cnsbstr(N: PAnsiChar): PAnsiChar; cdecl; external FANTOMIO_DLL name '_cnsbstr';

implementation

end.
