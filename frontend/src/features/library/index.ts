export { SermonList } from './SermonList';
export { SermonDetailView } from './SermonDetailView';
export { PageShell } from './PageShell';
