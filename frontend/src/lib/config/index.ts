export * from './constants';
export * from './settings';
export * from './events';
export * from './fetch';
