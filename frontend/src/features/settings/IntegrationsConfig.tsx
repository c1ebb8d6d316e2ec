import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from '@/lib/toast';
import { CopyIcon, EyeIcon, EyeOffIcon, PlugIcon, RotateCwIcon } from 'lucide-react';
import { Badge } from '../../components/ui/badge';
import { Button } from '../../components/ui/button';
import { SettingsSection } from '../../components/ui/settings-section';
import { Switch } from '../../components/ui/switch';
import { DOCS_URL, SETTINGS_KEYS, getRawSetting, setRawSetting } from '../../lib/config';
import { controlKey, onControlKey, rememberControlKey } from '../../lib/api';
import { reportBugToast } from '../../lib/bugReport';
import { openExternalUrl } from '../../lib/shell';
import { fetchControlState, rotateControlKey, setOscListening, type ControlState } from './api';

export const CONTROL_STATE_POLL_MS = 3000;
const DEFAULT_OSC_PORT = 8010;

/** The key as shown while hidden: one dot per character, at most 24. */
export const maskKey = (key: string) => '•'.repeat(Math.min(key.length, 24));

export function oscAddress(state: ControlState | null): string | null {
  return state?.osc_host && state.osc_port ? `${state.osc_host}:${state.osc_port}` : null;
}

const Code = ({ children }: { children: string }) => (
  <code className="rounded bg-subtle px-1 py-0.5 font-mono text-xs text-foreground">{children}</code>
);

function LinkButton({ onClick, children }: { onClick: () => void; children: string }) {
  return (
    <button type="button" onClick={onClick} className="ml-1 text-primary-fg underline-offset-2 hover:underline">
      {children}
    </button>
  );
}

