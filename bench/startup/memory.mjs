// Memory of a whole process tree, read from /proc: every descendant of the
// started process plus anything still in its session (a helper that forked
// itself away from its parent still belongs to the program).
import { readdirSync, readFileSync } from 'node:fs';

function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The name sits in parentheses and may hold spaces.
    const close = text.lastIndexOf(')');
    const name = text.slice(text.indexOf('(') + 1, close);
    const fields = text
      .slice(close + 2)
      .split(' ')
      .map(Number);
    // utime, stime and the same for reaped children, in clock ticks.
    const ticks = fields[11] + fields[12] + fields[13] + fields[14];
    return { pid, name, ppid: fields[1], session: fields[3], ticks };
  } catch {
    return null;
  }
}

/** The processes of the tree started as `root` (a session leader). */
export function processTree(root) {
  const all = readdirSync('/proc')
    .filter((n) => /^\d+$/.test(n))
    .map((n) => stat(Number(n)))
    .filter(Boolean);
  const inTree = new Set([root]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const p of all) {
      if (!inTree.has(p.pid) && (inTree.has(p.ppid) || p.session === root)) {
        inTree.add(p.pid);
        grew = true;
      }
    }
  }
  return all.filter((p) => inTree.has(p.pid));
}

function rollup(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const kb = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
    return { pss: kb('Pss'), rss: kb('Rss') };
  } catch {
    return null;
  }
}

/** PSS and RSS in kB and CPU seconds summed over the tree, and each process on its own. */
export function treeMemory(root) {
  const processes = [];
  for (const p of processTree(root)) {
    const m = rollup(p.pid);
    if (m) processes.push({ ...p, ...m });
  }
  return {
    pss: processes.reduce((s, p) => s + p.pss, 0),
    rss: processes.reduce((s, p) => s + p.rss, 0),
    // Linux counts CPU time in ticks of 1/100 s on every common configuration.
    cpu: processes.reduce((s, p) => s + p.ticks, 0) / 100,
    processes,
  };
}
