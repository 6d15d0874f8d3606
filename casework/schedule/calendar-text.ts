// Calendar files (iCalendar text) for appointments, and the reading of free-text time slots.
import type { AppointmentEvent } from './appointments';

export type ClockTime = { hour: number; minute: number };
export type TimeRange = { start: ClockTime; end: ClockTime };

export const defaultCalendarName = '案件管理';

const zone = 'Asia/Taipei';
const maxLineBytes = 73;

export function escapeIcsText(text: string): string {
  return text
    .replaceAll('\\', '\\\\')
    .replaceAll('\n', '\\n')
    .replace(/[,;]/g, (mark) => `\\${mark}`);
}

const utf8 = new TextEncoder();
const byteLength = (text: string) => utf8.encode(text).length;

// Splits by code point, so a Chinese character or an emoji is never cut in two.
export function foldIcsLine(line: string): string {
  const pieces: string[] = [];
  let piece = '';
  let pieceBytes = 0;
  for (const char of line) {
    const charBytes = byteLength(char);
    if (pieceBytes + charBytes > maxLineBytes) {
      pieces.push(piece);
      piece = ` ${char}`;
      pieceBytes = 1 + charBytes;
    } else {
      piece += char;
      pieceBytes += charBytes;
    }
  }
  pieces.push(piece);
  return pieces.join('\r\n');
}

const afternoon = new Set(['下午', '晚上']);
const occurrence = /(上午|下午|早上|晚上)?\s*(\d{1,2})(?::(\d{2}))?/g;

function normalise(text: string): string {
  return (
    text
      .replaceAll('：', ':')
      // "7點半" is half past seven, "2點30分" and "2點5分" carry their minutes.
      .replaceAll('點半', ':30')
      .replace(/點(\d{2})/g, ':$1')
      .replace(/點(\d)分/g, ':0$1')
      .replaceAll('點', ':00')
      .replace(/[～~—–]/g, '-')
  );
}

const minutesOf = (time: ClockTime) => time.hour * 60 + time.minute;
const lastMinute: ClockTime = { hour: 23, minute: 59 };

// A slot that cannot be read is no error: the caller makes an all-day event of it.
export function parseTimeRange(text: string): TimeRange | null {
  if (text === '') return null;
  const normalised = normalise(text);
  const accepted: ClockTime[] = [];
  for (const match of normalised.matchAll(occurrence)) {
    const [, marker, hourText, minuteText] = match;
    let hour = Number(hourText);
    const minute = minuteText === undefined ? 0 : Number(minuteText);
    if (marker && afternoon.has(marker) && hour < 12) hour += 12;
    if (hour > 23 || minute > 59) continue;
    accepted.push({ hour, minute });
    if (accepted.length === 2) break;
  }
  const [start, second] = accepted;
  if (!start) return null;
  const twoHoursOn = { hour: start.hour + 2, minute: start.minute };
  let end = second ?? twoHoursOn;
  if (end.hour < start.hour && (normalised.includes('下午') || normalised.includes('晚上'))) {
    end = { hour: end.hour + 12, minute: end.minute };
  }
  // "13:00-12:00" is a slip of the pen, not an appointment that ends before it starts.
  if (minutesOf(end) <= minutesOf(start)) end = twoHoursOn;
  if (end.hour > 23) end = lastMinute;
  return { start, end };
}

const two = (n: number) => String(n).padStart(2, '0');

function utcStamp(now: Date): string {
  return (
    `${now.getUTCFullYear()}${two(now.getUTCMonth() + 1)}${two(now.getUTCDate())}` +
    `T${two(now.getUTCHours())}${two(now.getUTCMinutes())}${two(now.getUTCSeconds())}Z`
  );
}

// YYYY-MM-DD → the next day as YYYYMMDD, rolling over month and year.
function nextDay(date: string): string {
  const [year, month, day] = date.split('-').map(Number);
  const next = new Date(Date.UTC(year ?? Number.NaN, (month ?? Number.NaN) - 1, (day ?? 0) + 1));
  if (Number.isNaN(next.getTime())) return date.replaceAll('-', '');
  return `${next.getUTCFullYear()}${two(next.getUTCMonth() + 1)}${two(next.getUTCDate())}`;
}

const clock = (time: ClockTime) => `${two(time.hour)}${two(time.minute)}00`;

function eventLines(event: AppointmentEvent, stamp: string): string[] {
  const day = event.date.replaceAll('-', '');
  const slot = parseTimeRange(event.timeText);
  const title = escapeIcsText(event.title);
  const lines = ['BEGIN:VEVENT', `UID:${event.uid}`, `DTSTAMP:${stamp}`];
  if (slot) {
    lines.push(
      `DTSTART;TZID=${zone}:${day}T${clock(slot.start)}`,
      `DTEND;TZID=${zone}:${day}T${clock(slot.end)}`,
    );
  } else {
    lines.push(`DTSTART;VALUE=DATE:${day}`, `DTEND;VALUE=DATE:${nextDay(event.date)}`);
  }
  lines.push(`SUMMARY:${title}`);
  if (event.location) lines.push(`LOCATION:${escapeIcsText(event.location)}`);
  if (event.description) lines.push(`DESCRIPTION:${escapeIcsText(event.description)}`);
  lines.push(
    'BEGIN:VALARM',
    'TRIGGER:-PT18H',
    'ACTION:DISPLAY',
    `DESCRIPTION:${title}`,
    'END:VALARM',
    'END:VEVENT',
  );
  return lines;
}

// Taiwan has kept UTC+8 without daylight saving since 1980; readers that do not know the zone
// by name still place the times right with this definition.
const zoneDefinition = [
  'BEGIN:VTIMEZONE',
  `TZID:${zone}`,
  'BEGIN:STANDARD',
  'DTSTART:19700101T000000',
  'TZOFFSETFROM:+0800',
  'TZOFFSETTO:+0800',
  'TZNAME:CST',
  'END:STANDARD',
  'END:VTIMEZONE',
];

export function buildCalendarText(
  events: readonly AppointmentEvent[],
  calendarName: string = defaultCalendarName,
  now: Date = new Date(),
): string {
  const stamp = utcStamp(now);
  const lines = [
    'BEGIN:VCALENDAR',
    'VERSION:2.0',
    'PRODID:-//vossara-case-manager//TW',
    'CALSCALE:GREGORIAN',
    'METHOD:PUBLISH',
    `X-WR-CALNAME:${escapeIcsText(calendarName)}`,
    `X-WR-TIMEZONE:${zone}`,
    ...zoneDefinition,
    ...events.flatMap((event) => eventLines(event, stamp)),
    'END:VCALENDAR',
  ];
  return `${lines.map(foldIcsLine).join('\r\n')}\r\n`;
}
