"""Calls of the console's panels: translations and a session's translation, scripture search,
the local speech-engine installer and activation, and the AI sermon-title suggestion. Installs
are simulated and advance one step per status poll. All state is in memory."""

from __future__ import annotations

import re
from typing import Dict, List

from fastapi import APIRouter, HTTPException, Request

from ..deps import json_object
from . import console

router = APIRouter()

TRANSLATIONS = [
    {"code": "kjv", "name": "King James Version", "year": "1611", "language": "en",
     "is_public_domain": True, "license": None},
    {"code": "web", "name": "World English Bible", "year": "2000", "language": "en",
     "is_public_domain": True, "license": None},
    {"code": "asv", "name": "American Standard Version", "year": "1901", "language": "en",
     "is_public_domain": True, "license": None},
    # Listed but refused on switching: the licensed path the console must survive.
    {"code": "lic", "name": "Licensed Example Version", "year": "2020", "language": "en",
     "is_public_domain": False, "license": "Licence key required"},
]

# Psalm 23 in full (public domain), so the Reader has a whole chapter of real text.
PSALM_23 = [
    "The LORD is my shepherd; I shall not want.",
    "He maketh me to lie down in green pastures: he leadeth me beside the still waters.",
    "He restoreth my soul: he leadeth me in the paths of righteousness for his name's sake.",
    "Yea, though I walk through the valley of the shadow of death, I will fear no evil: for thou "
    "art with me; thy rod and thy staff they comfort me.",
    "Thou preparest a table before me in the presence of mine enemies: thou anointest my head "
    "with oil; my cup runneth over.",
    "Surely goodness and mercy shall follow me all the days of my life: and I will dwell in the "
    "house of the LORD for ever.",
]
console.TEXTS.update({f"PSA:23:{i + 1}": t for i, t in enumerate(PSALM_23)})

ABBREVIATIONS = {"jn": "John", "gen": "Genesis", "ps": "Psalms", "psalm": "Psalms", "rom": "Romans"}
BOOK_WORDS = re.compile(r"^\s*(.+?)\s*:\s*(\D.*)$")


def _all_verses(book_filter=None, translation="kjv"):
    for name, _code, chapters in console.BOOKS:
        if book_filter and name != book_filter:
            continue
        for chapter, count in enumerate(chapters, start=1):
            for number in range(1, count + 1):
                verse = console._verse(name, chapter, number, translation)
                if verse and "(stand-in text)" not in verse["text"]:
                    yield verse


def _result(verse: dict, kind: str) -> dict:
    return {"reference": verse["reference"], "canonical": verse["canonical"],
            "book_name": verse["book"], "chapter": verse["chapter"], "verse": verse["verse"],
            "text": verse["text"], "match_kind": kind}


def _book_name(part: str):
    book = console._book(part) or console._book(ABBREVIATIONS.get(part.strip().lower(), ""))
    return book[0] if book else None


@router.get("/api/translations")
def translations():
    return TRANSLATIONS


@router.post("/api/session/{session_id}/translation")
async def session_translation(session_id: str, request: Request):
    code = (await json_object(request)).get("code")
    entry = next((t for t in TRANSLATIONS if t["code"] == code), None)
    if entry is None:
        raise HTTPException(404, f"Unknown translation: {code}")
    if not entry["is_public_domain"]:
        raise HTTPException(403, f"{entry['name']} needs a licence key")
    request.app.state.store.session(session_id).translation = code
    return {"ok": True, "code": code}


@router.get("/api/scripture/search")
def search(q: str = "", translation: str = "kjv", limit: int = 10):
    query = q.strip()
    corrected = None
    results: List[dict] = []
    ref = console.REFERENCE.match(query)
    if ref and _book_name(ref.group(1)):
        name = _book_name(ref.group(1))
        if name.lower() != ref.group(1).strip().lower() and console._book(ref.group(1)) is None:
            corrected = f"{name} {query[ref.end(1):].strip()}"
        first = int(ref.group(3))
        last = int(ref.group(4) or first)
        for n in range(first, last + 1):
            verse = console._verse(name, int(ref.group(2)), n, translation)
            if verse:
                results.append(_result(verse, "reference"))
    else:
        words_part, book = query, None
        scoped = BOOK_WORDS.match(query)
        if scoped and _book_name(scoped.group(1)):
            book, words_part = _book_name(scoped.group(1)), scoped.group(2)
        words = [w for w in words_part.lower().split() if len(w) >= 2]
        for verse in _all_verses(book, translation):
            text = verse["text"].lower()
            if words and all(w in text for w in words):
                results.append(_result(verse, "keyword"))
    return {"results": results[:max(1, min(limit, 50))], "corrected_query": corrected}


# ---- local speech-engine weights ------------------------------------------------------------

STEPS = 3


def _install(request: Request) -> Dict:
    state = request.app.state
    if not hasattr(state, "asr_install"):
        state.asr_install = {"state": "idle", "backend_id": None, "bytes_done": 0,
                             "bytes_total": 1_550_000_000, "progress_pct": 0, "files_done": 0,
                             "files_total": 0, "current_file": None, "error": None,
                             "installed": False, "installed_backends": [], "log_lines": []}
    return state.asr_install


@router.get("/api/asr/install/status")
def install_status(request: Request):
    s = _install(request)
    if s["state"] == "downloading":
        s["files_done"] += 1
        s["log_lines"].append(f"fetched file {s['files_done']} of {STEPS}")
        if s["files_done"] >= STEPS:
            s.update(state="complete", installed=True, current_file=None, progress_pct=100,
                     bytes_done=s["bytes_total"])
            s["installed_backends"].append(s["backend_id"])
        else:
            s.update(progress_pct=round(100 * s["files_done"] / STEPS),
                     bytes_done=s["bytes_total"] * s["files_done"] // STEPS,
                     current_file=f"model-{s['files_done'] + 1}.bin")
    return s


@router.post("/api/asr/install")
async def install_start(request: Request):
    backend = (await json_object(request)).get("backend_id")
    s = _install(request)
    if backend not in ("mlx", "faster"):
        s.update(state="failed", error=f"Unknown engine: {backend}")
        return {"started": False}
    s.update(state="downloading", backend_id=backend, files_done=0, files_total=STEPS,
             progress_pct=0, bytes_done=0, error=None, current_file="model-1.bin",
             log_lines=[f"installing {backend}"])
    return {"started": True}


@router.post("/api/asr/install/cancel")
def install_cancel(request: Request):
    s = _install(request)
    cancelled = s["state"] == "downloading"
    if cancelled:
        s.update(state="idle", files_done=0, files_total=0, progress_pct=0, current_file=None)
    return {"cancelled": cancelled}


@router.post("/api/asr/activate")
async def activate(request: Request):
    backend = (await json_object(request)).get("backend_id")
    if backend not in _install(request)["installed_backends"]:
        return {"ready": False, "error": f"{backend} weights are not installed"}
    return {"ready": True, "error": None}


# ---- AI sermon title ------------------------------------------------------------------------

@router.post("/api/sermons/ai/title")
async def sermon_title(request: Request):
    body = await json_object(request)
    scriptures = body.get("scriptures") or []
    if scriptures and isinstance(scriptures[0], dict) and scriptures[0].get("reference"):
        return {"title": f"Reflections on {scriptures[0]['reference']}"}
    words = str(body.get("transcript") or "").split()[:5]
    if not words:
        raise HTTPException(400, "Nothing to title")
    return {"title": " ".join(words).rstrip(".,;:").capitalize()}
