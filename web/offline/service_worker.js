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

// What the site's files are kept under: their path, whatever the query (a link's frame or pick),
// so the cache holds at most one copy of each file of the site.
const keyOf = (request) => {
  const url = new URL(request.url);
  url.search = "";
  url.hash = "";
  return url.href;
};

// The compiler's files do not change within a build: from the cache when there, else fetched once
// (checked with the host, never an older build's copy from the browser's HTTP cache).
async function compilerFile(request) {
  const cache = await caches.open(COMPILER_CACHE);
  const kept = await cache.match(request, { ignoreSearch: true });
  if (kept) return kept;
  const response = await fetch(request, { cache: "no-cache" });
  if (response.ok) await cache.put(request, response.clone());
  return response;
}

// Every other file: from the server, revalidated there (not taken from the browser's HTTP cache,
// which a plain host lets keep an old build's files), so a republished site is seen at once on any
// host, and kept by its path for when the server cannot be reached; then the kept copy.
async function siteFile(request) {
  const cache = await caches.open(SITE_CACHE);
  try {
    const response = await fetch(request, { cache: "no-cache" });
    if (response.ok) await cache.put(keyOf(request), response.clone());
    return response;
  } catch (error) {
    const kept = await cache.match(keyOf(request));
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
      if (!url.startsWith(SCOPE) || url.startsWith(COMPILER) || (await cache.match(keyOf({ url })))) continue;
      try {
        const response = await fetch(url, { cache: "no-cache" });
        if (response.ok) await cache.put(keyOf({ url }), response);
      } catch {
        // gone already: nothing to keep
      }
    }
    event.source?.postMessage({ type: "kept" });
  })());
});
