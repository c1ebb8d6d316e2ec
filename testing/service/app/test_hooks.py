"""Test hooks, mounted only with VELTRANE_TEST_HOOKS=1: a request log, forced failures and
slow answers per route, pushing messages to a session's sockets, dropping them without a close
frame, closing them cleanly with a given close code, and refusing new ones (accepted, then
closed at once)."""

from __future__ import annotations

import asyncio
import fnmatch
import json
import sys
import time
from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional

from fastapi import APIRouter, HTTPException, Request
from starlette.types import ASGIApp, Message, Receive, Scope, Send

from .deps import hub, json_object, store
from .routes import console as console_routes
from .routes import settings as settings_routes
from .sockets import DISPLAY, STREAM

HOOK_PREFIX = "/__test__"
LOG_LIMIT = 2000
BODY_LIMIT = 8192


@dataclass
class ForcedFailure:
    path: str                  # exact path or a glob pattern ("/api/control/*/channels")
    method: str = "*"
    status: int = 500
    detail: Optional[str] = None
    body: Optional[str] = None  # raw text answered in place of a JSON detail
    times: Optional[int] = None  # None: until cleared

    def matches(self, method: str, path: str) -> bool:
        return (self.method in ("*", method)) and fnmatch.fnmatchcase(path, self.path)


@dataclass
class Slowdown:
    path: str                  # exact path or a glob pattern
    method: str = "*"
    seconds: float = 1.0       # waited before the request reaches the app, unless released before
    times: Optional[int] = None
    released: asyncio.Event = field(default_factory=asyncio.Event)

    def matches(self, method: str, path: str) -> bool:
        return (self.method in ("*", method)) and fnmatch.fnmatchcase(path, self.path)

    async def wait(self) -> None:
        try:
            await asyncio.wait_for(self.released.wait(), self.seconds)
        except asyncio.TimeoutError:
            pass


class HookState:
    def __init__(self) -> None:
        self.requests: List[Dict[str, Any]] = []
        # Each logged request is numbered, so a reader can ask for what came after a point even
        # once the oldest entries have left the log.
        self.logged = 0
        self.failures: List[ForcedFailure] = []
        self.slowdowns: List[Slowdown] = []
        # (session, socket kind) -> close code: such sockets are accepted and closed at once.
        # (session, kind) -> (close code, whether the socket is greeted before it is closed)
        self.refusals: Dict[tuple, tuple] = {}
        # Sessions whose new display sockets are sent nothing as they open.
        self.quiet: set = set()
        self.used_up: List[Slowdown] = []  # slowdowns taken as often as asked that may still hold a request

    def take_delay(self, method: str, path: str) -> Optional[Slowdown]:
        for s in self.slowdowns:
            if s.matches(method, path):
                if s.times is not None:
                    s.times -= 1
                    if s.times <= 0:
                        self.slowdowns.remove(s)
                        self.used_up.append(s)
                return s
        return None

    def release(self) -> None:
        for s in self.slowdowns + self.used_up:
            s.released.set()
        self.slowdowns.clear()
        self.used_up.clear()

    def take_failure(self, method: str, path: str) -> Optional[ForcedFailure]:
        for f in self.failures:
            if f.matches(method, path):
                if f.times is not None:
                    f.times -= 1
                    if f.times <= 0:
                        self.failures.remove(f)
                return f
        return None


def _decode_body(raw: bytes, content_type: str) -> Any:
    if not raw:
        return None
    if content_type.startswith("multipart/"):
        return {"multipart_bytes": len(raw)}
    text = raw[:BODY_LIMIT].decode("utf-8", "replace")
    try:
        return json.loads(text)
    except ValueError:
        return text


