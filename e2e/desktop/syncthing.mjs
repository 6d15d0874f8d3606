// Two Syncthing instances on loopback keeping two folders in step, for the tests of what the
// program makes of a synced data folder. Each has its own home; no discovery, relays, NAT or
// usage reporting; the REST API on loopback with a generated key. Changes are picked up by
// explicit scans, never by a watcher, so the tests decide when a side has changed.
import { execFile, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { freePort } from '../fixtures/free-port.mjs';

const run = promisify(execFile);
const folderId = 'vcm-data';
const waitMs = 60000;

const escapeXml = (text) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

// Polls `check` until it gives something truthy: the state waited for, never a fixed pause.
export async function until(what, check, timeoutMs = waitMs) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}

class Peer {
  constructor(fields) {
    Object.assign(this, fields);
    this.log = '';
  }

  get shortId() {
    return this.id.slice(0, 7);
  }

  async api(method, route, body) {
    const response = await fetch(`http://127.0.0.1:${this.guiPort}${route}`, {
      method,
      headers: { 'X-API-Key': this.apiKey, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok)
      throw new Error(`${this.name} ${method} ${route}: ${response.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }

  start() {
    this.process = spawn(
      'syncthing',
      [
        'serve',
        `--home=${this.home}`,
        '--no-browser',
        '--no-restart',
        '--no-upgrade',
        '--logfile=-',
      ],
      {
        env: { ...process.env, HOME: this.home, STNODEFAULTFOLDER: '1', STNOUPGRADE: '1' },
        stdio: ['ignore', 'pipe', 'pipe'],
      },
    );
    const keep = (chunk) => {
      this.log = (this.log + chunk).slice(-20000);
    };
    this.process.stdout.on('data', keep);
    this.process.stderr.on('data', keep);
    this.exited = new Promise((resolve) => this.process.once('exit', resolve));
  }

  async stop() {
    if (!this.process || this.process.exitCode !== null) return;
    await this.api('POST', '/rest/system/shutdown').catch(() => {});
    const quit = await Promise.race([
      this.exited.then(() => true),
      new Promise((resolve) => setTimeout(() => resolve(false), 10000)),
    ]);
    if (!quit) {
      this.process.kill('SIGKILL');
      await this.exited;
    }
  }

  async connectedTo(other) {
    const { connections } = await this.api('GET', '/rest/system/connections');
    return connections[other.id]?.connected === true;
  }

  scan() {
    return this.api('POST', `/rest/db/scan?folder=${folderId}`);
  }

  // Nothing left to pull here, and the other side has everything this one knows of.
  async settledWith(other) {
    const status = await this.api('GET', `/rest/db/status?folder=${folderId}`);
    const completion = await this.api(
      'GET',
      `/rest/db/completion?folder=${folderId}&device=${other.id}`,
    );
    return (
      status.state === 'idle' &&
      status.needTotalItems === 0 &&
      completion.completion === 100 &&
      completion.needItems === 0 &&
      completion.needDeletes === 0
    );
  }

  setPaused(other, paused) {
    return this.api('PATCH', `/rest/config/devices/${other.id}`, { paused });
  }
}

async function makePeer(base, name) {
  const home = path.join(base, `syncthing-${name}`);
  const folder = path.join(base, `folder-${name}`);
  await run('syncthing', [
    'generate',
    `--home=${home}`,
    '--no-default-folder',
    '--skip-port-probing',
  ]);
  const generated = await readFile(path.join(home, 'config.xml'), 'utf8');
  const id = /<device id="([A-Z0-9-]+)"/.exec(generated)?.[1];
  const version = /<configuration version="(\d+)"/.exec(generated)?.[1];
  if (!id || !version) throw new Error(`unexpected Syncthing config:\n${generated}`);
  // The folder marker Syncthing insists on; the program's listings never show dot names.
  await mkdir(path.join(folder, '.stfolder'), { recursive: true });
  return new Peer({
    name,
    home,
    folder,
    port: await freePort(),
    guiPort: await freePort(),
    apiKey: randomBytes(24).toString('hex'),
    id,
    version,
  });
}

async function writeConfig(peer, other, version) {
  const device = (p, address) =>
    `  <device id="${p.id}" name="${p.name}" compression="metadata"><address>${address}</address><paused>false</paused></device>`;
  const xml = `<configuration version="${version}">
  <folder id="${folderId}" label="data" path="${escapeXml(peer.folder)}" type="sendreceive" rescanIntervalS="3600" fsWatcherEnabled="false" ignorePerms="false" autoNormalize="true">
    <filesystemType>basic</filesystemType>
    <device id="${peer.id}"></device>
    <device id="${other.id}"></device>
    <minDiskFree unit="%">0</minDiskFree>
    <maxConflicts>10</maxConflicts>
    <markerName>.stfolder</markerName>
  </folder>
${device(peer, 'dynamic')}
${device(other, `tcp://127.0.0.1:${other.port}`)}
  <gui enabled="true" tls="false" debugging="false">
    <address>127.0.0.1:${peer.guiPort}</address>
    <apikey>${peer.apiKey}</apikey>
  </gui>
  <options>
    <listenAddress>tcp://127.0.0.1:${peer.port}</listenAddress>
    <globalAnnounceEnabled>false</globalAnnounceEnabled>
    <localAnnounceEnabled>false</localAnnounceEnabled>
    <relaysEnabled>false</relaysEnabled>
    <natEnabled>false</natEnabled>
    <urAccepted>-1</urAccepted>
    <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
    <startBrowser>false</startBrowser>
    <crashReportingEnabled>false</crashReportingEnabled>
    <reconnectionIntervalS>1</reconnectionIntervalS>
    <announceLANAddresses>false</announceLANAddresses>
    <setLowPriority>false</setLowPriority>
    <minHomeDiskFree unit="%">0</minHomeDiskFree>
  </options>
</configuration>
`;
  await writeFile(path.join(peer.home, 'config.xml'), xml);
}

/** Two connected Syncthing instances sharing one folder; `stop()` ends both. */
export async function startPair(base) {
  const a = await makePeer(base, 'a');
  const b = await makePeer(base, 'b');
  await writeConfig(a, b, a.version);
  await writeConfig(b, a, b.version);
  const pair = {
    a,
    b,
    async stop() {
      await Promise.all([a.stop(), b.stop()]);
    },
    logs: () => `--- a ---\n${a.log}\n--- b ---\n${b.log}`,
    // Scans both sides, then waits until neither has anything left to exchange; again until
    // `done` holds, since a side may only find a file (a conflict copy) it made while pulling.
    async sync(what, done = () => true) {
      await until(what, async () => {
        await Promise.all([a.scan(), b.scan()]);
        await until(
          `${what}: both sides settled`,
          async () => (await a.settledWith(b)) && (await b.settledWith(a)),
        );
        return done();
      });
    },
    async setLinked(linked) {
      await Promise.all([a.setPaused(b, !linked), b.setPaused(a, !linked)]);
      await until(linked ? 'the link' : 'the link to drop', async () =>
        linked
          ? (await a.connectedTo(b)) && (await b.connectedTo(a))
          : !(await a.connectedTo(b)) && !(await b.connectedTo(a)),
      );
    },
  };
  try {
    a.start();
    b.start();
    for (const peer of [a, b]) {
      await until(
        `${peer.name}'s API`,
        async () => (await peer.api('GET', '/rest/system/ping')).ping,
      );
    }
    await until(
      'the two instances to connect',
      async () => (await a.connectedTo(b)) && (await b.connectedTo(a)),
    );
  } catch (error) {
    const logs = pair.logs();
    await pair.stop();
    throw new Error(`${error.message}\n${logs}`);
  }
  return pair;
}
