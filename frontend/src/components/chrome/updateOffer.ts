import { toast } from '@/lib/toast';
import { downloadAndInstallUpdate } from '../../lib/shell';

export interface UpdateProgress {
  downloaded: number;
  total: number | null;
}

/** The text of the download toast for a progress report. */
export function downloadProgressText({ downloaded, total }: UpdateProgress): string {
  if (!total || total <= 0) return 'Downloading update…';
  return `Downloading update… ${Math.round((downloaded / total) * 100)}%`;
}

/** Downloads and installs the offered update, showing progress in one toast; restarts on success. */
export async function installUpdate(version: string): Promise<void> {
  const id = toast.loading(`Downloading Veltrane ${version}…`, { duration: Infinity });
  try {
    await downloadAndInstallUpdate((progress: UpdateProgress) => {
      toast.loading(downloadProgressText(progress), { id, duration: Infinity });
    });
  } catch (err) {
    console.error('Update install failed:', err);
    toast.error('Update failed', {
      id,
      description: "Couldn't install the update. Try again from Settings → Updates.",
      duration: 8000,
    });
  }
}

/** The lasting "Update available" toast with its "Install" action. */
export function offerUpdate(version: string): void {
  toast('Update available', {
    description: `Veltrane ${version} is ready to install.`,
    duration: Infinity,
    closeButton: true,
    action: { label: 'Install', onClick: () => void installUpdate(version) },
  });
}
