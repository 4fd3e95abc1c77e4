// The service worker that keeps a site of the player for offline use: on install, the files that
// offline.json beside it names (the app shell: the page, its scripts, the engine); after that,
// every file of the site and every scenario fetched while online, from any address. A request is
// answered from the cache when it holds the file, and the file is fetched again in the
// background for the next visit; without the network, the cache alone answers.
const kCache = 'rkora-v1';

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    const response = await fetch('offline.json', { cache: 'no-cache' });
    const { shell } = await response.json();
    await cache.addAll(shell);
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) if (name !== kCache) await caches.delete(name);
    await self.clients.claim();
  })());
});

// What is kept: the site's own files, and scenarios from anywhere.
function keeps(request) {
  const url = new URL(request.url);
  return url.origin === self.location.origin || /\.rks$/i.test(url.pathname);
}

async function fetchAndKeep(request, cache) {
  const response = await fetch(request);
  if (response.ok && (response.type === 'basic' || response.type === 'cors')) {
    await cache.put(request, response.clone());
  }
  return response;
}

async function answer(event) {
  const { request } = event;
  const cache = await caches.open(kCache);
  // A page's address is the page whatever its query (?file=, &args=).
  const cached = await cache.match(request, { ignoreSearch: request.mode === 'navigate' });
  if (cached === undefined) return fetchAndKeep(request, cache);
  event.waitUntil(fetchAndKeep(request, cache).catch(() => {}));
  return cached;
}

// A page names the scenarios it opened before this worker answered for it: they are kept too.
self.addEventListener('message', (event) => {
  const urls = event.data?.keep;
  if (!Array.isArray(urls)) return;
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    for (const url of urls) {
      if ((await cache.match(url)) === undefined) await fetchAndKeep(new Request(url), cache).catch(() => {});
    }
  })());
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET' || !keeps(event.request)) return;
  event.respondWith(answer(event));
});
