import { Component, type ReactNode } from 'react';

interface Props {
  /** A new value retries the children after a failure. */
  resetKey: unknown;
  fallback: ReactNode;
  children: ReactNode;
}

/** Keeps a display on screen when one frame of service data cannot be drawn: its fallback stands in. */
export class StageBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.warn('Display frame could not be drawn; drawing its fallback:', error);
  }

  componentDidUpdate(prev: Props) {
    if (this.state.failed && prev.resetKey !== this.props.resetKey) this.setState({ failed: false });
  }

  render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}
