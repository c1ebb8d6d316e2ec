import type { ComponentProps } from 'react';
import { cva, type VariantProps } from 'class-variance-authority';
import { cn } from './cn';

/** The look of a one-line field; selects and field-like buttons take it too. */
export const inputVariants = cva(
  'min-w-0 rounded-md border border-border bg-transparent text-sm outline-none placeholder:text-muted-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50 disabled:opacity-50',
  {
    variants: {
      size: {
        default: 'h-9 px-3',
        sm: 'h-8 px-2',
      },
    },
    defaultVariants: { size: 'default' },
  },
);

export function Input({ className, size, ...props }: Omit<ComponentProps<'input'>, 'size'> & VariantProps<typeof inputVariants>) {
  return <input data-slot="input" className={cn(inputVariants({ size }), className)} {...props} />;
}