class HookMiddleware:
    """Logs every request but the hooks' own and answers forced failures in place of the app."""

    def __init__(self, app: ASGIApp, state: HookState) -> None:
        self.app = app
        self.state = state

    async def __call__(self, scope: Scope, receive: Receive, send: Send) -> None:
        path = scope.get("path", "")
        if scope["type"] not in ("http", "websocket") or path.startswith(HOOK_PREFIX):
            await self.app(scope, receive, send)
            return
        headers = {k.decode("latin-1"): v.decode("latin-1") for k, v in scope.get("headers", [])}
        method = scope.get("method", "WS") if scope["type"] == "http" else "WS"
        entry: Dict[str, Any] = {
            "method": method, "path": path,
            "query": scope.get("query_string", b"").decode("latin-1"),
            "headers": {k: headers[k] for k in ("content-type", "x-api-key", "origin") if k in headers},
            "body": None, "status": None, "at": round(time.monotonic(), 3),
            # The wall clock too, which the pages on this machine share (a page's Date.now()).
            "wall": round(time.time(), 3),
        }
        self.state.logged += 1
        entry["seq"] = self.state.logged
        self.state.requests.append(entry)
        del self.state.requests[:-LOG_LIMIT]
        if scope["type"] == "websocket":
            await self.app(scope, receive, send)
            return

        delay = self.state.take_delay(method, path)
        if delay is not None:
            await delay.wait()
        failure = self.state.take_failure(method, path)
        chunks: List[bytes] = []

        async def logging_receive() -> Message:
            message = await receive()
            if message["type"] == "http.request":
                chunks.append(message.get("body", b""))
                if not message.get("more_body"):
                    entry["body"] = _decode_body(b"".join(chunks), headers.get("content-type", ""))
            return message

        async def logging_send(message: Message) -> None:
            if message["type"] == "http.response.start":
                entry["status"] = message["status"]
            await send(message)

        if failure is None:
            await self.app(scope, logging_receive, logging_send)
            return
        while (await logging_receive()).get("more_body"):
            pass
        if failure.body is not None:
            payload, content_type = failure.body.encode(), b"text/plain; charset=utf-8"
        else:
            detail = failure.detail if failure.detail is not None else "Forced failure"
            payload, content_type = json.dumps({"detail": detail}).encode(), b"application/json"
        await logging_send({"type": "http.response.start", "status": failure.status,
                            "headers": [(b"content-type", content_type),
                                        (b"content-length", str(len(payload)).encode())]})
        await logging_send({"type": "http.response.body", "body": payload})


router = APIRouter(prefix=HOOK_PREFIX)


def _hooks(request: Request) -> HookState:
    return request.app.state.hooks


@router.get("/requests")
def get_requests(request: Request, path: str = "", after: int = 0):
    """The request log, oldest first; `path` keeps entries whose path matches that glob, `after`
    those logged after the entry of that number. `last`: the number of the newest entry."""
    state = _hooks(request)
    entries = [e for e in state.requests if e["seq"] > after]
    if path:
        entries = [e for e in entries if fnmatch.fnmatchcase(e["path"], path)]
    return {"requests": entries, "last": state.logged}


@router.delete("/requests")
def clear_requests(request: Request):
    _hooks(request).requests.clear()
    return {"ok": True}


@router.post("/fail")
async def add_failure(request: Request):
    body = await json_object(request)
    if not isinstance(body.get("path"), str):
        raise HTTPException(400, "path is required")
    try:
        failure = ForcedFailure(
            path=body["path"], method=str(body.get("method", "*")).upper(),
            status=int(body.get("status", 500)), detail=body.get("detail"), body=body.get("body"),
            times=None if body.get("times") is None else int(body["times"]))
    except (TypeError, ValueError):
        raise HTTPException(400, "status and times must be integers")
    _hooks(request).failures.append(failure)
    return {"ok": True}


@router.post("/stderr")
async def write_stderr(request: Request):
    """Writes one line to the service's standard error, as one of its own listeners might."""
    body = await json_object(request)
    if not isinstance(body.get("line"), str):
        raise HTTPException(400, "line is required")
    print(body["line"], file=sys.stderr, flush=True)
    return {"ok": True}


@router.delete("/fail")
def clear_failures(request: Request):
    _hooks(request).failures.clear()
    return {"ok": True}


