"""Stored sermons: saving from the console, the library's list and detail, AI outline and quotes
(made up from the transcript here), keeping auto-saved sermons and deleting them. With the test
hooks on, the library starts with a few seeded sermons and `/__test__/sermons` replaces them."""

from __future__ import annotations

import copy
import re
import time
import uuid
from typing import Any, Dict, List

from fastapi import APIRouter, HTTPException, Request, Response

from ..deps import json_object

router = APIRouter()

SUMMARY_FIELDS = ("id", "title", "preacher", "started_at", "created_at", "scripture_count",
                  "duration_s", "auto_saved")


def _sermons(request: Request) -> Dict[str, Dict[str, Any]]:
    return sermon_store(request.app.state)


def sermon_store(state) -> Dict[str, Dict[str, Any]]:
    if not hasattr(state, "sermons"):
        state.sermons = {}
        if state.knobs.test_hooks:
            for record in seed_sermons():
                state.sermons[record["id"]] = record
    return state.sermons


def _sermon(request: Request, sermon_id: str) -> Dict[str, Any]:
    sermon = _sermons(request).get(sermon_id)
    if sermon is None:
        raise HTTPException(404, "Sermon not found")
    return sermon


def _summary(sermon: Dict[str, Any]) -> Dict[str, Any]:
    return {key: sermon.get(key) for key in SUMMARY_FIELDS}


def _when(sermon: Dict[str, Any]) -> float:
    return sermon.get("started_at") or sermon.get("created_at") or 0


def _number(value: Any) -> Any:
    return value if isinstance(value, (int, float)) and not isinstance(value, bool) else None


def _record(sermon_id: str, body: Dict[str, Any]) -> Dict[str, Any]:
    """A stored sermon from the console's save body."""
    scriptures = body.get("scriptures") if isinstance(body.get("scriptures"), list) else []
    started, ended = _number(body.get("started_at")), _number(body.get("ended_at"))
    duration = ended - started if started is not None and ended is not None and ended > started else None
    return {
        "id": sermon_id,
        "title": str(body.get("title") or ""),
        "preacher": str(body.get("preacher") or ""),
        "started_at": started,
        "created_at": time.time(),
        "scripture_count": len(scriptures),
        "duration_s": duration,
        "auto_saved": bool(body.get("auto_saved")),
        "translation": body.get("translation") if isinstance(body.get("translation"), str) else None,
        "transcript": str(body.get("transcript") or ""),
        "transcript_segments": body.get("transcript_segments"),
        "scriptures": scriptures,
        "quotes": [],
        "outline": None,
    }


@router.get("/api/sermons")
async def list_sermons(request: Request):
    sermons = sorted(_sermons(request).values(), key=_when, reverse=True)
    return {"sermons": [_summary(s) for s in sermons]}


@router.get("/api/sermons/{sermon_id}")
async def get_sermon(sermon_id: str, request: Request):
    return _sermon(request, sermon_id)


@router.post("/api/sermons/{sermon_id}")
async def save_sermon(sermon_id: str, request: Request):
    record = _record(sermon_id, await json_object(request))
    _sermons(request)[sermon_id] = record
    return _summary(record)


def _sentences(transcript: str) -> List[str]:
    return [s.strip() for s in re.split(r"(?<=[.!?])\s+", transcript) if len(s.split()) >= 4]


@router.post("/api/sermons/{sermon_id}/outline")
async def generate_outline(sermon_id: str, request: Request):
    sermon = _sermon(request, sermon_id)
    points = _sentences(sermon["transcript"])[:5] or ["The message had no transcript to outline."]
    lines = [f"# {sermon['title'] or 'Sermon outline'}", "", "## Main points", ""]
    lines += [f"- {p}" for p in points]
    sermon["outline"] = {"outline_md": "\n".join(lines)}
    return {"ok": True, "outline": sermon["outline"]}


@router.post("/api/sermons/{sermon_id}/quotes")
async def generate_quotes(sermon_id: str, request: Request):
    sermon = _sermon(request, sermon_id)
    picked = sorted(dict.fromkeys(_sentences(sermon["transcript"])), key=len, reverse=True)[:4]
    sermon["quotes"] = [{"id": uuid.uuid4().hex[:8], "quote_text": q, "context": None} for q in picked]
    return {"ok": True, "quotes": sermon["quotes"]}


@router.post("/api/sermons/{sermon_id}/confirm")
async def confirm_sermon(sermon_id: str, request: Request):
    _sermon(request, sermon_id)["auto_saved"] = False
    return {"ok": True}


@router.delete("/api/sermons/{sermon_id}")
async def delete_sermon(sermon_id: str, request: Request):
    _sermon(request, sermon_id)
    del _sermons(request)[sermon_id]
    return Response(status_code=204)


def _hooks_only(request: Request) -> None:
    if not request.app.state.knobs.test_hooks:
        raise HTTPException(404, "Not Found")


@router.put("/__test__/sermons")
async def replace_sermons(request: Request):
    """Body {sermons: [stored sermon, ...]}: the library holds exactly these afterwards."""
    _hooks_only(request)
    given = (await json_object(request)).get("sermons")
    if not isinstance(given, list) or not all(isinstance(s, dict) and "id" in s for s in given):
        raise HTTPException(400, "sermons must be a list of objects with an id")
    store = _sermons(request)
    store.clear()
    for sermon in given:
        record = {"quotes": [], "outline": None, "transcript": "", "preacher": "", "auto_saved": False,
                  "scripture_count": len(sermon.get("scriptures") or []), "created_at": time.time(),
                  **sermon}
        store[str(record["id"])] = record
    return {"count": len(store)}


