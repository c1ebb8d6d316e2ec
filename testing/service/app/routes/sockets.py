"""The session WebSockets: "/ws/stream/{session}" for the console and
"/ws/display/{session}?channel=" for display pages."""

from __future__ import annotations

import json
import logging

from fastapi import APIRouter, WebSocket, WebSocketDisconnect

from ..sockets import DISPLAY, STREAM, Client
from .console import display_state

router = APIRouter()
log = logging.getLogger("app")
# The greeting of a console's socket once it is open.
READY = {"type": "status", "status": "ready", "message": "Listening"}


def _hub(ws: WebSocket):
    return ws.app.state.hub


async def _refused(ws: WebSocket, session_id: str, kind: str) -> bool:
    """A socket the test hooks refuse is accepted and closed at once (greeted first when asked)."""
    from ..test_hooks import refusal

    refused = refusal(ws.app.state, session_id, kind)
    if refused is None:
        return False
    code, greet = refused
    if greet:
        await ws.send_json(READY)
    await ws.close(code=code)
    return True


@router.websocket("/ws/stream/{session_id}")
async def stream_socket(ws: WebSocket, session_id: str):
    """The console's socket: audio frames up; pings answered with pongs; "ready" once open."""
    await ws.accept()
    if await _refused(ws, session_id, STREAM):
        return
    hub = _hub(ws)
    client = Client(ws, STREAM)
    hub.add(session_id, client)
    session = ws.app.state.store.session(session_id)
    # The console streams in its translation: the session's verses come in it from now on.
    if ws.query_params.get("translation"):
        session.translation = ws.query_params["translation"]
    await ws.send_json(READY)
    await hub.send(session_id, {"type": "status", "status": "host_connected", "message": ""}, kind=DISPLAY)
    try:
        while True:
            message = await ws.receive()
            if message["type"] == "websocket.disconnect":
                break
            if message.get("bytes") is not None:
                ws.app.state.audio_frames[session_id] = ws.app.state.audio_frames.get(session_id, 0) + 1
                continue
            await _answer_text(ws, message.get("text") or "")
    except WebSocketDisconnect:
        pass
    finally:
        hub.remove(session_id, client)
        try:
            await hub.send(session_id, {"type": "status", "status": "host_disconnected", "message": ""},
                           kind=DISPLAY)
        finally:
            client.ended.set()


async def _answer_text(ws: WebSocket, text: str) -> None:
    try:
        message = json.loads(text)
    except ValueError:
        await ws.send_json({"type": "error", "message": "Message is not JSON", "code": "BAD_MESSAGE"})
        return
    if isinstance(message, dict) and message.get("type") == "ping":
        await ws.send_json({"type": "pong", "t": message.get("t")})


@router.websocket("/ws/display/{session_id}")
async def display_socket(ws: WebSocket, session_id: str):
    """A display page's socket: receives what to show, first the current state; sends nothing."""
    await ws.accept()
    if await _refused(ws, session_id, DISPLAY):
        return
    hub = _hub(ws)
    client = Client(ws, DISPLAY, ws.query_params.get("channel"), feed=ws.query_params.get("feed") == "console")
    # Listed first, so that a change made while the state goes out reaches it after the state.
    hub.add(session_id, client)
    from ..test_hooks import quiet_on_open

    try:
        if not quiet_on_open(ws.app.state, session_id):
            for message in display_state(ws.app.state, session_id):
                await ws.send_json(message)
        while (await ws.receive())["type"] != "websocket.disconnect":
            pass
    except WebSocketDisconnect:
        pass
    except Exception as exc:  # closed while its state went out
        log.debug("display socket of %s closed: %s", session_id, exc)
    finally:
        hub.remove(session_id, client)
        client.ended.set()
