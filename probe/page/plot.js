/*
 * Plots of values over time on a canvas: each series a stepped line over
 * the last minutes, the time axis labelled with the clock time, the value
 * axis with round numbers.  A value that is no number (NaN, infinities)
 * leaves a gap.
 */
'use strict';

const PLOT_SPAN_MAX = 5 * 60 * 1000;   // the last five minutes
const PLOT_SPAN_MIN = 30 * 1000;       // until then, at least thirty seconds

class Plot {
  /* parent: the element to fill; title: what the plot shows; series:
     [{label, color}]. */
  constructor(parent, title, series) {
    this.series = series.map(s => ({...s, points: []}));
    this.figure = document.createElement('figure');
    this.figure.className = 'plot';
    const caption = document.createElement('figcaption');
    caption.textContent = title;
    const keys = document.createElement('span');
    keys.className = 'keys';
    for (const s of this.series) {
      const k = document.createElement('span');
      k.className = 'key';
      k.style.setProperty('--key', s.color);
      k.textContent = s.label;
      keys.append(k);
    }
    caption.append(keys);
    this.canvas = document.createElement('canvas');
    this.canvas.setAttribute('role', 'img');
    this.title = title;
    this.canvas.setAttribute('aria-label', title);
    this.figure.append(caption, this.canvas);
    parent.append(this.figure);
    this.dirty = true;
  }

  /* A sample at t (ms since 1970) of every series, null for none. */
  add(t, values) {
    this.series.forEach((s, i) => {
      s.points.push([t, values[i]]);
      while (s.points.length > 2 && s.points[1][0] < t - PLOT_SPAN_MAX) s.points.shift();
    });
    this.dirty = true;
  }

  /* The label a reader hears: the plot, its span and the values now. */
  describe(span) {
    const now = this.series.map(s => {
      const last = s.points[s.points.length - 1];
      return `${s.label} ${last && last[1] !== null ? formatValue(last[1], 0) : 'no number'}`;
    });
    this.canvas.setAttribute('aria-label',
      `${this.title}: plot over the last ${Math.round(span / 1000)} seconds; now ${now.join(', ')}`);
  }

  draw(now) {
    if (!this.dirty) return;
    this.dirty = false;
    const c = this.canvas, ratio = window.devicePixelRatio || 1;
    const w = c.clientWidth, h = c.clientHeight;
    if (c.width !== Math.round(w * ratio) || c.height !== Math.round(h * ratio)) {
      c.width = Math.round(w * ratio);
      c.height = Math.round(h * ratio);
    }
    const g = c.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.clearRect(0, 0, w, h);

    const first = Math.min(...this.series.map(s => s.points.length ? s.points[0][0] : now));
    const span = Math.min(PLOT_SPAN_MAX, Math.max(PLOT_SPAN_MIN, now - first));
    const t0 = now - span;
    let lo = Infinity, hi = -Infinity;
    for (const s of this.series)
      for (const [t, v] of s.points)
        if (v !== null && t >= t0) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
    if (lo === Infinity) { lo = 0; hi = 1; }
    if (lo === hi) { lo -= 1; hi += 1; }
    const pad = (hi - lo) * 0.08;
    lo -= pad; hi += pad;

    const yTicks = niceTicks(lo, hi, Math.max(3, Math.floor(h / 32)));
    g.font = '11px "DejaVu Sans Mono", monospace';
    const labels = yTicks.values.map(v => formatValue(v, yTicks.decimals));
    const left = Math.max(34, 8 + Math.max(...labels.map(l => g.measureText(l).width)));
    const right = 10, top = 8, bottom = 20;
    const x = t => left + (t - t0) / span * (w - left - right);
    const y = v => top + (hi - v) / (hi - lo) * (h - top - bottom);

    // grid and value labels
    g.strokeStyle = '#1e2b38';
    g.fillStyle = '#8fa3b8';
    g.lineWidth = 1;
    g.textAlign = 'right';
    g.textBaseline = 'middle';
    yTicks.values.forEach((v, i) => {
      const py = Math.round(y(v)) + 0.5;
      g.beginPath(); g.moveTo(left, py); g.lineTo(w - right, py); g.stroke();
      g.fillText(labels[i], left - 4, py);
    });
    // time axis: clock times at round steps
    const step = [1, 2, 5, 10, 15, 30, 60, 120].map(s => s * 1000)
      .find(s => span / s <= Math.max(2, (w - left) / 70)) || 300000;
    g.textAlign = 'center';
    g.textBaseline = 'top';
    const named = 6 + g.measureText('time').width;   // the axis's name, left of its labels
    for (let t = Math.ceil(t0 / step) * step; t <= now; t += step) {
      const px = Math.round(x(t)) + 0.5, label = clockTime(t), half = g.measureText(label).width / 2;
      g.beginPath(); g.moveTo(px, top); g.lineTo(px, h - bottom); g.stroke();
      if (px - half >= named && px + half <= w) g.fillText(label, px, h - bottom + 4);
    }
    g.textAlign = 'left';
    g.fillStyle = '#5f7388';
    g.fillText('time', 2, h - bottom + 4);
    g.strokeStyle = '#3a4d60';
    g.strokeRect(left + 0.5, top + 0.5, w - left - right - 1, h - top - bottom - 1);

    // the series, stepped: a value holds until the next sample
    g.save();
    g.beginPath();
    g.rect(left, top, w - left - right, h - top - bottom);
    g.clip();
    for (const s of this.series) {
      g.strokeStyle = s.color;
      g.lineWidth = 1.6;
      g.beginPath();
      let drawing = false, lastY = 0;
      for (const [t, v] of s.points) {
        if (v === null) { drawing = false; continue; }
        const px = x(t), py = y(v);
        if (!drawing) g.moveTo(px, py);
        else { g.lineTo(px, lastY); g.lineTo(px, py); }
        drawing = true;
        lastY = py;
      }
      if (drawing) g.lineTo(x(now), lastY);
      g.stroke();
    }
    g.restore();
    this.describe(span);
  }
}

/* About n round values from lo to hi, and the decimals they need. */
function niceTicks(lo, hi, n) {
  const raw = (hi - lo) / n;
  const mag = Math.pow(10, Math.floor(Math.log10(raw)));
  const step = [1, 2, 2.5, 5, 10].map(m => m * mag).find(s => s >= raw) || raw;
  const values = [];
  for (let v = Math.ceil(lo / step) * step; v <= hi; v += step) values.push(v);
  const decimals = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
  return {values, decimals: decimals + (step / mag === 2.5 ? 1 : 0)};
}

function formatValue(v, decimals) {
  if (Math.abs(v) >= 1e9 || (v !== 0 && Math.abs(v) < 1e-6)) return v.toExponential(3);
  return decimals ? v.toFixed(Math.min(decimals, 12)) : String(Math.round(v * 1e6) / 1e6);
}

/* HH:MM:SS of the local time. */
function clockTime(t) {
  const d = new Date(t), two = n => String(n).padStart(2, '0');
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}
