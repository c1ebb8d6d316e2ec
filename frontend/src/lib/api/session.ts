// Cue phrases, voice commands and the broadcast mode of a session. Fire and forget: failures are ignored.
import { SETTINGS_KEYS, getSetting } from '../config';
import { serviceFetch, serviceUrl } from './http';

export type CueAction = 'next_verse' | 'prev_verse' | 'first_verse' | 'last_verse';

export interface CueSynonym {
  phrase: string;
  action: CueAction;
}

export interface CuePassage {
  phrase: string;
  reference: string;
}

export interface CustomCues {
  synonyms: CueSynonym[];
  passages: CuePassage[];
}

export interface VoiceCommand {
  phrase: string;
  [field: string]: unknown;
}

export interface VoiceCommands {
  commands: VoiceCommand[];
}

export type BroadcastMode = 'auto' | 'manual';

export const CUE_ACTION_LABELS: Record<CueAction, string> = {
  next_verse: 'Next verse',
  prev_verse: 'Previous verse',
  first_verse: 'First verse',
  last_verse: 'Last verse',
};

/** Recognised by the service without any setup. */
export const BUILTIN_VOICE_COMMANDS: ReadonlyArray<{ action: 'next_verse' | 'prev_verse'; phrases: readonly string[] }> = [
  { action: 'next_verse', phrases: ['next verse', 'next slide'] },
  { action: 'prev_verse', phrases: ['previous verse', 'prev verse'] },
];

export const VOICE_COMMAND_LABELS: Record<'next_verse' | 'prev_verse', string> = {
  next_verse: 'Next verse',
  prev_verse: 'Previous verse',
};

const isBlank = (value: unknown) => typeof value !== 'string' || value.trim() === '';

export function loadCustomCues(): CustomCues {
  const stored = getSetting<Partial<CustomCues>>(SETTINGS_KEYS.customCues);
  return {
    synonyms: Array.isArray(stored?.synonyms) ? stored!.synonyms : [],
    passages: Array.isArray(stored?.passages) ? stored!.passages : [],
  };
}

export function loadVoiceCommands(): VoiceCommands {
  const stored = getSetting<Partial<VoiceCommands>>(SETTINGS_KEYS.voiceCommands);
  return { commands: Array.isArray(stored?.commands) ? stored!.commands : [] };
}

async function post(url: string, body: unknown): Promise<void> {
  try {
    await serviceFetch(url, { method: 'POST', body });
  } catch {
    // fire and forget
  }
}

export function postCustomCues(session: string, cues: CustomCues): Promise<void> {
  return post(serviceUrl('/api/session', session, 'cues'), {
    synonyms: (cues.synonyms ?? []).filter((s) => !isBlank(s?.phrase)),
    passages: (cues.passages ?? []).filter((p) => !isBlank(p?.phrase) && !isBlank(p?.reference)),
  });
}

export function postVoiceCommands(session: string, commands: VoiceCommand[]): Promise<void> {
  return post(serviceUrl('/api/session', session, 'voice-commands'), {
    commands: (commands ?? []).filter((c) => !isBlank(c?.phrase)),
  });
}

export function postBroadcastMode(session: string, mode: BroadcastMode | string): Promise<void> {
  return post(serviceUrl('/api/session', session, 'broadcast-mode'), { auto: mode === 'auto' });
}
