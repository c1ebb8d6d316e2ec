import { memo, useEffect, useLayoutEffect, useMemo, useRef } from 'react';
import { MicIcon } from 'lucide-react';
import { cn } from '@/components/ui/cn';
import { useConsoleValue, useConsoleView } from './ConsoleContext';
import { AsrEngineBadge, InputLevelMeter } from './panels/indicators';
import { Pulse } from './Pulse';

const FOLLOW_SLACK_PX = 10;

/** The transcript without its last segment when it ends with it, trailing blanks removed. */
export function earlierText(transcript: string, lastSegment: string): string {
  const earlier = lastSegment && transcript.endsWith(lastSegment) ? transcript.slice(0, transcript.length - lastSegment.length) : transcript;
  return earlier.trimEnd();
}

/** About how long each piece of the earlier text is (see `textPieces`). */
const PIECE_LENGTH = 400;
const SENTENCE_END = /[.!?](?=\s)|[。！？]/g;
const BLANK = /\s/g;

/**
 * The characters of `text` in a string of their own. A part cut out of a longer string keeps that
 * whole string alive in the engine; a finished piece is kept for the rest of the sermon, and the
 * text it was cut from was the whole transcript of its time, so every piece would hold a copy of
 * the sermon up to it.
 */
function ownString(text: string): string {
  return JSON.parse(JSON.stringify(text)) as string;
}

/**
 * The text cut into pieces: each but the last ends at the first sentence's end between `length`
 * and twice `length` characters into it, or failing one, after the first blank past that; the last
 * holds the rest. A cut is made only once the text runs past the stretch it is looked for in, so
 * a text that grows at its end keeps its earlier pieces as they were. Drawn as blocks of their own,
 * only the last is laid out again when a line arrives: laying out a whole sermon's transcript for
 * every line costs the console tens of milliseconds a line and tens of MiB it never gives back.
 */
export function textPieces(text: string, length = PIECE_LENGTH): string[] {
  const pieces: string[] = [];
  let start = 0;
  while (text.length > start + 2 * length) {
    SENTENCE_END.lastIndex = start + length;
    const sentence = SENTENCE_END.exec(text);
    let cut: number;
    if (sentence && sentence.index < start + 2 * length) cut = sentence.index + 1;
    else {
      BLANK.lastIndex = start + 2 * length;
      const blank = BLANK.exec(text);
      if (!blank) break;
      cut = blank.index + 1;
    }
    pieces.push(ownString(text.slice(start, cut)));
    start = cut;
  }
  pieces.push(text.slice(start));
  return pieces;
}

/** The cut of the last text `pieces` was given; a text that grew at its end is cut again only from its last piece. */
interface PieceCache {
  text: string;
  pieces: string[];
}

/**
 * `textPieces` of a text, reusing the cut of an earlier text it grew from: the pieces before the
 * earlier last piece stay as they were (the same strings), and only the rest is cut again.
 *
 * The transcript only grows at its end until a reset empties it, so a text counts as grown from the
 * earlier one when it is at least as long and holds the first and the last kept piece where they
 * were: comparing the whole kept text would cost a pass over the sermon for every line.
 */
export function grownPieces(cache: PieceCache | null, text: string, length = PIECE_LENGTH): string[] {
  if (!cache || cache.pieces.length < 2) return textPieces(text, length);
  const kept = cache.pieces.slice(0, -1);
  const keptLength = cache.text.length - cache.pieces[cache.pieces.length - 1].length;
  const lastKept = kept[kept.length - 1];
  if (text.length < keptLength || !text.startsWith(kept[0]) || !text.startsWith(lastKept, keptLength - lastKept.length)) return textPieces(text, length);
  return [...kept, ...textPieces(text.slice(keptLength), length)];
}

/** A finished piece of the earlier text: the same string draws nothing again. */
const Piece = memo(function Piece({ text }: { text: string }) {
  return <span className="block">{text}</span>;
});

/** How many finished pieces make a group (see `PieceGroup`). */
const GROUP_SIZE = 16;
/**
 * Out of view the engine neither lays a group out nor paints it (it keeps the size it had when
 * last shown): otherwise an engine may lay the whole sermon's text out again with every line. In
 * groups, so the engine has few of them to look over with every frame.
 */
const GROUP_STYLE = { contentVisibility: 'auto', containIntrinsicSize: 'auto 2000px' } as const;

const samePieces = (a: { pieces: string[] }, b: { pieces: string[] }) => a.pieces.length === b.pieces.length && a.pieces.every((p, i) => p === b.pieces[i]);

/**
 * The finished pieces, a block of their own before the paragraph that grows: a new line lays out
 * that paragraph again, not the whole transcript, and draws none of these again.
 */
const FinishedPieces = memo(function FinishedPieces({ pieces }: { pieces: string[] }) {
  const groups: string[][] = [];
  for (let i = 0; i < pieces.length; i += GROUP_SIZE) groups.push(pieces.slice(i, i + GROUP_SIZE));
  return (
    <div className="italic text-muted-foreground">
      {groups.map((group, i) => (
        <PieceGroup key={i} pieces={group} />
      ))}
    </div>
  );
}, samePieces);

