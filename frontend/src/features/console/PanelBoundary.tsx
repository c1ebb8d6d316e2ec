import { Component, type ReactNode } from 'react';

interface Props {
  /** The panel's name in the fallback text and the log. */
  name: string;
  /** What the panel shows: a change of any of them draws a failed panel again. */
  resetKeys: readonly unknown[];
  /**
   * A dialog's boundary: the notice floats over the page (a dialog's place in the page lies below
   * the console's full-height layout, out of sight), and `onClose`, when given, offers to close it.
   */
  floating?: boolean;
  onClose?: () => void;
  children: ReactNode;
}

const changed = (a: readonly unknown[], b: readonly unknown[]) => a.length !== b.length || a.some((v, i) => !Object.is(v, b[i]));

/**
 * Keeps the rest of the console on screen when one panel cannot be drawn: the panel shows a short
 * notice until the operator asks to try again or what the panel shows changes, and the session's
 * state (kept above every panel) is untouched.
 */
export class PanelBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error(`${this.props.name} could not be drawn:`, error);
  }

  componentDidUpdate(prev: Props) {
    if (this.state.failed && changed(prev.resetKeys, this.props.resetKeys)) this.setState({ failed: false });
  }

  render() {
    if (!this.state.failed) return this.props.children;
    const { name, floating, onClose } = this.props;
    const button = 'underline underline-offset-2 hover:text-foreground';
    return (
      <div
        role="alert"
        className={
          floating
            ? 'fixed bottom-4 left-1/2 z-50 flex -translate-x-1/2 items-center gap-3 rounded-md border bg-background px-4 py-2 text-sm text-muted-foreground shadow-lg'
            : 'flex h-full min-h-16 flex-col items-center justify-center gap-2 p-3 text-center text-sm text-muted-foreground'
        }
      >
        <span>{name} could not be shown.</span>
        <button type="button" className={button} onClick={() => this.setState({ failed: false })}>
          Try again
        </button>
        {onClose && (
          <button
            type="button"
            className={button}
            onClick={() => {
              this.setState({ failed: false });
              onClose();
            }}
          >
            Close
          </button>
        )}
      </div>
    );
  }
}
