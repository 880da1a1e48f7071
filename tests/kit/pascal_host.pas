{
  A Pascal host built with include/fantomio.pas: one entry point of every
  shape in every family (and one decorated alias), each result checked bit
  for bit or byte for byte.  Prints 'N passed, N failed'; exit code 1 on a
  failure.
}
program pascal_host;

uses fantomio, strings;

{ A decorated alias, as a Pascal-style linker names the cdecl entry. }
function cea_alias(N: LongInt): LongInt; cdecl;
  external FANTOMIO_DLL name 'P$FANTOMIO_CEA$LONGINT$$LONGINT';
function csad_alias(N: LongInt; VALEUR: Double): Double; cdecl;
  external FANTOMIO_DLL name 'P$FANTOMIO_CSAD$LONGINT$DOUBLE$$DOUBLE';

const
  TITLE = 'Appareil fictif';
  DETAIL_TEXT = 'biblioth'#$C3#$A8'que dynamique (32 bits)pour appareil fictif, par Orvalin, 16 mars 2012';

var
  passed, failed: LongInt;
  v225: Double;

procedure Fail(const what, got, want: AnsiString);
begin
  Inc(failed);
  WriteLn('FAIL ', what, ': got ', got, ', want ', want);
end;

procedure CheckI(const what: AnsiString; got, want: LongInt);
var g, w: AnsiString;
begin
  if got = want then Inc(passed)
  else begin Str(got, g); Str(want, w); Fail(what, g, w); end;
end;

procedure CheckD(const what: AnsiString; got, want: Double);
var g, w: AnsiString;
begin
  if QWord(got) = QWord(want) then Inc(passed)
  else begin Str(got, g); Str(want, w); Fail(what, g, w); end;
end;

procedure CheckS(const what: AnsiString; got, want: Single);
var g, w: AnsiString;
begin
  if LongWord(got) = LongWord(want) then Inc(passed)
  else begin Str(got, g); Str(want, w); Fail(what, g, w); end;
end;

