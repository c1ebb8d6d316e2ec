/** A verse as the analysis service sends it (field names are the service's). */
export interface ScriptureVerse {
  /** Display text of the reference, e.g. "John 3:16". */
  reference: string;
  /** Book code, chapter and verse joined by colons; a verse's identity everywhere. */
  canonical: string;
  book: string;
  chapter: number;
  verse: number;
  text: string;
  /** 0 to 1, optional. */
  confidence?: number | null;
  /** "direct" (also the meaning when absent), "reading", or other texts. */
  match_kind?: string | null;
  featured?: boolean;
  range_start?: number | null;
  range_end?: number | null;
  /** Search results carry book_name in place of book. */
  book_name?: string;
}

/** Why the service routed a detection the way it did (`diag` of "scripture" and "suggestions"). */
export interface RoutingDiagnostics {
  decision?: string;
  reason?: string;
  current_context?: {
    book_code?: string | null;
    book_name?: string | null;
    chapter?: number | null;
    verse?: number | null;
  } | null;
  last_match?: {
    reference?: string | null;
    match_kind?: string | null;
    confidence?: number | null;
  } | null;
}

/** The alert banner on air, as the service relays it to display pages. */
export interface AlertBanner {
  type: 'display_banner';
  text: string;
  background: string;
  scroll_speed: number;
  scroll_count: number;
}
