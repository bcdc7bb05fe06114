// Serves the production build from a loopback port; any path that names no file gets
// index.html, as the shell's asset table does, so client-side routes load the UI.
// Plain JavaScript so that the by-hand benchmarks under bench/ can use it too.

import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, resolve, sep } from "node:path";

/** @type {Record<string, string>} */
const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".json": "application/json",
  ".png": "image/png",
  ".ico": "image/x-icon",
};

/**
 * @typedef {{ url: string, close(): Promise<void> }} StaticServer
 */

/** @param {string} root @param {string} pathname @returns {Promise<string>} */
async function fileFor(root, pathname) {
  const index = resolve(root, "index.html");
  let decoded;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    return index;
  }
  const candidate = resolve(root, "." + decoded);
  if (candidate !== root && !candidate.startsWith(root + sep)) return index;
  try {
    return (await stat(candidate)).isFile() ? candidate : index;
  } catch {
    return index;
  }
}

/** @param {string} rootDir @returns {Promise<StaticServer>} */
export async function startStaticServer(rootDir) {
  const root = resolve(rootDir);
  await stat(resolve(root, "index.html")).catch(() => {
    throw new Error(`No build in ${root}: run "npx vite build" first`);
  });
  const server = createServer(async (request, response) => {
    const { pathname } = new URL(request.url ?? "/", "http://127.0.0.1");
    const file = await fileFor(root, pathname);
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        "Content-Type": TYPES[extname(file)] ?? "application/octet-stream",
        "Cache-Control": "no-store",
      });
      response.end(body);
    } catch {
      response.writeHead(500, { "Content-Type": "text/plain" }).end("read failed");
    }
  });
  await new Promise((ready) => server.listen(0, "127.0.0.1", () => ready(undefined)));
  const address = /** @type {import("node:net").AddressInfo} */ (server.address());
  return {
    url: `http://127.0.0.1:${address.port}`,
    close: () => new Promise((done) => server.close(() => done(undefined))),
  };
}
