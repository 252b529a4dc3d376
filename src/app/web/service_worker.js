// The page's service worker: the page's files kept on the first visit, so
// that the page starts again with the network gone. The cache's name is the
// build's (a hash of its files, tools/make_service_worker.py writes it and
// the lists below in): each build keeps its files in a cache of its own,
// and a new build's worker takes the place of the last one, deleting its
// cache. The page registers
// this as sw.js?page=NAME&build=SCRIPT, NAME being the page's own address
// beside it and SCRIPT the program's build it runs (view or view-jspi).
//
// Kept: the page, under the address it was visited by and under the
// manifest's start address, where an installed page opens; the files
// listed; and the one build the page runs (its script and WebAssembly, named
// with the build's hash, as the page asks for them), never the other. Each
// comes from the server, never from the browser's HTTP cache by its age:
// the build's files are fetched past that cache (a new build has new
// names), and the page and the files listed, whose names stay, are
// validated against the server's copies (a copy the browser has just
// fetched comes back as "not modified", not downloaded again).
const cacheName = BUILD;
const start = new URL(START, location.href).href;
const files = FILES;
const builds = BUILDS;
const asked = new URL(location.href).searchParams;
const page = new URL(asked.get("page") || "./", location.href).href;
const build = (builds[asked.get("build")] ?? []).map(name => new URL(name, location.href).href);

// The server's response, or a failure: a page that stays is a whole build.
const fromServer = async (url, cache) => {
  const response = await fetch(new Request(url, { cache }));
  if (!response.ok) {
    throw new TypeError(`${url}: ${response.status}`);
  }
  return response;
};

self.addEventListener("install", event => {
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    const shown = await fromServer(page, "no-cache");
    await Promise.all([
      ...[...new Set([page, start])].map(url => cache.put(url, shown.clone())),
      ...files.map(async name => cache.put(name, await fromServer(name, "no-cache"))),
      ...build.map(async url => cache.put(url, await fromServer(url, "reload"))),
    ]);
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(name => name.startsWith("view-") && name !== cacheName)
      .map(name => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// A build's file, its hash in its name, is the same file for good: the kept
// copy. Everything else comes from the server while it answers (the page
// validated against the server's copy, whatever the browser's cache holds,
// so that the first visit after the host's files change shows the new
// build), and from the cache only when it does not: the page whatever its
// query, the rest under its exact address, never another build's file.
self.addEventListener("fetch", event => {
  const { request } = event;
  if (request.method !== "GET" || new URL(request.url).origin !== location.origin) {
    return;
  }
  const navigation = request.mode === "navigate";
  event.respondWith(caches.open(cacheName).then(async cache => {
    const kept = build.includes(request.url) ? await cache.match(request) : undefined;
    if (kept) {
      return kept;
    }
    try {
      return await fetch(navigation ? new Request(request, { cache: "no-cache" }) : request);
    } catch {
      return (await cache.match(request, { ignoreSearch: navigation })) ?? Response.error();
    }
  }));
});
