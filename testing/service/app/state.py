"""In-memory state of the service, per session. Nothing is kept across restarts."""

from __future__ import annotations

import secrets
from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional

MAX_CHANNELS = 4
DEFAULT_CHANNEL_ID = "default"  # hidden service-side channel the pages leave out of their lists
CHANNEL_TYPES = ("external", "ndi", "virtualcam")
CHANNEL_FIELDS = ("name", "theme_id", "theme", "enabled", "target", "send_background", "pagination")


@dataclass
class Channel:
    id: str
    name: str
    type: str
    theme_id: Optional[str] = None
    theme: Optional[dict] = None
    source_name: Optional[str] = None
    enabled: bool = False
    target: Optional[str] = None
    send_background: bool = True
    pagination: Optional[dict] = None
    part_index: int = 0
    part_count: int = 1

    def to_json(self) -> Dict[str, Any]:
        out = {
            "id": self.id, "name": self.name, "type": self.type, "theme_id": self.theme_id,
            "theme": self.theme, "source_name": self.source_name, "enabled": self.enabled,
            "target": self.target, "send_background": self.send_background,
        }
        if self.pagination is not None:
            out["pagination"] = self.pagination
        return out


def _default_channel() -> Channel:
    return Channel(id=DEFAULT_CHANNEL_ID, name="Default", type="ndi")


@dataclass
class Session:
    id: str
    api_key: str = field(default_factory=lambda: secrets.token_hex(16))
    channels: Dict[str, Channel] = field(default_factory=lambda: {DEFAULT_CHANNEL_ID: _default_channel()})
    share_enabled: bool = False
    program_theme: Optional[dict] = None
    cues: dict = field(default_factory=lambda: {"synonyms": [], "passages": []})
    voice_commands: List[dict] = field(default_factory=list)
    broadcast_auto: bool = True
    # The translation the service answers the session's verses in (the console's streams name it,
    # the panels' picker sets it, and the service may switch it itself).
    translation: str = "kjv"

    def visible_channels(self) -> List[Channel]:
        return [c for c in self.channels.values() if c.id != DEFAULT_CHANNEL_ID]

    def new_channel_id(self) -> str:
        while True:
            cid = "ch-" + secrets.token_hex(4)
            if cid not in self.channels:
                return cid


@dataclass
class Asset:
    id: str
    filename: str
    content_type: str
    kind: str
    data: bytes


class Store:
    def __init__(self) -> None:
        self.sessions: Dict[str, Session] = {}
        self.assets: Dict[str, Asset] = {}

    def session(self, session_id: str) -> Session:
        s = self.sessions.get(session_id)
        if s is None:
            s = self.sessions[session_id] = Session(id=session_id)
        return s

    def reset(self) -> None:
        self.sessions.clear()
        self.assets.clear()
