import { useMemo, useRef, type CSSProperties, type ReactNode } from 'react';
import type { ScriptureVerse } from '@/lib/scripture';
import {
  BLOCK_GAP_PX,
  DEFAULT_FONT_FAMILY,
  DEFAULT_HIGHLIGHT_COLOR,
  DEFAULT_TEXT_COLOR,
  DEFAULT_VERSE_BOX_HEIGHT_PX,
  ELEMENT_KEYS,
  MIN_VERSE_FONT_PX,
  STAGE_H,
  STAGE_W,
} from '@/lib/theme/constants';
import {
  animationClass,
  elementFontPx,
  elementLayout,
  normalizeHighlight,
  readableTextOn,
  stripVerseNumbers,
  themeShapes,
  type ElementLayout,
  type VerseFitPolicy,
} from '@/lib/theme/geometry';
import type { HighlightRange, ThemeElementKey, ThemeElementStyle, ThemePoint, ThemeShape } from '@/lib/theme/types';
import { useFitText } from './useFitText';

export { STAGE_W, STAGE_H };

export interface VerseStageSelectable {
  selectedKey?: ThemeElementKey | null;
  selectedShapeId?: string | null;
  multiKeys?: ThemeElementKey[];
  multiShapeIds?: string[];
  onSelect?: (key: ThemeElementKey, additive: boolean) => void;
  onSelectShape?: (id: string, additive: boolean) => void;
}

export interface VerseStageProps {
  verse: Pick<ScriptureVerse, 'reference' | 'text'> & Partial<ScriptureVerse>;
  translationLabel?: string;
  isNew?: boolean;
  animation?: string;
  fontScale?: number;
  elements?: Partial<Record<ThemeElementKey, ThemeElementStyle>>;
  position?: ThemePoint;
  contentWidth?: number;
  order?: ThemeElementKey[];
  accent?: string;
  highlightColor?: string;
  textColor?: string;
  fontFamily?: string;
  verseWeight?: number;
  verseFit?: VerseFitPolicy;
  hideVerseNumbers?: boolean;
  verseMaxLines?: number;
  translationDisplay?: string;
  shapes?: ThemeShape[];
  highlight?: HighlightRange[] | null;
  portionText?: string;
  // Edit mode, used by the theme designer's canvas.
  selectable?: VerseStageSelectable;
  onPositionChange?: (position: ThemePoint) => void;
  onElementLayoutChange?: (key: ThemeElementKey, patch: Partial<ThemeElementStyle>) => void;
  onShapeChange?: (id: string, patch: Partial<ThemeShape>) => void;
  onCommitGesture?: () => void;
  chromeScale?: number;
  onGuidesChange?: (guides: unknown) => void;
}

const MUTED_TEXT = 'var(--muted-foreground, #a1a1aa)';
const JUSTIFY: Record<ElementLayout['align'], CSSProperties['alignItems']> = {
  left: 'flex-start',
  center: 'center',
  right: 'flex-end',
};

function isQuarterTurn(deg: number): boolean {
  const a = ((deg % 360) + 360) % 360;
  return Math.abs(a - 90) <= 1 || Math.abs(a - 270) <= 1;
}

/** The shown text split into plain and emphasised runs. */
function emphasise(text: string, ranges: HighlightRange[], color: string): ReactNode {
  if (ranges.length === 0) return text;
  const out: ReactNode[] = [];
  let at = 0;
  const mark: CSSProperties = {
    background: color,
    color: readableTextOn(color),
    padding: '0.03em 0',
    WebkitBoxDecorationBreak: 'clone',
    boxDecorationBreak: 'clone',
  };
  ranges.forEach((r, i) => {
    if (r.start > at) out.push(text.slice(at, r.start));
    out.push(
      <span key={i} data-emphasis="" style={mark}>
        {text.slice(r.start, r.end + 1)}
      </span>,
    );
    at = r.end + 1;
  });
  if (at < text.length) out.push(text.slice(at));
  return out;
}

