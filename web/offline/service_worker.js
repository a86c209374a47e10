// The site's service worker: keeps the compiler and every file of the site a reader has loaded in
// the browser's Cache Storage, so that a return visit fetches no compiler again and a page opened
// once still loads, runs and compiles an edit with the server gone.
//
// web/offline/build_offline.py writes it into the site with the two names below filled in, each a
// hash of what it keeps: a new build of the site is a new worker, which drops what the old one kept.
const SITE_CACHE = "particles-site-@SITE_HASH@";          // every file of the site but the compiler
const COMPILER_CACHE = "particles-compiler-@COMPILER_HASH@";  // editor/clang/: 104 MB, fetched once
const SCOPE = new URL("./", self.location.href).href;       // the site's root, wherever it is served
const COMPILER = new URL("editor/clang/", SCOPE).href;

self.addEventListener("install", () => self.skipWaiting());

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith("particles-") && name !== SITE_CACHE && name !== COMPILER_CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The compiler's files do not change within a build: from the cache when there, else fetched once.
async function compilerFile(request) {
  const cache = await caches.open(COMPILER_CACHE);
  const kept = await cache.match(request, { ignoreSearch: true });
  if (kept) return kept;
  const response = await fetch(request);
  if (response.ok) await cache.put(request, response.clone());
  return response;
}

// Every other file: from the server, so a rebuilt site is seen at once, and kept for when the
// server cannot be reached; then the kept copy (a page by its path alone, whatever its query).
async function siteFile(request) {
  const cache = await caches.open(SITE_CACHE);
  try {
    const response = await fetch(request);
    if (response.ok) await cache.put(request, response.clone());
    return response;
  } catch (error) {
    const kept = (await cache.match(request)) ?? (await cache.match(request, { ignoreSearch: true }));
    if (kept) return kept;
    throw error;
  }
}

self.addEventListener("fetch", (event) => {
  const { request } = event;
  if (request.method !== "GET" || !request.url.startsWith(SCOPE) || request.headers.has("range")) return;
  event.respondWith(request.url.startsWith(COMPILER) ? compilerFile(request) : siteFile(request));
});

// A page loaded before this worker took charge of it names what it loaded, to be kept as well.
self.addEventListener("message", (event) => {
  if (event.data?.type !== "keep") return;
  event.waitUntil((async () => {
    const cache = await caches.open(SITE_CACHE);
    for (const url of event.data.urls) {
      if (!url.startsWith(SCOPE) || url.startsWith(COMPILER) || (await cache.match(url))) continue;
      try {
        const response = await fetch(url);
        if (response.ok) await cache.put(url, response);
      } catch {
        // gone already: nothing to keep
      }
    }
    event.source?.postMessage({ type: "kept" });
  })());
});
