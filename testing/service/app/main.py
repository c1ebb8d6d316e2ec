"""The stand-in service's application: `app.main:app`."""

from __future__ import annotations

import time
from typing import Optional

from fastapi import FastAPI

from .cors import EchoOriginCors
from .knobs import Knobs
from .lifecycle import on_startup
from .routes import health


def create_app(knobs: Optional[Knobs] = None) -> FastAPI:
    knobs = knobs or Knobs.from_env()
    app = FastAPI(title="Veltrane stand-in analysis service", docs_url=None, redoc_url=None,
                  openapi_url=None)
    app.state.knobs = knobs
    app.state.started_at = time.monotonic()
    app.add_middleware(EchoOriginCors)
    app.include_router(health.router)
    app.add_event_handler("startup", lambda: on_startup(app.state))
    return app


app = create_app()
