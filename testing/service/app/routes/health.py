from __future__ import annotations

import time

from fastapi import APIRouter, Request
from fastapi.responses import JSONResponse

router = APIRouter()


@router.get("/health")
def health(request: Request):
    delay = request.app.state.knobs.health_delay
    if delay and time.monotonic() - request.app.state.started_at < delay:
        return JSONResponse({"status": "starting"}, status_code=503)
    return {"status": "healthy"}
