export * from './http';
export * from './channels';
export * from './session';
export * from './controlKey';
export * from './latestOnly';
