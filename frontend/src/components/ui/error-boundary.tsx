import { Component, type ErrorInfo, type ReactNode } from 'react';

interface ErrorBoundaryProps {
  /** What shows instead of the children after they threw while drawing; `reset` draws them again. */
  fallback: (error: Error, reset: () => void) => ReactNode;
  /** A change of this value draws the children again by itself (an undo that removed the cause). */
  resetKey?: unknown;
  /** Written to the console with the error. */
  label: string;
  children: ReactNode;
}

/** Keeps an error while drawing inside the part that threw, with a way back. */
export class ErrorBoundary extends Component<ErrorBoundaryProps, { error: Error | null }> {
  state: { error: Error | null } = { error: null };

  static getDerivedStateFromError(error: Error) {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo) {
    console.error(this.props.label, error, info.componentStack);
  }

  componentDidUpdate(previous: ErrorBoundaryProps) {
    if (this.state.error && previous.resetKey !== this.props.resetKey) this.reset();
  }

  reset = () => this.setState({ error: null });

  render() {
    return this.state.error ? this.props.fallback(this.state.error, this.reset) : this.props.children;
  }
}
