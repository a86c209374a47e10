// Puts the site's service worker (service-worker.js, at the site's root) in charge of its pages, and
// has it keep what this page loaded before it was in charge. Where the browser has no service
// workers (a page not served over HTTPS or from this machine), the site works as before, uncached.
const worker = new URL("../service-worker.js", import.meta.url);

async function register() {
  if (!("serviceWorker" in navigator)) return;
  const container = navigator.serviceWorker;
  try {
    await container.register(worker);
  } catch (error) {
    console.info(`The site's files are not kept for offline use: ${error.message ?? error}`);
    return;
  }
  if (!container.controller) await new Promise((resolve) => container.addEventListener("controllerchange", resolve, { once: true }));
  const urls = [location.href, ...performance.getEntriesByType("resource").map((entry) => entry.name)];
  container.controller.postMessage({ type: "keep", urls });
}

// Once the page has loaded, so registering takes nothing from its start.
if (document.readyState === "complete") register();
else addEventListener("load", register, { once: true });
