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

export async function startService(port: number, env: Record<string, string> = {}): Promise<StandInService> {
  const dataDir = mkdtempSync(join(tmpdir(), 'veltrane-service-'));
  const child: ChildProcess = spawn(
    '/usr/bin/python3',
    ['-m', 'uvicorn', 'app.main:app', '--host', '127.0.0.1', '--port', String(port)],
    { cwd: SERVICE_DIR, env: { ...process.env, VELTRANE_DATA_DIR: dataDir, ...env }, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let log = '';
  child.stdout!.on('data', (d) => (log += d));
  child.stderr!.on('data', (d) => (log += d));
  const url = `http://127.0.0.1:${port}`;
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const ended = new Promise((ok) => child.once('exit', ok));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await ended;
      clearTimeout(timer);
    }
    rmSync(dataDir, { recursive: true, force: true });
  };
  const deadline = Date.now() + 20_000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) break;
    try {
      const res = await fetch(`${url}/health`);
      if (res.ok) return { url, dataDir, output: () => log, stop };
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
}

/** The requests the stand-in received whose path matches `path` (a path or a glob). */
export async function requestLog(service: StandInService, path: string): Promise<LoggedRequest[]> {
  const res = await fetch(`${service.url}/__test__/requests?path=${encodeURIComponent(path)}`);
  return ((await res.json()) as { requests: LoggedRequest[] }).requests;
}
