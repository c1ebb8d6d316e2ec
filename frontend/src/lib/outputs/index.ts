export { OutputsProvider, useOutputs, useOutputsBroadcast, DEFAULT_MAX_CHANNELS } from './OutputsProvider';
export type { OutputsValue, OutputsBroadcastValue } from './OutputsProvider';
export { IDLE_BROADCAST_STATE } from './types';
export type { BroadcastState, ChannelPart, ChannelParts } from './types';
export { withChannelPart } from './parts';
export { convertLegacyNetworkOutput, migrateLegacyChannels } from './migrations';
export type { MigrationContext } from './migrations';
export { DEFAULT_MAIN_DISPLAY_NAME } from './mainDisplay';
export type {
  ChannelPagination,
  OutputChannel,
  OutputChannelType,
  ShareInfo,
  VirtualCamStatus,
} from '../api';
