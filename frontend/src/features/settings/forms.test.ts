import { describe, expect, it } from 'vitest';
import type { AsrBackendInfo } from './api';
import { chooseEngine, engineLabel } from './engines';
import { EMPTY_FIELDS, acceptScreenshots, buildSubmission, isComplete } from './feedback';
import { updateDiagnostics } from './GeneralConfig';
import { maskKey, oscAddress } from './IntegrationsConfig';
import { groupBrowserVoices } from './ReadAloudConfig';

const engine = (id: string, over: Partial<AsrBackendInfo> = {}): AsrBackendInfo => ({ id, label: id, ...over });

describe('transcription engine', () => {
  const local = engine('local', { ready: false, engine_installed: false, is_default: true });
  const cloud = engine('openai', { ready: true, engine_installed: true, requires_key: true });
  const streaming = engine('deepgram_streaming', { ready: false, engine_installed: true });

  it.each([
    ['a stored, installed engine stays', [local, cloud], 'openai', { engine: 'openai', clearStored: false }],
    ['a stored engine no longer listed is cleared for a ready one', [local, cloud], 'gone', { engine: 'openai', clearStored: true }],
    ['a stored engine without its engine is cleared', [local, cloud], 'local', { engine: 'openai', clearStored: true }],
    ['nothing ready: the streaming engine', [local, streaming], null, { engine: 'deepgram_streaming', clearStored: false }],
    ['nothing ready, no streaming engine: the default', [engine('x'), local], null, { engine: 'local', clearStored: false }],
    ['no default: the first', [engine('x'), engine('y')], null, { engine: 'x', clearStored: false }],
    ['no engines', [], 'x', { engine: null, clearStored: true }],
  ])('%s', (_label, list, stored, expected) => {
    expect(chooseEngine(list, stored)).toEqual(expected);
  });

  it.each([
    [engine('a', { label: 'Deepgram', ready: true }), 'Deepgram'],
    [engine('a', { label: 'OpenAI', requires_key: true, ready: false }), 'OpenAI — needs key'],
    [engine('a', { label: 'Whisper', ready: false }), 'Whisper — needs download'],
    [engine('a', { label: 'Whisper', ready: false, is_default: true }), 'Whisper (default) — needs download'],
    [engine('a', { label: 'Cloud', requires_key: true, ready: true, is_default: true }), 'Cloud (default)'],
  ])('%o reads %s', (e, text) => {
    expect(engineLabel(e)).toBe(text);
  });
});

describe('feedback form', () => {
  const file = (type: string, size: number) => ({ type, size, name: `${type}-${size}` });

  it('takes the first acceptable images, at most three in all, skipping wrong types and large files', () => {
    const chosen = [file('image/png', 10), file('application/pdf', 10), file('image/jpeg', 5 * 1024 * 1024), file('image/gif', 1), file('image/webp', 4_194_304), file('image/png', 2)];
    expect(acceptScreenshots(0, chosen).map((f) => f.name)).toEqual(['image/png-10', 'image/gif-1', 'image/webp-4194304']);
    expect(acceptScreenshots(2, chosen).map((f) => f.name)).toEqual(['image/png-10']);
    expect(acceptScreenshots(3, chosen)).toEqual([]);
  });

  it('needs both bug fields, or the idea, after trimming', () => {
    expect(isComplete('bug', { ...EMPTY_FIELDS, whatWentWrong: 'x', whereItHappened: '  ' })).toBe(false);
    expect(isComplete('bug', { ...EMPTY_FIELDS, whatWentWrong: 'x', whereItHappened: 'y' })).toBe(true);
    expect(isComplete('feature', { ...EMPTY_FIELDS, idea: ' ' })).toBe(false);
    expect(isComplete('feature', { ...EMPTY_FIELDS, idea: 'z' })).toBe(true);
  });

  const nav = { userAgent: 'Mozilla/5.0 (X11; Linux x86_64)', platform: 'Linux x86_64' };

  it('sends a bug report with trimmed fields and leaves blank optional ones out', () => {
    const body = buildSubmission(
      'bug',
      { ...EMPTY_FIELDS, whatWentWrong: ' froze ', whereItHappened: ' Console ', stepsToReproduce: '  ', idea: 'ignored' },
      { screenshotUrls: [], extraContext: null, nav },
    );
    expect(body).toEqual({
      type: 'bug',
      app_version: expect.any(String),
      os: 'Linux',
      source: 'desktop',
      what_went_wrong: 'froze',
      where_it_happened: 'Console',
    });
  });

  it('sends a feature request with screenshots and diagnostics, and a priority only when chosen', () => {
    const fields = { ...EMPTY_FIELDS, idea: ' dark stage ', useCase: 'evening', priority: 'critical' as const };
    expect(buildSubmission('feature', fields, { screenshotUrls: ['u1', 'u2'], extraContext: 'Session: AB', nav })).toMatchObject({
      type: 'feature',
      idea: 'dark stage',
      use_case: 'evening',
      priority: 'critical',
      screenshot_urls: ['u1', 'u2'],
      extra_context: 'Session: AB',
    });
    expect(buildSubmission('feature', { ...fields, priority: '' }, { screenshotUrls: [], extraContext: null, nav })).not.toHaveProperty('priority');
  });
});

describe('small texts', () => {
  it('masks a key with one dot per character, at most 24', () => {
    expect(maskKey('a'.repeat(40))).toBe('•'.repeat(24));
    expect(maskKey('abcd')).toBe('••••');
  });

  it('shows the OSC address only when host and port are known', () => {
    expect(oscAddress({ osc_running: true, osc_host: '0.0.0.0', osc_port: 8010 })).toBe('0.0.0.0:8010');
    expect(oscAddress({ osc_running: true, osc_host: '', osc_port: 8010 })).toBeNull();
    expect(oscAddress(null)).toBeNull();
  });

  it('writes the update diagnostics in four lines', () => {
    expect(updateDiagnostics('2.2.0', 'Win32', '2.3.0', 'signature mismatch')).toBe(
      'Veltrane 2.2.0\nPlatform: Win32\nUpdate offered: 2.3.0\nError: signature mismatch',
    );
    expect(updateDiagnostics('2.2.0', '', null, null)).toBe(
      'Veltrane 2.2.0\nPlatform: unknown\nUpdate offered: (none)\nError: Unknown error while updating.',
    );
  });

  it('groups browser voices, English first, each sorted by name, without voices lacking an identifier', () => {
    const voices = [
      { voiceURI: 'z', name: 'Zoe', lang: 'en-GB' },
      { voiceURI: 'a', name: 'Anna', lang: 'de-DE' },
      { voiceURI: 'b', name: 'Bob', lang: 'en-US' },
      { voiceURI: '', name: 'Nameless', lang: 'en-US' },
    ];
    expect(groupBrowserVoices(voices)).toEqual({
      english: [
        { uri: 'b', label: 'Bob (en-US)' },
        { uri: 'z', label: 'Zoe (en-GB)' },
      ],
      other: [{ uri: 'a', label: 'Anna (de-DE)' }],
    });
  });
});
