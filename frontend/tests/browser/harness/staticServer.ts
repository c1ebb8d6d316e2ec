// Serves the exported pages the way the shell serves its embedded assets, so browser tests see the same
// answers: an unknown path gets the root page, "/control" gets "/control/index.html", and so on.
import { createServer, type Server } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';
import type { AddressInfo } from 'node:net';

export const OUT_DIR = resolve(import.meta.dirname, '..', '..', '..', 'out');

const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.map': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.ttf': 'font/ttf',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.wav': 'audio/wav',
};

export function contentTypeFor(path: string): string {
  return CONTENT_TYPES[extname(path).toLowerCase()] ?? 'application/octet-stream';
}

/**
 * The asset key a request path is answered with, given a lookup of the keys that exist
 * (keys have a leading "/"). Mirrors the shell: strip query and fragment, drop one trailing "/",
 * percent-decode, empty means index.html, then try the path, path.html, path/index.html, /index.html.
 */
export async function resolveAssetKey(requestPath: string, exists: (key: string) => Promise<boolean>): Promise<string> {
  let path = requestPath.split(/[?#]/, 1)[0];
  if (path.endsWith('/')) path = path.slice(0, -1);
  try {
    path = decodeURIComponent(path);
  } catch {
    // A malformed escape cannot name an asset.
    return '/index.html';
  }
  path = path.replace(/^\/+/, '');
  if (path === '') path = 'index.html';
  for (const candidate of [`/${path}`, `/${path}.html`, `/${path}/index.html`]) {
    if (await exists(candidate)) return candidate;
  }
  return '/index.html';
}

/** A file under root for an asset key, or null when the key would leave root. */
function fileFor(root: string, key: string): string | null {
  const file = resolve(join(root, key));
  return file.startsWith(root + sep) ? file : null;
}

export interface StaticServer {
  url: string;
  port: number;
  close(): Promise<void>;
}

export async function startStaticServer(root: string = OUT_DIR): Promise<StaticServer> {
  const exists = async (key: string) => {
    const file = fileFor(root, key);
    if (!file) return false;
    try {
      return (await stat(file)).isFile();
    } catch {
      return false;
    }
  };
  const server: Server = createServer(async (req, res) => {
    try {
      const key = await resolveAssetKey(req.url ?? '/', exists);
      const body = await readFile(fileFor(root, key)!);
      res.writeHead(200, { 'Content-Type': contentTypeFor(key), 'Cache-Control': 'no-store' });
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch (err) {
      res.writeHead(500, { 'Content-Type': 'text/plain' });
      res.end(String(err));
    }
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  const port = (server.address() as AddressInfo).port;
  return {
    url: `http://127.0.0.1:${port}`,
    port,
    close: () =>
      new Promise<void>((ok) => {
        server.closeAllConnections();
        server.close(() => ok());
      }),
  };
}
