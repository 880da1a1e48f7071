/*
 * The front panel: the state that the probe sends as server-sent events
 * (events), drawn as lamps, readouts, tables and plots; the page's
 * commands sent by POST with the token in their body (command).  The
 * layout is made from the first state: the channels the device has, and
 * the parts of the mode (the DLL the probe loaded, or a running lab host).
 */
'use strict';

const TOKEN = new URLSearchParams(location.search).get('token') || '';
const $ = id => document.getElementById(id);

const WARNINGS = {
  x87_held: 'x87 registers held at entry',
  direction_flag: 'direction flag set at entry',
  text_unended: 'text not ended within 256 bytes',
  threads_shared: 'two threads at once in a shared entry',
};
const VIEWS = {ea: 'integer', ead: 'double', sa: 'integer', sad: 'double'};
const COLORS = {ea: '#ffb238', ead: '#3fd0ff', sa: '#ffb238', sad: '#3fd0ff'};

let layout = null;            // the mode the page was laid out for
let plots = [];               // {plot, sources: [{list, kind, channel}]}
let last = null;              // the last state
let stopped = false;          // the panel no longer answers

/* An element with its attributes and children. */
function el(tag, attrs = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'text') e.textContent = v;
    else if (k === 'class') e.className = v;
    else e.setAttribute(k, v);
  }
  e.append(...children);
  return e;
}

/* ---- Commands --------------------------------------------------------- */

async function send(command, what) {
  let answer, status;
  try {
    const res = await fetch('command', {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({token: TOKEN, ...command}),
      cache: 'no-store',
    });
    status = res.status;
    answer = await res.json();
  } catch (e) {
    return say(`${what}: the panel does not answer (${e.message})`, true);
  }
  if (status === 202) say(`${what}: sent; the host applies it at its next call`);
  else if (status >= 400) say(`${what}: refused: ${answer.error}`, true);
  else say(`${what}: done`);
  return status < 400;
}

let sayTimer = 0;
function say(text, error = false) {
  const m = $('message');
  m.textContent = text;
  m.classList.toggle('error', error);
  m.classList.add('shown');
  clearTimeout(sayTimer);
  sayTimer = setTimeout(() => m.classList.remove('shown'), error ? 8000 : 3000);
}

/* ---- Layout ----------------------------------------------------------- */

function lamp(id, name, switchable, channel) {
  const state = el('span', {class: 'state', 'aria-hidden': 'true', text: 'off'});
  const light = el('span', {class: 'lamp', 'aria-hidden': 'true'});
  const item = el('li', {id, class: 'lamp-item', 'data-on': 'false'});
  if (switchable) {
    const b = el('button', {type: 'button', role: 'switch', 'aria-checked': 'false',
                            id: `${id}-switch`, class: 'switch'},
                 light, el('span', {class: 'name', text: name}), state);
    b.addEventListener('click', () => {
      const on = item.dataset.on === 'true';
      send({command: 'set', kind: 'sb', channel, value: on ? '0' : '1'},
           `${name} ${on ? 'off' : 'on'}`);
    });
    item.append(b);
  } else {
    item.append(light, el('span', {class: 'name', text: name}), state,
                el('span', {class: 'sr', id: `${id}-sr`}));
  }
  return item;
}

