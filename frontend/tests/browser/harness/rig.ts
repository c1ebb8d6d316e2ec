// What most browser-test files run against: the pages' static server, the stand-in service with
// its test hooks on a port of the file's own, and Chromium, started together before the file's
// tests and ended after them.
import { afterAll, beforeAll } from 'vitest';
import { launchBrowser, type LaunchOptions, type TestBrowser } from './browser';
import { startHookedService, type StandInService } from './service';
import { startStaticServer, type StaticServer } from './staticServer';

export interface Rig {
  server: StaticServer;
  service: StandInService;
  chrome: TestBrowser;
}

/** Registers the file's start and end; `use` receives the three once they are up. */
export function startForFile(port: number, launch: LaunchOptions, use: (rig: Rig) => void): void {
  let rig: Partial<Rig> = {};
  beforeAll(async () => {
    const [server, service, chrome] = await Promise.all([startStaticServer(), startHookedService(port), launchBrowser(launch)]);
    rig = { server, service, chrome };
    use({ server, service, chrome });
  });
  afterAll(async () => {
    await rig.chrome?.close();
    await rig.server?.close();
    await rig.service?.stop();
  });
}
