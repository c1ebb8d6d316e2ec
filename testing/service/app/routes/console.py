"""What the live console calls beyond the shared endpoints: transcription engines, voices, verse
overrides and steps, clearing and blanking the display, emphasis, the alert banner, session
reset, and a small Bible (metadata and ranges). All state is in memory.

The displays show what the console told the service: the Program verse while the output is live
(before any switch it is), nothing while it is off, with the emphasis on it. Every change of the
Program, the output or the emphasis reaches the open displays at once; a verse put on air while the
output is off changes the Program only, and switching the output on shows it. A new Program has no
emphasis, as a display drops it with each new verse. A display socket that opens is sent the current
state (see `display_state`); a service that was told nothing (just started) sends it nothing, so the
page keeps what it showed. Verses come in the session's translation. A session reset starts the
detection state over (the passage an advance steps through) and leaves what is on air alone."""

from __future__ import annotations

import re
import time
from typing import Iterator, List, Optional

from fastapi import APIRouter, HTTPException, Request

from ..deps import controlled_session, hub, json_object, store
from ..sockets import DISPLAY
from . import settings as settings_routes

router = APIRouter()

# A few books with their true chapter and verse counts; verses without text here get a stand-in text.
BOOKS = [
    ("Genesis", "GEN", [31, 25, 24]),
    ("Psalms", "PSA", [6, 12, 8] + [0] * 19 + [31, 6]),
    ("John", "JHN", [51, 25, 36]),
    ("Romans", "ROM", [32, 29, 31, 25, 21, 23, 25, 39]),
]
TEXTS = {
    "GEN:1:1": "In the beginning God created the heaven and the earth.",
    "GEN:1:2": "And the earth was without form, and void; and darkness was upon the face of the deep.",
    "GEN:1:3": "And God said, Let there be light: and there was light.",
    "PSA:23:1": "The LORD is my shepherd; I shall not want.",
    "JHN:3:16": "For God so loved the world, that he gave his only begotten Son, that whosoever "
                "believeth in him should not perish, but have everlasting life.",
    "JHN:3:17": "For God sent not his Son into the world to condemn the world; but that the world "
                "through him might be saved.",
    "ROM:8:28": "And we know that all things work together for good to them that love God, to them "
                "who are the called according to his purpose.",
    "ROM:8:29": "For whom he did foreknow, he also did predestinate to be conformed to the image of "
                "his Son, that he might be the firstborn among many brethren.",
}
# The service's own default is the on-device engine, which this install lacks, so the console runs on
# the cloud engine and the settings tell the operator why.
ENGINES = [
    {"id": "deepgram_streaming", "label": "Deepgram Streaming", "ready": True,
     "engine_installed": True, "requires_key": False, "is_default": False, "local": False},
    {"id": "faster", "label": "Faster-Whisper", "ready": False, "engine_installed": False,
     "requires_key": False, "is_default": True, "local": True},
]
DEFAULT_ENGINE = "faster"
VOICES = ["af_heart", "af_bella", "am_michael", "bf_emma"]


def _book(name_or_code: str):
    key = name_or_code.strip().lower()
    for name, code, chapters in BOOKS:
        if key in (name.lower(), code.lower()):
            return name, code, chapters
    return None


def _verse(name_or_code: str, chapter: int, number: int, translation: str = "kjv") -> Optional[dict]:
    book = _book(name_or_code)
    if book is None:
        return None
    name, code, chapters = book
    if not (1 <= chapter <= len(chapters)) or not (1 <= number <= chapters[chapter - 1]):
        return None
    canonical = f"{code}:{chapter}:{number}"
    text = TEXTS.get(canonical, f"{name} {chapter}:{number} (stand-in text).")
    if translation.lower() != "kjv":
        text = f"[{translation.upper()}] {text}"
    return {"reference": f"{name} {chapter}:{number}", "canonical": canonical, "book": name,
            "chapter": chapter, "verse": number, "text": text, "confidence": 1.0,
            "match_kind": "direct"}


REFERENCE = re.compile(r"^\s*(.+?)\s+(\d+):(\d+)(?:\s*-\s*(\d+))?\s*$")


def console_state(app_state) -> dict:
    """Per session, once told: the output switch, the emphasis, the banner (None once cleared), the
    Program verse (the first verse on air; None once cleared), the verses put on air with it, and the
    passage an advance steps through (the strong verses of the last detection, or a translation's)."""
    if not hasattr(app_state, "console"):
        app_state.console = {"output_live": {}, "highlight": {}, "banner": {}, "program": {}, "verses": {},
                             "passage": {}}
    return app_state.console


def _console(request: Request) -> dict:
    return console_state(request.app.state)


def _shown(console: dict, session_id: str) -> Optional[List[dict]]:
    """The verses the displays show: the Program's while the output is live, else none."""
    verses = console["verses"].get(session_id)
    return verses if verses and console["output_live"].get(session_id) is not False else None


def _program_messages(console: dict, session_id: str) -> List[dict]:
    """What the displays show of the Program: its verses with the emphasis on them, or a clear."""
    verses = _shown(console, session_id)
    if not verses:
        return [{"type": "display_clear"}]
    messages = [{"type": "scripture", "verses": verses, "transcript": "", "timestamp": time.time(),
                 "detection_latency_ms": 0}]
    ranges = console["highlight"].get(session_id)
    if ranges:
        messages.append({"type": "verse_highlight", "highlight": ranges})
    return messages


async def _tell_displays(request: Request, session_id: str) -> None:
    console = _console(request)
    for message in _program_messages(console, session_id):
        await hub(request).send(session_id, message, kind=DISPLAY)


def verse_in(verse: dict, translation: str) -> Optional[dict]:
    """The same verse in another translation."""
    return _verse(verse["book"], verse["chapter"], verse["verse"], translation)


