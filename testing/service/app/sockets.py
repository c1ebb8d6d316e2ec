"""The open WebSockets of each session: the console's stream sockets and the display sockets."""

from __future__ import annotations

import asyncio
import logging
from dataclasses import dataclass, field
from typing import Dict, List, Optional

from starlette.websockets import WebSocket

log = logging.getLogger("app")

STREAM = "stream"
DISPLAY = "display"


@dataclass(eq=False)
class Client:
    socket: WebSocket
    kind: str                      # STREAM or DISPLAY
    channel: Optional[str] = None  # display sockets: the channel asked for, if any
    # A console's own feed of what the displays are told ("?feed=console"): a display socket in
    # everything but the count of display pages.
    feed: bool = False
    # Set when the socket's handler has ended (its connection is gone and it left the hub).
    ended: asyncio.Event = field(default_factory=asyncio.Event)


class Hub:
    def __init__(self) -> None:
        self._clients: Dict[str, List[Client]] = {}

    def add(self, session_id: str, client: Client) -> None:
        self._clients.setdefault(session_id, []).append(client)

    def remove(self, session_id: str, client: Client) -> None:
        clients = self._clients.get(session_id, [])
        if client in clients:
            clients.remove(client)

    def clients(self, session_id: str, kind: Optional[str] = None,
                channel: Optional[str] = None) -> List[Client]:
        """Clients of a session; `kind` None means both kinds; `channel` narrows display sockets
        to that channel."""
        out = []
        for c in self._clients.get(session_id, []):
            if kind is not None and c.kind != kind:
                continue
            if channel is not None and c.kind == DISPLAY and c.channel != channel:
                continue
            out.append(c)
        return out

    def sessions(self) -> List[str]:
        """The sessions with a socket open."""
        return [s for s, clients in self._clients.items() if clients]

    def counts(self, session_id: str) -> dict:
        displays = self.clients(session_id, DISPLAY)
        return {
            "stream": len(self.clients(session_id, STREAM)),
            "display": sum(1 for c in displays if not c.feed),
            "console_feeds": sum(1 for c in displays if c.feed),
        }

    async def send(self, session_id: str, message: dict, kind: Optional[str] = None,
                   channel: Optional[str] = None) -> int:
        sent = 0
        for c in self.clients(session_id, kind, channel):
            try:
                await c.socket.send_json(message)
                sent += 1
            except Exception as exc:  # a socket closing under us is not the sender's problem
                log.debug("send to %s socket failed: %s", c.kind, exc)
        return sent

    async def drop(self, session_id: str, kind: Optional[str] = None, wait_s: float = 5.0) -> int:
        """Cuts the sockets' connections without a close frame (an unclean close), and returns once
        the handler of each has ended (or after `wait_s`), so whoever asked sees them gone."""
        dropped: List[Client] = []
        for c in list(self.clients(session_id, kind)):
            transport = getattr(getattr(c.socket._receive, "__self__", None), "transport", None)
            if transport is None:
                continue
            transport.abort()
            self.remove(session_id, c)
            dropped.append(c)
        if dropped:
            try:
                await asyncio.wait_for(asyncio.gather(*(c.ended.wait() for c in dropped)), wait_s)
            except asyncio.TimeoutError:
                log.warning("dropped sockets of %s still not ended after %.1f s", session_id, wait_s)
        return len(dropped)

    async def close(self, session_id: str, kind: Optional[str] = None, code: int = 1000,
                    reason: str = "") -> int:
        """Closes the sockets with a close frame carrying `code` and `reason` (a clean close)."""
        closed = 0
        for c in list(self.clients(session_id, kind)):
            self.remove(session_id, c)
            try:
                await c.socket.close(code=code, reason=reason)
                closed += 1
            except Exception as exc:  # already closing
                log.debug("close of %s socket failed: %s", c.kind, exc)
        return closed

    def reset(self) -> None:
        self._clients.clear()
