// The popups the console's first paint does without; `late-popups` fetches this right after it.
export { Tooltip, TooltipContent, TooltipTrigger } from '../ui/tooltip';
export { Select, SelectContent, SelectItem, SelectTrigger } from '../ui/select';
export { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuLabel, DropdownMenuTrigger } from '../ui/dropdown-menu';
export { Popover, PopoverContent, PopoverTrigger } from '../ui/popover';
