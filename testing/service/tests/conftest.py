import os
import sys

import pytest
from fastapi.testclient import TestClient

SERVICE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, SERVICE_DIR)

from app.knobs import Knobs  # noqa: E402
from app.main import create_app  # noqa: E402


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
