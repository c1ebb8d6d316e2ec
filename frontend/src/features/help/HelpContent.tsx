// The guide's text, section by section. Headings carry the anchors the rail and scroll-spy use.
import type { ReactNode } from 'react';
import { KeyboardIcon } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { ExternalLink } from '../../components/chrome/ExternalLink';
import { KeyCap } from '../../components/shortcuts/ShortcutGroupList';
import { API_BASE_URL, DOCS_URL } from '../../lib/config';
import { SHORTCUT_GROUPS, openShortcutsOverlay } from '../../lib/shortcuts';
import { openExternalUrl } from '../../lib/shell';

const LINKS = {
  ndiTools: 'https://ndi.video/tools/',
  obsNdi: 'https://github.com/obs-ndi/obs-ndi',
  distroAv: 'https://github.com/DistroAV/DistroAV',
  ndi: 'https://ndi.video/',
  touchOsc: 'https://hexler.net/touchosc',
  softcam: 'https://github.com/tshino/softcam',
};

function Heading({ section, children, extra }: { section: string; children: ReactNode; extra?: ReactNode }) {
  return (
    <div className="mb-3 flex items-center justify-between gap-3">
      <h3 id={`help-${section}`} data-help-heading={section} className="scroll-mt-0 text-[1rem] leading-6 font-semibold">
        {children}
      </h3>
      {extra}
    </div>
  );
}

/** A second heading of a section: same anchor name for the spy, no id of its own. */
function SubHeading({ section, children }: { section: string; children: ReactNode }) {
  return (
    <h3 data-help-heading={section} className="mb-3 mt-6 text-[1rem] leading-6 font-semibold">
      {children}
    </h3>
  );
}

function Steps({ children }: { children: ReactNode[] }) {
  return (
    <ol className="space-y-2">
      {children.map((child, i) => (
        <li key={i} className="flex gap-3 text-sm">
          <span className="mt-0.5 flex size-5 shrink-0 items-center justify-center rounded-full bg-primary/15 text-[11px] font-semibold text-primary-fg">
            {i + 1}
          </span>
          <span className="text-muted-foreground">{child}</span>
        </li>
      ))}
    </ol>
  );
}

const Code = ({ children }: { children: ReactNode }) => (
  <code className="rounded bg-subtle px-1 py-0.5 font-mono text-xs text-foreground">{children}</code>
);

function Advanced({ label = 'Advanced — for technical operators', children }: { label?: string; children: ReactNode }) {
  return (
    <details className="mt-3 rounded-md border border-border bg-raised/50 p-3 text-sm">
      <summary className="cursor-pointer font-medium">{label}</summary>
      <div className="mt-2 space-y-2 text-muted-foreground">{children}</div>
    </details>
  );
}

function Callout({ lead, children }: { lead: string; children: ReactNode }) {
  return (
    <p className="my-3 rounded-md border border-primary/30 bg-primary/10 p-3 text-sm">
      <strong>{lead}</strong> {children}
    </p>
  );
}

const P = ({ children }: { children: ReactNode }) => <p className="mb-3 text-sm text-muted-foreground">{children}</p>;
const H4 = ({ children }: { children: ReactNode }) => <h4 className="mb-2 mt-4 text-sm font-semibold">{children}</h4>;
const Link = ({ href, children }: { href: string; children: ReactNode }) => (
  <ExternalLink href={href} className="text-primary-fg underline-offset-2 hover:underline">
    {children}
  </ExternalLink>
);

export function restApiExamples(base: string): string {
  return [
    '# Push a verse',
    `curl -X POST ${base}/api/control/$SID/push \\`,
    '  -H "X-API-Key: $KEY" \\',
    '  -H "Content-Type: application/json" \\',
    `  -d '{"ref":"John 3:16"}'`,
    '',
    '# Clear display',
    `curl -X POST ${base}/api/scripture/clear/$SID`,
    '',
    '# Toggle NDI',
    `curl -X POST ${base}/api/control/$SID/ndi/enable \\`,
    '  -H "X-API-Key: $KEY"',
  ].join('\n');
}

const TROUBLES: ReadonlyArray<[string, string]> = [
  [
    'The connection status keeps dropping',
    'The app lost contact with its engine. Wait a few seconds for it to finish starting; if it keeps reconnecting, quit Veltrane completely and reopen it.',
  ],
  [
    'No verses are detected from speech',
    'Make sure an ASR backend is selected and watch the Live transcript. When words appear but no verse, the speaker may not have said a recognisable reference — you can always broadcast a verse from Manual Override.',
  ],
  [
    "NDI source doesn't appear in OBS",
    'Keep both machines on the same network and install the OBS NDI plugin on the streaming machine. On managed networks, ask IT to allow discovery or use NDI Access Manager.',
  ],
  [
    'OSC turned on but nothing happens',
    'Another app may already use the OSC port (8010). Close it, or have a technical operator change the port before launch.',
  ],
  [
    'REST request rejected with the right-looking key',
    'Keys belong to one session and stop working after rotation. Copy a fresh key from Settings → Integrations.',
  ],
  [
    '“Update failed” on Mac — the in-app update won’t install',
    'An in-app update can fail when the app runs from the disk image or the Downloads folder. Quit, download the latest version from our web site, drag it into Applications replacing the old copy and open it from there. If macOS calls the app damaged, open it once with right-click → Open.',
  ],
];

