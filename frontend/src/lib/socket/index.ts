export * from './messages';
export * from './SessionSocket';
export * from './useWebSocket';
