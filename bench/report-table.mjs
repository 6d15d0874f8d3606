// Prints the figures the benchmarks recorded (one JSON line each, see recordFigure in
// stats.mjs) as one aligned table against their goals, then the machine's load.
import { readFileSync } from 'node:fs';
import { machineLoad } from './stats.mjs';

const file = process.argv[2];
const figures = readFileSync(file, 'utf8')
  .split('\n')
  .filter((line) => line.trim() !== '')
  .map((line) => JSON.parse(line));

const decimals = { ms: 1, MB: 1, '×': 2 };
const amount = (value, unit) =>
  `${value.toFixed(decimals[unit] ?? 2)}${unit === '×' ? '×' : ` ${unit}`}`;

const rows = figures.map((f) => [
  f.bench,
  f.figure,
  amount(f.value, f.unit),
  f.goal === null ? '' : `≤ ${amount(f.goal, f.unit)}`,
  f.goal === null ? '' : `${f.ratio.toFixed(2)} ${f.value <= f.goal ? '✓' : '✗'}`,
]);

// Chinese characters take two columns in a terminal.
const width = (text) => {
  let columns = 0;
  for (const c of text)
    columns +=
      /[\u1100-\u115f\u2e80-\ua4cf\uac00-\ud7a3\uf900-\ufaff\ufe30-\ufe4f\uff00-\uff60\uffe0-\uffe6]/u.test(
        c,
      )
        ? 2
        : 1;
  return columns;
};
const header = ['bench', 'figure', 'value', 'goal', 'ratio'];
const widths = header.map((title, i) =>
  Math.max(width(title), ...rows.map((row) => width(row[i]))),
);
// Figures read down their right edge; words from the left.
const rightAligned = [false, false, true, true, false];
const pad = (text, i) => {
  const gap = ' '.repeat(widths[i] - width(text));
  return rightAligned[i] ? gap + text : text + gap;
};
const print = (cells) => console.log(cells.map(pad).join('  ').trimEnd());

if (rows.length === 0) console.log('no figures were recorded');
else {
  print(header);
  print(widths.map((w) => '-'.repeat(w)));
  for (const row of rows) print(row);
}
// The load when each benchmark recorded its first figure, and now.
const loads = new Map();
for (const f of figures) if (!loads.has(f.bench)) loads.set(f.bench, f.load);
console.log();
for (const [bench, load] of loads) console.log(`load during ${bench}: ${load}`);
console.log(`machine load now (1, 5, 15 minutes): ${machineLoad()}`);
