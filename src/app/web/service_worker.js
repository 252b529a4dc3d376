// The page's service worker: the page's files kept on the first visit, so
// that the page starts again with the network gone. BUILD names the build
// (a hash of its files, tools/make_service_worker.py writes it in): each
// build keeps its files in a cache of its own, and a new build's worker
// takes the place of the last one, deleting its cache. While the server
// answers, the page is played from it, the newest files; only when it
// does not, from the cache. The page registers this as sw.js?page=NAME,
// NAME being the page's own address beside it.
const cacheName = "view-BUILD";
const files = FILES;
const page = new URL(location.href).searchParams.get("page") || "./";

self.addEventListener("install", event => {
  event.waitUntil(caches.open(cacheName)
    .then(cache => cache.addAll([page, ...files]))
    .then(() => self.skipWaiting()));
});

self.addEventListener("activate", event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(name => name.startsWith("view-") && name !== cacheName)
      .map(name => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", event => {
  const { request } = event;
  if (request.method !== "GET" || new URL(request.url).origin !== location.origin) {
    return;
  }
  event.respondWith(fetch(request).catch(() =>
    caches.open(cacheName)
      .then(cache => cache.match(request, { ignoreSearch: true }))
      .then(kept => kept ?? Response.error())));
});
