import os
import sys

import pytest
from fastapi.testclient import TestClient

SERVICE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, SERVICE_DIR)

from app.knobs import Knobs  # noqa: E402
from app.main import create_app  # noqa: E402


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
