import { useEffect, useState } from 'react';
import { APP_VERSION } from '../config';
import { callShell, hasShellGlobals } from './bridge';

/** The running program's version: the shell's inside it, the web interface's own elsewhere or on failure. */
export async function getRuntimeVersion(): Promise<string> {
  if (!hasShellGlobals()) return APP_VERSION;
  try {
    const version = await callShell<unknown>('app|version');
    return typeof version === 'string' && version !== '' ? version : APP_VERSION;
  } catch {
    return APP_VERSION;
  }
}

/** APP_VERSION at first, then the runtime version once it is known. */
export function useAppVersion(): string {
  const [version, setVersion] = useState(APP_VERSION);
  useEffect(() => {
    let live = true;
    void getRuntimeVersion().then((v) => {
      if (live) setVersion(v);
    });
    return () => {
      live = false;
    };
  }, []);
  return version;
}
