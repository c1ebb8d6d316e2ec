"""Themes as the display pages see them: the Program theme and each channel's theme."""

from __future__ import annotations

from fastapi import APIRouter, Request

from ..deps import hub, json_object, store
from ..sockets import DISPLAY

router = APIRouter(prefix="/api/scripture")


@router.post("/theme/{session_id}")
async def set_program_theme(session_id: str, request: Request):
    theme = await json_object(request)
    store(request).session(session_id).program_theme = theme
    await hub(request).send(session_id, {"type": "theme", "theme": theme}, kind=DISPLAY)
    return {"ok": True}


@router.get("/channel-theme/{session_id}/{channel_id}")
def channel_theme(session_id: str, channel_id: str, request: Request):
    """A channel's own theme, else the Program theme it follows; null when there is none."""
    session = store(request).session(session_id)
    channel = session.channels.get(channel_id)
    theme = session.program_theme
    send_background = True
    if channel is not None:
        send_background = channel.send_background
        if channel.theme_id is not None:
            theme = channel.theme
    return {"channel_id": channel_id, "theme": theme, "send_background": send_background}
