import type { BackgroundChoice } from './backgroundChoice';
import type { DesignerSelection } from './selection';
import type { ThemeElementKey, ThemeElementStyle, ThemePreset, ThemeShape } from '@/lib/theme/types';

export type UploadKind = 'image' | 'font';

/** The designer's edits of its draft, as its panels call them. */
export interface DraftEdits {
  update: (patch: Partial<ThemePreset>) => void;
  updateElement: (key: ThemeElementKey, patch: Partial<ThemeElementStyle>) => void;
  updateShape: (id: string, patch: Partial<ThemeShape>) => void;
  removeShape: (id: string) => void;
}

export interface InspectorProps extends DraftEdits {
  draft: ThemePreset;
  readonly: boolean;
  selection: DesignerSelection;
  onDuplicate: () => void;
  onTestAnimation: () => void;
  uploading: UploadKind | null;
  onUploadImage: (file: File) => void;
  onUploadFont: (file: File) => void;
  /** The background mode and the image set aside by leaving Image; the designer keeps both while open. */
  background: BackgroundChoice;
  className?: string;
  style?: React.CSSProperties;
}
