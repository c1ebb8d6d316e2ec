import { ClockIcon } from 'lucide-react';
import { Badge } from '../../components/ui/badge';
import { Tooltip, TooltipContent, TooltipTrigger } from '../../components/ui/tooltip';
import { cn } from '../../components/ui/cn';

/** Marks a sermon that was stored automatically and not yet kept. */
export function AutoSavedBadge({ className }: { className?: string }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <Badge variant="outline" className={cn('border-warning/60 text-warning', className)} data-auto-saved="">
          <ClockIcon aria-hidden="true" /> Auto-saved
        </Badge>
      </TooltipTrigger>
      <TooltipContent>Auto-saved when you left without saving — open it to keep it</TooltipContent>
    </Tooltip>
  );
}
