// Figures shared by the benchmarks.
import { loadavg } from 'node:os';

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

export const machineLoad = () =>
  loadavg()
    .map((l) => l.toFixed(2))
    .join(' ');
