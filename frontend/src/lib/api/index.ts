export * from './http';
export * from './channels';
export * from './session';
