"""Control endpoints of a session: its key, output channels, network share, theme propagation
and the virtual camera's status. All but the key need the session's X-API-Key."""

from __future__ import annotations

from typing import Optional

from fastapi import APIRouter, HTTPException, Request, Response

from ..deps import controlled_session, hub, json_object, store
from ..sockets import DISPLAY
from ..state import CHANNEL_FIELDS, CHANNEL_TYPES, DEFAULT_CHANNEL_ID, MAX_CHANNELS, Channel, Session

router = APIRouter(prefix="/api/control/{session_id}")


def _channel(session: Session, channel_id: str) -> Channel:
    channel = session.channels.get(channel_id)
    if channel is None:
        raise HTTPException(404, f"No output {channel_id!r}")
    return channel


async def _push_channel_theme(request: Request, session_id: str, channel: Channel,
                              theme: Optional[dict] = None) -> None:
    """Tells the channel's display sockets its theme (its own unless another is given)."""
    await hub(request).send(session_id, {
        "type": "channel_theme", "channel_id": channel.id,
        "theme": channel.theme if theme is None else theme,
        "send_background": channel.send_background,
    }, kind=DISPLAY, channel=channel.id)


@router.get("/key")
def control_key(session_id: str, request: Request):
    return {"api_key": store(request).session(session_id).api_key}


@router.get("/channels")
def list_channels(session_id: str, request: Request):
    session = controlled_session(request, session_id)
    return {"channels": [c.to_json() for c in session.channels.values()],
            "max_channels": MAX_CHANNELS}


@router.post("/channels")
async def create_channel(session_id: str, request: Request):
    session = controlled_session(request, session_id)
    body = await json_object(request)
    name = body.get("name")
    if not isinstance(name, str) or not name.strip():
        raise HTTPException(400, "An output needs a name")
    if body.get("type") not in CHANNEL_TYPES:
        raise HTTPException(400, f"Unknown output type {body.get('type')!r}")
    if len(session.visible_channels()) >= MAX_CHANNELS:
        raise HTTPException(400, f"You can have at most {MAX_CHANNELS} outputs")
    channel = Channel(
        id=session.new_channel_id(), name=name.strip(), type=body["type"],
        theme_id=body.get("theme_id"), theme=body.get("theme"),
        source_name=body.get("source_name"), enabled=bool(body.get("enabled", False)))
    session.channels[channel.id] = channel
    return {"channel": channel.to_json()}


@router.patch("/channels/{channel_id}")
async def update_channel(session_id: str, channel_id: str, request: Request):
    session = controlled_session(request, session_id)
    channel = _channel(session, channel_id)
    body = await json_object(request)
    if "name" in body and (not isinstance(body["name"], str) or not body["name"].strip()):
        raise HTTPException(400, "An output needs a name")
    for key in CHANNEL_FIELDS:
        if key in body:
            setattr(channel, key, body[key].strip() if key == "name" else body[key])
    if any(k in body for k in ("theme_id", "theme", "send_background")):
        await _push_channel_theme(request, session_id, channel)
    return {"channel": channel.to_json()}


@router.delete("/channels/{channel_id}")
def delete_channel(session_id: str, channel_id: str, request: Request):
    session = controlled_session(request, session_id)
    if channel_id == DEFAULT_CHANNEL_ID:
        raise HTTPException(400, "The default output cannot be removed")
    _channel(session, channel_id)
    del session.channels[channel_id]
    return Response(status_code=204)


@router.post("/channels/{channel_id}/part")
async def step_channel_part(session_id: str, channel_id: str, request: Request):
    session = controlled_session(request, session_id)
    channel = _channel(session, channel_id)
    delta = (await json_object(request)).get("delta")
    if delta not in (1, -1):
        raise HTTPException(400, "delta must be 1 or -1")
    channel.part_index = min(max(channel.part_index + delta, 0), max(channel.part_count - 1, 0))
    await hub(request).send(session_id, {
        "type": "channel_verse_part", "channel_id": channel.id,
        "part_index": channel.part_index, "part_count": channel.part_count, "text": "",
    })
    return {"part_index": channel.part_index, "part_count": channel.part_count}


def _share(request: Request, session: Session) -> dict:
    return {"enabled": session.share_enabled, "url_base": str(request.base_url).rstrip("/")}


@router.get("/share")
def get_share(session_id: str, request: Request):
    return _share(request, controlled_session(request, session_id))


@router.post("/share/{action}")
def set_share(session_id: str, action: str, request: Request):
    session = controlled_session(request, session_id)
    if action not in ("enable", "disable"):
        raise HTTPException(404, "Not Found")
    session.share_enabled = action == "enable"
    return _share(request, session)


@router.post("/themes/propagate")
async def propagate_theme(session_id: str, request: Request):
    """Gives a saved theme to the channels that use it and, for the Program theme, to the
    channels that follow the Program."""
    session = controlled_session(request, session_id)
    body = await json_object(request)
    preset = body.get("preset")
    if not isinstance(preset, dict) or not preset.get("id"):
        raise HTTPException(400, "preset with an id is required")
    updated, followed = [], []
    for channel in session.visible_channels():
        if channel.theme_id == preset["id"]:
            channel.theme = preset
            updated.append(channel.id)
            await _push_channel_theme(request, session_id, channel)
        elif channel.theme_id is None and body.get("is_program") is True:
            followed.append(channel.id)
            await _push_channel_theme(request, session_id, channel, preset)
    return {"updated": updated, "followed": followed}


@router.get("/virtualcam/status")
def virtualcam_status(session_id: str, request: Request):
    controlled_session(request, session_id)
    return {"available": True, "registered": False, "device_name": "Veltrane Virtual Camera"}