@router.post("/slow")
async def add_slowdown(request: Request):
    """Holds matching requests for `seconds` before the app sees them (`times` requests, or all)."""
    body = await json_object(request)
    if not isinstance(body.get("path"), str):
        raise HTTPException(400, "path is required")
    try:
        slowdown = Slowdown(path=body["path"], method=str(body.get("method", "*")).upper(),
                            seconds=float(body.get("seconds", 1.0)),
                            times=None if body.get("times") is None else int(body["times"]))
    except (TypeError, ValueError):
        raise HTTPException(400, "seconds must be a number and times an integer")
    _hooks(request).slowdowns.append(slowdown)
    return {"ok": True}


@router.delete("/slow")
def release_slowdowns(request: Request):
    """Lets every held request go on at once and clears the slowdowns."""
    _hooks(request).release()
    return {"ok": True}


@router.get("/console/{session_id}")
def console_state(session_id: str, request: Request):
    """What the service would show for a session: the Program verse, the output switch, the emphasis
    and the banner."""
    console = getattr(request.app.state, "console", None) or {}
    program = console.get("program", {}).get(session_id)
    banner = console.get("banner", {}).get(session_id)
    return {"program": program["reference"] if program else None,
            "output_live": console.get("output_live", {}).get(session_id),
            "highlight": console.get("highlight", {}).get(session_id) or [],
            "banner": banner["text"] if banner else None}


@router.post("/detect/{session_id}")
async def detect(session_id: str, request: Request):
    """A detection, as the service makes one: `verses` (each a `reference` of the stand-in's Bible
    with an optional `confidence` and `match_kind`) go to the console's socket in a "scripture"
    message with `transcript`; in broadcast mode "auto" the first strong verse (match kind "direct",
    the default, and confidence at least 0.8) becomes the Program unless it is already, and reaches
    the displays as an override does."""
    body = await json_object(request)
    given = body.get("verses")
    if not isinstance(given, list) or not all(isinstance(v, dict) and isinstance(v.get("reference"), str) for v in given):
        raise HTTPException(400, "verses must be a list of objects with a reference")
    translation = store(request).session(session_id).translation
    verses = []
    for v in given:
        verse = console_routes.reference_verses(v["reference"], translation)[0]
        verse = {**verse, **{k: v[k] for k in ("confidence", "match_kind") if k in v}}
        if "confidence" not in v:
            verse.pop("confidence", None)
        verses.append(verse)
    message = {"type": "scripture", "verses": verses, "transcript": str(body.get("transcript", "")),
               "timestamp": time.time(), "detection_latency_ms": 120}
    sent = await hub(request).send(session_id, message, kind=STREAM)
    strong = [v for v in verses if v.get("match_kind", "direct") == "direct" and (v.get("confidence") or 0) >= 0.8]
    console = console_routes.console_state(request.app.state)
    if strong:
        console["passage"][session_id] = strong
    program = console["program"].get(session_id)
    went_live = None
    if strong and store(request).session(session_id).broadcast_auto and (program or {}).get("canonical") != strong[0]["canonical"]:
        await console_routes.put_on_air(request, session_id, [strong[0]])
        went_live = strong[0]["reference"]
    return {"sent": sent, "program": went_live}


@router.post("/advance/{session_id}")
async def advance(session_id: str, request: Request):
    """The service steps through its passage (the strong verses of its last detection, or of a
    translation change): the verse at `index` becomes the Program and reaches the displays as an
    override does; the console's sockets get "display_verse_advance". `{"program"}`: the reference
    put on air, or null when the index lies outside the passage."""
    index = (await json_object(request)).get("index")
    if isinstance(index, bool) or not isinstance(index, int):
        raise HTTPException(400, "index must be an integer")
    passage = console_routes.console_state(request.app.state)["passage"].get(session_id) or []
    if not 0 <= index < len(passage):
        return {"program": None}
    await console_routes.put_on_air(request, session_id, [passage[index]])
    await hub(request).send(session_id, {"type": "display_verse_advance", "verse_index": index}, kind=STREAM)
    return {"program": passage[index]["reference"]}


