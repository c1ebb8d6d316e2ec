import { useEffect, useLayoutEffect, useMemo, useReducer, useRef, type ReactNode } from 'react';
import { BrandWatermark } from '@/components/stage/BrandWatermark';
import { ScaledCanvas } from '@/components/stage/ScaledCanvas';
import { themeStageProps } from '@/components/stage/themeBinding';
import { VerseStage } from '@/components/stage/VerseStage';
import { VerseUnavailable } from '@/components/stage/VerseUnavailable';
import { fetchChannelTheme } from '@/lib/api';
import { getSetting, SETTINGS_KEYS } from '@/lib/config';
import { exitDisplayFullscreen, isInsideShell } from '@/lib/shell';
import { parseTheme } from '@/lib/service';
import { useWebSocket } from '@/lib/socket/useWebSocket';
import { registerCustomFont } from '@/lib/theme/fonts';
import { animationClass, isTransparentPreset, receivesBannerAlerts, stageStyle } from '@/lib/theme/geometry';
import { getPresetById, subscribeToActivePreset } from '@/lib/theme/store';
import type { ThemePreset } from '@/lib/theme/types';
import { BannerOverlay } from './BannerOverlay';
import { asksForChannelTheme, displayReducer, initialDisplayState, readDisplayParams, type DisplayState } from './displayState';
import { StageBoundary } from './StageBoundary';

const TRANSPARENT_CLASS = 'veltrane-transparent-bg';

function storedProgramTheme(): ThemePreset | null {
  return parseTheme(getSetting(SETTINGS_KEYS.activePreset));
}

const reducer = displayReducer(storedProgramTheme);

/** What the display shows for one state: the verse stage, the unavailable notice, or the watermark. */
function DisplayContent({ state }: { state: DisplayState }) {
  const verse = !state.cleared ? state.current : null;
  if (!verse) return <BrandWatermark />;
  if (verse.text.trim() === '') {
    return <VerseUnavailable verse={verse} translationLabel={state.translationLabel} />;
  }
  return (
    <ScaledCanvas>
      <VerseStage
        // A new verse builds the stage anew only to play its entrance from the start; without an
        // entrance the stage stays and only what changed is drawn again.
        key={animationClass(state.theme?.animation) ? state.counter : 'still'}
        verse={verse}
        translationLabel={state.translationLabel}
        isNew={state.entrance}
        animation={state.theme?.animation}
        highlight={state.portionMode ? null : state.highlight}
        portionText={state.portionMode ? state.portionText : undefined}
        {...themeStageProps(state.theme)}
      />
    </ScaledCanvas>
  );
}

/**
 * One frame of the page for one state: its backdrop, what it shows and the banner. Everything a
 * theme decides is worked out in here, inside the page's boundary, so no theme can take the page
 * (and its socket) down.
 */
function DisplayFrame({ state, onDrawn }: { state: DisplayState; onDrawn?: (s: DisplayState) => void }) {
  useEffect(() => {
    onDrawn?.(state);
  });
  const transparent = isTransparentPreset(state.theme) || state.backgroundSent === false;
  useLayoutEffect(() => {
    const targets = [document.documentElement, document.body];
    targets.forEach((el) => el.classList.toggle(TRANSPARENT_CLASS, transparent));
    return () => targets.forEach((el) => el.classList.remove(TRANSPARENT_CLASS));
  }, [transparent]);

  const themeStyle = stageStyle(state.theme);
  const rootStyle = transparent
    ? { fontFamily: themeStyle.fontFamily, color: themeStyle.color }
    : themeStyle;

  return (
    <div
      data-page="display"
      data-transparent={transparent ? 'true' : 'false'}
      className={`relative min-h-screen overflow-hidden text-[#FAFAFA] ${transparent ? 'display-stage-transparent' : 'display-stage'}`}
      style={{ height: '100vh', ...rootStyle }}
    >
      <main className="absolute inset-0 flex items-center justify-center">
        <DisplayContent state={state} />
      </main>
      {state.banner && receivesBannerAlerts(state.theme) && <BannerOverlay banner={state.banner} />}
    </div>
  );
}

/** The display page: follows the session's display socket and draws the live verse full screen. */
export function DisplayPage() {
  const params = useMemo(() => readDisplayParams(window.location.search), []);
  const [state, dispatch] = useReducer(reducer, undefined, () => {
    const theme = params.themeId ? getPresetById(params.themeId) : storedProgramTheme();
    return initialDisplayState(theme, !!params.themeId, params.backgroundSent, params.channel);
  });
  const lastGood = useRef<DisplayState>(state);
  const blankState = useRef<DisplayState>(initialDisplayState(null, false, params.backgroundSent, params.channel));

  // Escape leaves full screen when the page runs in a display window of the shell.
  useEffect(() => {
    if (!isInsideShell()) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') void exitDisplayFullscreen(params.session, params.channel ?? null);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [params]);

  useEffect(() => subscribeToActivePreset((theme) => dispatch({ type: 'programTheme', theme })), []);

  // A browser elsewhere does not hold the operator's themes: ask the service for the channel's.
  useEffect(() => {
    if (!asksForChannelTheme(params, getPresetById(params.themeId))) return;
    let live = true;
    fetchChannelTheme(params.session, params.channel!)
      .then((theme) => {
        if (live && theme) dispatch({ type: 'fetchedTheme', theme });
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [params]);

  const customFont = state.theme?.custom_font;
  useEffect(() => {
    registerCustomFont(customFont ?? null);
  }, [customFont]);

  const socket = useWebSocket({
    sessionId: params.session,
    mode: 'display',
    channelId: params.channel,
    // The page's state takes the checked messages themselves.
    onMessage: dispatch,
  });
  const { connect } = socket;
  useEffect(() => {
    // Without a session there is nothing to follow; the page stays on its watermark.
    if (params.session) connect();
  }, [connect, params.session]);

  // A frame that cannot be drawn is drawn as it would be without a theme, so what comes (verses, a
  // clear) still shows; should that fail too, the last frame drawn stays on screen, and after it
  // the plain look with the watermark. Each new state tries its own frame again.
  const drawn = (s: DisplayState) => (lastGood.current = s);
  const frames: ReactNode[] = [
    <DisplayFrame state={state} onDrawn={drawn} />,
    <DisplayFrame state={{ ...state, theme: null }} onDrawn={drawn} />,
    <DisplayFrame state={lastGood.current} />,
    <DisplayFrame state={blankState.current} />,
  ];
  // Each frame stands in a boundary whose fallback is the rest of the list.
  return frames.reduceRight((fallback, frame) => (
    <StageBoundary resetKey={state} fallback={fallback}>
      {frame}
    </StageBoundary>
  ));
}

export default DisplayPage;