function build(s) {
  layout = s.mode;
  const host = s.mode === 'host';
  $('title').textContent = s.title;
  $('detail').textContent = s.detail;
  $('source').textContent = host
    ? `lab host, process ${s.host.pid} · ${s.dll} · ${s.version}`
    : `soft front panel · ${s.dll}`;
  document.title = `${s.title}: ${host ? 'process ' + s.host.pid : 'front panel'}`;
  for (const e of document.querySelectorAll('.host')) e.hidden = !host;
  $('set-forms').hidden = host;

  $('relays').replaceChildren(...s.relays.map(r => lamp(`relay-${r.channel}`, r.name, !host, r.channel)));
  $('binary').replaceChildren(...s.binary.map(b => lamp(`binary-${b.channel}`, b.name, false)));

  $('outputs').replaceChildren(...s.outputs.map(o => el('div', {class: 'readout'},
    el('label', {for: `out-${o.kind}-${o.channel}`, text: `${o.name} · ${VIEWS[o.kind] || o.kind} view`}),
    el('output', {id: `out-${o.kind}-${o.channel}`, class: 'lcd'}))));

  const rows = [];
  for (const kind of [...new Set(s.inputs.map(i => i.kind))]) {
    rows.push(el('tr', {class: 'group'}, el('th', {colspan: '3', scope: 'rowgroup', text: `${VIEWS[kind] || kind} view (${kind})`})));
    for (const i of s.inputs.filter(i => i.kind === kind))
      rows.push(el('tr', {}, el('td', {class: 'num', text: String(i.channel)}),
                   el('th', {scope: 'row', text: i.name}),
                   el('td', {class: 'num lcd-cell', id: `in-${i.kind}-${i.channel}`})));
  }
  $('inputs').replaceChildren(...rows);

  plots = [];
  $('output-plots').replaceChildren();
  for (const o of s.outputs)
    plots.push({plot: new Plot($('output-plots'), `${o.name}, ${VIEWS[o.kind]} view`,
                               [{label: o.kind, color: COLORS[o.kind]}]),
                sources: [{list: 'outputs', kind: o.kind, channel: o.channel}]});
  // a plot per clock channel, both views of it together
  $('clock-plots').replaceChildren();
  const byChannel = new Map();
  for (const i of s.inputs.filter(i => i.clock)) {
    if (!byChannel.has(i.channel)) byChannel.set(i.channel, []);
    byChannel.get(i.channel).push(i);
  }
  for (const inputs of byChannel.values())
    plots.push({plot: new Plot($('clock-plots'), inputs[inputs.length - 1].name,
                               inputs.map(i => ({label: `${i.kind} ${i.channel}`, color: COLORS[i.kind]}))),
                sources: inputs.map(i => ({list: 'inputs', kind: i.kind, channel: i.channel}))});

  $('warnings').replaceChildren(...Object.keys(WARNINGS).map(k => el('li', {},
    el('span', {text: WARNINGS[k]}), el('output', {id: `warning-${k}`, class: 'count', text: '0'}))));
}

/* ---- Updates ---------------------------------------------------------- */

function setLamp(id, on) {
  const item = $(id);
  if (!item || item.dataset.on === String(on)) return;
  item.dataset.on = String(on);
  item.querySelector('.state').textContent = on ? 'ON' : 'off';
  const sw = item.querySelector('[role=switch]');
  if (sw) sw.setAttribute('aria-checked', String(on));
  const sr = item.querySelector('.sr');
  if (sr) sr.textContent = on ? 'on' : 'off';
}

function find(s, src) {
  return s[src.list].find(v => v.kind === src.kind && v.channel === src.channel);
}

function update(s) {
  if (layout !== s.mode) build(s);
  last = s;
  for (const r of s.relays) setLamp(`relay-${r.channel}`, r.on);
  for (const b of s.binary) setLamp(`binary-${b.channel}`, b.on);
  for (const o of s.outputs) $(`out-${o.kind}-${o.channel}`).value = o.text;
  for (const i of s.inputs) {
    const cell = $(`in-${i.kind}-${i.channel}`);
    if (cell && cell.textContent !== i.text) cell.textContent = i.text;
  }

  const running = s.mode !== 'host' || s.host.running;
  if (running) for (const p of plots) p.plot.add(s.time, p.sources.map(src => find(s, src).value));
  const now = running ? s.time : s.host.exited_at;
  for (const p of plots) p.plot.draw(now);

  if (s.mode === 'host') updateHost(s);
  showStatus(s);
}

