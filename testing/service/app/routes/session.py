"""Per-session settings the console posts: cue phrases, voice commands, broadcast mode."""

from __future__ import annotations

from fastapi import APIRouter, HTTPException, Request

from ..deps import json_object, store

router = APIRouter(prefix="/api/session/{session_id}")


def _list(body: dict, key: str) -> list:
    value = body.get(key, [])
    if not isinstance(value, list):
        raise HTTPException(400, f"{key} must be a list")
    return value


@router.post("/cues")
async def set_cues(session_id: str, request: Request):
    body = await json_object(request)
    cues = {"synonyms": _list(body, "synonyms"), "passages": _list(body, "passages")}
    store(request).session(session_id).cues = cues
    return {"ok": True, **cues}


@router.post("/voice-commands")
async def set_voice_commands(session_id: str, request: Request):
    commands = _list(await json_object(request), "commands")
    store(request).session(session_id).voice_commands = commands
    return {"ok": True, "commands": commands}


@router.post("/broadcast-mode")
async def set_broadcast_mode(session_id: str, request: Request):
    auto = (await json_object(request)).get("auto")
    if not isinstance(auto, bool):
        raise HTTPException(400, "auto must be true or false")
    store(request).session(session_id).broadcast_auto = auto
    return {"ok": True, "auto": auto}
