// Syncthing instances on loopback keeping folders in step, for the tests of what the program
// makes of a synced data folder: a pair for the desktop test, or any number sharing one folder
// for the stress check. Each has its own home; no discovery, relays, NAT or usage reporting; the
// REST API on loopback with a generated key. Changes are picked up by explicit scans, never by a
// watcher, so the tests decide when a side has changed.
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

  status() {
    return this.api('GET', `/rest/db/status?folder=${folderId}`);
  }

  // The folder stops taking part, as on a computer that is off: nothing is scanned, sent or
  // pulled until it runs again.
  setFolderPaused(paused) {
    return this.api('PATCH', `/rest/config/folders/${folderId}`, { paused });
  }

  // What Syncthing did to the folder's files since event `since`: changes it found on disk and
  // changes it brought in from other devices. Its buffer is short, so callers fetch often.
  diskEvents(since) {
    return this.api('GET', `/rest/events/disk?since=${since}&timeout=0`);
  }
}

async function makePeer(base, name, folder = path.join(base, `folder-${name}`)) {
  const home = path.join(base, `syncthing-${name}`);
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

// `maxConflicts` -1 keeps every conflict copy; `pullerPauseS` is how long a failed pull waits
// before it is tried again (Syncthing's own 60 s when absent).
async function writeConfig(peer, others, { maxConflicts = 10, pullerPauseS } = {}) {
  const device = (p, address) =>
    `  <device id="${p.id}" name="${p.name}" compression="metadata"><address>${address}</address><paused>false</paused></device>`;
  const pause =
    pullerPauseS === undefined ? '' : `\n    <pullerPauseS>${pullerPauseS}</pullerPauseS>`;
  const xml = `<configuration version="${peer.version}">
  <folder id="${folderId}" label="data" path="${escapeXml(peer.folder)}" type="sendreceive" rescanIntervalS="3600" fsWatcherEnabled="false" ignorePerms="false" autoNormalize="true">
    <filesystemType>basic</filesystemType>
    <device id="${peer.id}"></device>
${others.map((other) => `    <device id="${other.id}"></device>`).join('\n')}
    <minDiskFree unit="%">0</minDiskFree>
    <maxConflicts>${maxConflicts}</maxConflicts>${pause}
    <markerName>.stfolder</markerName>
  </folder>
${device(peer, 'dynamic')}
${others.map((other) => device(other, `tcp://127.0.0.1:${other.port}`)).join('\n')}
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

const pairsOf = (peers) => peers.flatMap((p, i) => peers.slice(i + 1).map((q) => [p, q]));

/**
 * Connected Syncthing instances, one per name, all sharing one folder: `folders` maps a name to
 * the folder it keeps (a fresh one under `base` when absent); `maxConflicts` and `pullerPauseS`
 * go in every folder's configuration. `stop()` ends them all.
 */
export async function startPeers(base, names, { folders = {}, ...options } = {}) {
  const peers = [];
  for (const name of names) peers.push(await makePeer(base, name, folders[name]));
  for (const peer of peers) {
    await writeConfig(
      peer,
      peers.filter((other) => other !== peer),
      options,
    );
  }
  const paused = new Set();
  const group = {
    peers,
    async stop() {
      await Promise.all(peers.map((peer) => peer.stop()));
    },
    logs: () => peers.map((peer) => `--- ${peer.name} ---\n${peer.log}`).join('\n'),
    // The peers whose folder runs.
    active: () => peers.filter((peer) => !paused.has(peer)),
    isPaused: (peer) => paused.has(peer),
    scan(some = group.active()) {
      return Promise.all(some.map((peer) => peer.scan()));
    },
    // Nothing left to pull anywhere among `some`, and each has everything the others know of.
    async settled(some = group.active()) {
      if (some.length === 1) {
        const status = await some[0].status();
        return status.state === 'idle' && status.needTotalItems === 0;
      }
      for (const [p, q] of pairsOf(some)) {
        if (!(await p.settledWith(q)) || !(await q.settledWith(p))) return false;
      }
      return true;
    },
    // Scans `peers`, then waits until none of them has anything left to exchange; again until
    // `done` holds, since a peer may only find a file (a conflict copy) it made while pulling.
    async sync(what, done = () => true, { peers: some = group.active(), timeoutMs } = {}) {
      await until(
        what,
        async () => {
          await group.scan(some);
          await until(`${what}: all settled`, () => group.settled(some));
          return done();
        },
        timeoutMs,
      );
    },
    // Pausing waits until the folder has stopped (a stopped folder has no state); running again,
    // until a scan goes through, which waits for the folder's first one.
    async setFolderPaused(peer, pause) {
      await peer.setFolderPaused(pause);
      if (pause) paused.add(peer);
      else paused.delete(peer);
      await until(`${peer.name}'s folder to ${pause ? 'pause' : 'run'}`, async () => {
        if (pause) return ['', 'paused'].includes((await peer.status()).state);
        await peer.scan();
        return true;
      });
    },
  };
  try {
    for (const peer of peers) peer.start();
    for (const peer of peers) {
      await until(
        `${peer.name}'s API`,
        async () => (await peer.api('GET', '/rest/system/ping')).ping,
      );
    }
    await until(`the ${peers.length} instances to connect`, async () => {
      for (const [p, q] of pairsOf(peers)) {
        if (!(await p.connectedTo(q)) || !(await q.connectedTo(p))) return false;
      }
      return true;
    });
  } catch (error) {
    const logs = group.logs();
    await group.stop();
    throw new Error(`${error.message}\n${logs}`);
  }
  return group;
}

/** Two connected Syncthing instances sharing one folder; `stop()` ends both. */
export async function startPair(base) {
  const group = await startPeers(base, ['a', 'b']);
  const [a, b] = group.peers;
  return {
    a,
    b,
    stop: group.stop,
    logs: group.logs,
    sync: (what, done) => group.sync(what, done),
    async setLinked(linked) {
      await Promise.all([a.setPaused(b, !linked), b.setPaused(a, !linked)]);
      await until(linked ? 'the link' : 'the link to drop', async () =>
        linked
          ? (await a.connectedTo(b)) && (await b.connectedTo(a))
          : !(await a.connectedTo(b)) && !(await b.connectedTo(a)),
      );
    },
  };
}
