// Runs with every browser-test file (the config's setupFiles): at the file's end, whatever stand-in
// service or shell its tests started and did not stop (a test that failed half-way, a service a test
// started again in place of the file's own) is stopped, so nothing outlives the file.
import { afterAll } from 'vitest';
import { stopAllServices } from './service';
import { stopAllShells } from './shell';

afterAll(async () => {
  await stopAllShells();
  await stopAllServices();
});