/** The one renderer of a verse: a 1920 by 1080 stage laid out as the theme says. */
export function VerseStage(props: VerseStageProps) {
  const {
    verse,
    translationLabel = '',
    isNew = false,
    animation,
    fontScale = 1,
    elements,
    position = { x: 50, y: 50 },
    contentWidth = 1728,
    order = ELEMENT_KEYS as ThemeElementKey[],
    accent,
    highlightColor = DEFAULT_HIGHLIGHT_COLOR,
    textColor,
    fontFamily,
    verseWeight,
    verseFit = 'legacy',
    hideVerseNumbers = false,
    verseMaxLines,
    translationDisplay = 'stacked',
    shapes,
    highlight,
    portionText,
    selectable,
  } = props;

  const geometry = { elements, font_scale: fontScale };
  const layouts = Object.fromEntries(ELEMENT_KEYS.map((k) => [k, elementLayout(geometry, k)])) as Record<
    ThemeElementKey,
    ElementLayout
  >;
  const style = (k: ThemeElementKey): ThemeElementStyle => elements?.[k] ?? {};
  const familyOf = (k: ThemeElementKey) =>
    style(k).font_family || (fontFamily && fontFamily !== 'inherit' ? fontFamily : DEFAULT_FONT_FAMILY);
  const colorOf = (k: ThemeElementKey) => style(k).color || textColor || DEFAULT_TEXT_COLOR;
  const animClass = isNew ? animationClass(animation) : undefined;

  const inline =
    translationDisplay === 'inline' &&
    layouts.reference.visible &&
    layouts.translation.visible &&
    !layouts.reference.position &&
    !layouts.translation.position;

  // Shown text and emphasis.
  const baseText = portionText !== undefined ? portionText : (verse.text ?? '');
  const shown = hideVerseNumbers ? stripVerseNumbers(baseText) : baseText;
  const ranges = useMemo(
    () => (portionText !== undefined ? [] : normalizeHighlight(highlight ?? [], shown.length)),
    [portionText, highlight, shown.length],
  );

  /** The verse box's width ("100%": the text block's) and height as the theme sets them (no height: it grows with the text up to 900). */
  const verseBox = (detached: boolean): { width: number | string; height: number | undefined } => {
    const l = layouts.verse;
    if (detached && isQuarterTurn(l.rotation)) return { width: l.heightPx ?? DEFAULT_VERSE_BOX_HEIGHT_PX, height: l.widthPx ?? contentWidth };
    return { width: l.widthPx ?? (detached ? contentWidth : '100%'), height: l.heightPx ?? (verseFit === 'legacy' ? undefined : DEFAULT_VERSE_BOX_HEIGHT_PX) };
  };
  // The box's size in stage pixels decides the fit: every stage of this look and verse box fits
  // the same text to the same size.
  const fitBox = verseBox(!!layouts.verse.position);
  const boxKey = `${fitBox.width === '100%' ? contentWidth : fitBox.width}x${fitBox.height ?? `<=${DEFAULT_VERSE_BOX_HEIGHT_PX}`}`;

  // Verse body fitting.
  const boxRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLParagraphElement>(null);
  const maxVersePx = elementFontPx(geometry, 'verse');
  const minVersePx = verseFit === 'legacy' ? 0.375 * maxVersePx : Math.min(MIN_VERSE_FONT_PX, maxVersePx);
  const verseFontPx = useFitText({
    containerRef: boxRef,
    textRef: bodyRef,
    text: verse.text ?? '',
    layoutKey: [
      familyOf('verse'),
      verseWeight,
      style('verse').line_height,
      verseMaxLines,
      hideVerseNumbers,
      layouts.verse.widthPx,
      layouts.verse.heightPx,
    ].join('|'),
    boxKey,
    maxFontSize: maxVersePx,
    minFontSize: minVersePx,
    mode: verseFit === 'fixed' ? 'fixed' : 'shrink',
  });

  const selectKey = (k: ThemeElementKey) =>
    selectable?.onSelect ? (e: React.MouseEvent) => selectable.onSelect!(k, e.shiftKey || e.metaKey || e.ctrlKey) : undefined;

  const referenceNode = () => {
    const l = layouts.reference;
    const s = style('reference');
    return (
      <h1
        data-element="reference"
        style={{
          margin: 0,
          fontSize: Math.round(elementFontPx(geometry, 'reference')),
          fontWeight: 600,
          letterSpacing: '-0.015em',
          fontVariantNumeric: 'tabular-nums',
          lineHeight: s.line_height && s.line_height > 0 ? s.line_height : inline ? 1 : 1.05,
          fontFamily: familyOf('reference'),
          color: colorOf('reference'),
          textShadow: s.text_shadow ?? undefined,
          textAlign: l.align,
        }}
      >
        {verse.reference}
      </h1>
    );
  };

  const labelNode = () => {
    const l = layouts.translation;
    const s = style('translation');
    const px = elementFontPx(geometry, 'translation');
    return (
      <div
        data-element="translation"
        style={{
          fontSize: px,
          fontWeight: 600,
          letterSpacing: '0.2em',
          textTransform: 'uppercase',
          color: s.color || MUTED_TEXT,
          fontFamily: s.font_family || (fontFamily && fontFamily !== 'inherit' ? fontFamily : undefined),
          textShadow: s.text_shadow ?? undefined,
          lineHeight: s.line_height && s.line_height > 0 ? s.line_height : undefined,
          textAlign: l.align,
        }}
      >
        {translationLabel.toUpperCase()}
      </div>
    );
  };

  const inlineRow = () => (
    <div
      data-element="reference-row"
      style={{
        display: 'flex',
        alignItems: 'baseline',
        gap: 16,
        justifyContent: JUSTIFY[layouts.reference.align],
        width: '100%',
      }}
    >
      {referenceNode()}
      <span
        aria-hidden
        style={{
          display: 'inline-block',
          width: 2,
          height: 16,
          borderRadius: 1,
          background: accent || DEFAULT_TEXT_COLOR,
          alignSelf: 'center',
        }}
      />
      {labelNode()}
    </div>
  );

  const verseNode = (detached: boolean) => {
    const l = layouts.verse;
    const s = style('verse');
    const { width: w, height: h } = verseBox(detached);
    const clamp: CSSProperties =
      verseMaxLines && verseMaxLines > 0
        ? { display: '-webkit-box', WebkitLineClamp: verseMaxLines, WebkitBoxOrient: 'vertical', overflow: 'hidden' }
        : {};
    return (
      <div
        ref={boxRef}
        data-element="verse"
        onClick={selectKey('verse')}
        style={{
          width: w,
          height: h,
          maxHeight: h === undefined ? DEFAULT_VERSE_BOX_HEIGHT_PX : undefined,
          overflow: 'hidden',
          display: 'flex',
          flexDirection: 'column',
          justifyContent: 'center',
          alignItems: JUSTIFY[l.align],
          flexShrink: 0,
        }}
      >
        <p
          ref={bodyRef}
          data-verse-body=""
          style={{
            margin: 0,
            fontSize: verseFontPx,
            lineHeight: s.line_height && s.line_height > 0 ? s.line_height : 1.4,
            fontWeight: verseWeight && verseWeight > 0 ? verseWeight : 400,
            fontFamily: familyOf('verse'),
            color: colorOf('verse'),
            textShadow: s.text_shadow ?? undefined,
            textAlign: l.align,
            overflowWrap: 'break-word',
            maxWidth: '100%',
            ...clamp,
          }}
        >
          {emphasise(shown, ranges, highlightColor)}
        </p>
      </div>
    );
  };

  const elementNode = (k: ThemeElementKey, detached: boolean) =>
    k === 'verse' ? verseNode(detached) : k === 'reference' ? (inline ? inlineRow() : referenceNode()) : labelNode();

  // In edit mode hidden elements keep their place and are drawn faint, so they can still be found.
  const editing = selectable !== undefined;
  const drawn = (k: ThemeElementKey) => layouts[k].visible || editing;
  const hiddenStyle = (k: ThemeElementKey): CSSProperties =>
    layouts[k].visible ? {} : { opacity: 0.35, outline: `${2 / (props.chromeScale || 1)}px dashed rgba(255,255,255,0.6)` };
  const blockKeys = order.filter(
    (k) => drawn(k) && !layouts[k].position && !(inline && k === 'translation'),
  );
  const detachedKeys = order.filter((k) => drawn(k) && layouts[k].position);

  return (
    <div
      data-verse-stage=""
      style={{ position: 'relative', width: STAGE_W, height: STAGE_H, overflow: 'hidden' }}
    >
      {themeShapes({ shapes })
        .filter((s) => s.visible)
        .map((s, i) => (
          <div
            // Ids come from theme files and the service and may repeat; the place keeps each shape apart.
            key={`${i}:${s.id}`}
            data-shape-id={s.id}
            onClick={
              selectable?.onSelectShape ? (e) => selectable.onSelectShape!(s.id, e.shiftKey || e.metaKey) : undefined
            }
            style={{
              position: 'absolute',
              left: `${s.x}%`,
              top: `${s.y}%`,
              width: `${s.width}%`,
              height: s.kind === 'line' ? Math.max(2, (s.height / 100) * STAGE_H) : `${s.height}%`,
              transform: `translate(-50%, -50%) rotate(${s.rotation}deg)`,
              background: s.fill,
              opacity: s.opacity,
              borderRadius: s.kind === 'ellipse' ? '50%' : s.radius,
            }}
          />
        ))}

      {blockKeys.length > 0 && (
        <div
          style={{
            position: 'absolute',
            left: `${position.x}%`,
            top: `${position.y}%`,
            width: contentWidth,
            transform: 'translate(-50%, -50%)',
          }}
        >
          <div
            className={animClass}
            data-text-block=""
            style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: BLOCK_GAP_PX, width: '100%' }}
          >
            {blockKeys.map((k) => (
              <div
                key={k}
                onClick={k === 'verse' ? undefined : selectKey(k)}
                style={{ width: k === 'verse' && layouts.verse.widthPx !== null ? undefined : '100%', display: 'flex', justifyContent: 'center', ...hiddenStyle(k) }}
              >
                {elementNode(k, false)}
              </div>
            ))}
          </div>
        </div>
      )}

      {detachedKeys.map((k) => {
        const l = layouts[k];
        const ownWidth = k === 'verse' ? undefined : (l.widthPx ?? undefined);
        const ownHeight = k === 'verse' ? undefined : (l.heightPx ?? undefined);
        return (
          <div
            key={k}
            data-detached={k}
            onClick={k === 'verse' ? undefined : selectKey(k)}
            style={{
              position: 'absolute',
              left: `${l.position!.x}%`,
              top: `${l.position!.y}%`,
              width: ownWidth,
              height: ownHeight,
              transform: `translate(-50%, -50%) rotate(${l.rotation}deg)`,
              whiteSpace: k === 'verse' || ownWidth ? undefined : 'nowrap',
              ...hiddenStyle(k),
            }}
          >
            <div className={animClass}>{elementNode(k, true)}</div>
          </div>
        );
      })}
    </div>
  );
}
