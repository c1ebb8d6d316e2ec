import { toast } from '@/lib/toast';
import { APP_VERSION, FEEDBACK_URL, FETCH_TIMEOUT_MS, fetchWithTimeout } from './config';
import type { RoutingDiagnostics } from './scripture';

/** What the live console knows about the session, attached to bug reports. */
export interface BugReportContext {
  transcript?: string;
  lastSegment?: string;
  currentPartial?: string;
  asrBackend?: string | null;
  recentVerses?: string[];
  routingDiagnostics?: RoutingDiagnostics;
}

export type BugReportContextProvider = () => BugReportContext;

const RECENT_VERSES_LIMIT = 15;
const TRANSCRIPT_LIMIT = 4000;
const MESSAGE_LIMIT = 200;

let contextProvider: BugReportContextProvider | null = null;

/** Registers the one context provider, replacing any earlier one. The returned function unregisters it. */
export function setBugReportContextProvider(provider: BugReportContextProvider): () => void {
  contextProvider = provider;
  return () => {
    if (contextProvider === provider) contextProvider = null;
  };
}

function currentContext(extra?: BugReportContext): BugReportContext {
  let base: BugReportContext = {};
  if (contextProvider) {
    try {
      base = contextProvider() ?? {};
    } catch (err) {
      console.warn('Bug report context provider failed:', err);
    }
  }
  return { ...base, ...(extra ?? {}) };
}

/** The diagnostics text attached to bug reports. */
export function buildSessionDiagnostics(extra?: BugReportContext): string {
  const lines = [`Version: ${APP_VERSION}`];
  if (typeof navigator !== 'undefined') {
    lines.push(`Platform: ${navigator.platform || 'unknown'}`);
    lines.push(`User-Agent: ${navigator.userAgent}`);
  }
  const ctx = currentContext(extra);
  if (ctx.asrBackend) lines.push(`ASR backend: ${ctx.asrBackend}`);
  if (ctx.recentVerses && ctx.recentVerses.length > 0) {
    const recent = ctx.recentVerses.slice(-RECENT_VERSES_LIMIT);
    lines.push(`Recent verses (${recent.length}): ${recent.join(', ')}`);
  }
  if (ctx.currentPartial) lines.push(`Current partial: ${ctx.currentPartial}`);
  if (ctx.lastSegment) lines.push(`Last segment: ${ctx.lastSegment}`);
  if (ctx.routingDiagnostics) {
    try {
      const json = JSON.stringify(ctx.routingDiagnostics);
      if (json !== undefined) lines.push(`Routing: ${json}`);
    } catch {
      // not serialisable (a cycle): leave the line out
    }
  }
  const transcript = ctx.transcript?.trim();
  if (transcript) {
    const tail =
      transcript.length > TRANSCRIPT_LIMIT ? `…${transcript.slice(-TRANSCRIPT_LIMIT)}` : transcript;
    lines.push('', 'Transcript (most recent):', tail);
  }
  return lines.join('\n');
}

/** The operating system's name as the feedback service files it. */
export function reportOs(nav: Pick<Navigator, 'userAgent' | 'platform'> | undefined): string {
  if (!nav) return 'unknown';
  const ua = nav.userAgent ?? '';
  if (ua.includes('Win')) return 'Windows';
  if (ua.includes('Mac')) return 'macOS';
  if (ua.includes('Linux')) return 'Linux';
  return nav.platform || 'unknown';
}

/** Sends a bug report; true when the feedback service accepted it. */
export async function submitBugReport(message: string, extra?: BugReportContext): Promise<boolean> {
  try {
    const res = await fetchWithTimeout(
      FEEDBACK_URL,
      {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        type: 'bug',
        what_went_wrong: message.slice(0, MESSAGE_LIMIT),
        where_it_happened: 'Automatically reported error',
        extra_context: buildSessionDiagnostics(extra),
        app_version: APP_VERSION,
        os: reportOs(typeof navigator === 'undefined' ? undefined : navigator),
        source: 'desktop',
      }),
      },
      FETCH_TIMEOUT_MS.action,
    );
    return res.ok;
  } catch {
    return false;
  }
}

export const REPORT_SENT_TEXT = 'Feedback received';
export const REPORT_FAILED_TEXT = 'Could not submit report. Try Settings → Feedback.';

/** Submits a report and tells the operator how it went; true when it was received. */
export async function submitBugReportWithToast(
  message: string,
  extra?: BugReportContext,
): Promise<boolean> {
  const ok = await submitBugReport(message, extra);
  if (ok) toast.success(REPORT_SENT_TEXT);
  else toast.error(REPORT_FAILED_TEXT);
  return ok;
}

/** The common error toast of a failed operation, offering to send it as a bug report. */
export function reportBugToast(message: string, extra?: BugReportContext): void {
  toast.error(message, {
    duration: 8000,
    action: {
      label: 'Report bug',
      onClick: () => {
        void submitBugReportWithToast(message, extra);
      },
    },
  });
}