@router.post("/translation/{session_id}")
async def translation(session_id: str, request: Request):
    """The service switches the session's translation to `code` (every later verse comes in it): its
    Program in that translation goes to the console's sockets and, while the displays show it, to them
    in a "translation_change" message (the emphasis stays). `{"program"}`: the reference, or null
    without a Program."""
    code = (await json_object(request)).get("code")
    if not isinstance(code, str) or not code.strip():
        raise HTTPException(400, "code is required")
    store(request).session(session_id).translation = code
    console = console_routes.console_state(request.app.state)
    program = console["program"].get(session_id)
    if not program:
        return {"program": None}
    verse = console_routes.verse_in(program, code)
    console["program"][session_id] = verse
    console["verses"][session_id] = console["passage"][session_id] = [verse]
    message = {"type": "translation_change", "code": code, "name": code.upper(), "updated_verses": [verse]}
    await hub(request).send(session_id, message, kind=STREAM)
    if console["output_live"].get(session_id) is not False:
        await hub(request).send(session_id, message, kind=DISPLAY)
    return {"program": verse["reference"]}


@router.post("/restart")
async def restart(request: Request):
    """A service that restarted, as the pages see it: every socket is cut without a close frame and
    what the consoles told the service (Program, output, emphasis, banner) is forgotten; the sessions
    themselves (their translation among them) stay, as the state file keeps them across a real restart."""
    if hasattr(request.app.state, "console"):
        del request.app.state.console
    dropped = 0
    for session_id in hub(request).sessions():
        dropped += await hub(request).drop(session_id)
    return {"dropped": dropped}


def _target(body: dict) -> Optional[str]:
    target = body.get("target", "all")
    if target not in ("all", STREAM, DISPLAY):
        raise HTTPException(400, "target must be all, stream or display")
    return None if target == "all" else target


@router.post("/push/{session_id}")
async def push(session_id: str, request: Request):
    """Sends `message` (any JSON value) to the session's sockets."""
    body = await json_object(request)
    if "message" not in body:
        raise HTTPException(400, "message is required")
    sent = await hub(request).send(session_id, body["message"], kind=_target(body),
                                   channel=body.get("channel"))
    return {"sent": sent}


@router.post("/drop/{session_id}")
async def drop(session_id: str, request: Request):
    """Cuts the session's sockets without a close frame, as a lost network would; answers once
    their handlers have ended."""
    return {"dropped": await hub(request).drop(session_id, kind=_target(await json_object(request)))}


# Close codes a server may send in a close frame (1004 to 1006 and 1015 are reserved).
def _close_code(value: Any) -> int:
    if isinstance(value, bool) or not isinstance(value, int) or not (
            1000 <= value <= 1014 and value not in (1004, 1005, 1006) or 3000 <= value <= 4999):
        raise HTTPException(400, "code must be a close code a server may send (1000-1003, 1007-1014, 3000-4999)")
    return value


@router.post("/close/{session_id}")
async def close(session_id: str, request: Request):
    """Closes the session's sockets cleanly: a close frame with `code` (1000) and `reason`."""
    body = await json_object(request)
    reason = body.get("reason", "")
    if not isinstance(reason, str) or len(reason.encode()) > 123:
        raise HTTPException(400, "reason must be text of at most 123 bytes")
    closed = await hub(request).close(session_id, kind=_target(body), code=_close_code(body.get("code", 1000)),
                                      reason=reason)
    return {"closed": closed}


@router.post("/refuse/{session_id}")
async def refuse(session_id: str, request: Request):
    """From now on accepts the session's sockets of `target` and closes each at once with `code`
    (1000), as a service that ended the session or took another host would; until cleared. With
    `greet`, each is first sent the "ready" status a console's socket is greeted with."""
    body = await json_object(request)
    code = _close_code(body.get("code", 1000))
    greet = body.get("greet", False)
    if not isinstance(greet, bool):
        raise HTTPException(400, "greet must be true or false")
    kinds = (STREAM, DISPLAY) if _target(body) is None else (_target(body),)
    for kind in kinds:
        _hooks(request).refusals[(session_id, kind)] = (code, greet)
    return {"ok": True}


