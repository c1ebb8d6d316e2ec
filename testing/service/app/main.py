"""The stand-in service's application: `app.main:app`."""

from __future__ import annotations

import time
from typing import Optional

from fastapi import FastAPI

from .cors import EchoOriginCors
from .knobs import Knobs
from .lifecycle import on_startup
from . import persist
from .routes import assets, console, control, health, library, panels, scripture, session, settings, sockets
from .sockets import Hub
from .state import Store


def create_app(knobs: Optional[Knobs] = None) -> FastAPI:
    knobs = knobs or Knobs.from_env()
    app = FastAPI(title="Veltrane stand-in analysis service", docs_url=None, redoc_url=None,
                  openapi_url=None)
    app.state.knobs = knobs
    app.state.started_at = time.monotonic()
    app.state.store = Store()
    app.state.hub = Hub()
    app.state.audio_frames = {}
    for module in (health, control, scripture, session, assets, library, console, settings, panels, sockets):
        app.include_router(module.router)
    if knobs.test_hooks:
        from . import test_hooks

        app.state.hooks = test_hooks.HookState()
        app.include_router(test_hooks.router)
        app.add_middleware(test_hooks.HookMiddleware, state=app.state.hooks)
    if knobs.state_file:
        # Before the test hooks' seeding: a restarted stand-in answers with what it held.
        library.sermon_store(app.state)
        persist.load(app.state, knobs.state_file)
        app.add_middleware(persist.SaveAfterChanges, app_state=app.state, path=knobs.state_file)
    app.add_middleware(EchoOriginCors)  # outermost, so forced failures carry CORS headers too
    app.add_event_handler("startup", lambda: on_startup(app.state))
    return app


app = create_app()
