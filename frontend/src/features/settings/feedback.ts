// The feedback form's rules: which screenshots are taken, the submission body, and the requests to
// the maker's feedback service.
import { APP_VERSION, FEEDBACK_URL, SITE_URL, fetchWithTimeout } from '../../lib/config';
import { reportOs } from '../../lib/bugReport';

export const MAX_SCREENSHOTS = 3;
export const MAX_SCREENSHOT_BYTES = 4_194_304;
export const SCREENSHOT_TYPES = ['image/png', 'image/jpeg', 'image/gif', 'image/webp'] as const;

export type FeedbackType = 'bug' | 'feature';
export type FeedbackPriority = 'nice_to_have' | 'important' | 'critical';

export interface FeedbackFields {
  whatWentWrong: string;
  whereItHappened: string;
  whatGoodLooksLike: string;
  stepsToReproduce: string;
  idea: string;
  useCase: string;
  priority: FeedbackPriority | '';
}

export const EMPTY_FIELDS: FeedbackFields = {
  whatWentWrong: '',
  whereItHappened: '',
  whatGoodLooksLike: '',
  stepsToReproduce: '',
  idea: '',
  useCase: '',
  priority: '',
};

/** The files to add: acceptable ones in order, while fewer than the limit are held. */
export function acceptScreenshots<F extends Pick<File, 'type' | 'size'>>(held: number, files: readonly F[]): F[] {
  const taken: F[] = [];
  for (const file of files) {
    if (held + taken.length >= MAX_SCREENSHOTS) break;
    if (!(SCREENSHOT_TYPES as readonly string[]).includes(file.type) || file.size > MAX_SCREENSHOT_BYTES) continue;
    taken.push(file);
  }
  return taken;
}

export function isComplete(type: FeedbackType, f: FeedbackFields): boolean {
  return type === 'bug' ? f.whatWentWrong.trim() !== '' && f.whereItHappened.trim() !== '' : f.idea.trim() !== '';
}

export function buildSubmission(
  type: FeedbackType,
  f: FeedbackFields,
  extras: { screenshotUrls: string[]; extraContext: string | null; nav?: Pick<Navigator, 'userAgent' | 'platform'> },
): Record<string, unknown> {
  const body: Record<string, unknown> = {
    type,
    app_version: APP_VERSION,
    os: reportOs(extras.nav ?? (typeof navigator === 'undefined' ? undefined : navigator)),
    source: 'desktop',
  };
  if (extras.screenshotUrls.length > 0) body.screenshot_urls = extras.screenshotUrls;
  if (extras.extraContext !== null) body.extra_context = extras.extraContext;
  const optional = (field: string, value: string) => {
    if (value.trim() !== '') body[field] = value.trim();
  };
  if (type === 'bug') {
    body.what_went_wrong = f.whatWentWrong.trim();
    body.where_it_happened = f.whereItHappened.trim();
    optional('what_good_looks_like', f.whatGoodLooksLike);
    optional('steps_to_reproduce', f.stepsToReproduce);
  } else {
    body.idea = f.idea.trim();
    optional('use_case', f.useCase);
    if (f.priority) body.priority = f.priority;
  }
  return body;
}

/** Uploads one screenshot; its address, or null when the service refused it. */
export async function uploadScreenshot(file: File): Promise<string | null> {
  const form = new FormData();
  form.append('file', file);
  const res = await fetchWithTimeout(`${SITE_URL}/api/feedback/upload`, { method: 'POST', body: form }, 30000);
  if (!res.ok) return null;
  const body = (await res.json().catch(() => null)) as { url?: unknown } | null;
  return typeof body?.url === 'string' ? body.url : null;
}

/** Sends the submission; null on success, else the error text to show. */
export async function sendFeedback(body: Record<string, unknown>): Promise<string | null> {
  let res: Response;
  try {
    res = await fetchWithTimeout(
      FEEDBACK_URL,
      { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) },
      30000,
    );
  } catch (err) {
    return err instanceof Error && err.message ? err.message : 'Submission failed';
  }
  if (res.ok) return null;
  if (res.status === 429) return 'Too many submissions — please wait a bit.';
  const detail = (await res.json().catch(() => null)) as { detail?: unknown } | null;
  return typeof detail?.detail === 'string' && detail.detail ? detail.detail : `Server error (${res.status})`;
}