function updateHost(s) {
  const c = s.clock;
  $('clock-setting').textContent = c.setting;
  $('clock-reading').textContent = c.reading;
  $('clock-reached').textContent = c.reached || 'none yet';
  $('clock-readings').textContent = String(c.readings);
  const cmd = s.command;
  $('command-state').textContent = cmd
    ? `last command: ${cmd.text}: ${cmd.state === 'pending' ? 'waiting for the host\'s next call'
                                    : cmd.state === 'applied' ? 'applied' : 'refused: ' + cmd.answer}`
    : '';

  $('calls-total').textContent = String(s.calls.total);
  const rows = [...s.calls.exports].sort((a, b) => b.per_second - a.per_second || b.total - a.total);
  const top = Math.max(1, ...rows.map(r => r.per_second));
  $('calls').replaceChildren(...rows.map(r => el('tr', {},
    el('th', {scope: 'row', text: r.export}),
    el('td', {class: 'num'}, rate(r.per_second / top), el('span', {text: String(r.per_second)})),
    el('td', {class: 'num', text: String(r.total)}))));
  for (const [k, n] of Object.entries(s.warnings)) {
    const o = $(`warning-${k}`);
    if (o) { o.value = String(n); o.classList.toggle('hot', n > 0); }
  }
  const newest = s.last_calls.length ? s.last_calls[0].seq : 0;
  if ($('last').dataset.newest !== String(newest)) {
    $('last').dataset.newest = String(newest);
    $('last').replaceChildren(...s.last_calls.map(k => el('tr', {class: k.warnings.length ? 'warned' : ''},
      el('td', {class: 'num', text: String(k.seq)}),
      el('td', {class: 'num', text: k.us ? (k.us / 1e6).toFixed(6) : '–'}),
      el('td', {class: 'num', text: String(k.thread)}),
      el('td', {class: 'mono', text: `${k.export}(${k.args.map(a => `${a.name}=${a.text}`).join(', ')})`}),
      el('td', {class: 'mono', text: k.result}),
      el('td', {text: k.warnings.map(w => WARNINGS[w] || w).join('; ')}))));
  }
}

/* A bar of the calls per second, its share of the busiest export's. */
function rate(share) {
  const bar = el('span', {class: 'rate', 'aria-hidden': 'true'});
  bar.style.setProperty('--w', `${(share * 100).toFixed(1)}%`);
  return bar;
}

function showStatus(s) {
  const status = $('status');
  let text = 'live', kind = 'live';
  if (stopped) {
    text = 'the panel does not answer: stopped? The last state stays shown';
    kind = 'stopped';
  } else if (s && s.mode === 'host' && !s.host.running) {
    text = `the host has exited (exit code ${s.host.exit_code}) at ${clockTime(s.host.exited_at)}; its last state stays shown`;
    kind = 'exited';
  }
  status.dataset.kind = kind;
  if ($('status-text').textContent !== text) $('status-text').textContent = text;
  for (const b of document.querySelectorAll('button')) b.disabled = kind !== 'live';
}

/* ---- Wiring ----------------------------------------------------------- */

function wire() {
  for (const kind of ['sa', 'sad'])
    $(`set-${kind}-form`).addEventListener('submit', e => {
      e.preventDefault();
      const value = $(`set-${kind}`).value.trim();
      send({command: 'set', kind, channel: 0, value}, `${VIEWS[kind]} view ${value}`);
    });
  $('reset').addEventListener('click', () => send({command: 'reset'}, 'reset'));
  const clock = (text, what) => send({command: 'clock', text}, what || `clock ${text}`);
  $('clock-freeze').addEventListener('click', () => clock('freeze'));
  $('clock-run').addEventListener('click', () => clock('run', 'clock released'));
  $('clock-system').addEventListener('click', () => clock('system', 'system clock'));
  $('clock-step-form').addEventListener('submit', e => {
    e.preventDefault();
    clock(`step ${$('clock-step').value.trim()}`);
  });
  $('clock-set-form').addEventListener('submit', e => {
    e.preventDefault();
    clock(`set ${$('clock-set').value.trim()}`);
  });
  window.addEventListener('resize', () => {
    if (!last) return;
    for (const p of plots) { p.plot.dirty = true; p.plot.draw(last.time); }
  });

  const events = new EventSource(`events?token=${encodeURIComponent(TOKEN)}`);
  events.onmessage = e => { stopped = false; update(JSON.parse(e.data)); };
  events.onerror = () => {
    if (events.readyState === EventSource.CONNECTING && last) { stopped = true; showStatus(last); }
  };
}

wire();
