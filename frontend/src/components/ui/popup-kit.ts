// The popups the console's first paint does without; `late-popups` fetches this right after it.
export { Tooltip, TooltipContent, TooltipTrigger } from './tooltip';
export { Select, SelectContent, SelectItem, SelectTrigger } from './select';
export { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuLabel, DropdownMenuTrigger } from './dropdown-menu';
export { Popover, PopoverContent, PopoverTrigger } from './popover';