/** A group of finished pieces; only the last group takes on new ones. */
const PieceGroup = memo(function PieceGroup({ pieces }: { pieces: string[] }) {
  return (
    <div style={GROUP_STYLE}>
      {pieces.map((piece, i) => (
        <Piece key={i} text={piece} />
      ))}
    </div>
  );
}, samePieces);

/** The meter beside the engine: the one part of the card that follows the input level. */
function CardMeter() {
  const level = useConsoleView((c) => c.capture.level);
  const playing = useConsoleView((c) => c.playing);
  return <InputLevelMeter level={playing ? null : level} className="w-16" />;
}

function Header() {
  const engines = useConsoleValue((s) => s.engines);
  const engineId = useConsoleValue((s) => s.engine);
  const listening = useConsoleValue((s) => s.listening);
  const engine = engines.find((e) => e.id === engineId);
  return (
    <div className="flex h-8 shrink-0 items-center gap-2 px-4">
      <h2 className="text-sm font-semibold tracking-tight">Transcript Stream</h2>
      <div className="ml-auto hidden items-center gap-2 sm:flex">
        <AsrEngineBadge backendId={engineId} label={engine?.label} ready={!!engine?.ready} streaming={listening} />
        {listening && <CardMeter />}
      </div>
    </div>
  );
}

export const TranscriptCard = memo(function TranscriptCard() {
  const transcript = useConsoleValue((s) => s.transcript);
  const lastSegment = useConsoleValue((s) => s.lastSegment);
  const partial = useConsoleValue((s) => s.partial);
  const listening = useConsoleValue((s) => s.listening);
  const playing = useConsoleView((c) => c.playing);
  const bodyRef = useRef<HTMLDivElement>(null);
  const endRef = useRef<HTMLDivElement>(null);
  const following = useRef(true);
  const cache = useRef<PieceCache | null>(null);

  // Whether the operator keeps the end in view: the end of the text within FOLLOW_SLACK_PX of the
  // body's bottom edge. Told by the engine as it lays the page out, so neither the body's own
  // scrolling nor the operator's costs a measure of the page.
  useEffect(() => {
    const body = bodyRef.current;
    const end = endRef.current;
    if (!body || !end || typeof IntersectionObserver !== 'function') return;
    const seen = new IntersectionObserver((entries) => (following.current = entries[entries.length - 1].isIntersecting), {
      root: body,
      rootMargin: `0px 0px ${FOLLOW_SLACK_PX}px 0px`,
    });
    seen.observe(end);
    return () => seen.disconnect();
  }, []);

  // Scrolled in the same pass as the rest of the detection is laid out: read later, the height
  // would cost a layout of its own.
  useLayoutEffect(() => {
    const el = bodyRef.current;
    if (el && following.current) el.scrollTop = el.scrollHeight;
  }, [transcript, partial]);

  const empty = transcript === '' && partial === '';
  const ownsLast = lastSegment !== '' && transcript.endsWith(lastSegment);
  const earlier = useMemo(() => earlierText(transcript, lastSegment), [transcript, lastSegment]);
  const pieces = useMemo(() => {
    const next = earlier ? grownPieces(cache.current, earlier) : [];
    cache.current = earlier ? { text: earlier, pieces: next } : null;
    return next;
  }, [earlier]);

  return (
    <section aria-label="Transcript Stream" className="flex h-full min-h-0 flex-col">
      <Header />
      <div
        ref={bodyRef}
        data-transcript-body=""
        className="min-h-0 flex-1 overflow-y-auto px-4 pt-2"
      >
        {empty ? (
          <div className="flex h-full flex-col items-center justify-center gap-2 pb-4 text-center text-muted-foreground">
            {listening ? (
              <Pulse className="text-primary-fg">
                <MicIcon className="size-8" />
              </Pulse>
            ) : (
              <MicIcon className="size-8 opacity-60" />
            )}
            <p className="text-sm font-medium text-foreground/80">{listening ? 'Listening for audio…' : 'Not listening'}</p>
            <p className="max-w-[28ch] text-xs">
              {listening
                ? 'Words appear here as the speaker talks.'
                : 'Start Listening to attach transcription — verses can also be presented from the Bible Reader below without it.'}
            </p>
          </div>
        ) : (
          <div className="pb-4 text-[15px] leading-relaxed" data-transcript-text="">
            {pieces.length > 1 && <FinishedPieces pieces={pieces.slice(0, -1)} />}
            <p>
              {earlier && <span className="italic text-muted-foreground">{pieces.at(-1)} </span>}
              {ownsLast && <span className="font-semibold">{lastSegment}</span>}
              {partial && <span className="italic text-muted-foreground"> {partial}</span>}
              {playing ? (
                <span className="ml-1 text-xs text-warning">[Mic ducked during playback]</span>
              ) : (
                listening && <Pulse aria-hidden className="ml-0.5 inline-block h-4 w-0.5 translate-y-0.5 bg-primary" />
              )}
            </p>
          </div>
        )}
        <div ref={endRef} aria-hidden className="h-0" />
      </div>
    </section>
  );
});
