/** Colours come from the design tokens in src/styles/tokens.css. Each token has an "-rgb" twin of
 *  space-separated channels, so opacity modifiers (bg-primary/90) work without color-mix(). */
const token = (name) => `rgb(var(--${name}-rgb) / <alpha-value>)`;

const scale = Object.fromEntries(
  ['050', '100', '200', '300', '400', '500', '600', '700', '800', '900', '950'].map((step) => [
    step === '050' ? '50' : step,
    token(`veltrane-${step}`),
  ]),
);

/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './*/index.html', './src/**/*.{ts,tsx}'],
  darkMode: 'class',
  theme: {
    extend: {
      colors: {
        border: token('border'),
        'border-strong': token('border-strong'),
        input: token('input'),
        ring: token('ring'),
        background: token('background'),
        foreground: token('foreground'),
        base: token('bg-base'),
        surface: token('bg-surface'),
        raised: token('bg-raised'),
        subtle: token('bg-subtle'),
        'nav-rail': token('nav-rail'),
        veltrane: scale,
        primary: { DEFAULT: token('primary'), foreground: token('primary-foreground'), fg: token('primary-fg') },
        secondary: { DEFAULT: token('secondary'), foreground: token('secondary-foreground') },
        muted: { DEFAULT: token('muted'), foreground: token('muted-foreground') },
        accent: { DEFAULT: token('accent'), foreground: token('accent-foreground') },
        popover: { DEFAULT: token('popover'), foreground: token('popover-foreground') },
        card: { DEFAULT: token('card'), foreground: token('card-foreground') },
        destructive: { DEFAULT: token('destructive'), foreground: token('destructive-foreground') },
        live: { DEFAULT: token('live'), foreground: token('live-foreground') },
        warning: token('warning'),
        info: token('info'),
        sidebar: {
          DEFAULT: token('sidebar'),
          foreground: token('sidebar-foreground'),
          primary: token('sidebar-primary'),
          'primary-foreground': token('sidebar-primary-foreground'),
          accent: token('sidebar-accent'),
          'accent-foreground': token('sidebar-accent-foreground'),
          border: token('sidebar-border'),
          ring: token('sidebar-ring'),
        },
        chart: Object.fromEntries([1, 2, 3, 4, 5].map((n) => [n, token(`chart-${n}`)])),
      },
      borderRadius: {
        lg: 'var(--radius)',
        md: 'calc(var(--radius) - 2px)',
        sm: 'calc(var(--radius) - 4px)',
        xl: 'calc(var(--radius) + 4px)',
      },
      fontFamily: {
        sans: ['var(--font-geist-sans)'],
        mono: ['var(--font-geist-mono)'],
        display: ['var(--font-display)'],
      },
      transitionTimingFunction: { standard: 'var(--ease-standard)' },
      transitionDuration: { fast: '150ms', ceremonial: '500ms' },
      keyframes: {
        'fade-in': { from: { opacity: '0' }, to: { opacity: '1' } },
        'fade-out': { from: { opacity: '1' }, to: { opacity: '0' } },
        'dialog-in': {
          from: { opacity: '0', transform: 'translate(-50%, -50%) scale(0.96)' },
          to: { opacity: '1', transform: 'translate(-50%, -50%) scale(1)' },
        },
        'dialog-out': {
          from: { opacity: '1', transform: 'translate(-50%, -50%) scale(1)' },
          to: { opacity: '0', transform: 'translate(-50%, -50%) scale(0.96)' },
        },
        'pop-in': {
          from: { opacity: '0', transform: 'scale(0.96)' },
          to: { opacity: '1', transform: 'scale(1)' },
        },
      },
      animation: {
        'fade-in': 'fade-in 150ms var(--ease-standard)',
        'fade-out': 'fade-out 150ms var(--ease-standard)',
        'dialog-in': 'dialog-in 200ms var(--ease-standard)',
        'dialog-out': 'dialog-out 150ms var(--ease-standard)',
        'pop-in': 'pop-in 150ms var(--ease-standard)',
      },
    },
  },
  plugins: [],
};