@router.delete("/refuse/{session_id}")
def stop_refusing(session_id: str, request: Request):
    refusals = _hooks(request).refusals
    for key in [k for k in refusals if k[0] == session_id]:
        del refusals[key]
    return {"ok": True}


@router.post("/quiet/{session_id}")
def quiet(session_id: str, request: Request):
    """From now on the session's new display sockets are sent nothing as they open (not the state
    a display is otherwise told), as a service in a quiet stretch that greets no display; until
    cleared."""
    _hooks(request).quiet.add(session_id)
    return {"ok": True}


@router.delete("/quiet/{session_id}")
def stop_quiet(session_id: str, request: Request):
    _hooks(request).quiet.discard(session_id)
    return {"ok": True}


def quiet_on_open(app_state: Any, session_id: str) -> bool:
    """Whether a display socket of the session opening now is sent nothing (always False without the hooks)."""
    hooks = getattr(app_state, "hooks", None)
    return hooks is not None and session_id in hooks.quiet


def refusal(app_state: Any, session_id: str, kind: str) -> Optional[tuple]:
    """(close code, greet) of a refused socket, or None (always None without the hooks)."""
    hooks = getattr(app_state, "hooks", None)
    return None if hooks is None else hooks.refusals.get((session_id, kind))


@router.get("/sockets/{session_id}")
def sockets(session_id: str, request: Request):
    """The session's open sockets: "display" counts the display pages, "console_feeds" the consoles'
    own display feeds (display sockets too, told the same)."""
    return {**hub(request).counts(session_id),
            "audio_frames": request.app.state.audio_frames.get(session_id, 0)}


@router.get("/session/{session_id}")
def session_state(session_id: str, request: Request):
    """What the service holds for a session (the posts of cues, commands, mode and themes)."""
    s = store(request).session(session_id)
    return {"api_key": s.api_key, "share_enabled": s.share_enabled, "program_theme": s.program_theme,
            "cues": s.cues, "voice_commands": s.voice_commands, "broadcast_auto": s.broadcast_auto,
            "channels": [c.to_json() | {"part_index": c.part_index, "part_count": c.part_count}
                         for c in s.channels.values()]}


@router.post("/channel-part/{session_id}/{channel_id}")
async def set_channel_part(session_id: str, channel_id: str, request: Request):
    """Sets the portion state that the part endpoint steps through."""
    channel = store(request).session(session_id).channels.get(channel_id)
    if channel is None:
        raise HTTPException(404, "No such output")
    body = await json_object(request)
    channel.part_index = int(body.get("index", 0))
    channel.part_count = int(body.get("count", 1))
    return {"part_index": channel.part_index, "part_count": channel.part_count}


@router.post("/download/{name}")
async def download_seconds(name: str, request: Request):
    """How long a simulated download takes ("models" or a pack id); {"seconds": null} for the usual."""
    body = await json_object(request)
    seconds = body.get("seconds")
    if seconds is not None and (not isinstance(seconds, (int, float)) or isinstance(seconds, bool) or seconds < 0):
        raise HTTPException(status_code=400, detail="seconds must be a number of at least 0, or null")
    download = settings_routes._state(request).models if name == "models" else settings_routes._pack(request, name)
    download.seconds = None if seconds is None else float(seconds)
    return {"seconds": download.seconds}


@router.post("/reset")
def reset(request: Request):
    """Forgets every session, asset, logged request and forced failure."""
    store(request).reset()
    _hooks(request).requests.clear()
    _hooks(request).failures.clear()
    _hooks(request).release()
    _hooks(request).refusals.clear()
    _hooks(request).quiet.clear()
    request.app.state.audio_frames.clear()
    return {"ok": True}