export function HelpContent() {
  return (
    <div className="space-y-10 pb-[40vh]">
      <section>
        <Heading
          section="shortcuts"
          extra={
            <Button size="sm" variant="outline" onClick={openShortcutsOverlay}>
              <KeyboardIcon />
              Open overlay
            </Button>
          }
        >
          Keyboard shortcuts
        </Heading>
        <P>
          Single-key commands speed up live operation. They fire anywhere in the app except while you are typing in a field or
          a dialog is open. Press <KeyCap>?</KeyCap> any time to pop up the list.
        </P>
        <div className="space-y-3">
          {SHORTCUT_GROUPS.map((g) => (
            <div key={g.group}>
              <p className="mb-1 text-xs font-semibold uppercase tracking-wider text-muted-foreground">{g.group}</p>
              <ul className="divide-y divide-border rounded-md border border-border">
                {g.items.map((item) => (
                  <li key={item.id} className="flex items-center justify-between px-3 py-1 text-sm">
                    <span>{item.label}</span>
                    <span className="flex gap-1">
                      {item.keys.map((k, i) => (
                        <KeyCap key={i}>{k}</KeyCap>
                      ))}
                    </span>
                  </li>
                ))}
              </ul>
            </div>
          ))}
        </div>
      </section>

      <section>
        <Heading section="ndi-obs">Send Veltrane to OBS over NDI</Heading>
        <P>
          Veltrane broadcasts the displayed verse as a 1920×1080 NDI source on your local network. OBS picks it up like a
          camera.
        </P>
        <Callout lead="Good to know:">
          NDI works out of the box in the installed app on macOS (Apple Silicon and Intel) and Windows — nothing to install. On
          Linux, source discovery needs the system’s Avahi/mDNS service.
        </Callout>
        <H4>What you’ll need</H4>
        <Steps>
          {[
            <>
              On the OBS / streaming machine only, install <Link href={LINKS.ndiTools}>NDI Tools</Link> — or just the OBS plugin.
            </>,
            <>
              Add the <Link href={LINKS.obsNdi}>obs-ndi</Link> plugin (or its <Link href={LINKS.distroAv}>DistroAV</Link> fork), then
              restart OBS.
            </>,
            <>Keep both machines on the same network. On a managed network, ask IT to allow NDI discovery.</>,
          ]}
        </Steps>
        <H4>Connect</H4>
        <Steps>
          {[
            <>
              In <strong>Settings → Integrations</strong>, turn the <strong>NDI</strong> switch on. The badge changes to{' '}
              <strong>Live</strong>.
            </>,
            <>
              In OBS, choose <strong>Sources → Add → NDI Source</strong>.
            </>,
            <>
              Pick the <strong>Veltrane</strong> source and set <strong>Bandwidth: Highest</strong> and{' '}
              <strong>Sync: Source Timing</strong>.
            </>,
            <>Broadcast a verse from the control panel — it shows up in OBS within one frame.</>,
          ]}
        </Steps>
        <Advanced>
          <p>
            NDI ships built in through the <Code>cyndilib</Code> binding, whose packages carry the NDI runtime for every
            platform. Running the backend from source, <Code>uv sync</Code> installs it. The NDI operator guide is{' '}
            <Code>docs/NDI_OBS.md</Code>.
          </p>
        </Advanced>
        <p className="mt-3 text-[11px] text-muted-foreground">
          NDI® is a registered trademark of its owner. <Link href={LINKS.ndi}>ndi.video</Link>
        </p>
      </section>

      <section>
        <Heading section="virtual-camera">Show verses in Zoom, Meet and Teams</Heading>
        <P>
          The virtual camera makes Veltrane show up as a webcam, so any app with a camera picker shows the live verse. It is the
          answer for Zoom, Google Meet and Microsoft Teams, which accept a camera but not NDI.
        </P>
        <Callout lead="Windows only, for now.">
          macOS needs a signed system extension and Linux a kernel module, so the option is hidden there. Route an NDI feed
          through OBS and use its virtual camera instead.
        </Callout>
        <H4>Set it up</H4>
        <Steps>
          {[
            <>
              Open the <strong>Output Center</strong> (<KeyCap>⇧O</KeyCap>) and choose <strong>+ Add output → Virtual camera</strong>.
            </>,
            <>
              Click <strong>Enable in Windows</strong> on the card and approve the Windows prompt (asked once, not every launch).
            </>,
            <>
              In Zoom / Meet / Teams / OBS, pick <strong>Veltrane Virtual Camera</strong>. A broadcast verse appears within a frame.
            </>,
          ]}
        </Steps>
        <H4>If the camera doesn’t appear</H4>
        <ul className="space-y-1.5 text-sm text-muted-foreground">
          <li>
            <strong className="text-foreground">Restart the other app.</strong> Most apps list cameras once, at launch.
          </li>
          <li>
            <strong className="text-foreground">Check the card says LIVE.</strong> A card showing OFF is not sending; one showing
            BLANKED sends black because “Output live” is off on the console.
          </li>
          <li>
            <strong className="text-foreground">Only one at a time.</strong> Windows exposes a single camera of ours, so a second
            virtual-camera output cannot go live while the first runs.
          </li>
        </ul>
        <Advanced>
          <p>
            The camera is a user-mode <Code>DirectShow</Code> filter derived from the open-source{' '}
            <Link href={LINKS.softcam}>softcam</Link> filter (MIT licence), built for 32- and 64-bit host apps and rendered from
            the same 1920×1080 pipeline that feeds NDI and the projection display. No kernel driver is installed: registration
            only writes the filter’s path into the registry, and uninstalling removes it. Details in{' '}
            <Code>docs/VIRTUAL_CAMERA.md</Code>.
          </p>
        </Advanced>
      </section>

      <section>
        <Heading section="osc">OSC control surface</Heading>
        <P>
          Controllers that speak OSC over UDP — <Link href={LINKS.touchOsc}>TouchOSC</Link>, QLab, a Stream Deck plugin — can
          drive Veltrane. Turn <strong>OSC</strong> on in <strong>Settings → Integrations</strong>; Veltrane then listens on port{' '}
          <Code>8010</Code>.
        </P>
        <H4>Messages Veltrane listens for</H4>
        <ul className="space-y-1 text-sm text-muted-foreground">
          <li>
            <Code>/veltrane/push &lt;canonical&gt;</Code> — broadcast a verse, e.g. <Code>JHN:3:16</Code>
          </li>
          <li>
            <Code>/veltrane/clear</Code> — clear the current display
          </li>
          <li>
            <Code>/veltrane/translation &lt;code&gt;</Code> — switch the active translation
          </li>
          <li>
            <Code>/veltrane/queue/next</Code> — advance the staging queue
          </li>
        </ul>
        <Advanced>
          <p className="font-medium text-foreground">Feedback Veltrane sends back to your controller</p>
          <p>
            <Code>/veltrane/state/verse &lt;canonical&gt;</Code> and <Code>/veltrane/state/translation &lt;code&gt;</Code>, sent
            to <Code>127.0.0.1:9000</Code> by default. A technical operator can change the address in the engine’s configuration
            before launch.
          </p>
        </Advanced>
      </section>

      <section>
        <Heading section="rest-api">REST control API</Heading>
        <P>
          For Stream Decks, scripts and automation. Each session has its own key, shown in <strong>Settings → Integrations</strong>,
          where you can copy or rotate it.
        </P>
        <Advanced label="Advanced — example requests">
          <p className="font-medium text-foreground">Common calls</p>
          <pre data-testid="rest-examples" className="overflow-x-auto rounded-md bg-subtle p-3 font-mono text-xs text-foreground">
            {restApiExamples(API_BASE_URL)}
          </pre>
          <p>
            Full API reference at{' '}
            <Button size="sm" variant="link" className="h-auto p-0" onClick={() => void openExternalUrl(DOCS_URL)}>
              the online docs
            </Button>
            .
          </p>
          <p>Rotate the key from the Integrations card if it leaks.</p>
        </Advanced>
      </section>

      <section>
        <Heading section="asr">Speech recognition (ASR) backends</Heading>
        <P>
          Choose an engine from the <strong>ASR backend</strong> dropdown above the transcript.
        </P>
        <ul className="space-y-1.5 text-sm text-muted-foreground">
          <li>
            <strong className="text-foreground">On-device (Apple Silicon)</strong> — runs locally on a Mac with no internet; the
            fastest local option.
          </li>
          <li>
            <strong className="text-foreground">On-device (Windows / Linux)</strong> — runs locally and works offline.
          </li>
          <li>
            <strong className="text-foreground">OpenAI</strong> — cloud transcription; needs an OpenAI account key set in Settings.
          </li>
          <li>
            <strong className="text-foreground">Deepgram</strong> — cloud streaming with the lowest latency and live partial words;
            needs a Deepgram account key set in Settings.
          </li>
        </ul>
        <Callout lead="Note:">Bible book names + theology terms are pre-boosted on Deepgram for higher accuracy.</Callout>
      </section>

      <section>
        <Heading section="tts">Text-to-speech</Heading>
        <P>Veltrane can read verses aloud, in one of two voices:</P>
        <ul className="space-y-1.5 text-sm text-muted-foreground">
          <li>
            <strong className="text-foreground">Veltrane voice</strong> — a consistent, natural narration voice that works
            offline. Install it in one click from the “Upgrade to Veltrane voice” banner on the control panel (about 330 MB);
            it is used after a restart.
          </li>
          <li>
            <strong className="text-foreground">Built-in voice</strong> — your computer’s own voice, used until the Veltrane voice
            is installed. Quality varies by operating system.
          </li>
        </ul>
        <Callout lead="Note:">
          Mute and volume live on the control panel’s toolbar, and the microphone mutes itself during playback to prevent
          feedback.
        </Callout>
      </section>

      <section>
        <Heading section="audio-devices">Choosing the right microphone</Heading>
        <P>Veltrane finds your audio inputs when the control panel opens, after a one-time microphone permission prompt.</P>
        <Steps>
          {[
            <>
              Pick the preacher’s microphone or audio interface in the <strong>Source</strong> dropdown. Veltrane remembers it.
            </>,
            <>
              <strong>Refresh</strong> next to it picks up a device you just plugged in.
            </>,
            <>
              <strong>Refresh</strong> also asks for permission again after a dismissed or blocked prompt. On macOS, a hard block
              is lifted under <strong>System Settings → Privacy &amp; Security → Microphone</strong>, followed by relaunching.
            </>,
          ]}
        </Steps>
        <Callout lead="Tip:">
          The speaking pulse next to the level meter lights up when voice is heard. If it never lights, the input level is too
          low.
        </Callout>
        <SubHeading section="audio-devices">Capture OBS / vMix / VoiceMeeter audio (Windows)</SubHeading>
        <P>To transcribe a program feed, route the other app’s audio into a virtual audio cable and select it as the Source.</P>
        <Steps>
          {[
            <>
              Install <strong>VB-CABLE</strong> (free) or use a VoiceMeeter virtual output, then restart.
            </>,
            <>
              OBS: Settings → Audio → Monitoring Device = <strong>CABLE Input</strong>, and set every source to “Monitor and
              Output”. vMix: Settings → Audio Output → send a bus to <strong>CABLE Input</strong>. VoiceMeeter: route the strip to
              a virtual bus.
            </>,
            <>
              Press <strong>Refresh</strong>, pick <strong>CABLE Output</strong> as the Source and confirm that{' '}
              <strong>Line / app audio (raw)</strong> is on (it switches on by itself for cables).
            </>,
            <>
              Press <strong>Start Listening</strong>.
            </>,
          ]}
        </Steps>
        <Callout lead="Note:">
          Raw mode turns off echo cancellation, noise suppression and automatic gain. Leave it off for a real microphone.
        </Callout>
      </section>

      <section>
        <Heading section="uninstall">Uninstalling Veltrane</Heading>
        <P>
          On macOS, moving the app to the Trash keeps its saved data (settings, sessions, downloaded models) — which is why a
          reinstall can skip the setup wizard.
        </P>
        <Steps>
          {[
            <>
              Open <strong>Settings → Data &amp; Reset</strong> and choose <strong>Remove all data &amp; quit</strong>.
            </>,
            <>
              Drag <strong>Veltrane</strong> from the Applications folder to the Trash.
            </>,
          ]}
        </Steps>
        <H4>Leftover folders to remove afterwards (Finder → Go → Go to Folder…)</H4>
        <ul className="space-y-1 text-sm text-muted-foreground">
          <li>
            <Code>~/Library/Application Support/xyz.tindervex.veltrane</Code>
          </li>
          <li>
            <Code>~/Library/WebKit/xyz.tindervex.veltrane</Code> and <Code>~/Library/WebKit/veltrane</Code>
          </li>
          <li>
            <Code>~/.cache/huggingface/hub</Code> — downloaded transcription models; only to regain the disk space.
          </li>
        </ul>
      </section>

      <section>
        <Heading section="troubleshooting">Troubleshooting</Heading>
        <div className="grid gap-3 sm:grid-cols-2">
          {TROUBLES.map(([title, text]) => (
            <div key={title} className="rounded-md border border-border p-3">
              <p className="mb-1 text-sm font-semibold">{title}</p>
              <p className="text-sm text-muted-foreground">{text}</p>
            </div>
          ))}
        </div>
      </section>
    </div>
  );
}
