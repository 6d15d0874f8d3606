// @vitest-environment node
// Reads our calendar files back with a real iCalendar reader (Debian's python3-icalendar), the
// way a calendar application would.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, test } from 'vitest';
import type { AppointmentEvent } from './appointments';
import { buildCalendarText } from './calendar-text';

// Debian's interpreter: the one with the icalendar package.
const python = '/usr/bin/python3';

const reader = `
import json, sys
from datetime import date, datetime
from icalendar import Calendar

def when(value):
    if isinstance(value, datetime):
        return {"at": value.isoformat(), "zone": str(value.tzinfo) if value.tzinfo else None}
    return {"at": value.isoformat(), "zone": None}

calendar = Calendar.from_ical(open(sys.argv[1], "rb").read())
events = []
for event in calendar.walk("VEVENT"):
    alarm = event.walk("VALARM")[0]
    events.append({
        "uid": str(event.get("UID")),
        "start": when(event.decoded("DTSTART")),
        "end": when(event.decoded("DTEND")),
        "summary": str(event.get("SUMMARY")),
        "location": str(event.get("LOCATION")) if "LOCATION" in event else None,
        "description": str(event.get("DESCRIPTION")) if "DESCRIPTION" in event else None,
        "alarm": alarm.decoded("TRIGGER").total_seconds(),
        "alarmText": str(alarm.get("DESCRIPTION")),
    })
zones = [
    {"id": str(zone.get("TZID")), "offset": zone.to_tz().utcoffset(datetime(2026, 7, 1)).total_seconds()}
    for zone in calendar.walk("VTIMEZONE")
]
print(json.dumps({"name": str(calendar.get("X-WR-CALNAME")), "zones": zones, "events": events}, ensure_ascii=False))
`;

const event = (fields: Partial<AppointmentEvent>): AppointmentEvent => ({
  kind: 'installation',
  caseId: 'VSC-20260910-0004',
  uid: 'VSC-20260910-0004-install@vossara-case-manager',
  title: '安裝｜張設計師 信義路樣品屋',
  date: '2026-09-22',
  timeText: '',
  location: '',
  description: '',
  ...fields,
});

const longTitle = `丈量｜陳先生 ${'內湖成功路全室窗簾與主臥遮光捲簾更換'.repeat(3)}`;

const events = [
  event({
    timeText: '下午 2:00–4:00',
    location: '台北市大安區信義路四段 6 號, 12 樓; B 棟',
    description: 'VSC-20260910-0004\n負責人：阿豪',
  }),
  event({ uid: 'year-end@vossara-case-manager', date: '2026-12-31', title: '安裝｜跨年' }),
  event({ uid: 'long@vossara-case-manager', title: longTitle, timeText: '晚上7點半' }),
];

const folder = mkdtempSync(join(tmpdir(), 'calendar-'));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

function readBack(text: string) {
  const file = join(folder, 'schedule.ics');
  writeFileSync(file, text, 'utf8');
  const run = spawnSync(python, ['-', file], { input: reader, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`${python} failed: ${run.stderr}`);
  return JSON.parse(run.stdout);
}

describe('a calendar file read by python3-icalendar', () => {
  const text = buildCalendarText(events);

  test('gives back the zone and each event as written', () => {
    const read = readBack(text);
    const eightHours = 8 * 3600;
    expect(read.name).toBe('案件管理');
    expect(read.zones).toEqual([{ id: 'Asia/Taipei', offset: eightHours }]);
    const alarm = { alarm: -18 * 3600 };
    expect(read.events).toEqual([
      {
        uid: 'VSC-20260910-0004-install@vossara-case-manager',
        start: { at: '2026-09-22T14:00:00+08:00', zone: 'Asia/Taipei' },
        end: { at: '2026-09-22T16:00:00+08:00', zone: 'Asia/Taipei' },
        summary: '安裝｜張設計師 信義路樣品屋',
        location: '台北市大安區信義路四段 6 號, 12 樓; B 棟',
        description: 'VSC-20260910-0004\n負責人：阿豪',
        alarmText: '安裝｜張設計師 信義路樣品屋',
        ...alarm,
      },
      {
        uid: 'year-end@vossara-case-manager',
        start: { at: '2026-12-31', zone: null },
        end: { at: '2027-01-01', zone: null },
        summary: '安裝｜跨年',
        location: null,
        description: null,
        alarmText: '安裝｜跨年',
        ...alarm,
      },
      {
        uid: 'long@vossara-case-manager',
        start: { at: '2026-09-22T19:30:00+08:00', zone: 'Asia/Taipei' },
        end: { at: '2026-09-22T21:30:00+08:00', zone: 'Asia/Taipei' },
        summary: longTitle,
        location: null,
        description: null,
        alarmText: longTitle,
        ...alarm,
      },
    ]);
  });

  test('every physical line fits in 73 bytes and the bytes are whole UTF-8', () => {
    const bytes = new TextEncoder().encode(text);
    const decoded = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    expect(decoded).toBe(text);
    const lines = decoded.split('\r\n');
    // The long summary really was folded, so the limit was put to the test.
    expect(lines.some((line) => line.startsWith(' '))).toBe(true);
    for (const line of lines) {
      expect(new TextEncoder().encode(line).length).toBeLessThanOrEqual(73);
      // Folding must not cut a character: each physical line is valid UTF-8 on its own.
      const own = new TextEncoder().encode(line);
      expect(() => new TextDecoder('utf-8', { fatal: true }).decode(own)).not.toThrow();
    }
  });
});
