import asyncio
import faulthandler
import os
import queue
import sys

import pytest
from fastapi.testclient import TestClient
from starlette.testclient import WebSocketTestSession

SERVICE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, SERVICE_DIR)

from app.knobs import Knobs  # noqa: E402
from app.main import create_app  # noqa: E402


# How long a test waits for one thing it expects (a message on a socket, a socket listed, a server
# up) before it fails: generous, as the tests run beside other work on a busy machine.
WAIT_S = 10


def _receive_within(self):
    """The test client's socket receive with a time limit (its own waits for as long as nothing
    comes, so a message the service never sends would hang the run instead of failing the test)."""
    try:
        message = self._send_queue.get(timeout=WAIT_S)
    except queue.Empty:
        raise AssertionError(f"nothing came on the socket within {WAIT_S} s") from None
    if isinstance(message, BaseException):
        raise message
    return message


@pytest.fixture(autouse=True)
def socket_waits_end(monkeypatch):
    """Every wait on a test client's socket (its opening, receive_json, receive_text) ends within WAIT_S."""
    monkeypatch.setattr(WebSocketTestSession, "receive", _receive_within)


# A test still running after this long is stuck in a wait nothing else limits (a request the
# service never answers, a socket handler that never ends): every thread's stack is written out and
# the run ends, failing the suite, instead of hanging it.
TEST_LIMIT_S = 180
_stacks_to = sys.stderr


def pytest_configure(config):
    # The run's own standard error, taken while the output of tests is not captured: what a test
    # writes to it is kept only when the test ends.
    global _stacks_to
    _stacks_to = os.fdopen(os.dup(2), "w")


@pytest.fixture(autouse=True)
def ends_in_time():
    faulthandler.dump_traceback_later(TEST_LIMIT_S, exit=True, file=_stacks_to)
    yield
    faulthandler.cancel_dump_traceback_later()


async def within(awaitable, what, seconds=WAIT_S):
    """Awaits with a time limit; fails the test saying what did not happen."""
    try:
        return await asyncio.wait_for(awaitable, seconds)
    except asyncio.TimeoutError:
        raise AssertionError(f"{what}: not within {seconds} s") from None


def run_within(scenario, seconds=60):
    """Runs an async test scenario with a time limit on the whole of it."""
    asyncio.run(within(scenario(), "the scenario ended", seconds))


def opened(display, client, session="S1", channel=None) -> list:
    """What a display socket (of that channel) was sent as it opened: the messages before a marker
    pushed to it through the test hooks."""
    marker = {"type": "status", "status": "marker"}
    client.post(f"/__test__/push/{session}", json={"message": marker, "target": "display", "channel": channel})
    messages = []
    while (message := display.receive_json()) != marker:
        messages.append(message)
    return messages


@pytest.fixture
def make_client():
    """Builds a started client for the given knobs; closed at the end of the test."""
    clients = []

    def make(**knobs) -> TestClient:
        client = TestClient(create_app(Knobs(**knobs)))
        client.__enter__()
        clients.append(client)
        return client

    yield make
    for c in clients:
        c.__exit__(None, None, None)
