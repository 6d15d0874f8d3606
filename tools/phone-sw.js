// The phone build's service worker. The build fills in VERSION (a hash of every file it emitted)
// and FILES (those files, relative to this script), so each build is a new version.
const VERSION = '__VERSION__';
const FILES = __FILES__;

const PREFIX = 'vossara-case-manager-';
const CACHE = PREFIX + VERSION;
const urls = new Set(FILES.map((file) => new URL(file, self.location.href).href));
const index = new URL('index.html', self.location.href).href;

self.addEventListener('install', (event) => {
  // 'reload': straight from the server, so the HTTP cache cannot put an older file in a new version.
  // No skipWaiting: a new version waits until every window of the app has closed, so it never
  // swaps files under an edit in progress.
  event.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => cache.addAll([...urls].map((url) => new Request(url, { cache: 'reload' })))),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) =>
        Promise.all(
          names
            .filter((name) => name.startsWith(PREFIX) && name !== CACHE)
            .map((name) => caches.delete(name)),
        ),
      ),
  );
});

async function cached(key, request) {
  const hit = await (await caches.open(CACHE)).match(key);
  return hit ?? fetch(request);
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // Every page of the app is the one index.html: it starts with no network.
  if (request.mode === 'navigate') event.respondWith(cached(index, request));
  else if (urls.has(request.url)) event.respondWith(cached(request.url, request));
});
