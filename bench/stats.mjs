// Figures shared by the benchmarks.
import { appendFileSync } from 'node:fs';
import { loadavg } from 'node:os';

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

export const machineLoad = () =>
  loadavg()
    .map((l) => l.toFixed(2))
    .join(' ');

// For bench/report: one JSON line per figure, appended to the file BENCH_FIGURES names (nothing
// without it). `goal` is an upper bound in the figure's unit, null for a figure shown for its
// own sake; `ratio` is value / goal unless given.
export function recordFigure({ bench, figure, value, unit, goal = null, ratio }) {
  const file = process.env.BENCH_FIGURES;
  if (!file) return;
  const line = {
    bench,
    figure,
    value,
    unit,
    goal,
    ratio: ratio ?? (goal ? value / goal : null),
    load: machineLoad(),
  };
  appendFileSync(file, `${JSON.stringify(line)}\n`);
}
