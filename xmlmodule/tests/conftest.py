"""Puts the built package on sys.path: PUGIXML_PACKAGE_PARENT names the folder that holds
pugixml_cython/ (default: the xmlmodule folder of the main build)."""
import os
import sys

import pytest

PACKAGE_PARENT = os.environ.get(
    "PUGIXML_PACKAGE_PARENT",
    os.path.join(os.path.dirname(__file__), "..", "..", "build", "xmlmodule"),
)
sys.path.insert(0, os.path.abspath(PACKAGE_PARENT))


@pytest.fixture(scope="session")
def px():
    import pugixml_cython.pugixml as module

    return module


@pytest.fixture
def load(px):
    """Returns a Document loaded with the given text."""

    def _load(text):
        doc = px.Document()
        doc.load_string(text)
        return doc

    return _load
