import { API_BASE_URL } from '../config';

export interface UploadedAsset {
  url: string;
  kind: string;
}

/** Uploads an image or font for a theme; resolves to its absolute address on the service. */
export async function uploadAsset(file: File | Blob): Promise<UploadedAsset> {
  const form = new FormData();
  form.append('file', file);
  const res = await fetch(`${API_BASE_URL}/api/assets/upload`, { method: 'POST', body: form });
  let body: unknown = null;
  try {
    body = await res.json();
  } catch {
    body = null;
  }
  const data = (body && typeof body === 'object' ? body : {}) as Record<string, unknown>;
  if (!res.ok) {
    const detail = typeof data.detail === 'string' && data.detail ? data.detail : null;
    throw new Error(detail ?? `Upload failed (${res.status})`);
  }
  return { url: `${API_BASE_URL}${String(data.url ?? '')}`, kind: String(data.kind ?? '') };
}
