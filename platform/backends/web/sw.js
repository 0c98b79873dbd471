// Keeps the page's files for play without a network. The cache's name carries the program's
// version and a hash of the files, so a new page gets a new cache, filled whole or not at all;
// the old one goes once the new worker takes over. A worker answers only from its own cache,
// and it takes over only when no page of the old one is open, so a page never mixes versions.
const CACHE = '@ZV_CACHE@';
const PREFIX = 'zorvandeliskas-';
const FILES = @ZV_FILES@;

// The page that starts the worker has index.html already, under its own address (its query
// included): asked for by that address it comes from the browser's cache, not the server.
function startAddress() {
  const scope = new URL(self.registration.scope);
  return self.clients.matchAll({ type: 'window', includeUncontrolled: true }).then((pages) => {
    const page = pages.map((c) => new URL(c.url)).find((u) => u.origin === scope.origin &&
      (u.pathname === scope.pathname || u.pathname === scope.pathname + 'index.html'));
    return page ? page.href : 'index.html';
  });
}

self.addEventListener('install', (event) => {
  // 'no-cache': what the page has just loaded comes from the browser's cache once the server
  // says it is unchanged, so a first visit fetches each file once, and never an old one.
  const fill = (cache, start) => Promise.all(FILES.map((f) =>
    fetch(new Request(f === 'index.html' ? start : f, { cache: 'no-cache' })).then((response) => {
      if (!response.ok) throw new Error(`${f}: ${response.status}`);
      return cache.put(f, response);
    })));
  event.waitUntil(Promise.all([caches.open(CACHE), startAddress()]).then(([cache, start]) =>
    fill(cache, start).catch((err) => {
      // Nothing half-filled is left behind: the next visit tries again.
      return caches.delete(CACHE).then(() => { throw err; });
    })));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((n) => n.startsWith(PREFIX) && n !== CACHE).map((n) => caches.delete(n)))));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  // The page comes with its options in the query (?seed=): the same file whatever they are.
  const start = request.mode === 'navigate' && /\/(index\.html)?$/.test(url.pathname);
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(start ? 'index.html' : request, { ignoreSearch: true })).then((hit) => hit || fetch(request)));
});
