import { attachToasts } from '../../lib/toast';
import { latePart, useLatePart } from '../late/latePart';

const host = latePart(
  () => import('./ToasterHost'),
  (m) => {
    attachToasts(m.toast);
    return m.ToasterHost;
  },
);

/** The toast host; its code arrives right after the page has drawn, and toasts raised before wait for it. */
export function Toaster() {
  const Host = useLatePart(host);
  return Host ? <Host /> : null;
}