def _set_program(console: dict, session_id: str, verses: Optional[List[dict]]) -> None:
    """A new Program (None: none); its emphasis starts empty."""
    console["program"][session_id] = verses[0] if verses else None
    console["verses"][session_id] = verses or None
    console["highlight"][session_id] = []


def display_state(app_state, session_id: str) -> Iterator[dict]:
    """What a display socket that opens is sent: the Program verse with its emphasis while the output
    is live (else a clear), the Program theme when one was set, and the banner (or its clear). What
    the service was never told it sends nothing of. Each message is made when it is asked for, from
    the state at that moment."""
    console = console_state(app_state)
    if session_id in console["program"] or session_id in console["output_live"]:
        yield from _program_messages(console, session_id)
    session = app_state.store.sessions.get(session_id)
    if session is not None and session.program_theme is not None:
        yield {"type": "theme", "theme": session.program_theme}
    if session_id in console["banner"]:
        yield console["banner"][session_id] or {"type": "display_banner_clear"}


def reference_verses(reference: str, translation: str = "kjv") -> List[dict]:
    """The verses a reference names ("John 3:16", "John 3:16-17") in a translation; 404 when it names none."""
    match = REFERENCE.match(reference)
    if not match:
        raise HTTPException(404, f"Could not read reference {reference!r}")
    book, chapter, first = match.group(1), int(match.group(2)), int(match.group(3))
    last = int(match.group(4) or first)
    verses = [v for n in range(first, last + 1) if (v := _verse(book, chapter, n, translation))]
    if not verses:
        raise HTTPException(404, f"Verse not found: {reference}")
    return verses


async def put_on_air(request: Request, session_id: str, verses: List[dict]) -> None:
    """The verses become the Program; the displays show them while the output is live."""
    console = _console(request)
    _set_program(console, session_id, verses)
    if _shown(console, session_id):
        await _tell_displays(request, session_id)


@router.get("/api/asr/backends")
def asr_backends():
    return {"backends": ENGINES, "default": DEFAULT_ENGINE}


@router.get("/api/tts/voices")
def tts_voices(request: Request):
    """Service voices exist once both downloads of the settings' voice installer are complete."""
    ready = settings_routes.voice_installed(request)
    return {"available": ready, "voices": VOICES if ready else [],
            "current_voice": VOICES[0] if ready else None}


@router.get("/api/scripture/metadata")
def metadata():
    return {"books": [{"name": n, "code": c, "chapters": [{"number": i + 1, "verses": v}
                                                          for i, v in enumerate(ch)]}
                      for n, c, ch in BOOKS]}


@router.get("/api/scripture/range/{book}/{chapter}/{start}/{end}")
def verse_range(book: str, chapter: int, start: int, end: int, translation: str = "kjv"):
    verses = [v for n in range(start, end + 1) if (v := _verse(book, chapter, n, translation))]
    if not verses:
        raise HTTPException(404, "No verses in that range")
    return verses


@router.post("/api/scripture/override/{session_id}")
async def override(session_id: str, request: Request):
    body = await json_object(request)
    reference = body.get("reference")
    if not isinstance(reference, str) or not reference.strip():
        raise HTTPException(400, "reference is required")
    verses = reference_verses(reference, store(request).session(session_id).translation)
    await put_on_air(request, session_id, verses)
    return {"verses": verses, "override": bool(body.get("override"))}


@router.post("/api/scripture/clear/{session_id}")
async def clear(session_id: str, request: Request):
    _set_program(_console(request), session_id, None)
    await _tell_displays(request, session_id)
    return {"ok": True}


@router.post("/api/scripture/reset/{session_id}")
async def reset(session_id: str, request: Request):
    """The detection state starts over (the next sermon): the passage is forgotten; the Program, the
    output and the emphasis stay as they are, so the displays are told nothing."""
    _console(request)["passage"].pop(session_id, None)
    return {"ok": True}


@router.post("/api/control/{session_id}/output/{state}")
async def output(session_id: str, state: str, request: Request):
    controlled_session(request, session_id)
    if state not in ("on", "off"):
        raise HTTPException(404, "output is on or off")
    _console(request)["output_live"][session_id] = state == "on"
    # Off blanks the displays; on shows the Program verse again, with its emphasis.
    await _tell_displays(request, session_id)
    return {"ok": True, "live": state == "on"}


@router.post("/api/scripture/highlight/{session_id}")
async def highlight(session_id: str, request: Request):
    ranges = (await json_object(request)).get("ranges")
    if not isinstance(ranges, list):
        raise HTTPException(400, "ranges must be a list")
    console = _console(request)
    console["highlight"][session_id] = ranges
    if _shown(console, session_id):
        await hub(request).send(session_id, {"type": "verse_highlight", "highlight": ranges}, kind=DISPLAY)
    return {"ok": True}


@router.post("/api/scripture/banner/{session_id}")
async def banner(session_id: str, request: Request):
    body = await json_object(request)
    if not isinstance(body.get("text"), str) or not body["text"].strip():
        raise HTTPException(400, "text is required")
    message = {"type": "display_banner", "text": body["text"],
               "background": body.get("background", "#dc2626"),
               "scroll_speed": body.get("scroll_speed", 60), "scroll_count": body.get("scroll_count", 3)}
    _console(request)["banner"][session_id] = message
    await hub(request).send(session_id, message, kind=DISPLAY)
    return {"ok": True}


@router.post("/api/scripture/banner/{session_id}/clear")
async def banner_clear(session_id: str, request: Request):
    _console(request)["banner"][session_id] = None
    await hub(request).send(session_id, {"type": "display_banner_clear"}, kind=DISPLAY)
    return {"ok": True}
