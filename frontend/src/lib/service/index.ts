export * from './messages';
export * from './theme';
export * from './verses';
