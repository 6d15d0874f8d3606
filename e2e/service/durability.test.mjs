// The real signing service keeps what it acknowledged: across a clean stop, and across a kill
// in the middle of a burst of writes or of signings.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, describe, test } from 'node:test';
import { pngBytes } from '../fixtures/images.mjs';
import {
  addKey,
  newDataFolder,
  newKey,
  quotePayload,
  removeDataFolder,
  request,
  startService,
} from './harness.mjs';

const create = (service, key, n, options) =>
  request(service.url, 'POST', '/v1/requests', { key, body: quotePayload(n), ...options });
const statusOf = (service, key, id) => request(service.url, 'GET', `/v1/requests/${id}`, { key });

// Sends every request at once and resolves once `enough` are acknowledged (or all have settled),
// the rest still on their way: the moment for a kill. The map, of each acknowledged request's
// index to its reply, goes on filling until the service is gone.
function burst(sends, isAcknowledged, enough) {
  const acknowledged = new Map();
  let settled = 0;
  return new Promise((resolve) => {
    sends.forEach((send, i) => {
      send()
        .then(
          (reply) => {
            if (isAcknowledged(reply)) acknowledged.set(i, reply);
          },
          () => {},
        )
        .finally(() => {
          settled += 1;
          if (acknowledged.size >= enough || settled === sends.length) resolve(acknowledged);
        });
    });
  });
}

describe('signing service durability', () => {
  const folders = [];
  const running = [];
  const folder = async () => {
    const data = await newDataFolder();
    folders.push(data);
    return data;
  };
  const start = async (data) => {
    const service = await startService({ data });
    running.push(service);
    return service;
  };
  after(async () => {
    for (const service of running) await service.stop('SIGKILL');
    for (const data of folders) await removeDataFolder(data);
  });

  test('requests and a revocation survive a stop and a restart', async () => {
    const data = await folder();
    const key = newKey();
    await addKey(data, key);
    let service = await start(data);

    const ids = [];
    for (let n = 1; n <= 4; n++) {
      const created = await create(service, key, n);
      assert.equal(created.status, 201, JSON.stringify(created.body));
      assert.match(created.body.url, /\/s\/[\w-]{16,}$/);
      ids.push(created.body.id);
    }
    const revoked = await request(service.url, 'DELETE', `/v1/requests/${ids[1]}`, { key });
    assert.equal(revoked.status, 200);

    assert.deepEqual(await service.stop('SIGTERM'), { code: 0, signal: null });
    service = await start(data);

    for (const id of ids) {
      const reply = await statusOf(service, key, id);
      assert.equal(reply.status, 200, `request ${id} after the restart`);
      assert.equal(reply.body.status, id === ids[1] ? 'revoked' : 'pending', id);
    }
    // The admitted key is still known and still the only one that sees its requests.
    assert.equal((await statusOf(service, newKey(), ids[0])).status, 401);
    assert.equal((await create(service, key, 5)).status, 201);
  });

  test('every create acknowledged before a kill is there after the restart', async () => {
    const data = await folder();
    // Several keys, few creates each, so that the burst stays under the per-key rate limit.
    const keys = Array.from({ length: 10 }, newKey);
    for (const key of keys) await addKey(data, key);
    let service = await start(data);

    const agent = new http.Agent({ keepAlive: true, maxSockets: 64 });
    const total = keys.length * 15;
    const keyOf = (i) => keys[i % keys.length];
    const sends = Array.from(
      { length: total },
      (_, i) => () => create(service, keyOf(i), i, { agent }),
    );
    const replies = await burst(sends, (reply) => reply.status === 201, 20);
    // Kill while the rest are still on their way or being written.
    await service.stop('SIGKILL');
    agent.destroy();
    const acknowledged = [...replies].map(([i, reply]) => ({ key: keyOf(i), id: reply.body.id }));
    assert.ok(acknowledged.length >= 20, `only ${acknowledged.length} creates acknowledged`);

    service = await start(data);
    for (const { key, id } of acknowledged) {
      const reply = await statusOf(service, key, id);
      assert.equal(reply.status, 200, `acknowledged request ${id} after the kill`);
      assert.equal(reply.body.status, 'pending');
    }
    assert.equal((await create(service, keys[0], total)).status, 201);
  });

  test('a kill during signings leaves each link either unsigned or wholly signed', async () => {
    const data = await folder();
    const keys = Array.from({ length: 3 }, newKey);
    for (const key of keys) await addKey(data, key);
    let service = await start(data);
    const links = [];
    for (let i = 0; i < 30; i++) {
      const key = keys[i % keys.length];
      const created = await create(service, key, i);
      assert.equal(created.status, 201);
      links.push({ key, id: created.body.id, path: new URL(created.body.url).pathname });
    }
    const terms = quotePayload().terms;
    const picture = (i) => pngBytes(120 + i, 40, { alpha: true });
    const signing = (i) => ({
      signerName: `客戶${i}`,
      acceptedTerms: terms,
      signaturePng: picture(i).toString('base64'),
    });

    const agent = new http.Agent({ keepAlive: true, maxSockets: 64 });
    const sends = links.map(
      (link, i) => () => request(service.url, 'POST', link.path, { body: signing(i), agent }),
    );
    const acknowledged = await burst(sends, (reply) => reply.status === 200, 5);
    await service.stop('SIGKILL');
    agent.destroy();

    service = await start(data);
    let unsigned = null;
    for (const [i, link] of links.entries()) {
      const reply = await statusOf(service, link.key, link.id);
      assert.equal(reply.status, 200, `link ${i} after the kill`);
      if (reply.body.status === 'pending') {
        assert.ok(!acknowledged.has(i), `link ${i} was acknowledged as signed`);
        assert.equal(reply.body.signature, undefined);
        unsigned ??= i;
        continue;
      }
      assert.equal(reply.body.status, 'signed', `link ${i}`);
      assert.deepEqual(reply.body.signature.acceptedTerms, terms);
      assert.equal(reply.body.signature.signerName, `客戶${i}`);
      assert.equal(
        reply.body.signature.imageDataUrl,
        `data:image/png;base64,${picture(i).toString('base64')}`,
      );
    }
    // A link the kill left unsigned can still be signed.
    if (unsigned !== null) {
      const late = await request(service.url, 'POST', links[unsigned].path, {
        body: signing(unsigned),
      });
      assert.equal(late.status, 200);
    }
  });
});
