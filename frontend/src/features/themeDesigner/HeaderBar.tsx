import type { ReactNode } from 'react';
import { CopyIcon, DownloadIcon, MoreHorizontalIcon, Redo2Icon, Trash2Icon, Undo2Icon, XIcon } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from '@/components/ui/dropdown-menu';

export interface HeaderBarProps {
  readonly: boolean;
  isDirty: boolean;
  canUndo: boolean;
  canRedo: boolean;
  onUndo: () => void;
  onRedo: () => void;
  onSave: () => void;
  onDuplicate: () => void;
  onExport: () => void;
  onDelete: () => void;
  onClose: () => void;
  usageSlot?: ReactNode;
}

export function HeaderBar(props: HeaderBarProps) {
  const { readonly } = props;
  return (
    <header className="flex h-12 shrink-0 items-center gap-2 border-b border-border px-3">
      <span className="mr-2 text-sm font-semibold">Theme Designer</span>
      <Button size="icon" variant="ghost" className="size-8" aria-label="Undo" title="Undo (⌘Z)" disabled={!props.canUndo} onClick={props.onUndo}>
        <Undo2Icon />
      </Button>
      <Button size="icon" variant="ghost" className="size-8" aria-label="Redo" title="Redo (⇧⌘Z)" disabled={!props.canRedo} onClick={props.onRedo}>
        <Redo2Icon />
      </Button>
      <div className="ml-auto flex items-center gap-2">
        {props.usageSlot}
        {readonly ? (
          <Button size="sm" onClick={props.onDuplicate}>
            Duplicate to edit
          </Button>
        ) : (
          <Button size="sm" title="Save and update every output using this theme" disabled={!props.isDirty} onClick={props.onSave}>
            Save
          </Button>
        )}
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <Button size="icon" variant="ghost" className="size-8" aria-label="More actions">
              <MoreHorizontalIcon />
            </Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end">
            <DropdownMenuItem onSelect={props.onDuplicate}>
              <CopyIcon /> Duplicate
            </DropdownMenuItem>
            <DropdownMenuItem disabled={readonly} onSelect={props.onExport}>
              <DownloadIcon /> Export
            </DropdownMenuItem>
            <DropdownMenuItem variant="destructive" disabled={readonly} onSelect={props.onDelete}>
              <Trash2Icon /> Delete
            </DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
        <Button size="icon" variant="ghost" className="size-8" aria-label="Close" title="Close" onClick={props.onClose}>
          <XIcon />
        </Button>
      </div>
    </header>
  );
}
