import { useState } from 'react';
import { BugIcon } from 'lucide-react';
import { submitBugReportWithToast } from '../../lib/bugReport';
import { Button } from '../ui/button';
import type { ButtonProps } from '../ui/button';

/** Sends the error as a bug report and says whether it arrived. */
export function ReportBugButton({
  errorMessage,
  size = 'sm',
  variant = 'outline',
  className,
}: {
  errorMessage: string;
  size?: ButtonProps['size'];
  variant?: ButtonProps['variant'];
  className?: string;
}) {
  const [sending, setSending] = useState(false);
  const onClick = async () => {
    setSending(true);
    try {
      await submitBugReportWithToast(errorMessage);
    } finally {
      setSending(false);
    }
  };
  return (
    <Button size={size} variant={variant} className={className} disabled={sending} onClick={onClick}>
      <BugIcon />
      {sending ? 'Reporting…' : 'Report bug'}
    </Button>
  );
}
