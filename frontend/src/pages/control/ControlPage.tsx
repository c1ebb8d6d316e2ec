import { PageFrame } from '../PageFrame';

/** Page frame; the console's content comes with its own module. */
export function ControlPage() {
  return <PageFrame page="control" />;
}
