// Memory of a whole process tree, read from /proc: every descendant of the
// started process plus anything still in its session (a helper that forked
// itself away from its parent still belongs to the program).
import { execFileSync } from 'node:child_process';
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
    if (m) processes.push({ ...p, ...m, kinds: pssByKind(p.pid) ?? {} });
  }
  return {
    pss: processes.reduce((s, p) => s + p.pss, 0),
    rss: processes.reduce((s, p) => s + p.rss, 0),
    // Linux counts CPU time in ticks of 1/100 s on every common configuration.
    cpu: processes.reduce((s, p) => s + p.ticks, 0) / 100,
    processes,
  };
}

// What a mapping holds, from its name in smaps: enough to see where a process's memory goes.
function kindOf(name) {
  if (name === '' || name === '[heap]' || name.startsWith('[anon'))
    return 'heap and other anonymous';
  if (name === '[stack]' || name.startsWith('[stack')) return 'stacks';
  if (/\.(ttf|otf|ttc|woff2?)$|fontconfig|\.cache-\d+$/.test(name)) return 'fonts';
  if (/\.so(\.\d+)*$/.test(name)) return 'libraries';
  if (/^\/dev\/(dri|shm)|^\/memfd:|^\/SYSV|^\/drm|gbm/.test(name))
    return 'painting buffers (shared)';
  if (/\/icu|\.dat$/.test(name)) return 'ICU data';
  if (name.startsWith('[')) return 'kernel';
  return 'other files';
}

/** PSS in kB by kind of mapping, for one process. */
export function pssByKind(pid) {
  let text;
  try {
    text = readFileSync(`/proc/${pid}/smaps`, 'utf8');
  } catch {
    return null;
  }
  const kinds = {};
  let kind = 'heap and other anonymous';
  for (const line of text.split('\n')) {
    const header = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (header) {
      kind = kindOf(header[1].trim());
      continue;
    }
    const pss = /^Pss:\s+(\d+) kB/.exec(line);
    if (pss) kinds[kind] = (kinds[kind] ?? 0) + Number(pss[1]);
  }
  return kinds;
}

/** The running copies of the program at `executable`, by process id. */
export function programPids(executable) {
  try {
    return execFileSync('pgrep', ['-f', `^${executable} `], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean)
      .map(Number);
  } catch {
    return [];
  }
}

/** PSS and RSS in MB of the web process(es) under the program `program`. */
export function webProcessMemory(program) {
  const web = treeMemory(program).processes.filter((p) => p.name.startsWith('WebKitWebProc'));
  return {
    pss: web.reduce((sum, p) => sum + p.pss, 0) / 1024,
    rss: web.reduce((sum, p) => sum + p.rss, 0) / 1024,
  };
}
