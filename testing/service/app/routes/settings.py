"""Endpoints of the settings dialog: the server voice installers (voice models and the playback
engine pack), the session's remote-control state, OSC listener and key rotation, and the two
sharing consents. Installs are simulated: a download runs for a few seconds of wall time."""

from __future__ import annotations

import secrets
import time
from dataclasses import dataclass, field
from typing import Dict, Optional

from fastapi import APIRouter, HTTPException, Request

from ..deps import controlled_session, json_object

router = APIRouter()

MODELS_BYTES = 337_400_000
PACK_BYTES = 31_457_280
DOWNLOAD_SECONDS = 3.0
OSC_HOST = "127.0.0.1"
OSC_PORT = 8010


@dataclass
class Download:
    """One simulated download: idle until started, then complete after DOWNLOAD_SECONDS (or its own
    `seconds`, which a test may set to hold it)."""

    total: int
    seconds: Optional[float] = None
    started: Optional[float] = None
    cancelled: bool = False
    done: bool = False

    def fraction(self) -> float:
        if self.done:
            return 1.0
        if self.started is None or self.cancelled:
            return 0.0
        elapsed = time.monotonic() - self.started
        seconds = DOWNLOAD_SECONDS if self.seconds is None else self.seconds
        f = 1.0 if seconds <= 0 else min(1.0, elapsed / seconds)
        if f >= 1.0:
            self.done = True
        return f

    def state(self) -> str:
        f = self.fraction()
        if self.done:
            return "complete"
        return "downloading" if self.started is not None and not self.cancelled and f < 1.0 else "idle"

    def start(self) -> None:
        self.started, self.cancelled, self.done = time.monotonic(), False, False

    def cancel(self) -> None:
        if not self.done:
            self.cancelled, self.started = True, None


@dataclass
class SettingsState:
    models: Download = field(default_factory=lambda: Download(MODELS_BYTES))
    packs: Dict[str, Download] = field(default_factory=dict)
    osc_running: Dict[str, bool] = field(default_factory=dict)
    consents: Dict[str, bool] = field(default_factory=lambda: {"review": True, "diagnostics": True})


def _state(request: Request) -> SettingsState:
    app_state = request.app.state
    if not hasattr(app_state, "settings"):
        app_state.settings = SettingsState()
    return app_state.settings


def _pack(request: Request, pack_id: str) -> Download:
    return _state(request).packs.setdefault(pack_id, Download(PACK_BYTES))


def _engine_installed(request: Request) -> bool:
    return _pack(request, "tts-runtime").state() == "complete"


def voice_installed(request: Request) -> bool:
    """Both the playback engine and the voice models are downloaded."""
    return _engine_installed(request) and _state(request).models.state() == "complete"


# ---- voice models ------------------------------------------------------------------------

@router.get("/api/tts/install/status")
def tts_install_status(request: Request):
    d = _state(request).models
    state = d.state()
    done = int(d.total * d.fraction())
    return {"state": state, "bytes_done": done, "bytes_total": d.total,
            "progress_pct": round(100 * done / d.total, 1), "current_file": "kokoro.onnx" if state == "downloading" else None,
            "error": None, "installed": state == "complete", "files": ["kokoro.onnx"] if state == "complete" else [],
            "engine_installed": _engine_installed(request), "needs_engine_pack": False}


@router.post("/api/tts/install")
def tts_install(request: Request):
    d = _state(request).models
    if d.state() != "downloading":
        d.start()
    return {"started": True}


@router.post("/api/tts/install/cancel")
def tts_install_cancel(request: Request):
    _state(request).models.cancel()
    return {"cancelled": True}


# ---- engine packs ------------------------------------------------------------------------

@router.get("/api/packs/{pack_id}/status")
def pack_status(pack_id: str, request: Request):
    d = _pack(request, pack_id)
    state = d.state()
    done = int(d.total * d.fraction())
    return {"state": state, "stage": "download" if state == "downloading" else state, "pack_id": pack_id,
            "version": "1.0.0", "bytes_done": done, "bytes_total": d.total,
            "progress_pct": round(100 * done / d.total, 1), "error": None, "installed": state == "complete"}


@router.post("/api/packs/{pack_id}/install")
def pack_install(pack_id: str, request: Request):
    d = _pack(request, pack_id)
    if d.state() != "downloading":
        d.start()
    return {"started": True}


@router.post("/api/packs/{pack_id}/install/cancel")
def pack_install_cancel(pack_id: str, request: Request):
    _pack(request, pack_id).cancel()
    return {"cancelled": True}


# ---- remote control ----------------------------------------------------------------------

@router.get("/api/control/{session_id}/state")
def control_state(session_id: str, request: Request):
    controlled_session(request, session_id)
    return {"osc_running": _state(request).osc_running.get(session_id, False),
            "osc_host": OSC_HOST, "osc_port": OSC_PORT}


@router.post("/api/control/{session_id}/key/rotate")
def rotate_key(session_id: str, request: Request):
    session = controlled_session(request, session_id)
    session.api_key = secrets.token_hex(16)
    return {"api_key": session.api_key}


@router.post("/api/control/osc/{action}")
def osc_switch(action: str, session_id: str, request: Request):
    if action not in ("enable", "disable"):
        raise HTTPException(404, f"No OSC action {action!r}")
    controlled_session(request, session_id)
    running = action == "enable"
    _state(request).osc_running[session_id] = running
    return {"running": running}


# ---- consents ----------------------------------------------------------------------------

@router.get("/api/{kind}/consent")
def get_consent(kind: str, request: Request):
    if kind not in ("review", "diagnostics"):
        raise HTTPException(404, "No such consent")
    return {"enabled": _state(request).consents[kind]}


@router.post("/api/{kind}/consent")
async def set_consent(kind: str, request: Request):
    if kind not in ("review", "diagnostics"):
        raise HTTPException(404, "No such consent")
    body = await json_object(request)
    if not isinstance(body.get("enabled"), bool):
        raise HTTPException(400, '"enabled" must be a boolean')
    _state(request).consents[kind] = body["enabled"]
    return {"enabled": body["enabled"]}
