import { describe, expect, test } from 'vitest';
import type { AppointmentEvent } from './appointments';
import { buildCalendarText, escapeIcsText, foldIcsLine, parseTimeRange } from './calendar-text';

const bytes = (text: string) => new TextEncoder().encode(text).length;

describe('escapeIcsText', () => {
  test.each([
    ['王宅, 三樓; 後陽台', '王宅\\, 三樓\\; 後陽台'],
    ['第一行\n第二行', '第一行\\n第二行'],
    // The backslash goes first, so the ones added for the other marks are not doubled.
    ['C:\\新資料夾\\n', 'C:\\\\新資料夾\\\\n'],
    ['a\\,b', 'a\\\\\\,b'],
    ['10:00\r', '10:00\r'],
  ])('%j → %j', (text, escaped) => {
    expect(escapeIcsText(text)).toBe(escaped);
  });
});

describe('foldIcsLine', () => {
  const unfold = (folded: string) => folded.replaceAll('\r\n ', '');

  test.each([
    ['73 ASCII bytes stay one line', 'S'.repeat(73), 1],
    ['74 ASCII bytes fold once', 'S'.repeat(74), 2],
    ['a character that would pass 73 bytes moves to the next line', `SU${'窗'.repeat(30)}`, 2],
    ['exactly 73 bytes of mixed text stay one line', `S${'窗'.repeat(24)}`, 1],
    ['a four-byte emoji is not split', `${'S'.repeat(71)}📅📅`, 2],
    ['a long Chinese line folds more than once', `SUMMARY:${'窗簾安裝'.repeat(20)}`, 4],
  ])('%s', (_, line, lineCount) => {
    const folded = foldIcsLine(line);
    const physical = folded.split('\r\n');
    expect(physical).toHaveLength(lineCount);
    for (const [i, piece] of physical.entries()) {
      expect(bytes(piece)).toBeLessThanOrEqual(73);
      if (i > 0) expect(piece.startsWith(' ')).toBe(true);
      // A cut character would not survive the round trip through UTF-8.
      expect(
        new TextDecoder('utf-8', { fatal: true }).decode(new TextEncoder().encode(piece)),
      ).toBe(piece);
    }
    expect(unfold(folded)).toBe(line);
  });

  test('a piece is filled up to the limit before folding', () => {
    const [first] = foldIcsLine(`SU${'窗'.repeat(30)}`).split('\r\n');
    // 2 + 23 × 3 = 71; a 24th character would make 74.
    expect(first).toBe(`SU${'窗'.repeat(23)}`);
  });
});

describe('parseTimeRange', () => {
  const slot = (text: string) => {
    const range = parseTimeRange(text);
    if (!range) return null;
    const at = ({ hour, minute }: { hour: number; minute: number }) =>
      `${String(hour).padStart(2, '0')}:${String(minute).padStart(2, '0')}`;
    return `${at(range.start)}-${at(range.end)}`;
  };

  test.each([
    ['下午 2:00–4:00', '14:00-16:00'],
    ['下午2點到4點', '14:00-16:00'],
    ['上午10點', '10:00-12:00'],
    ['9:30', '09:30-11:30'],
    ['晚上7點半', '19:30-21:30'],
    ['22:30', '22:30-23:59'],
    ['上午', null],
    ['請先電話聯絡', null],
    ['', null],
    ['25點', null],
    ['10:75', null],
    ['13:00-12:00', '13:00-15:00'],
    ['12:00-12:00', '12:00-14:00'],
    ['下午2點30分', '14:30-16:30'],
    ['下午2點5分', '14:05-16:05'],
    ['上午 9:00～12:00', '09:00-12:00'],
    ['9：00~11：30', '09:00-11:30'],
    ['早上 8點—10點', '08:00-10:00'],
    ['上午10點到下午1點', '10:00-13:00'],
    ['晚上11點到1點', '23:00-23:59'],
    ['25點到下午3點', '15:00-17:00'],
  ])('%j gives %s', (text, expected) => {
    expect(slot(text)).toBe(expected);
  });
});

const event = (fields: Partial<AppointmentEvent> = {}): AppointmentEvent => ({
  kind: 'installation',
  caseId: 'VSC-20260910-0004',
  uid: 'VSC-20260910-0004-install@vossara-case-manager',
  title: '安裝｜張設計師 信義路樣品屋',
  date: '2026-09-22',
  timeText: '下午 2:00–4:00',
  location: '台北市大安區信義路四段 6 號',
  description: 'VSC-20260910-0004\n負責人：阿豪',
  ...fields,
});

const now = new Date(Date.UTC(2026, 8, 10, 6, 30, 5));
const linesOf = (text: string) => text.split('\r\n');