procedure CheckT(const what: AnsiString; got: PAnsiChar; const want: AnsiString);
begin
  if (got <> nil) and (StrComp(got, PAnsiChar(want)) = 0) then Inc(passed)
  else if got = nil then Fail(what, '(nil)', '''' + want + '''')
  else Fail(what, '''' + AnsiString(got) + '''', '''' + want + '''');
end;

begin
  passed := 0;
  failed := 0;
  v225 := 2.25;

  { register family }
  CheckI('ea(2)', ea(2), 222);
  CheckT('nea(3)', nea(3), 'nombre 333');
  CheckD('ead(3)', ead(3), 333.33);
  CheckI('sa(0, 70000)', sa(0, 70000), 70000);
  CheckI('rsa(0)', rsa(0), 70000 - 65536);
  CheckD('sad(0, 12.5)', sad(0, 12.5), 12.5);
  CheckD('rsad(0)', rsad(0), 12.5);
  CheckI('sb(2, 1)', sb(2, 1), 1);
  CheckI('rsb(2)', rsb(2), 1);
  CheckT('titre', titre, TITLE);
  CheckD('eadouble(3.4)', eadouble(3.4), 333.33);
  CheckT('nsbdouble(3.0)', nsbdouble(3.0), 'relais D');
  CheckD('sadouble(0.0, 12.75)', sadouble(0.0, 12.75), 12.75);
  CheckD('rsadouble(0.0)', rsadouble(0.0), 12.75);
  CheckD('sbdouble(1.0, 0.6)', sbdouble(1.0, 0.6), 1.0);
  CheckD('rsbdouble(1.0)', rsbdouble(1.0), 1.0);
  CheckD('sbdouble(4.0, 1.0)', sbdouble(4.0, 1.0), 777.0);
  CheckD('pead(3)^', pead(3)^, 333.33);
  CheckD('psad(0, @2.25)^', psad(0, @v225)^, 2.25);
  CheckD('rsad(0)', rsad(0), 2.25);

  { stdcall family }
  CheckI('stdea(4)', stdea(4), FANTOMIO_NO_CHANNEL_INT);
  CheckT('stdneb(0)', stdneb(0), 'EB fictive 0');
  CheckD('stdead(9)', stdead(9), FANTOMIO_NO_CHANNEL_REAL);
  CheckI('stdsb(5, 1)', stdsb(5, 1), 777);
  CheckD('stdsad(0, -0.5)', stdsad(0, -0.5), -0.5);
  CheckD('stdrsad(0)', stdrsad(0), -0.5);
  CheckT('stddetail', stddetail, DETAIL_TEXT);
  CheckT('titreparam(123)', titreparam(123), TITLE);
  CheckT('detailparamdouble(-1.0)', detailparamdouble(-1.0), DETAIL_TEXT);
  CheckD('stdebdouble(1.0)', stdebdouble(1.0), 1.0);
  CheckT('stdneadouble(2.0)', stdneadouble(2.0), 'date (fraction de jour)');
  CheckD('stdsbdouble(3.0, 1.0)', stdsbdouble(3.0, 1.0), 1.0);
  CheckI('stdrsb(3)', stdrsb(3), 1);
  CheckS('stdeas(3)', stdeas(3), 77.77);
  CheckS('stdsas(0, 1.5)', stdsas(0, 1.5), 1.5);
  CheckS('stdrsas(0)', stdrsas(0), 1.5);
  CheckD('pstdead(3)^', pstdead(3)^, 333.33);
  CheckS('pstdeas(3)^', pstdeas(3)^, 333.33);
  CheckT('stdeadstr(''3'')', stdeadstr('3'), ' 3.33330000000000E+002');
  CheckT('stdnsadstr(''0'')', stdnsadstr('0'), 'SA fictive');
  CheckT('stdsbstr(''1'', ''oui'')', stdsbstr('1', 'oui'), ' 0.00000000000000E+000');

  { cdecl family }
  CheckI('_cea(3)', _cea(3), 333);
  CheckT('_cnsa(0)', _cnsa(0), 'SA fictive');
  CheckD('_cead(3)', _cead(3), 333.33);
  CheckI('_csa(0, 5)', _csa(0, 5), 5);
  CheckI('_crsa(0)', _crsa(0), 5);
  CheckD('_csad(1, 3.0)', _csad(1, 3.0), -777.0);
  CheckT('_ctitre', _ctitre, TITLE);
  CheckD('_ceadouble(3.5)', _ceadouble(3.5), -777.0);
  CheckT('_cnebdouble(1.0)', _cnebdouble(1.0), 'EB fictive 1');
  CheckD('_csadouble(0.0, 0.1)', _csadouble(0.0, 0.1), 0.1);
  CheckS('_crsas(0)', _crsas(0), 0.1);
  CheckS('_ceas(-5)', _ceas(-5), 77.77);
  CheckS('_csas(1, 1.5)', _csas(1, 1.5), -777.0);
  CheckS('pceas(9)^', pceas(9)^, -777.0);
  CheckT('_ceadstr(''9'')', _ceadstr('9'), '-7.77000000000000E+002');
  CheckT('_cnsbstr(''3.4'')', _cnsbstr('3.4'), 'relais D');
  CheckT('_csadstr(''0'', ''12.5'')', _csadstr('0', '12.5'), ' 1.25000000000000E+001');
  CheckD('_crsad(0)', _crsad(0), 12.5);

  { decorated aliases }
  CheckI('P$FANTOMIO_CEA$LONGINT$$LONGINT(2)', cea_alias(2), 222);
  CheckD('P$FANTOMIO_CSAD$LONGINT$DOUBLE$$DOUBLE(0, 8.0)', csad_alias(0, 8.0), 8.0);

  WriteLn('pascal host: ', passed, ' passed, ', failed, ' failed');
  if failed > 0 then Halt(1);
end.
