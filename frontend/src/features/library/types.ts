/** One row of the sermon list, as the service sends it. */
export interface SermonSummary {
  id: string;
  title: string;
  preacher: string;
  /** Unix seconds. */
  started_at?: number | null;
  /** Unix seconds; stands in for started_at when that is missing. */
  created_at: number;
  scripture_count: number;
  duration_s?: number | null;
  /** Stored when the operator left the console without saving; not yet kept. */
  auto_saved: boolean;
}

/** A detected verse as the console saved it. */
export interface SavedScripture {
  reference?: string | null;
  canonical?: string | null;
  text?: string | null;
  detected_at_ms?: number | null;
}

export interface SermonQuote {
  id: string;
  quote_text: string;
  context?: string | null;
}

export interface SermonOutline {
  outline_md: string;
}

/** One sermon with everything the detail view shows. */
export interface SermonDetail extends SermonSummary {
  translation?: string | null;
  transcript: string;
  scriptures?: SavedScripture[] | null;
  quotes: SermonQuote[];
  outline: SermonOutline | null;
}

/** What the AI can generate for a sermon. */
export type GenerationKind = 'outline' | 'quotes';
