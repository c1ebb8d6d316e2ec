"""Small helpers shared by the routers: state access, JSON bodies, the control key."""

from __future__ import annotations

import hmac
import json
from typing import Any, Dict

from fastapi import HTTPException, Request

from .sockets import Hub
from .state import Session, Store


def store(request: Request) -> Store:
    return request.app.state.store


def hub(request: Request) -> Hub:
    return request.app.state.hub


async def json_object(request: Request) -> Dict[str, Any]:
    """The request body as a JSON object; errors carry a "detail" text the pages can show."""
    raw = await request.body()
    try:
        body = json.loads(raw or b"null")
    except ValueError:
        raise HTTPException(400, "Body is not valid JSON")
    if not isinstance(body, dict):
        raise HTTPException(400, "Body must be a JSON object")
    return body


def controlled_session(request: Request, session_id: str) -> Session:
    """The session of a control request, after checking its X-API-Key header."""
    session = store(request).session(session_id)
    given = request.headers.get("x-api-key", "")
    if not hmac.compare_digest(given.encode(), session.api_key.encode()):
        raise HTTPException(401, "Invalid or missing API key")
    return session