/** The session's OSC listener and REST control key. */
export function IntegrationsConfig({ sessionId, onOpenHelp }: { sessionId: string | null; onOpenHelp?: (section: string) => void }) {
  const [key, setKey] = useState<string | null>(null);
  const [state, setState] = useState<ControlState | null>(null);
  const [switching, setSwitching] = useState(false);
  const [revealed, setRevealed] = useState(false);
  const switchingRef = useRef(false);
  const autoEnableDone = useRef(false);

  useEffect(() => {
    setKey(null);
    setState(null);
    if (!sessionId) return;
    let stopped = false;
    void controlKey(sessionId).then((k) => {
      if (!stopped && k) setKey(k);
    });
    // A key learned elsewhere on the page (fetched again after a refusal) replaces the one shown.
    const stop = onControlKey((s, k) => {
      if (!stopped && s === sessionId) setKey(k);
    });
    return () => {
      stopped = true;
      stop();
    };
  }, [sessionId]);

  useEffect(() => {
    if (!sessionId || !key) return;
    let stopped = false;
    const read = async () => {
      const next = await fetchControlState(sessionId, key);
      if (!stopped && next) setState(next);
    };
    void read();
    const timer = setInterval(() => void read(), CONTROL_STATE_POLL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [sessionId, key]);

  const switchOsc = useCallback(
    async (enable: boolean, silent = false) => {
      if (!sessionId || !key || switchingRef.current) return;
      switchingRef.current = true;
      setSwitching(true);
      try {
        const running = await setOscListening(sessionId, key, enable);
        if (running === null) {
          reportBugToast(`Failed to ${enable ? 'enable' : 'disable'} OSC`);
          return;
        }
        setState((s) => ({ ...(s ?? {}), osc_running: running }));
        setRawSetting(SETTINGS_KEYS.oscEnabled, enable && running ? '1' : '0');
        if (!silent) toast.success(running ? 'OSC listening' : 'OSC off');
      } finally {
        switchingRef.current = false;
        setSwitching(false);
      }
    },
    [sessionId, key],
  );

  // Switch OSC back on after a restart when the operator had left it on.
  useEffect(() => {
    if (autoEnableDone.current || !sessionId || !key || !state) return;
    autoEnableDone.current = true;
    if (getRawSetting(SETTINGS_KEYS.oscEnabled) === '1' && !state.osc_running && !switchingRef.current) {
      void switchOsc(true, true);
    }
  }, [sessionId, key, state, switchOsc]);

  const rotate = async () => {
    if (!sessionId || !key) return;
    const next = await rotateControlKey(sessionId, key);
    if (!next) {
      reportBugToast('Failed to rotate API key');
      return;
    }
    setKey(next);
    rememberControlKey(sessionId, next);
    toast.success('API key rotated');
  };

  const copy = async (text: string, message: string) => {
    try {
      await navigator.clipboard.writeText(text);
      toast.success(message);
    } catch {
      // clipboard refused: nothing copied, nothing to announce
    }
  };

  const running = state?.osc_running === true;
  const address = oscAddress(state);

  return (
    <SettingsSection
      icon={<PlugIcon />}
      title="Remote control"
      description="Drive Veltrane from outside — OSC controllers (TouchOSC, Stream Deck) and the REST API."
    >
      <div className="space-y-2 rounded-lg border border-border p-4">
        <div className="flex items-center justify-between gap-3">
          <div className="flex items-center gap-2">
            <span className="text-sm font-medium">OSC</span>
            <Badge variant={running ? 'default' : 'outline'}>{running ? `UDP :${state?.osc_port ?? DEFAULT_OSC_PORT}` : 'Off'}</Badge>
          </div>
          <Switch
            aria-label="Toggle OSC server"
            checked={running}
            disabled={!sessionId || !key || switching}
            onCheckedChange={(on) => void switchOsc(on)}
          />
        </div>
        <p className="text-xs text-muted-foreground">
          {running && address && (
            <>
              Listening on <Code>{address}</Code> — point TouchOSC or a Stream Deck here.{' '}
              <LinkButton onClick={() => void copy(address, 'OSC address copied')}> Copy</LinkButton>
            </>
          )}
          {running && !address && 'Listening for OSC commands (push, clear, queue/next).'}
          {!running && address && <>Toggle on to accept push, clear, and queue commands on {address}.</>}
          {!running && !address && 'Toggle on to accept OSC commands (push, clear, queue/next).'}
          {onOpenHelp && (
            <>
              {' '}
              <LinkButton onClick={() => onOpenHelp('osc')}> Setup guide</LinkButton>
            </>
          )}
        </p>
        {running && <p className="text-xs text-muted-foreground">Your operating system may ask to allow incoming connections the first time.</p>}
      </div>

      <div className="space-y-2 rounded-lg border border-border p-4">
        <span className="text-sm font-medium">REST API Key</span>
        <div className="flex items-center gap-2">
          <div
            data-testid="api-key"
            className="flex h-9 min-w-0 flex-1 items-center overflow-hidden text-ellipsis whitespace-nowrap rounded-md border border-border bg-raised px-3 font-mono text-sm"
          >
            {key ? (revealed ? key : maskKey(key)) : sessionId ? 'Loading…' : 'No active session'}
          </div>
          <Button
            size="icon-sm"
            variant="outline"
            disabled={!key}
            aria-label={revealed ? 'Hide key' : 'Show key'}
            title={revealed ? 'Hide key' : 'Show key'}
            onClick={() => setRevealed((r) => !r)}
          >
            {revealed ? <EyeOffIcon /> : <EyeIcon />}
          </Button>
          <Button size="sm" variant="outline" disabled={!key} onClick={() => key && void copy(key, 'API key copied')}>
            <CopyIcon />
            Copy key
          </Button>
          <Button size="sm" variant="outline" disabled={!key} onClick={() => void rotate()}>
            <RotateCwIcon />
            Rotate key
          </Button>
        </div>
        <p className="text-xs text-muted-foreground">
          Pass as <Code>X-API-Key</Code> header on <Code>/api/control/*</Code> endpoints.
          {onOpenHelp && (
            <>
              {' '}
              <LinkButton onClick={() => onOpenHelp('rest-api')}> Examples</LinkButton>
            </>
          )}{' '}
          <LinkButton onClick={() => void openExternalUrl(DOCS_URL)}> API reference</LinkButton>
        </p>
      </div>
    </SettingsSection>
  );
}