describe('buildCalendarText', () => {
  test('writes the calendar, the zone and a timed event with its reminder', () => {
    const text = buildCalendarText([event()], undefined, now);
    expect(linesOf(text)).toEqual([
      'BEGIN:VCALENDAR',
      'VERSION:2.0',
      'PRODID:-//vossara-case-manager//TW',
      'CALSCALE:GREGORIAN',
      'METHOD:PUBLISH',
      'X-WR-CALNAME:案件管理',
      'X-WR-TIMEZONE:Asia/Taipei',
      'BEGIN:VTIMEZONE',
      'TZID:Asia/Taipei',
      'BEGIN:STANDARD',
      'DTSTART:19700101T000000',
      'TZOFFSETFROM:+0800',
      'TZOFFSETTO:+0800',
      'TZNAME:CST',
      'END:STANDARD',
      'END:VTIMEZONE',
      'BEGIN:VEVENT',
      'UID:VSC-20260910-0004-install@vossara-case-manager',
      'DTSTAMP:20260910T063005Z',
      'DTSTART;TZID=Asia/Taipei:20260922T140000',
      'DTEND;TZID=Asia/Taipei:20260922T160000',
      'SUMMARY:安裝｜張設計師 信義路樣品屋',
      'LOCATION:台北市大安區信義路四段 6 號',
      'DESCRIPTION:VSC-20260910-0004\\n負責人：阿豪',
      'BEGIN:VALARM',
      'TRIGGER:-PT18H',
      'ACTION:DISPLAY',
      'DESCRIPTION:安裝｜張設計師 信義路樣品屋',
      'END:VALARM',
      'END:VEVENT',
      'END:VCALENDAR',
      '',
    ]);
  });

  test.each([
    ['2026-12-31', '20261231', '20270101'],
    ['2026-09-30', '20260930', '20261001'],
    ['2028-02-28', '20280228', '20280229'],
    ['2027-02-28', '20270228', '20270301'],
  ])('an event on %s without a slot lasts the whole day', (date, start, end) => {
    const lines = linesOf(buildCalendarText([event({ date, timeText: '' })], undefined, now));
    expect(lines).toContain(`DTSTART;VALUE=DATE:${start}`);
    expect(lines).toContain(`DTEND;VALUE=DATE:${end}`);
    expect(lines.some((line) => line.includes('TZID=Asia/Taipei:'))).toBe(false);
  });

  test('the stamp is in UTC: at 07:00 in Taipei it is still the day before', () => {
    const morning = new Date('2026-09-19T07:00:00+08:00');
    expect(linesOf(buildCalendarText([event()], undefined, morning))).toContain(
      'DTSTAMP:20260918T230000Z',
    );
  });

  test('events keep their order; an empty location or description is left out', () => {
    const text = buildCalendarText(
      [
        event({ uid: 'b@x', location: '', description: '' }),
        event({ uid: 'a@x', title: '丈量｜王小姐 王宅, 主臥; 次臥' }),
      ],
      '行程; 九月',
      now,
    );
    const blocks = text.split('BEGIN:VEVENT\r\n').slice(1).map(linesOf);
    expect(blocks.map((block) => block[0])).toEqual(['UID:b@x', 'UID:a@x']);
    expect(blocks[0]?.some((line) => line.startsWith('LOCATION:'))).toBe(false);
    // The only description left is the reminder's.
    expect(blocks[0]?.filter((line) => line.startsWith('DESCRIPTION:'))).toEqual([
      'DESCRIPTION:安裝｜張設計師 信義路樣品屋',
    ]);
    expect(blocks[1]).toContain('LOCATION:台北市大安區信義路四段 6 號');
    expect(blocks[1]).toContain('SUMMARY:丈量｜王小姐 王宅\\, 主臥\\; 次臥');
    expect(linesOf(text)).toContain('X-WR-CALNAME:行程\\; 九月');
  });

  test('long lines are folded and the text ends with one line break, without a byte-order mark', () => {
    const title = `安裝｜${'很長的案件名稱'.repeat(8)}`;
    const text = buildCalendarText([event({ title })]);
    expect(text.endsWith('END:VCALENDAR\r\n')).toBe(true);
    expect(text.endsWith('\r\n\r\n')).toBe(false);
    expect(text.charCodeAt(0)).not.toBe(0xfeff);
    for (const line of text.split('\r\n')) expect(bytes(line)).toBeLessThanOrEqual(73);
    expect(text).not.toContain(`SUMMARY:${title}`);
    expect(text.replaceAll('\r\n ', '')).toContain(`SUMMARY:${title}\r\n`);
  });
});
