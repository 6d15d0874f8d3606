// A private virtual screen whose frame buffer the benchmark reads straight
// from Xvfb's memory-mapped file: a grab costs a read of a few MB, not a
// process and an X round trip, so polling every few milliseconds barely
// takes CPU from the program being timed.
import { spawn } from 'node:child_process';
import { closeSync, existsSync, openSync, readSync, writeFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { crc32, deflateSync } from 'node:zlib';

export const SCREEN = { width: 1400, height: 1000 };
export const ROW_STEP = 8;

/** Starts `Xvfb` on a display number it picks itself; resolves once it serves. */
export async function startScreen() {
  // On tmpfs: the frame buffer file is written on every drawing operation.
  const dir = await mkdtemp(path.join(existsSync('/dev/shm') ? '/dev/shm' : tmpdir(), 'vcm-xvfb-'));
  const xvfb = spawn(
    'Xvfb',
    [
      '-displayfd',
      '3',
      '-screen',
      '0',
      `${SCREEN.width}x${SCREEN.height}x24`,
      '-fbdir',
      dir,
      '-nolisten',
      'tcp',
      '-br',
      '-noreset',
    ],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] },
  );
  let log = '';
  xvfb.stderr.on('data', (d) => {
    log += d;
  });
  const display = await new Promise((resolve, reject) => {
    let out = '';
    xvfb.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(`:${out.trim()}`);
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb exited with ${code}: ${log}`)));
    setTimeout(() => reject(new Error(`Xvfb did not start: ${log}`)), 10000);
  });
  const frames = new FrameReader(path.join(dir, 'Xvfb_screen0'));
  return {
    display,
    frames,
    async stop() {
      frames.close();
      const exited = new Promise((resolve) => xvfb.once('exit', resolve));
      xvfb.kill();
      await exited;
      await rm(dir, { recursive: true, force: true });
    },
  };
}

/** Reads the XWD-format frame buffer file Xvfb keeps for screen 0. */
class FrameReader {
  constructor(file) {
    this.fd = openSync(file, 'r');
    const header = Buffer.alloc(100);
    readSync(this.fd, header, 0, 100, 0);
    const field = (i) => header.readUInt32BE(i * 4);
    const headerSize = field(0);
    this.width = field(4);
    this.height = field(5);
    this.lsbFirst = field(7) === 0;
    this.bitsPerPixel = field(11);
    this.bytesPerLine = field(12);
    const ncolors = field(19);
    if (this.bitsPerPixel !== 32) throw new Error(`unexpected ${this.bitsPerPixel} bits per pixel`);
    this.offset = headerSize + ncolors * 12;
    this.size = this.bytesPerLine * this.height;
  }

  /** Copies the whole screen into `into` (a Buffer of `size` bytes). */
  grab(into) {
    readSync(this.fd, into, 0, this.size, this.offset);
    return into;
  }

  /**
   * Copies every ROW_STEP-th row only: a line of text is taller than the
   * step, so no change of the page slips between the rows read, and a poll
   * costs an eighth of a full grab.
   */
  sample(into) {
    for (let y = 0; y < this.height; y += ROW_STEP) {
      const at = y * this.bytesPerLine;
      readSync(this.fd, into, at, this.bytesPerLine, this.offset + at);
    }
    return into;
  }

  /** Pixels that differ on the sampled rows, counting no further than `limit`. */
  changedPixels(a, b, limit) {
    let n = 0;
    for (let y = 0; y < this.height; y += ROW_STEP) {
      const at = y * this.bytesPerLine;
      const end = at + this.width * 4;
      if (a.compare(b, at, end, at, end) === 0) continue;
      for (let p = at; p < end; p += 4) {
        if (a[p] !== b[p] || a[p + 1] !== b[p + 1] || a[p + 2] !== b[p + 2]) {
          if (++n > limit) return n;
        }
      }
    }
    return n;
  }

  close() {
    closeSync(this.fd);
  }
}

/** Writes a frame (32-bit pixels, blue first) as an RGB PNG. */
export function writePng(file, frame, reader) {
  const { width, height, bytesPerLine } = reader;
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1);
    for (let x = 0; x < width; x++) {
      const p = y * bytesPerLine + x * 4;
      const q = row + 1 + x * 3;
      if (reader.lsbFirst) {
        raw[q] = frame[p + 2];
        raw[q + 1] = frame[p + 1];
        raw[q + 2] = frame[p];
      } else {
        raw[q] = frame[p + 1];
        raw[q + 1] = frame[p + 2];
        raw[q + 2] = frame[p + 3];
      }
    }
  }
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // truecolour
  writeFileSync(
    file,
    Buffer.concat([
      Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      chunk('IHDR', ihdr),
      chunk('IDAT', deflateSync(raw, { level: 6 })),
      chunk('IEND', Buffer.alloc(0)),
    ]),
  );
}
