export * from './wav';
export * from './voiceChunker';
export * from './micErrors';
export * from './surfaceMicError';
export * from './devices';
export * from './useAudioCapture';
export * from './inputLevel';
