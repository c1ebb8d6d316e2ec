import { useEffect, useRef } from 'react';
import { MicIcon } from 'lucide-react';
import { cn } from '@/components/ui/cn';
import { useConsole } from './ConsoleContext';
import { AsrEngineBadge, InputLevelMeter } from './panels/indicators';

const FOLLOW_SLACK_PX = 10;

/** The transcript without its last segment when it ends with it, trailing blanks removed. */
export function earlierText(transcript: string, lastSegment: string): string {
  const earlier = lastSegment && transcript.endsWith(lastSegment) ? transcript.slice(0, transcript.length - lastSegment.length) : transcript;
  return earlier.replace(/\s+$/, '');
}

/** About how long each piece of the earlier text is (see `textPieces`). */
const PIECE_LENGTH = 2000;
const SENTENCE_END = /[.!?](?=\s)|[。！？]/g;
const BLANK = /\s/g;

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
    pieces.push(text.slice(start, cut));
    start = cut;
  }
  pieces.push(text.slice(start));
  return pieces;
}

export function TranscriptCard() {
  const c = useConsole();
  const { state, playing } = c;
  const engine = state.engines.find((e) => e.id === state.engine);
  const bodyRef = useRef<HTMLDivElement>(null);
  const following = useRef(true);

  useEffect(() => {
    const el = bodyRef.current;
    if (el && following.current) el.scrollTop = el.scrollHeight;
  }, [state.transcript, state.partial]);

  const empty = state.transcript === '' && state.partial === '';
  const ownsLast = state.lastSegment !== '' && state.transcript.endsWith(state.lastSegment);
  const earlier = earlierText(state.transcript, state.lastSegment);
  const pieces = earlier ? textPieces(earlier) : [];

  return (
    <section aria-label="Transcript Stream" className="flex h-full min-h-0 flex-col">
      <div className="flex h-8 shrink-0 items-center gap-2 px-4">
        <h2 className="text-sm font-semibold tracking-tight">Transcript Stream</h2>
        <div className="ml-auto hidden items-center gap-2 sm:flex">
          <AsrEngineBadge backendId={state.engine} label={engine?.label} ready={!!engine?.ready} streaming={state.listening} />
          {state.listening && <InputLevelMeter rmsLevel={playing ? 0 : c.capture.rmsLevel} className="w-16" />}
        </div>
      </div>
      <div
        ref={bodyRef}
        data-transcript-body=""
        onScroll={(e) => {
          const el = e.currentTarget;
          following.current = el.scrollHeight - el.scrollTop - el.clientHeight <= FOLLOW_SLACK_PX;
        }}
        className="min-h-0 flex-1 overflow-y-auto px-4 pb-4 pt-2"
      >
        {empty ? (
          <div className="flex h-full flex-col items-center justify-center gap-2 text-center text-muted-foreground">
            <MicIcon className={cn('size-8 opacity-60', state.listening && 'animate-pulse text-primary-fg')} />
            <p className="text-sm font-medium text-foreground/80">{state.listening ? 'Listening for audio…' : 'Not listening'}</p>
            <p className="max-w-[28ch] text-xs">
              {state.listening
                ? 'Words appear here as the speaker talks.'
                : 'Start Listening to attach transcription — verses can also be presented from the Bible Reader below without it.'}
            </p>
          </div>
        ) : (
          <p className="text-[15px] leading-relaxed">
            {earlier && (
              <span className="italic text-muted-foreground">
                {pieces.slice(0, -1).map((piece, i) => (
                  <span key={i} className="block">
                    {piece}
                  </span>
                ))}
                {pieces.at(-1)}{' '}
              </span>
            )}
            {ownsLast && <span className="font-semibold">{state.lastSegment}</span>}
            {state.partial && <span className="italic text-muted-foreground"> {state.partial}</span>}
            {playing ? (
              <span className="ml-1 text-xs text-warning">[Mic ducked during playback]</span>
            ) : (
              state.listening && <span className="ml-0.5 inline-block h-4 w-0.5 translate-y-0.5 animate-pulse bg-primary" aria-hidden />
            )}
          </p>
        )}
      </div>
    </section>
  );
}
