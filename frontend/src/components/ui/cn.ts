import { clsx } from 'clsx';
import type { ClassValue } from 'clsx';
import { twMerge } from 'tailwind-merge';

/** Joins class names; on Tailwind conflicts the later class wins, so callers' classes go last. */
export function cn(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}
