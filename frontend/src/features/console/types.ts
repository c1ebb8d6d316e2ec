// Shapes of the live console's state. The console page is the only writer; panels read them
// through `useConsole()` and act through its operations.
import type { BroadcastMode } from '@/lib/api';
import type { AlertBanner, RoutingDiagnostics, ScriptureVerse } from '@/lib/scripture';
import type { HighlightRange, ThemePreset } from '@/lib/theme/types';
import type { RoomLag } from './room/sender';

export type DeckSource = 'auto_detected' | 'suggestion' | 'manual';

/** One candidate verse waiting On Deck. */
export interface OnDeckItem {
  /** "q-<creation ms>-<counter>". */
  id: string;
  /** Unique within the deck. */
  canonical: string;
  verse: ScriptureVerse;
  source: DeckSource;
  /** 0 to 1; the ordering key (1 for manual items). */
  confidence: number;
  /** Start of the countdown, ms since the epoch. */
  added_at: number;
  pinned: boolean;
}

/** One verse of the sermon's log (detected or put on air). */
export interface HistoryEntry {
  verse: ScriptureVerse;
  /** Wall-clock time, ms since the epoch. */
  detectedAt: number;
  /** Now minus the session start, ms. */
  streamElapsedMs: number;
  /** The service's detection latency, or null for operator actions. */
  detectionLatencyMs: number | null;
}

/** A final transcript piece with its time and loudness. */
export interface TranscriptSegment {
  text: string;
  elapsed_s: number;
  intensity: number;
}

export interface LevelSample {
  elapsed_s: number;
  rms: number;
}

/** The passage indicator's range. */
export interface Passage {
  bookName: string;
  bookCode: string;
  chapter: number;
  start: number;
  end: number;
}

/** A transcription engine as the service lists it. */
export interface AsrBackendInfo {
  id: string;
  label?: string;
  ready?: boolean;
  engine_installed?: boolean;
  requires_key?: boolean;
  is_default?: boolean;
  [field: string]: unknown;
}

/** The scripture list of a saved sermon. */
export interface SermonScripture {
  reference: string;
  canonical: string;
  text: string;
  detected_at_ms: number;
}

/** The body of POST /api/sermons/{sermon id}. */
export interface SermonRecord {
  title: string;
  preacher: string | null;
  transcript: string;
  scriptures: SermonScripture[];
  transcript_segments: TranscriptSegment[] | null;
  started_at: number | null;
  ended_at: number;
  translation: string | null;
  auto_saved: boolean;
}

/** The alert banner form kept between openings of the banner dialog. */
export interface BannerForm {
  text: string;
  background: string;
  scrollSpeed: number;
  scrollCount: number;
  firing: boolean;
}

/** Everything one live session holds; lost with the page. */
export interface ConsoleState {
  sessionId: string;
  listening: boolean;
  /** ms since the epoch; 0 before listening ever started. */
  sessionStart: number;
  elapsedMs: number;
  transcript: string;
  lastSegment: string;
  partial: string;
  programVerse: ScriptureVerse | null;
  previewVerse: ScriptureVerse | null;
  staged: boolean;
  passage: Passage | null;
  highlight: HighlightRange[] | null;
  broadcastMode: BroadcastMode;
  displayLive: boolean;
  /** How the room differs from what the console says (a refused request, or a difference being put right); null while it does not. */
  roomLag: RoomLag | null;
  lastDiagnostics: RoutingDiagnostics | null;
  history: HistoryEntry[];
  deck: OnDeckItem[];
  removingIds: ReadonlySet<string>;
  readAloudOn: boolean;
  browserVoice: string | null;
  serviceVoicesAvailable: boolean;
  serviceAudioUsed: boolean;
  engines: AsrBackendInfo[];
  engine: string | null;
  installEngine: string | null;
  translation: string;
  metadataReady: boolean;
  passageVerses: ScriptureVerse[];
  levelSamples: LevelSample[];
  transcriptSegments: TranscriptSegment[];
  savedSegments: TranscriptSegment[];
  sermonGeneration: number;
  savedSignature: string | null;
  banner: AlertBanner | null;
  bannerForm: BannerForm;
  diagnosticsVisible: boolean;
  programTheme: ThemePreset | null;
}
