// Starts the stand-in analysis service on a port of the test's own, with its data in a fresh folder.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const SERVICE_DIR = resolve(import.meta.dirname, '..', '..', '..', '..', 'testing', 'service');

export interface StandInService {
  url: string;
  dataDir: string;
  output(): string;
  stop(): Promise<void>;
}

/** The stand-ins started here and not yet stopped: what a test file leaves running is stopped at its end. */
const running = new Set<StandInService>();

/** Stops every stand-in still running (see cleanup.ts). */
export async function stopAllServices(): Promise<void> {
  await Promise.all([...running].map((service) => service.stop()));
}

export async function startService(port: number, env: Record<string, string> = {}): Promise<StandInService> {
  const dataDir = mkdtempSync(join(tmpdir(), 'veltrane-service-'));
  // The tests' own requests (Node's fetch) reuse a connection idle for up to 4 s; the service keeps
  // one open longer than that, so a request never goes out on a connection the service is closing
  // (on a busy machine that race failed requests with "other side closed").
  const child: ChildProcess = spawn(
    '/usr/bin/python3',
    ['-m', 'uvicorn', 'app.main:app', '--host', '127.0.0.1', '--port', String(port), '--timeout-keep-alive', '30'],
    { cwd: SERVICE_DIR, env: { ...process.env, VELTRANE_DATA_DIR: dataDir, ...env }, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let log = '';
  child.stdout!.on('data', (d) => (log += d));
  child.stderr!.on('data', (d) => (log += d));
  const url = `http://127.0.0.1:${port}`;
  const stop = async () => {
    running.delete(service);
    if (child.exitCode === null && child.signalCode === null) {
      const ended = new Promise((ok) => child.once('exit', ok));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await ended;
      clearTimeout(timer);
    }
    rmSync(dataDir, { recursive: true, force: true });
  };
  const service: StandInService = { url, dataDir, output: () => log, stop };
  running.add(service);
  // A loaded machine can take many seconds to start the interpreter and its web stack.
  const deadline = Date.now() + 60_000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) break;
    try {
      const res = await fetch(`${url}/health`);
      if (res.ok) return service;
    } catch {
      // not listening yet
    }
    await new Promise((ok) => setTimeout(ok, 100));
  }
  await stop();
  throw new Error(`stand-in service did not become healthy on port ${port}:\n${log}`);
}

/** One request the stand-in recorded (its request log is on with VELTRANE_TEST_HOOKS=1). */
/** The stand-in with its test hooks (pushing to sockets, failing requests, the request log). */
export function startHookedService(port: number): Promise<StandInService> {
  return startService(port, { VELTRANE_TEST_HOOKS: '1' });
}

export interface LoggedRequest {
  method: string;
  path: string;
  query?: string;
  body: any;
  /** The answer's status, once answered. */
  status?: number | null;
  /** When it came, in seconds on the service's monotonic clock. */
  at: number;
  /** When it came, in seconds of the wall clock (which a page's Date.now() on this machine shares). */
  wall: number;
  /** Its number in the log, counted from the service's start. */
  seq: number;
}

/**
 * The requests the stand-in received whose path matches `path` (a path or a glob); with `after`, only
 * those that came after that mark (see requestLogMark). The log keeps the newest entries only, so what
 * came after a point is read by its mark, never by counting entries.
 */
export async function requestLog(service: StandInService, path: string, after = 0): Promise<LoggedRequest[]> {
  const res = await fetch(`${service.url}/__test__/requests?path=${encodeURIComponent(path)}&after=${after}`);
  return ((await res.json()) as { requests: LoggedRequest[] }).requests;
}

/** A mark for the requests logged so far: requestLog(…, mark) reads only those that come after it. */
export async function requestLogMark(service: StandInService): Promise<number> {
  const res = await fetch(`${service.url}/__test__/requests?path=${encodeURIComponent('/__none__')}`);
  return ((await res.json()) as { last: number }).last;
}
