export { formatElapsed } from './panels/indicators';
