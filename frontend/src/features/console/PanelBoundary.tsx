import { Component, type ReactNode } from 'react';

interface Props {
  /** The panel's name in the fallback text and the log. */
  name: string;
  /** What the panel shows: a change of any of them draws a failed panel again. */
  resetKeys: readonly unknown[];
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
    return (
      <div role="alert" className="flex h-full min-h-16 flex-col items-center justify-center gap-2 p-3 text-center text-sm text-muted-foreground">
        <span>{this.props.name} could not be shown.</span>
        <button type="button" className="underline underline-offset-2 hover:text-foreground" onClick={() => this.setState({ failed: false })}>
          Try again
        </button>
      </div>
    );
  }
}