@router.post("/__test__/sermons/seed")
async def reseed_sermons(request: Request):
    """Puts the seeded sermons back, as the service started with them."""
    _hooks_only(request)
    store = _sermons(request)
    store.clear()
    for record in seed_sermons():
        store[record["id"]] = record
    return {"count": len(store)}


# --- seeded sermons -------------------------------------------------------------------------

_GRACE_TRANSCRIPT = (
    "Good morning, church. Turn with me to Romans chapter eight. "
    "And we know that all things work together for good to them that love God. "
    "Paul does not say that all things are good; he says that God works in all things. "
    "Grace is not a reward for the strong, it is a rope thrown to the drowning. "
    "Go back with me to the very beginning, Genesis one, in the beginning God created. "
    "The God who spoke light into darkness is the same God who speaks into your Monday morning. "
    "For God so loved the world that he gave his only begotten Son. "
    "You are not held by your grip on God, you are held by his grip on you."
)

_GRACE_OUTLINE = """# Grace That Holds

## 1. The promise (Romans 8:28)
- God works **in** all things, not that all things are good
- The promise is for *those who love God*

## 2. The God who begins
> In the beginning God created the heaven and the earth.

1. He speaks light into darkness
2. He speaks into your week

---

Closing: you are held by **his** grip, not yours.
"""

_SABBATH_WORDS = (
    "Rest is not the reward at the end of our work but the ground we work from. "
    "When God rested on the seventh day he was not tired, he was delighted. "
    "Jesus said come to me all you who are weary and burdened and I will give you rest. "
    "We live in a world that measures us by output and efficiency and speed. "
    "But the Sabbath tells a different story about who we are and whose we are. "
    "Take my yoke upon you and learn from me, for I am gentle and humble in heart. "
)


def seed_sermons() -> List[Dict[str, Any]]:
    """Three sermons: a kept one with outline and quotes, an auto-saved one long enough for the AI to
    run on its own, and a short one without either."""
    day = 86400
    base = 1796551200  # Sunday 6 December 2026, 10:00 UTC
    grace = {
        "id": "SEEDAA:1",
        "title": "Grace That Holds",
        "preacher": "Pastor Ruth Adeyemi",
        "started_at": base,
        "created_at": base + 2900,
        "duration_s": 2843.4,
        "auto_saved": False,
        "translation": "kjv",
        "transcript": _GRACE_TRANSCRIPT,
        "scriptures": [
            {"reference": "Romans 8:28", "canonical": "ROM:8:28",
             "text": "And we know that all things work together for good to them that love God.",
             "detected_at_ms": 12000},
            {"reference": "Romans 8:29", "canonical": "ROM:8:29",
             "text": "For whom he did foreknow, he also did predestinate.", "detected_at_ms": 15000},
            {"reference": "Romans 8:28", "canonical": "ROM:8:28",
             "text": "And we know that all things work together for good.", "detected_at_ms": 40000},
            {"reference": "Genesis 1:1", "canonical": "GEN:1:1",
             "text": "In the beginning God created the heaven and the earth.", "detected_at_ms": 61000},
            {"reference": "John 3:16", "canonical": "JHN:3:16",
             "text": "For God so loved the world, that he gave his only begotten Son.",
             "detected_at_ms": 90000},
        ],
        "quotes": [
            {"id": "q1", "quote_text": "Grace is not a reward for the strong, it is a rope thrown to the drowning.",
             "context": "On Romans 8"},
            {"id": "q2", "quote_text": "You are not held by your grip on God, you are held by his grip on you."},
        ],
        "outline": {"outline_md": _GRACE_OUTLINE},
    }
    sabbath = {
        "id": "SEEDBB:1",
        "title": "Sermon — Nov 29, 2026",
        "preacher": "",
        "started_at": base - 7 * day,
        "created_at": base - 7 * day + 3600,
        "duration_s": 59.6,
        "auto_saved": True,
        "translation": "niv",
        "transcript": _SABBATH_WORDS * 3,
        "scriptures": [
            {"reference": "Matthew 11:28", "canonical": "MAT:11:28",
             "text": "Come to me, all you who are weary and burdened, and I will give you rest.",
             "detected_at_ms": 30000},
            {"reference": "Matthew 11:29–30", "canonical": "MAT:11:29-30",
             "text": "Take my yoke upon you and learn from me.", "detected_at_ms": 52000},
        ],
        "quotes": [],
        "outline": None,
    }
    light = {
        "id": "SEEDCC:2",
        "title": "Walking in the Light",
        "preacher": "Elder Tomas Brenner",
        "started_at": None,
        "created_at": base - 14 * day,
        "duration_s": None,
        "auto_saved": False,
        "translation": None,
        "transcript": "If we walk in the light, as he is in the light, we have fellowship with one another.",
        "scriptures": [],
        "quotes": [],
        "outline": None,
    }
    sermons = [grace, sabbath, light]
    for s in sermons:
        s["scripture_count"] = len(s["scriptures"])
    return copy.deepcopy(sermons)
