"""Keeps what the service holds (sessions with their keys, channels and themes; stored sermons) in a
file of its own, so a restarted stand-in answers as before: the soak test stops and starts it many
times during one run. On with VELTRANE_STANDIN_STATE_FILE; the file is rewritten (temp file, then
rename) after every request that may change something, and read once at start-up."""

from __future__ import annotations

import dataclasses
import json
import logging
import os
import tempfile
from typing import Any, Dict

from starlette.types import ASGIApp, Receive, Scope, Send

from .state import Channel, Session

log = logging.getLogger("app")

_SESSION_FIELDS = {f.name for f in dataclasses.fields(Session)} - {"channels"}
_CHANNEL_FIELDS = {f.name for f in dataclasses.fields(Channel)}


def snapshot(app_state) -> Dict[str, Any]:
    sessions = {}
    for sid, session in app_state.store.sessions.items():
        data = {name: getattr(session, name) for name in _SESSION_FIELDS}
        data["channels"] = [dataclasses.asdict(c) for c in session.channels.values()]
        sessions[sid] = data
    return {"sessions": sessions, "sermons": getattr(app_state, "sermons", None)}


def restore(app_state, data: Dict[str, Any]) -> None:
    for sid, raw in (data.get("sessions") or {}).items():
        if not isinstance(raw, dict):
            continue
        session = Session(**{k: v for k, v in raw.items() if k in _SESSION_FIELDS})
        channels = [c for c in raw.get("channels") or [] if isinstance(c, dict) and "id" in c]
        if channels:
            session.channels = {c["id"]: Channel(**{k: v for k, v in c.items() if k in _CHANNEL_FIELDS})
                                for c in channels}
        app_state.store.sessions[sid] = session
    if isinstance(data.get("sermons"), dict):
        app_state.sermons = data["sermons"]


def load(app_state, path: str) -> None:
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except FileNotFoundError:
        return
    except (OSError, ValueError) as e:
        log.warning("ignoring unreadable state file %s: %s", path, e)
        return
    if isinstance(data, dict):
        restore(app_state, data)


def save(app_state, path: str) -> None:
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix=".state-", dir=folder)
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            json.dump(snapshot(app_state), f)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


class SaveAfterChanges:
    """Writes the state file after each HTTP request that is not a GET (or an OPTIONS preflight)."""

    def __init__(self, app: ASGIApp, app_state, path: str) -> None:
        self.app, self.app_state, self.path = app, app_state, path

    async def __call__(self, scope: Scope, receive: Receive, send: Send) -> None:
        await self.app(scope, receive, send)
        if scope["type"] == "http" and scope.get("method") not in ("GET", "HEAD", "OPTIONS"):
            try:
                save(self.app_state, self.path)
            except OSError as e:
                log.warning("could not write the state file %s: %s", self.path, e)
