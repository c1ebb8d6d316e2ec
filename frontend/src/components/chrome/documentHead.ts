import appIconUrl from './appIcon.svg';

export const APP_TITLE = 'Veltrane - Real-Time Scripture Display';
export const APP_DESCRIPTION = 'Display Bible verses in real-time as they are spoken';

function ensureElement<K extends 'meta' | 'link'>(tag: K, selector: string, init: (el: HTMLElementTagNameMap[K]) => void) {
  let el = document.head.querySelector<HTMLElementTagNameMap[K]>(selector);
  if (!el) {
    el = document.createElement(tag);
    document.head.appendChild(el);
  }
  init(el);
}

/** Language, title, description, icon and viewport shared by every page. A page that set its own
 *  title (the 404 page) keeps it. */
export function applyDocumentHead(doc: Document = document): void {
  doc.documentElement.lang = 'en';
  if (!doc.title || doc.title === 'Veltrane') doc.title = APP_TITLE;
  ensureElement('meta', 'meta[name="description"]', (m) => {
    m.name = 'description';
    m.content = APP_DESCRIPTION;
  });
  ensureElement('meta', 'meta[name="viewport"]', (m) => {
    m.name = 'viewport';
    m.content = 'width=device-width, initial-scale=1';
  });
  ensureElement('link', 'link[rel="icon"]', (l) => {
    l.rel = 'icon';
    l.type = 'image/svg+xml';
    l.setAttribute('sizes', '256x256');
    l.href = appIconUrl;
  });
}
