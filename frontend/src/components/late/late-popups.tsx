// Tooltips, selects, menus and popovers whose code arrives right after the page has drawn. Until
// then a trigger is drawn as the popup's own is, and what the operator does to it (a press, a
// click, a key that opens the popup) is kept and done again to the popup's trigger once it is
// there. Contents draw nothing until then: no popup is open before its code has arrived.
import type { ComponentProps, ComponentType, KeyboardEvent, PointerEvent, MouseEvent, ReactNode } from 'react';
import { Slot } from 'radix-ui';
import { ChevronDownIcon } from 'lucide-react';
import { latePart, useLatePart, type LatePart } from './latePart';
import { cn } from '../ui/cn';
import { SELECT_TRIGGER_CLASS } from '../ui/select-trigger-class';
import type * as Kit from './popup-kit';

type PopupKit = typeof Kit;

export const popupKit: LatePart<PopupKit> = latePart(() => import('./popup-kit'), (m) => m);

interface Kept {
  /** Presses of the main button: the popups that open on press. */
  press?: boolean;
  /** Clicks: the popups that open on click (and the select, for touch and pen). */
  click?: boolean;
  /** Keys the trigger owns: held back from the page and done again. */
  keys?: string[];
  /** Typed characters (a select's type-ahead): done again, not held back. */
  typing?: boolean;
}

/** The stand-in trigger's handlers: each runs the trigger's own first, then keeps what it must. */
function keeping(kept: Kept, own: Pick<ComponentProps<'button'>, 'onPointerDown' | 'onClick' | 'onKeyDown'>) {
  return {
    onPointerDown(e: PointerEvent<HTMLButtonElement>) {
      own.onPointerDown?.(e);
      if (!kept.press || e.defaultPrevented || e.button !== 0 || e.ctrlKey) return;
      const { clientX, clientY, pointerId, pointerType, isPrimary } = e;
      const init = { bubbles: true, cancelable: true, button: 0, buttons: 1, clientX, clientY, pointerId, pointerType, isPrimary };
      popupKit.replay(e.currentTarget, () => new window.PointerEvent('pointerdown', init));
    },
    onClick(e: MouseEvent<HTMLButtonElement>) {
      own.onClick?.(e);
      if (!kept.click || e.defaultPrevented) return;
      const { clientX, clientY, detail } = e;
      popupKit.replay(e.currentTarget, () => new window.MouseEvent('click', { bubbles: true, cancelable: true, clientX, clientY, detail }));
    },
    onKeyDown(e: KeyboardEvent<HTMLButtonElement>) {
      own.onKeyDown?.(e);
      if (e.defaultPrevented) return;
      const owned = kept.keys?.includes(e.key);
      const typed = kept.typing && e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey;
      if (!owned && !typed) return;
      if (owned) e.preventDefault();
      const { key, code, shiftKey } = e;
      popupKit.replay(e.currentTarget, () => new window.KeyboardEvent('keydown', { key, code, shiftKey, bubbles: true, cancelable: true }));
    },
  };
}

type TriggerProps = ComponentProps<'button'> & { asChild?: boolean };

function StandInTrigger({ asChild, kept, ...props }: TriggerProps & { kept: Kept }) {
  const Comp = asChild ? Slot.Root : 'button';
  return <Comp type={asChild ? undefined : 'button'} data-state="closed" {...props} {...keeping(kept, props)} />;
}

const Children = ({ children }: { children?: ReactNode }) => <>{children}</>;

/** The kit's component once it has arrived; else `standIn`. */
function late<K extends keyof PopupKit>(name: K, standIn: (props: ComponentProps<PopupKit[K]>) => ReactNode) {
  function Late(props: ComponentProps<PopupKit[K]>) {
    const kit = useLatePart(popupKit);
    if (!kit) return standIn(props);
    const Real = kit[name] as unknown as ComponentType<object>;
    return <Real {...props} />;
  }
  Late.displayName = `Late(${name})`;
  return Late;
}

const nothing = () => null;

export const Tooltip = late('Tooltip', Children);
export const TooltipTrigger = late('TooltipTrigger', (p) => <StandInTrigger data-slot="tooltip-trigger" {...p} kept={{}} />);
export const TooltipContent = late('TooltipContent', nothing);

export const Popover = late('Popover', Children);
export const PopoverTrigger = late('PopoverTrigger', (p) => (
  <StandInTrigger data-slot="popover-trigger" aria-haspopup="dialog" aria-expanded={false} {...p} kept={{ click: true }} />
));
export const PopoverContent = late('PopoverContent', nothing);

export const DropdownMenu = late('DropdownMenu', Children);
export const DropdownMenuTrigger = late('DropdownMenuTrigger', (p) => (
  <StandInTrigger
    data-slot="dropdown-menu-trigger"
    aria-haspopup="menu"
    aria-expanded={false}
    {...p}
    kept={{ press: true, keys: ['Enter', ' ', 'ArrowDown'] }}
  />
));
export const DropdownMenuContent = late('DropdownMenuContent', nothing);
export const DropdownMenuItem = late('DropdownMenuItem', nothing);
export const DropdownMenuLabel = late('DropdownMenuLabel', nothing);

export const Select = late('Select', Children);
export const SelectTrigger = late('SelectTrigger', ({ className, size = 'default', children, ...p }) => (
  <StandInTrigger
    data-slot="select-trigger"
    data-size={size}
    role="combobox"
    aria-expanded={false}
    aria-autocomplete="none"
    className={cn(SELECT_TRIGGER_CLASS, className)}
    {...(p as TriggerProps)}
    kept={{ press: true, click: true, keys: [' ', 'Enter', 'ArrowUp', 'ArrowDown'], typing: true }}
  >
    {children}
    <ChevronDownIcon className="size-4 opacity-50" aria-hidden />
  </StandInTrigger>
));
export const SelectContent = late('SelectContent', nothing);
export const SelectItem = late('SelectItem', nothing);
