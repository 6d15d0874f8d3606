// Tells a sync engine's conflict copy of a document apart by its name, and what the name says
// about the other version: when it was made and on which computer.

export type ConflictCopy = {
  // The copy's own file name, beside the document it is a copy of.
  fileName: string;
  // The document it stands for, such as "case.json".
  original: string;
  // As the name gives it, in the computer's own clock: "2026/09/19 10:15:30", or a date alone.
  time: string | null;
  // The computer or user whose version the copy holds, where the name says so.
  computer: string | null;
  // Syncthing names instead the device whose newer change pushed the copy aside (seen with
  // Syncthing 1.19): often the other computer, but not the copy's author.
  newerFrom: string | null;
};

// The documents whose conflict copies the program looks for.
export const watchedDocuments = ['settings.json', 'customers.json', 'order-library.json'] as const;

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const pad = (digits: string) => digits.padStart(2, '0');

// Only a real calendar time is shown; anything else in the digits says nothing.
function timeOf(
  year: string,
  month: string,
  day: string,
  clock?: { hours: string; minutes: string; seconds?: string },
): string | null {
  const [y, m, d] = [Number(year), Number(month), Number(day)];
  const date = new Date(Date.UTC(y, m - 1, d));
  if (date.getUTCFullYear() !== y || date.getUTCMonth() !== m - 1 || date.getUTCDate() !== d) {
    return null;
  }
  const shownDate = `${year}/${pad(month)}/${pad(day)}`;
  if (!clock) return shownDate;
  const [h, min, s] = [Number(clock.hours), Number(clock.minutes), Number(clock.seconds ?? '0')];
  if (h > 23 || min > 59 || s > 59) return shownDate;
  const seconds = clock.seconds === undefined ? '' : `:${clock.seconds}`;
  return `${shownDate} ${clock.hours}:${clock.minutes}${seconds}`;
}

// "20260919", "101530"
function compactTime(date: string, clock?: string): string | null {
  const parts = /^(\d{4})(\d{2})(\d{2})$/.exec(date);
  if (!parts) return null;
  const [, y = '', m = '', d = ''] = parts;
  const hms = clock ? /^(\d{2})(\d{2})(\d{2})$/.exec(clock) : null;
  return timeOf(
    y,
    m,
    d,
    hms ? { hours: hms[1] ?? '', minutes: hms[2] ?? '', seconds: hms[3] ?? '' } : undefined,
  );
}

type Reading = { time: string | null; computer: string | null; newerFrom?: string | null };

// "(王小明's conflicted copy 2026-09-19)", "(conflicted copy 2026-09-19 101530)",
// "(DESKTOP-7 的衝突複本 2026-09-19)", and numbered or otherwise worded kin of them.
function readParenthesised(inner: string): Reading | null {
  const marker = /conflicted copy|衝突/i;
  if (!marker.test(inner)) return null;
  const stamp = /(\d{4})-(\d{2})-(\d{2})(?: (\d{2})(\d{2})(\d{2})?)?/.exec(inner);
  const time = stamp
    ? timeOf(
        stamp[1] ?? '',
        stamp[2] ?? '',
        stamp[3] ?? '',
        stamp[4] && stamp[5]
          ? { hours: stamp[4], minutes: stamp[5], seconds: stamp[6] || undefined }
          : undefined,
      )
    : null;
  const owner =
    /^(.+?)(?:'s|’s|\s?的)\s?(?:conflicted copy|衝突)/i.exec(inner)?.[1] ??
    /conflicted copy (.+?) \d{4}-\d{2}-\d{2}/i.exec(inner)?.[1] ??
    null;
  return { time, computer: owner?.trim() || null };
}

// Each form takes the part of the name between the document's stem and its extension.
const forms: ((middle: string) => Reading | null)[] = [
  // Syncthing: ".sync-conflict-20260919-101530-ABCDEFG" (the device's short id; older versions
  // left it out).
  (middle) => {
    const parts = /^\.sync-conflict-(\d{8})-(\d{6})(?:-([A-Z2-7]{7}))?$/.exec(middle);
    if (!parts) return null;
    return {
      time: compactTime(parts[1] ?? '', parts[2]),
      computer: null,
      newerFrom: parts[3] ?? null,
    };
  },
  // Dropbox, Nextcloud and their translations: " (… conflicted copy …)".
  (middle) => {
    const parts = /^ \((.+)\)$/.exec(middle);
    return parts ? readParenthesised(parts[1] ?? '') : null;
  },
  // ownCloud and older Nextcloud: "_conflict-20260919-101530".
  (middle) => {
    const parts = /^_conflict-(\d{8})-(\d{6})$/.exec(middle);
    return parts ? { time: compactTime(parts[1] ?? '', parts[2]), computer: null } : null;
  },
  // Synology Drive: "_{computer}_…_Conflict".
  (middle) => {
    const parts = /^_([^_]+)(?:_.*)?_Conflict(?:_\d+)?$/.exec(middle);
    return parts ? { time: null, computer: parts[1] ?? null } : null;
  },
  // OneDrive keeps the losing version under the computer's name: "-DESKTOP-4F2K9".
  (middle) => {
    const parts = /^-([A-Za-z0-9][A-Za-z0-9_-]*)$/.exec(middle);
    return parts ? { time: null, computer: parts[1] ?? null } : null;
  },
  // iCloud Drive (" 2") and Google Drive (" (1)") only number the second version.
  (middle) => (/^(?: [2-9]| \(\d+\))$/.test(middle) ? { time: null, computer: null } : null),
];

export function parseConflictCopy(fileName: string, original: string): ConflictCopy | null {
  const dot = original.lastIndexOf('.');
  const [stem, extension] =
    dot > 0 ? [original.slice(0, dot), original.slice(dot)] : [original, ''];
  const whole = new RegExp(`^${escapeRegExp(stem)}(.+)${escapeRegExp(extension)}$`);
  const middle = whole.exec(fileName)?.[1];
  if (middle === undefined) return null;
  for (const form of forms) {
    const reading = form(middle);
    if (reading) return { fileName, original, newerFrom: null, ...reading };
  }
  return null;
}

// The conflict copies of `original` among the names of one folder, in the folder's order.
export function conflictCopiesIn(fileNames: readonly string[], original: string): ConflictCopy[] {
  const copies: ConflictCopy[] = [];
  for (const name of fileNames) {
    const copy = parseConflictCopy(name, original);
    if (copy) copies.push(copy);
  }
  return copies;
}

// "2026/09/19 10:15:30，王小明 的版本" with whatever the name told.
export function describeConflictCopy(copy: ConflictCopy): string {
  return [
    copy.time,
    copy.computer && `${copy.computer} 的版本`,
    copy.newerFrom && `較新的修改來自 Syncthing 裝置 ${copy.newerFrom}`,
  ]
    .filter(Boolean)
    .join('，');
}
